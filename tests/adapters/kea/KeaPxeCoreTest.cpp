// The whole DHCP core on the Kea ports against real kea-dhcp4 and kea-ctrl-agent instances:
// login, reading and classing, writing every mode, persistence, concurrent edits, failures,
// and the answers Kea then serves to PXE clients in network namespaces. The reads, writes and
// served answers run against every Kea of the server list.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "CoreDoubles.h"
#include "adapters/kea/KeaConfigMapping.h"
#include "adapters/kea/KeaDhcpServerApi.h"
#include "adapters/kea/KeaErrorCodes.h"
#include "adapters/kea/KeaPorts.h"
#include "adapters/system/LinuxPlatform.h"
#include "dhcp/PxeCore.h"
#include "support/DhcpTestClient.h"
#include "support/KeaServerMatrix.h"
#include "support/KeaTestServer.h"

using namespace Dhcp;

namespace {

using nlohmann::json;
using namespace Platform;
using namespace Platform::Linux;

const std::wstring kServer = L"127.0.0.1";

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

json Subnet(int id, const std::string& cidr, const std::string& pool = "") {
    json subnet = {{"id", id}, {"subnet", cidr}};
    if (!pool.empty()) subnet["pools"] = json::array({{{"pool", pool}}});
    return subnet;
}

json PolicyClass(const std::string& mode, const std::string& data, const std::string& scope, const std::string& tftp,
                 const std::string& bootFile) {
    json options = json::array({{{"code", 67}, {"data", bootFile}}});
    if (!tftp.empty()) options.push_back({{"code", 66}, {"data", tftp}});
    return {{"name", mode + " @ " + scope},
            {"test", "substring(option[60].hex,0,20) == '" + data + "'"},
            {"only-if-required", true},
            {"option-data", options},
            {"user-context", {{"imv-pxe", {{"policy", {{"name", mode}, {"scope", scope}}}}}}}};
}

const char* kLegacyName = "PXEClient (BIOS x86 & x64)";
const char* kX86Name = "PXEClient (UEFI x86)";
const char* kX64Name = "PXEClient (UEFI x64)";

/// A Kea, the Kea ports and a core wired to them.
class KeaCoreFixture {
public:
    explicit KeaCoreFixture(const json& dhcp4, TestSupport::KeaTestOptions options = {})
        : kea(dhcp4, std::move(options)) {}

    bool Start(std::string& error) {
        if (!kea.Start(error)) return false;
        ports = MakeKeaPorts(dir.Write("imv-pxe-tool.conf", kea.ToolSettings()).string());
        core =
            std::make_unique<CPxeCore>(ports.api, ports.session, std::make_shared<TestSupport::FixedAdapterSource>());
        core->Initialize();
        core->setDhcpServerIp(kServer);
        return true;
    }

    std::int32_t Login(const std::string& password) {
        const std::int32_t connected = core->ConnectToServer(Wide(kea.user()), Wide(password));
        if (connected != 0) return connected;
        return core->Server(Wide(kea.user()), Wide(password));
    }

    std::map<std::wstring, ConfigurationStatus> Classes() const {
        std::map<std::wstring, ConfigurationStatus> classes;
        for (const auto& [scope, values] : core->GetScopeOptionMap()) {
            classes[scope] =
                ClassifyScope(scope, values, core->GetDhcpServerIp(), core->IsPolicyApiUnavailable()).status;
        }
        return classes;
    }

    std::int32_t Write(const std::wstring& scope, BootMode mode) {
        UpdateRequest request;
        request.isServerScope = scope == kServer ? 1 : 0;
        request.scopeAddress = scope;
        request.bootMode = mode;
        return core->UpdateConfiguration(request);
    }

    TestSupport::TempDir dir;
    TestSupport::KeaTestServer kea;
    KeaPorts ports;
    std::unique_ptr<CPxeCore> core;
};

json MixedServer() {
    json dhcp4 = {
        {"subnet4",
         json::array({Subnet(1, "192.168.1.0/24"), Subnet(2, "192.168.2.0/24"), Subnet(3, "192.168.3.0/24")})},
        {"shared-networks", json::array({{{"name", "campus"}, {"subnet4", json::array({Subnet(4, "10.4.0.0/16")})}}})}};
    // 192.168.1.0: all three modes; 192.168.2.0: Legacy only; 192.168.3.0: nothing;
    // 10.4.0.0: a boot file outside policies only (counts for nothing while policies are offered).
    dhcp4["client-classes"] = json::array({
        PolicyClass(kLegacyName, "PXEClient:Arch:00000", "192.168.1.0", "10.0.0.5", "boot\\pxeboot.n12"),
        PolicyClass(kX86Name, "PXEClient:Arch:00006", "192.168.1.0", "10.0.0.5", "EFI\\Boot\\bootia32.efi"),
        PolicyClass(kX64Name, "PXEClient:Arch:00007", "192.168.1.0", "10.0.0.5", "EFI\\Boot\\bootx64.efi"),
        PolicyClass(kLegacyName, "PXEClient:Arch:00000", "192.168.2.0", "10.0.0.6", "boot\\pxeboot.n12"),
        PolicyClass(kX64Name, "PXEClient:Arch:00007", "192.168.2.0", "", "EFI\\Boot\\bootx64.efi"),
    });
    dhcp4["shared-networks"][0]["subnet4"][0]["option-data"] =
        json::array({{{"code", 67}, {"data", "EFI\\Boot\\bootx64.efi"}}, {{"code", 66}, {"data", "10.0.0.7"}}});
    return dhcp4;
}

/// The same core tests on every server of the list.
class KeaPxeCoreOnEachServer : public ::testing::TestWithParam<TestSupport::KeaServerKind> {};

/// Those of them that also serve PXE clients in a namespace: the server's own HTTP socket
/// would then listen on the namespace's loopback, out of the tool's reach, so the agent ways.
class KeaPxeServingOnEachServer : public ::testing::TestWithParam<TestSupport::KeaServerKind> {};

std::string ServerName(const ::testing::TestParamInfo<TestSupport::KeaServerKind>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Kea, KeaPxeCoreOnEachServer, ::testing::ValuesIn(TestSupport::KeaServers()), ServerName);
INSTANTIATE_TEST_SUITE_P(Kea, KeaPxeServingOnEachServer, ::testing::ValuesIn(TestSupport::KeaAgentServers()),
                         ServerName);

TEST_P(KeaPxeCoreOnEachServer, LogsOnReadsAndClassesAServerWithMixedScopes) {
    KeaCoreFixture f(MixedServer(), TestSupport::OptionsFor(GetParam()));
    std::string error;
    ASSERT_TRUE(f.Start(error)) << error;
    ASSERT_EQ(0, f.Login(f.kea.password()));
    const auto classes = f.Classes();
    const std::map<std::wstring, ConfigurationStatus> expected = {
        {L"127.0.0.1", ConfigurationStatus::NotConfigured},
        {L"192.168.1.0", ConfigurationStatus::FullyConfigured},
        {L"192.168.2.0", ConfigurationStatus::PartiallyConfigured},
        {L"192.168.3.0", ConfigurationStatus::NotConfigured},
        {L"10.4.0.0", ConfigurationStatus::NotConfigured},
    };
    EXPECT_EQ(expected, classes);
    const auto map = f.core->GetScopeOptionMap();
    const auto& shared = map.at(L"10.4.0.0");
    ASSERT_EQ(2u, shared.size());
    EXPECT_EQ(L"EFI\\Boot\\bootx64.efi", shared[0].value);
    EXPECT_EQ(BootMode::None, shared[0].bootMode);
}

TEST_P(KeaPxeCoreOnEachServer, EachModeWrittenIntoASubnetAndTheServerScopeIsFullyConfiguredAndSaved) {
    KeaCoreFixture f(MixedServer(), TestSupport::OptionsFor(GetParam()));
    std::string error;
    ASSERT_TRUE(f.Start(error)) << error;
    ASSERT_EQ(0, f.Login(f.kea.password()));
    f.core->SetPxeIpAddress(L"10.9.9.9");
    for (BootMode mode : {BootMode::Legacy, BootMode::UefiX86, BootMode::UefiX64}) {
        ASSERT_EQ(0, f.Write(L"192.168.3.0", mode)) << f.kea.ErrorLines();
        ASSERT_EQ(0, f.Write(kServer, mode)) << f.kea.ErrorLines();
        // Writing a mode again counts as success (class and policy exist) and sets the options again.
        ASSERT_EQ(0, f.Write(L"192.168.3.0", mode)) << f.kea.ErrorLines();
    }
    ASSERT_EQ(0, f.core->LoadScopeConfigurations());
    const auto classes = f.Classes();
    EXPECT_EQ(ConfigurationStatus::FullyConfigured, classes.at(L"192.168.3.0"));
    EXPECT_EQ(ConfigurationStatus::FullyConfigured, classes.at(kServer));
    EXPECT_EQ(ConfigurationStatus::PartiallyConfigured, classes.at(L"192.168.2.0"));
    const auto config = ClassifyScope(L"192.168.3.0", f.core->GetScopeOptionMap().at(L"192.168.3.0"), kServer, false);
    EXPECT_EQ(L"10.9.9.9", config.tftpServerText);

    // Saved: a Kea started from the written file reads the same.
    const json saved = f.kea.SavedDhcp4();
    EXPECT_EQ(f.kea.RunningDhcp4()["client-classes"], saved["client-classes"]);
    f.kea.StopDhcp4();
    ASSERT_TRUE(f.kea.StartDhcp4(error)) << error;
    ASSERT_EQ(0, f.core->LoadScopeConfigurations());
    EXPECT_EQ(ConfigurationStatus::FullyConfigured, f.Classes().at(L"192.168.3.0"));
    EXPECT_EQ(ConfigurationStatus::FullyConfigured, f.Classes().at(kServer));
}

TEST_P(KeaPxeCoreOnEachServer, AConcurrentEditByAnotherClientIsKept) {
    KeaCoreFixture f(MixedServer(), TestSupport::OptionsFor(GetParam()));
    std::string error;
    ASSERT_TRUE(f.Start(error)) << error;
    ASSERT_EQ(0, f.Login(f.kea.password()));  // the tool has read the server
    json other = f.kea.RunningDhcp4();
    other["subnet4"].push_back(Subnet(9, "172.16.9.0/24"));
    other["valid-lifetime"] = 1234;
    ASSERT_TRUE(f.kea.SetRunningDhcp4(other));

    f.core->SetPxeIpAddress(L"10.9.9.9");
    ASSERT_EQ(0, f.Write(L"192.168.3.0", BootMode::Legacy)) << f.kea.ErrorLines();
    for (const json& dhcp4 : {f.kea.RunningDhcp4(), f.kea.SavedDhcp4()}) {
        EXPECT_EQ(1234, dhcp4["valid-lifetime"]);
        EXPECT_EQ("172.16.9.0/24", dhcp4["subnet4"].back()["subnet"]);
    }
    ASSERT_EQ(0, f.core->LoadScopeConfigurations());
    EXPECT_EQ(ConfigurationStatus::NotConfigured, f.Classes().at(L"172.16.9.0"));
    EXPECT_EQ(ConfigurationStatus::PartiallyConfigured, f.Classes().at(L"192.168.3.0"));
}

TEST(KeaPxeCoreTest, FailuresComeBackWithTheirCodesAndChangeNothing) {
    KeaCoreFixture f(MixedServer());
    std::string error;
    ASSERT_TRUE(f.Start(error)) << error;
    const json before = f.kea.SavedDhcp4();

    EXPECT_EQ(static_cast<std::int32_t>(kErrorLogonFailure),
              f.core->ConnectToServer(Wide(f.kea.user()), Wide(f.kea.password() + "x")));
    ASSERT_EQ(0, f.Login(f.kea.password()));
    f.core->SetPxeIpAddress(L"10.9.9.9");

    // A rejected config-set: Kea refuses an empty TFTP server name; the mode already exists, so
    // the steps before the refused one leave the configuration as it was.
    ASSERT_EQ(0, f.Write(L"192.168.3.0", BootMode::UefiX64));
    const json running = f.kea.RunningDhcp4();
    const json saved = f.kea.SavedDhcp4();
    f.core->SetPxeIpAddress(L"");
    EXPECT_EQ(static_cast<std::int32_t>(kKeaConfigRejected), f.Write(L"192.168.3.0", BootMode::UefiX64));
    EXPECT_EQ(running, f.kea.RunningDhcp4());
    EXPECT_EQ(saved, f.kea.SavedDhcp4());
    f.core->SetPxeIpAddress(L"10.9.9.9");

    f.kea.StopDhcp4();
    EXPECT_EQ(static_cast<std::int32_t>(kKeaDhcp4NotRunning), f.Write(L"192.168.3.0", BootMode::Legacy));
    EXPECT_EQ(static_cast<std::int32_t>(kKeaDhcp4NotRunning),
              f.core->ConnectToServer(Wide(f.kea.user()), Wide(f.kea.password())));
    EXPECT_EQ(static_cast<std::int32_t>(kKeaDhcp4NotRunning), f.core->LoadScopeConfigurations());
    EXPECT_TRUE(f.core->GetScopeOptionMap().empty());
    f.kea.StopAgent();
    EXPECT_EQ(static_cast<std::int32_t>(kErrorBadNetPath), f.Write(L"192.168.3.0", BootMode::Legacy));
    EXPECT_EQ(static_cast<std::int32_t>(kErrorBadNetPath),
              f.core->ConnectToServer(Wide(f.kea.user()), Wide(f.kea.password())));
    EXPECT_EQ(saved, f.kea.SavedDhcp4());
}

/// A server as administrators run it: a hook library, an option definition and an option of
/// that definition, their own classes, reservations, pools, other options, and options 66/67
/// with flags, a comment and user context.
json AdministeredServer() {
    std::string hook;
    for (const char* candidate :
         {"/usr/lib/x86_64-linux-gnu/kea/hooks/libdhcp_lease_cmds.so",
          "/usr/lib/aarch64-linux-gnu/kea/hooks/libdhcp_lease_cmds.so", "/usr/lib/kea/hooks/libdhcp_lease_cmds.so"}) {
        if (std::filesystem::exists(candidate)) hook = candidate;
    }
    const json flags = {{"always-send", true}, {"user-context", {{"comment", "set by hand"}, {"ticket", 7}}}};
    auto flagged = [&](int code, const std::string& data) {
        json entry = flags;
        entry["code"] = code;
        entry["data"] = data;
        return entry;
    };
    json dhcp4 = {
        {"option-def", json::array({{{"name", "imv-site"}, {"code", 224}, {"type", "string"}, {"space", "dhcp4"}}})},
        {"option-data", json::array({flagged(66, "10.0.0.1"),
                                     {{"name", "imv-site"}, {"data", "lab"}},
                                     {{"name", "domain-name-servers"}, {"data", "10.0.0.53"}, {"always-send", true}}})},
        {"client-classes",
         json::array({{{"name", "printers"},
                       {"test", "substring(option[60].hex,0,4) == 'HPPR'"},
                       {"option-data", json::array({{{"name", "domain-name"}, {"data", "print.example"}}})}}})},
        {"subnet4",
         json::array(
             {{{"id", 1},
               {"subnet", "192.168.1.0/24"},
               {"pools", json::array({{{"pool", "192.168.1.100 - 192.168.1.200"}}})},
               {"reservations",
                json::array(
                    {{{"hw-address", "aa:bb:cc:dd:ee:ff"}, {"ip-address", "192.168.1.10"}, {"hostname", "printer1"}}})},
               {"option-data", json::array({flagged(67, "old.efi"), {{"name", "routers"}, {"data", "192.168.1.1"}}})}},
              {{"id", 2},
               {"subnet", "192.168.2.0/24"},
               {"next-server", "10.0.0.2"},
               {"option-data", json::array({flagged(66, "10.0.0.2")})}}})}};
    if (!hook.empty()) dhcp4["hooks-libraries"] = json::array({{{"library", hook}}});
    return dhcp4;
}

bool IsBootOption(const json& entry) { return entry.value("code", 0) == 66 || entry.value("code", 0) == 67; }

/// Everything of a running configuration that the tool must leave as it is: hooks, option
/// definitions, options other than 66/67, classes it does not manage, subnets apart from
/// their options, required classes and a next-server the tool set itself, and the flags of every option 66/67 entry
/// that was there (wherever the tool keeps it now).
json NotTheToolsToChange(json dhcp4, const std::vector<std::pair<std::optional<std::uint32_t>, std::uint32_t>>& boot) {
    json kept;
    kept["hooks-libraries"] = dhcp4.value("hooks-libraries", json::array());
    kept["option-def"] = dhcp4.value("option-def", json::array());
    kept["other-options"] = json::array();
    for (const auto& entry : dhcp4.value("option-data", json::array()))
        if (!IsBootOption(entry)) kept["other-options"].push_back(entry);
    kept["classes"] = json::array();
    for (const auto& cls : dhcp4.value("client-classes", json::array()))
        if (!cls.contains("user-context") || !cls["user-context"].contains("imv-pxe")) kept["classes"].push_back(cls);
    kept["subnets"] = json::array();
    for (json subnet : dhcp4.value("subnet4", json::array())) {
        json others = json::array();
        for (const auto& entry : subnet.value("option-data", json::array()))
            if (!IsBootOption(entry)) others.push_back(entry);
        subnet["option-data"] = others;
        // The list of classes to evaluate is the tool's, under either of Kea's names for it.
        subnet.erase("require-client-classes");
        subnet.erase("evaluate-additional-classes");
        // The next-server beside option 66 is the tool's where it recorded it as its own.
        std::string recorded;
        if (subnet.contains("user-context") && subnet["user-context"].contains("imv-pxe")) {
            recorded = subnet["user-context"]["imv-pxe"].value("next-server", "");
            subnet["user-context"].erase("imv-pxe");
            if (subnet["user-context"].empty()) subnet.erase("user-context");
        }
        const std::string nextServer = subnet.value("next-server", "0.0.0.0");
        if (nextServer == "0.0.0.0" || nextServer == recorded) subnet.erase("next-server");
        kept["subnets"].push_back(subnet);
    }
    const KeaMapping::ConfigView view(dhcp4);
    kept["boot-option-flags"] = json::array();
    for (const auto& [scope, code] : boot) {
        const json* entry = view.FindOwnOption(scope, code);
        json entryFlags = entry == nullptr ? json() : *entry;
        if (entry != nullptr) entryFlags.erase("data");
        kept["boot-option-flags"].push_back(entryFlags);
    }
    return kept;
}

// Each kind of write (every mode by policy into a subnet and into the server scope, the
// options directly into a subnet and into the server scope) leaves everything else of an
// administered server as it was, in the running configuration and in the saved file.
TEST(KeaPxeCoreTest, EachKindOfWriteLeavesTheRestOfTheServerAlone) {
    KeaCoreFixture f(AdministeredServer());
    std::string error;
    ASSERT_TRUE(f.Start(error)) << error;
    ASSERT_TRUE(f.kea.RunningDhcp4().contains("hooks-libraries")) << "no hook library to load";
    ASSERT_EQ(0, f.Login(f.kea.password()));
    f.core->SetPxeIpAddress(L"10.9.9.9");
    const std::vector<std::pair<std::optional<std::uint32_t>, std::uint32_t>> boot = {
        {std::nullopt, 66}, {0xC0A80100, 67}, {0xC0A80200, 66}};
    const json before = NotTheToolsToChange(f.kea.RunningDhcp4(), boot);
    for (const auto& entry : before["boot-option-flags"]) ASSERT_TRUE(entry.value("always-send", false)) << entry;

    struct Write {
        const char* what;
        std::wstring scope;
        BootMode mode;
        bool singleBoot;
    };
    const Write writes[] = {
        {"legacy by policy into a subnet", L"192.168.1.0", BootMode::Legacy, false},
        {"uefi x64 by policy into the server scope", kServer, BootMode::UefiX64, false},
        {"uefi x86 directly into a subnet", L"192.168.2.0", BootMode::UefiX86, true},
        {"uefi x64 directly into the server scope", kServer, BootMode::UefiX64, true},
    };
    for (const Write& write : writes) {
        SCOPED_TRACE(write.what);
        UpdateRequest request;
        request.isServerScope = 0;  // the core marks the server's own address itself
        request.scopeAddress = write.scope;
        request.bootMode = write.mode;
        request.singleBoot = write.singleBoot ? 1 : 0;
        ASSERT_EQ(0, f.core->UpdateConfiguration(request));
        EXPECT_EQ(before, NotTheToolsToChange(f.kea.RunningDhcp4(), boot));
        // The file holds what runs (config-write saves the running configuration).
        EXPECT_EQ(NotTheToolsToChange(f.kea.RunningDhcp4(), boot), NotTheToolsToChange(f.kea.SavedDhcp4(), boot));
    }
    // And the writes did land.
    ASSERT_EQ(0, f.core->LoadScopeConfigurations());
    const auto values = f.core->GetScopeOptionMap().at(L"192.168.1.0");
    EXPECT_TRUE(std::any_of(values.begin(), values.end(), [](const BootOptionValue& value) {
        return value.bootMode == BootMode::Legacy && value.optionId == 66 && value.value == L"10.9.9.9";
    }));
}

TEST(KeaPxeCoreTest, ThePasswordNeverReachesTheLog) {
    DhcpTest::LogCapture& log = DhcpTest::LogCapture::Instance();
    ASSERT_TRUE(log.Started());
    KeaCoreFixture f(MixedServer());
    std::string error;
    ASSERT_TRUE(f.Start(error)) << error;
    EXPECT_NE(0, f.core->ConnectToServer(Wide(f.kea.user()), Wide(f.kea.password() + "Wrong")));
    ASSERT_EQ(0, f.Login(f.kea.password()));
    f.core->SetPxeIpAddress(L"10.9.9.9");
    ASSERT_EQ(0, f.Write(L"192.168.3.0", BootMode::Legacy));
    f.core.reset();
    const auto lines = log.RawLines();
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) EXPECT_EQ(std::string::npos, line.find(f.kea.password())) << line;
    EXPECT_TRUE(log.Contains(L"KeaServerSession::AddConnection()"));
}

TEST_P(KeaPxeServingOnEachServer, PxeClientsAreServedWhatTheToolWroteForTheirModeAndScope) {
    TestSupport::VethLab lab;
    ASSERT_TRUE(lab.ready());
    std::string error;
    ASSERT_TRUE(lab.AddLink(0, "192.168.60.1/24", "192.168.60.2/24", error)) << error;
    ASSERT_TRUE(lab.AddLink(1, "10.61.0.1/24", "10.61.0.2/24", error)) << error;
    TestSupport::KeaTestOptions options;
    options.netns = lab.serverNetns();
    options.interfaces = {"s0", "s1"};
    options = TestSupport::OptionsFor(GetParam(), options);
    KeaCoreFixture f({{"subnet4", json::array({Subnet(1, "192.168.60.0/24", "192.168.60.100 - 192.168.60.200"),
                                               Subnet(2, "10.61.0.0/24", "10.61.0.100 - 10.61.0.200")})}},
                     options);
    ASSERT_TRUE(f.Start(error)) << error;
    ASSERT_EQ(0, f.Login(f.kea.password()));

    // Every mode into the server scope, then Legacy and UEFI x64 into 192.168.60.0 with another PXE server.
    f.core->SetPxeIpAddress(L"10.0.0.99");
    for (BootMode mode : {BootMode::Legacy, BootMode::UefiX86, BootMode::UefiX64})
        ASSERT_EQ(0, f.Write(kServer, mode)) << f.kea.ErrorLines();
    f.core->SetPxeIpAddress(L"10.0.0.11");
    ASSERT_EQ(0, f.Write(L"192.168.60.0", BootMode::Legacy)) << f.kea.ErrorLines();
    ASSERT_EQ(0, f.Write(L"192.168.60.0", BootMode::UefiX64)) << f.kea.ErrorLines();

    struct Case {
        int link;
        const char* vendorClass;
        std::uint16_t arch;
        const char* tftp;
        const char* bootFile;
    };
    const Case cases[] = {
        {0, "PXEClient:Arch:00000:UNDI:002001", 0, "10.0.0.11", "boot\\pxeboot.n12"},
        {0, "PXEClient:Arch:00006:UNDI:003016", 6, "10.0.0.99", "EFI\\Boot\\bootia32.efi"},
        {0, "PXEClient:Arch:00007:UNDI:003016", 7, "10.0.0.11", "EFI\\Boot\\bootx64.efi"},
        {1, "PXEClient:Arch:00000:UNDI:002001", 0, "10.0.0.99", "boot\\pxeboot.n12"},
        {1, "PXEClient:Arch:00006:UNDI:003016", 6, "10.0.0.99", "EFI\\Boot\\bootia32.efi"},
        {1, "PXEClient:Arch:00007:UNDI:003016", 7, "10.0.0.99", "EFI\\Boot\\bootx64.efi"},
    };
    for (const auto& c : cases) {
        TestSupport::DhcpOffer offer;
        ASSERT_TRUE(TestSupport::DiscoverPxeOffer(lab.clientNetns(), "c" + std::to_string(c.link), c.vendorClass,
                                                  c.arch, offer, error))
            << error;
        EXPECT_EQ(c.tftp, offer.options[66]) << c.vendorClass << " on link " << c.link;
        EXPECT_EQ(c.bootFile, offer.options[67]) << c.vendorClass << " on link " << c.link;
    }
    // A client that is no PXE client gets neither option.
    TestSupport::DhcpOffer offer;
    ASSERT_TRUE(TestSupport::DiscoverPxeOffer(lab.clientNetns(), "c0", "MSFT 5.0", 0, offer, error)) << error;
    EXPECT_EQ(0u, offer.options.count(66));
    EXPECT_EQ(0u, offer.options.count(67));
}

}  // namespace
