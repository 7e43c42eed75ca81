// The antivirus catalogue against a temporary root directory and a fake systemd
// on a private bus.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "adapters/system/CatalogueSecurityCenter.h"
#include "adapters/system/SdBusServiceManager.h"
#include "foundation/TextEncoding.h"
#include "support/FakeSystemd.h"
#include "support/TempDir.h"

namespace {

using Platform::AntivirusProduct;
using Platform::Linux::CatalogueSecurityCenter;
using Platform::Linux::SdBusServiceManager;
using TestSupport::FakeSystemd;

constexpr const char* kCatalogue = R"({"products": [
  {"id": "clamav", "displayName": "ClamAV", "units": ["clamav-daemon.service"], "paths": ["/usr/sbin/clamd"]},
  {"id": "falcon", "displayName": "CrowdStrike Falcon", "units": ["falcon-sensor.service"], "paths": ["/opt/CrowdStrike/falcond"]},
  {"id": "sentinelone", "displayName": "SentinelOne", "units": ["sentinelone.service"], "paths": []}
]})";

// Name-based UUIDs (SHA-1) of the ids in the tool's namespace, computed independently.
const std::wstring kClamAvGuid = L"{F314FAC1-FDDD-50FA-80F6-0D2A08209DE2}";
const std::wstring kSentinelOneGuid = L"{BA93D056-0885-56D5-A86A-0E4778AEFCC5}";

class CatalogueSecurityCenterTest : public ::testing::Test {
protected:
    std::int32_t Query(SdBusServiceManager& services, std::vector<AntivirusProduct>& products,
                       const std::string& catalogue = kCatalogue) {
        const auto file = dir.Write("catalogue.json", catalogue);
        CatalogueSecurityCenter center(file.string(), root.path().string(),
                                       [&services](const std::string& unit) { return services.IsUnitKnown(unit); });
        return center.QueryAntivirusProducts(products);
    }

    TestSupport::TempDir dir;
    TestSupport::TempDir root;
};

TEST_F(CatalogueSecurityCenterTest, UnitsKnownToSystemdOrPathsThatExistRegisterAProduct) {
    FakeSystemd systemd;
    SdBusServiceManager services(systemd.Address());
    systemd.SetUnit("sentinelone.service", FakeSystemd::StoppedService("/opt/sentinelone/bin/sentinelone-agent"));
    root.Write("usr/sbin/clamd", "");

    std::vector<AntivirusProduct> products;
    ASSERT_EQ(Query(services, products), 0);

    const std::vector<AntivirusProduct> expected = {{L"ClamAV", kClamAvGuid}, {L"SentinelOne", kSentinelOneGuid}};
    EXPECT_EQ(products, expected);
}

TEST_F(CatalogueSecurityCenterTest, WithoutSystemdThePathsStillDecide) {
    FakeSystemd busWithoutSystemd(false);
    SdBusServiceManager services(busWithoutSystemd.Address());
    root.Write("opt/CrowdStrike/falcond", "");

    std::vector<AntivirusProduct> products;
    ASSERT_EQ(Query(services, products), 0);
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0].displayName, L"CrowdStrike Falcon");
}

TEST_F(CatalogueSecurityCenterTest, NothingInstalledRegistersNothing) {
    FakeSystemd systemd;
    SdBusServiceManager services(systemd.Address());
    std::vector<AntivirusProduct> products = {{L"stale", L"{}"}};
    ASSERT_EQ(Query(services, products), 0);
    EXPECT_TRUE(products.empty());
}

TEST_F(CatalogueSecurityCenterTest, UnreadableCatalogueFailsAndLeavesTheListAlone) {
    FakeSystemd busWithoutSystemd(false);
    SdBusServiceManager services(busWithoutSystemd.Address());
    const std::vector<AntivirusProduct> before = {{L"earlier", L"{1}"}};
    std::vector<AntivirusProduct> products = before;

    CatalogueSecurityCenter missing((dir.path() / "none.json").string(), root.path().string(), nullptr);
    EXPECT_EQ(missing.QueryAntivirusProducts(products), static_cast<std::int32_t>(0x80070002u));
    for (const char* malformed :
         {"{\"products\": [", "{\"items\": []}", "{\"products\": [{\"displayName\": \"x\"}]}",
          "{\"products\": [{\"id\": \"x\", \"displayName\": \"x\", \"units\": \"x.service\"}]}"}) {
        EXPECT_EQ(Query(services, products, malformed), static_cast<std::int32_t>(0x8007000Du)) << malformed;
    }
    EXPECT_EQ(products, before);
}

TEST_F(CatalogueSecurityCenterTest, ShippedCatalogueNamesTheCommonProducts) {
    std::ifstream file(Platform::Linux::DefaultAntivirusCataloguePath());
    ASSERT_TRUE(file) << Platform::Linux::DefaultAntivirusCataloguePath();
    const auto catalogue = nlohmann::json::parse(file);
    std::set<std::string> names;
    std::set<std::string> ids;
    for (const auto& entry : catalogue.at("products")) {
        names.insert(entry.at("displayName").get<std::string>());
        EXPECT_TRUE(ids.insert(entry.at("id").get<std::string>()).second) << "ids must be unique";
        EXPECT_FALSE(entry.at("units").empty());
        EXPECT_FALSE(entry.at("paths").empty());
    }
    for (const char* product : {"ClamAV", "Microsoft Defender for Endpoint", "CrowdStrike Falcon", "SentinelOne",
                                "Sophos", "ESET", "Trend Micro Deep Security", "Trellix", "Bitdefender"}) {
        EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const auto& n) { return n.starts_with(product); }))
            << product;
    }

    // On an empty root without systemd nothing is registered.
    CatalogueSecurityCenter center(Platform::Linux::DefaultAntivirusCataloguePath(), root.path().string(), nullptr);
    std::vector<AntivirusProduct> products;
    EXPECT_EQ(center.QueryAntivirusProducts(products), 0);
    EXPECT_TRUE(products.empty());
}

TEST(SdBusUnitLookupTest, KnowsLoadedUnitsOnly) {
    FakeSystemd systemd;
    systemd.SetUnit("mdatp.service", FakeSystemd::RunningService("/opt/microsoft/mdatp/sbin/wdavdaemon"));
    SdBusServiceManager services(systemd.Address());
    EXPECT_TRUE(services.IsUnitKnown("mdatp.service"));
    EXPECT_FALSE(services.IsUnitKnown("falcon-sensor.service"));

    FakeSystemd busWithoutSystemd(false);
    EXPECT_FALSE(SdBusServiceManager(busWithoutSystemd.Address()).IsUnitKnown("mdatp.service"));
}

}  // namespace
