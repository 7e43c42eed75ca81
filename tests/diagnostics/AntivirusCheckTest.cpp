// The antivirus check over the Linux antivirus catalogue, with a temporary root
// directory standing for the machine.
#include "diagnostics/AntivirusCheck.h"

#include <gtest/gtest.h>

#include "adapters/system/CatalogueSecurityCenter.h"
#include "support/TempDir.h"

using namespace Diagnostics;

namespace {

using Platform::Linux::AntivirusInstanceGuid;
using Platform::Linux::CatalogueSecurityCenter;

// The order of the entries matters: clamav stands before eset, and the test with both products
// expects that order in the store. The paths are absolute here but are looked up below the
// temporary root.
constexpr const char* kCatalogue = R"({"products": [
  {"id": "clamav", "displayName": "ClamAV", "units": ["clamav-daemon.service"], "paths": ["/usr/sbin/clamd"]},
  {"id": "eset", "displayName": "ESET Endpoint Antivirus for Linux", "units": ["eea.service"], "paths": ["/opt/eset/eea/sbin/startd"]}
]})";

class AntivirusCheckTest : public ::testing::Test {
protected:
    // Each call builds a new center, while store lives as long as the test. A second call
    // therefore starts from the list the first one left behind.
    DiagnosticResult Check(const std::string& cataloguePath) {
        // No systemd here: the paths below the root decide.
        CatalogueSecurityCenter center(cataloguePath, root.path().string(), nullptr);
        return CheckAntivirus(store, center);
    }
    std::string Catalogue() { return dir.Write("catalogue.json", kCatalogue).string(); }

    TestSupport::TempDir dir;
    TestSupport::TempDir root;
    DiagnosticStore store;
};

TEST_F(AntivirusCheckTest, NoProductRegistered) {
    // The list starts with a stale entry, so finding it empty afterwards proves that a successful
    // check with no product clears it.
    store.antivirusProducts = {{L"earlier", L"{0}"}};

    EXPECT_EQ(Check(Catalogue()), MakeVerdict(0, VerdictKind::Success, L"Success", L"No Antivirus Detected"));
    EXPECT_TRUE(store.antivirusProducts.empty());
}

TEST_F(AntivirusCheckTest, OneProductRegistered) {
    // An empty file is enough: the product counts as present because its path exists, whatever the
    // file holds.
    root.Write("opt/eset/eea/sbin/startd", "");

    EXPECT_EQ(Check(Catalogue()), MakeVerdict(0, VerdictKind::Warning, L"Warning", L"1 Antivirus detected"));
    const std::vector<AntivirusEntry> expected = {
        {L"ESET Endpoint Antivirus for Linux", AntivirusInstanceGuid("eset")}};
    EXPECT_EQ(store.antivirusProducts, expected);
}

TEST_F(AntivirusCheckTest, SeveralProductsInCatalogueOrder) {
    // The files are written in the reverse of the catalogue's order, so ClamAV at index 0 can't
    // come from the order of creation.
    root.Write("opt/eset/eea/sbin/startd", "");
    root.Write("usr/sbin/clamd", "");

    EXPECT_EQ(Check(Catalogue()), MakeVerdict(0, VerdictKind::Warning, L"Warning", L"2 Antivirus detected"));
    ASSERT_EQ(store.antivirusProducts.size(), 2u);
    EXPECT_EQ(store.antivirusProducts[0].displayName, L"ClamAV");
    EXPECT_NE(store.antivirusProducts[0].instanceGuid, store.antivirusProducts[1].instanceGuid);
}

TEST_F(AntivirusCheckTest, UnreadableCatalogueFailsAndKeepsTheEarlierList) {
    root.Write("usr/sbin/clamd", "");
    // The first run succeeds and fills the store with one product; only what it leaves behind
    // matters here.
    Check(Catalogue());
    const auto earlier = store.antivirusProducts;
    ASSERT_EQ(earlier.size(), 1u);

    // Nothing was written under this name, so the catalogue can't be read although clamd is still
    // below the root.
    const auto result = Check((dir.path() / "missing.json").string());

    EXPECT_EQ(result, MakeVerdict(static_cast<std::int32_t>(0x80070002u), VerdictKind::Failure, L"Failed",
                                  L"Information could not be retrieved"));
    EXPECT_EQ(store.antivirusProducts, earlier);
}

}  // namespace
