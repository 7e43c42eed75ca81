#include "diagnostics/DiagnosticStore.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "foundation/TextEncoding.h"

using namespace Diagnostics;

namespace {

void ExpectFresh(const DiagnosticResult& result) {
    EXPECT_TRUE(result.name.empty());
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.kind, VerdictKind::None);
    EXPECT_EQ(static_cast<std::int32_t>(result.kind), 0);  // no icon
    EXPECT_TRUE(result.status.empty());
    EXPECT_TRUE(result.remarks.empty());
    EXPECT_TRUE(result.action.empty());
}

TEST(DiagnosticStoreTest, NewStoreHoldsFreshResultsAndEmptyLists) {
    const DiagnosticStore store;
    ExpectFresh(store.pxeServerResult);
    ExpectFresh(store.antivirusResult);
    ExpectFresh(store.firewallResult);
    ExpectFresh(store.mediaResult);
    EXPECT_TRUE(store.pxeServerDetails.empty());
    EXPECT_TRUE(store.antivirusProducts.empty());
    EXPECT_TRUE(store.blockingRules.empty());
    EXPECT_TRUE(store.allowingRules.empty());
    EXPECT_TRUE(store.mediaDetails.mediaName.empty());
    EXPECT_TRUE(store.mediaDetails.remoteOffice.empty());
}

TEST(DiagnosticStoreTest, CategoriesMapToTheirNamesAndResults) {
    DiagnosticStore store;
    const struct {
        DiagnosticCategory category;
        int index;
        const wchar_t* name;
        DiagnosticResult* field;
    } rows[] = {
        {DiagnosticCategory::PxeServer, 0, L"PXE Server", &store.pxeServerResult},
        {DiagnosticCategory::Antivirus, 1, L"Antivirus", &store.antivirusResult},
        {DiagnosticCategory::Firewall, 2, L"Firewall", &store.firewallResult},
        {DiagnosticCategory::PxeMedia, 3, L"PXE Media", &store.mediaResult},
    };
    // Comparing addresses rather than contents matters, because the four results are equal while
    // fresh: a lookup returning the wrong member, or a copy, would pass a comparison by value. The
    // as_const call reaches the const lookup as well.
    for (const auto& row : rows) {
        EXPECT_EQ(static_cast<int>(row.category), row.index);
        EXPECT_EQ(DiagnosticCategoryName(row.category), row.name);
        EXPECT_EQ(&store.Result(row.category), row.field);
        EXPECT_EQ(&std::as_const(store).Result(row.category), row.field);
    }
}

TEST(VerdictKindWordsTest, EachKindHasOneWordThatReadsBack) {
    const std::pair<VerdictKind, std::wstring> cases[] = {
        {VerdictKind::None, L"None"},
        {VerdictKind::Success, L"Success"},
        {VerdictKind::Failure, L"Failure"},
        {VerdictKind::Warning, L"Warning"},
    };
    for (const auto& [kind, word] : cases) {
        EXPECT_EQ(VerdictKindText(kind), word);
        EXPECT_EQ(VerdictKindOfText(word), kind) << Tessaly::ToUtf8(word);
    }
    EXPECT_EQ(VerdictKindText(static_cast<VerdictKind>(4)), L"None") << "the icons no check produces";
    // The helper's report of earlier builds wrote the words in lower case; they are no kind now.
    for (const std::wstring_view word : {L"failure", L"SUCCESS", L"", L"Failed"})
        EXPECT_EQ(VerdictKindOfText(word), std::nullopt) << Tessaly::ToUtf8(word);
}

}  // namespace
