// The troubleshoot run over the real Linux ports: on a bare machine of the test's
// own (a systemd without units, an empty root), and with a PXE service served by a
// fake systemd that owns UDP 69 in a network namespace of the test's own.
#include "diagnostics/TroubleshootRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DiagnosticPrinting.h"
#include "LogCapture.h"
#include "adapters/net/SockDiagUdpSocketTable.h"
#include "adapters/nftables/NftablesFirewallPolicy.h"
#include "adapters/system/CatalogueSecurityCenter.h"
#include "adapters/system/ProcfsProcessInfo.h"
#include "adapters/system/SdBusServiceManager.h"
#include "foundation/TextEncoding.h"
#include "support/FakeSystemd.h"
#include "support/NamedNetworkNamespace.h"
#include "support/NftRuleset.h"
#include "support/TempDir.h"
#include "support/UdpPortHolder.h"

using namespace Diagnostics;

namespace {

using ::testing::ElementsAre;

// Leaves action unset, so each record built here expects an empty action. The tests compare
// complete DiagnosticResult values against it, which makes a stray leftover count as a difference.
DiagnosticResult Verdict(const wchar_t* name, std::int32_t code, VerdictKind kind, const wchar_t* status,
                         const wchar_t* remarks) {
    DiagnosticResult result;
    result.name = name;
    result.code = code;
    result.kind = kind;
    result.status = status;
    result.remarks = remarks;
    return result;
}

class TroubleshootRunTest : public ::testing::Test {
protected:
    // The braces fill LocalDiagnosticPorts by position, so this order has to match its fields. A
    // test passes in the two ports that depend on its own FakeSystemd; the other three come from
    // the fixture.
    LocalDiagnosticPorts Ports(Platform::ServiceManager& services, Platform::SecurityCenter& securityCenter) {
        return {services, sockets, processes, securityCenter, firewall};
    }

    TestSupport::LogCapture log;
    // A namespace without any ruleset, so the machine's own firewall plays no part.
    TestSupport::NamedNetworkNamespace netns;
    TestSupport::TempDir root;
    // Members are constructed in declaration order, so netns is in place before the socket,
    // process and firewall adapters exist, and it is destroyed after them. Keep the adapters below
    // it.
    Platform::Linux::SockDiagUdpSocketTable sockets;
    Platform::Linux::ProcfsProcessInfo processes;
    Platform::Linux::NftablesFirewallPolicy firewall;
    DiagnosticStore store;
};

const DiagnosticResult kPxeNotInstalled =
    Verdict(L"PXE Server", 2, VerdictKind::Failure, L"PXE Server is not running",
            L"IMV PXE Server is not Installed on this machine. Ensure the PXE Service is Installed with the Server or "
            L"Restart the Server");
// Finding no antivirus counts as a success with code 0, not as a failure or a warning.
const DiagnosticResult kNoAntivirus =
    Verdict(L"Antivirus", 0, VerdictKind::Success, L"Success", L"No Antivirus Detected");
// A success can carry a code other than 0: here 100 goes with VerdictKind::Success. Code that
// wants the outcome has to look at kind and not test the code for zero.
const DiagnosticResult kFirewallOff = Verdict(L"Firewall", 100, VerdictKind::Success, L"Success",
                                              L"Firewall Not Enabled for Currently Active Network Profiles");
// The media check repeats the status of the PXE check when the service is absent, with remarks of
// its own. The two rows differ only in name and remarks.
const DiagnosticResult kMediaNoPxe =
    Verdict(L"PXE Media", 2, VerdictKind::Failure, L"PXE Server is not running", L"Information could not be retrieved");

TEST_F(TroubleshootRunTest, BareMachineYieldsFourRecordsAndFourLogLines) {
    ASSERT_TRUE(log.Started());
    // A machine of the test's own: a systemd without units and an empty root directory, so
    // what this host has installed (an antivirus product, say) plays no part.
    TestSupport::FakeSystemd systemd;
    // The lambda below keeps a reference to this object, so it must be declared before
    // securityCenter and outlive it. Its address points at the fake systemd, which knows no units
    // here.
    Platform::Linux::SdBusServiceManager systemBus(systemd.Address());
    Platform::Linux::CatalogueSecurityCenter securityCenter(
        Platform::Linux::DefaultAntivirusCataloguePath(), root.path().string(),
        [&systemBus](const std::string& unit) { return systemBus.IsUnitKnown(unit); });
    // Seeds the store with a stale field. kMediaNoPxe has no action, so a run that only wrote the
    // fields it needs would leave this text behind and show up in the comparison below.
    store.mediaResult.action = L"left by an earlier run";

    const auto rows = RunTroubleshoot(store, ServerProductFlags{}, Ports(systemBus, securityCenter));

    EXPECT_THAT(rows, ElementsAre(kPxeNotInstalled, kNoAntivirus, kFirewallOff, kMediaNoPxe));
    EXPECT_EQ(store.pxeServerResult, kPxeNotInstalled);
    EXPECT_EQ(store.antivirusResult, kNoAntivirus);
    EXPECT_EQ(store.firewallResult, kFirewallOff);
    EXPECT_EQ(store.mediaResult, kMediaNoPxe);  // the whole record is replaced
    // A row's index doubles as its DiagnosticCategory value: row 0 has to be named as category 0
    // is, and so on to row 3. Reordering the enum or the checks alone breaks this link.
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].name, DiagnosticCategoryName(static_cast<DiagnosticCategory>(i)));
    // ElementsAre wants exactly these messages in this order, so an additional log line during the
    // run fails the test as well. Each is built as name, "Status:", status, "Remarks:", remarks.
    EXPECT_THAT(log.Messages(),
                ElementsAre("PXE Server Status: PXE Server is not running Remarks: IMV PXE Server is not Installed on "
                            "this machine. Ensure the PXE Service is Installed with the Server or Restart the Server",
                            "Antivirus Status: Success Remarks: No Antivirus Detected",
                            "Firewall Status: Success Remarks: Firewall Not Enabled for Currently Active Network "
                            "Profiles",
                            "PXE Media Status: PXE Server is not running Remarks: Information could not be retrieved"));
}

TEST_F(TroubleshootRunTest, RunAgainstAServedPxeServiceAndRepeatedRuns) {
    ASSERT_TRUE(log.Started());
    TestSupport::FakeSystemd systemd;
    Platform::Linux::SdBusServiceManager services(systemd.Address());
    Platform::Linux::CatalogueSecurityCenter securityCenter(
        Platform::Linux::DefaultAntivirusCataloguePath(), root.path().string(),
        [&services](const std::string& unit) { return services.IsUnitKnown(unit); });
    // The folder name contains a space, so the unit's program path, the configuration file's path
    // and the running process's path all have to survive one.
    const auto product = root.path() / "Imrova Server";
    // Both services get the helper program at the path their unit will name, but only pxesrv is
    // started below. The deployment server is running merely in the eyes of the fake systemd.
    TestSupport::InstallUdpPortHolder(product / "bin/server");
    TestSupport::InstallUdpPortHolder(product / "PXEService/bin/pxesrv");
    // The media name in the results comes from this path: "Win10" is the folder below Media. The
    // test creates no such folder, so the name is taken from the text of the setting.
    root.Write("Imrova Server/conf/Imrova/tftpSettings.conf",
               "TFTP_ROOT_DIRECTORY=" + (product.string() + "/Media/Win10/PXE_BOOT/Boot") + "\n");
    systemd.SetUnit(Platform::Linux::SystemdUnitNameForService(kDeploymentServerServiceName),
                    TestSupport::FakeSystemd::RunningService((product / "bin/server").string()));
    systemd.SetUnit(Platform::Linux::SystemdUnitNameForService(kPxeServiceName),
                    TestSupport::FakeSystemd::RunningService((product / "PXEService/bin/pxesrv").string()));
    // Runs from the very path given to the PXE unit above and is declared before both runs, so UDP
    // 69 is already held when the first one looks. Port 4011 is not held.
    TestSupport::UdpPortHolder pxe(product / "PXEService/bin/pxesrv", {"v6dual:69"});

    const ServerProductFlags flags{true, false, false};
    // Both runs get the same store, flags and ports, and nothing is reset in between. A difference
    // between first and second can therefore only come from state that a run left behind.
    const auto first = RunTroubleshoot(store, flags, Ports(services, securityCenter));
    const auto second = RunTroubleshoot(store, flags, Ports(services, securityCenter));

    const DiagnosticResult pxeRunning =
        Verdict(L"PXE Server", 0, VerdictKind::Success, L"Success", L"Imrova PXE Server is Running Successfully!");
    EXPECT_EQ(first[0], pxeRunning);
    EXPECT_EQ(first[1], kNoAntivirus);
    EXPECT_EQ(first[2], kFirewallOff);
    EXPECT_EQ(first[3].name, L"PXE Media");
    EXPECT_EQ(first[3].kind, VerdictKind::Success);
    EXPECT_EQ(first[3].remarks, L"Win10 Published Successfully");
    // The media verdict's code is the thread's last error at that moment, which nothing reads.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(second[i], first[i]);
    EXPECT_EQ(second[3].remarks, first[3].remarks);
    EXPECT_EQ(store.pxeServerDetails.size(), 3u);  // emptied by each run, not appended to
    EXPECT_EQ(store.mediaDetails, (MediaDetails{L"Win10", L"Local Office"}));
    EXPECT_EQ(log.Messages().size(), 8u);  // one line per check and run
}

/// The machine's firewall adapter, counting how often the ruleset is listed.
class CountingFirewall final : public Platform::FirewallPolicy {
public:
    std::int32_t Load() override {
        // Counted before the call, so a listing that fails is counted too.
        ++loads;
        return real.Load();
    }
    // The const queries are passed on without counting. Only Load counts as a listing, however
    // many times a check asks for profiles or rules afterwards.
    std::int32_t CurrentProfileTypes(std::int32_t& profiles) const override {
        return real.CurrentProfileTypes(profiles);
    }
    std::int32_t FirewallEnabled(Platform::FirewallProfile profile, bool& enabled) const override {
        return real.FirewallEnabled(profile, enabled);
    }
    std::int32_t Rules(std::vector<Platform::FirewallRule>& rules) const override { return real.Rules(rules); }

    // Load returns just a code, so Rules has to be asked of the same object that was loaded. That
    // is why every call goes to this one adapter.
    Platform::Linux::NftablesFirewallPolicy real;
    int loads = 0;
};

TEST_F(TroubleshootRunTest, EachRunListsTheRulesetOnce) {
    // A firewall that is on and lets the PXE ports through, so the check needs both the
    // block rules and the allow rules.
    ASSERT_TRUE(TestSupport::LoadNftRuleset(
        "table inet pxe {\n"
        " chain input { type filter hook input priority 0; policy drop; udp dport { 69, 4011 } accept; }\n"
        " chain output { type filter hook output priority 0; policy drop; udp sport { 69, 4011 } accept; }\n"
        "}\n"));
    TestSupport::FakeSystemd systemd;
    Platform::Linux::SdBusServiceManager services(systemd.Address());
    Platform::Linux::CatalogueSecurityCenter securityCenter(
        Platform::Linux::DefaultAntivirusCataloguePath(), root.path().string(),
        [&services](const std::string& unit) { return services.IsUnitKnown(unit); });
    CountingFirewall counting;
    // Built by hand because Ports() always hands over the fixture's own firewall, which would
    // bypass the counter.
    const LocalDiagnosticPorts ports{services, sockets, processes, securityCenter, counting};

    const auto first = RunTroubleshoot(store, ServerProductFlags{}, ports);
    EXPECT_EQ(counting.loads, 1);
    const auto second = RunTroubleshoot(store, ServerProductFlags{}, ports);
    // A second listing proves that the run reads the ruleset afresh and does not answer from what
    // the first run loaded.
    EXPECT_EQ(counting.loads, 2);

    // The expected code is copied from the result itself, so the comparison below checks
    // everything except the code.
    const DiagnosticResult allowed = Verdict(L"Firewall", first[2].code, VerdictKind::Success, L"Success",
                                             L"Imrova PXE Server is not blocked by the firewall");
    EXPECT_EQ(first[2], allowed);
    EXPECT_EQ(second[2].remarks, allowed.remarks);
    // The count also shows that the second run replaced the list: two runs that appended would
    // leave 4.
    EXPECT_EQ(store.allowingRules.size(), 2u);  // one inbound and one outbound rule, each for 69 and 4011
}

}  // namespace
