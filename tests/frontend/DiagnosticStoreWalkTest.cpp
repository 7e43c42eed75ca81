// The one walk over the diagnostic store: every section in its order with values of the
// types its fields name, and what it hands out fills a store back to the same store.
#include "frontend/DiagnosticStoreWalk.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <variant>
#include <vector>

using namespace Diagnostics;
using namespace Frontend;

namespace {

/// Keeps what the walk hands out, section by section.
class Recorder final : public DiagnosticStorePrinter {
public:
    // The descriptor is kept by address, not copied, so a test can check that the walk handed out
    // the very element of the section list. The pointer is good only while that list lives.
    struct Section {
        const StoreSection* section;
        std::vector<StoreRecord> records;
        bool ended = false;
    };
    std::vector<Section> sections;

    // A failed ASSERT returns from this method only: the section is not recorded and the walk goes
    // on, so the later comparison of section counts fails as well.
    void BeginSection(const StoreSection& section) override {
        ASSERT_TRUE(sections.empty() || sections.back().ended) << section.key << " began inside another section";
        // The third member is left out of the braces, so ended takes its default of false and the
        // section counts as open until EndSection.
        sections.push_back({&section, {}});
    }
    void Record(const StoreRecord& values) override {
        // empty() is asked first because back() on an empty vector is undefined.
        ASSERT_FALSE(sections.empty() || sections.back().ended) << "a record outside a section";
        sections.back().records.push_back(values);
    }
    // Marks the latest section. A second call without a new BeginSection finds ended already true
    // and fails.
    void EndSection() override {
        ASSERT_FALSE(sections.empty() || sections.back().ended) << "a section ended twice";
        sections.back().ended = true;
    }
};

// Compares the alternative the variant holds with the type a field declares. The switch has no
// default, so a compiler that warns about unhandled enumerators points here when a type is added;
// until then such a value gives false and fails the test.
bool HasType(const StoreValue& value, StoreValueType type) {
    switch (type) {
        case StoreValueType::Text:
            return std::holds_alternative<std::wstring>(value);
        case StoreValueType::Number:
            return std::holds_alternative<std::int32_t>(value);
        case StoreValueType::Verdict:
            return std::holds_alternative<VerdictKind>(value);
    }
    return false;
}

// Gives every section at least one row, and blocking rules and server details two, so a lost or
// swapped row shows. The values include a negative number, empty texts and the None verdict, which
// a careless round trip could drop.
DiagnosticStore FullStore() {
    DiagnosticStore store;
    store.pxeServerResult = {L"PXE Server", 1, VerdictKind::Failure, L"Not running", L"Overridden", L"Stop tftpd"};
    store.antivirusResult = {L"Antivirus", 2, VerdictKind::Warning, L"Warning", L"1 Antivirus detected", L""};
    store.firewallResult = {L"Firewall", -5, VerdictKind::Success, L"Success", L"", L""};
    store.mediaResult = {L"PXE Media", 0, VerdictKind::None, L"", L"", L""};
    store.pxeServerDetails = {{L"Application PID", L"4242"}, {L"Application Path", L"/usr/sbin/in.tftpd"}};
    store.antivirusProducts = {{L"ClamAV", L"{6D5A1A6C}"}};
    store.blockingRules = {{L"drop tftp", L"UDP", L"Public", L"69", L"", L"Inbound Rule"},
                           {L"drop pxe", L"UDP", L"Private", L"4011", L"68", L"Outbound Rule"}};
    store.allowingRules = {{L"allow pxe", L"UDP", L"Public", L"4011", L"All Ports", L"Outbound Rule"}};
    store.mediaDetails = {L"Media_01", L"Local Office"};
    return store;
}

TEST(DiagnosticStoreWalk, GivesEverySectionInOrderWithTheTypesItsFieldsName) {
    const DiagnosticStore store = FullStore();
    Recorder recorder;
    WalkDiagnosticStore(store, recorder);
    const std::vector<StoreSection>& sections = DiagnosticStoreSections();
    // Fatal, because the loop below indexes recorder.sections by the position in the section list.
    ASSERT_EQ(recorder.sections.size(), sections.size());
    // Rows per section, in walk order, as FullStore sets them: the results, two server details,
    // one antivirus product, two blocking rules, one allowing rule, one media record. A row added
    // there needs its count changed here.
    const std::size_t counts[] = {kDiagnosticCategoryCount, 2, 1, 2, 1, 1};
    ASSERT_EQ(std::size(counts), sections.size());
    for (std::size_t s = 0; s < sections.size(); ++s) {
        const Recorder::Section& got = recorder.sections[s];
        // Compares addresses, not contents: the walk must pass the elements of the list that
        // DiagnosticStoreSections returns, not copies.
        EXPECT_EQ(got.section, &sections[s]) << s;
        EXPECT_TRUE(got.ended) << sections[s].key;
        ASSERT_EQ(got.records.size(), counts[s]) << sections[s].key;
        if (sections[s].shape == SectionShape::Record) {
            EXPECT_EQ(got.records.size(), 1u) << sections[s].key;
        }
        // A fixedCount of 0 means the number of rows is free, so only other values are compared.
        if (sections[s].fixedCount != 0) {
            EXPECT_EQ(got.records.size(), sections[s].fixedCount) << sections[s].key;
        }
        for (const StoreRecord& record : got.records) {
            // Fatal, since the next loop uses the record's positions to index the section's
            // fields.
            ASSERT_EQ(record.size(), sections[s].fields.size()) << sections[s].key;
            for (std::size_t f = 0; f < record.size(); ++f)
                EXPECT_TRUE(HasType(record[f], sections[s].fields[f].type))
                    << sections[s].key << "." << sections[s].fields[f].key;
        }
    }
    // The results come in category order, with their kinds.
    const std::vector<StoreRecord>& results = recorder.sections[0].records;
    // The first index is the row, the second the field: results[2][1] is the second field of the
    // third result, the firewall's -5. std::get throws if the variant holds another type.
    EXPECT_EQ(std::get<std::wstring>(results[0][0]), L"PXE Server");
    EXPECT_EQ(std::get<std::int32_t>(results[2][1]), -5);
    EXPECT_EQ(std::get<VerdictKind>(results[1][2]), VerdictKind::Warning);
    EXPECT_EQ(std::get<std::wstring>(results[0][5]), L"Stop tftpd");
}

TEST(DiagnosticStoreWalk, WhatItGivesFillsAnotherStoreToTheSame) {
    const DiagnosticStore store = FullStore();
    Recorder recorder;
    WalkDiagnosticStore(store, recorder);
    DiagnosticStore filled;
    // The walked store has two other blocking rules, so a fill that appended would leave three
    // rows and fail the comparison below.
    filled.blockingRules = {{L"stale", L"", L"", L"", L"", L""}};  // replaced, not added to
    for (const Recorder::Section& section : recorder.sections)
        FillDiagnosticStore(filled, *section.section, section.records);
    // Results are compared through the category accessor, which also checks that each one landed
    // under its own category.
    for (std::size_t i = 0; i < kDiagnosticCategoryCount; ++i) {
        const auto category = static_cast<DiagnosticCategory>(i);
        EXPECT_EQ(filled.Result(category), store.Result(category)) << i;
    }
    EXPECT_EQ(filled.pxeServerDetails, store.pxeServerDetails);
    EXPECT_EQ(filled.antivirusProducts, store.antivirusProducts);
    EXPECT_EQ(filled.blockingRules, store.blockingRules);
    EXPECT_EQ(filled.allowingRules, store.allowingRules);
    EXPECT_EQ(filled.mediaDetails, store.mediaDetails);
}

TEST(DiagnosticStoreWalk, EachSectionAndEachFieldHasItsOwnMember) {
    std::vector<std::string> keys;
    for (const StoreSection& section : DiagnosticStoreSections()) {
        // Each key is compared with those before it, so a repeat is reported at its second
        // appearance.
        for (const std::string& key : keys) EXPECT_NE(key, section.key);
        keys.push_back(section.key);
        // Starts anew for each section: field keys must differ within a section but may recur in
        // another.
        std::vector<std::string> fields;
        for (const StoreField& field : section.fields) {
            for (const std::string& other : fields) EXPECT_NE(other, field.key) << section.key;
            fields.push_back(field.key);
            // A field the text shows has a caption to show it under.
            const bool shown = field.text == TextUse::Column || field.text == TextUse::Painted;
            if (section.inText && shown) {
                // EXPECT_STRNE compares characters; EXPECT_NE on two C strings would compare
                // pointers and could pass for an empty caption.
                EXPECT_STRNE(field.caption, "") << section.key << "." << field.key;
            }
        }
    }
}

}  // namespace
