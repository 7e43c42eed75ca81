// The troubleshoot run over the real Linux ports: on a bare machine of the test's
// own (a systemd without units, an empty root), and with a PXE service served by a
// fake systemd that owns UDP 69 in a network namespace of the test's own.
#include "diagnostics/TroubleshootRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DiagnosticPrinting.h"
#include "LogCapture.h"
#include "foundation/TextEncoding.h"
#include "linux/CatalogueSecurityCenter.h"
#include "linux/NftablesFirewallPolicy.h"
#include "linux/ProcfsProcessInfo.h"
#include "linux/SdBusServiceManager.h"
#include "linux/SockDiagUdpSocketTable.h"
#include "support/FakeSystemd.h"
#include "support/NamedNetworkNamespace.h"
#include "support/TempDir.h"
#include "support/UdpPortHolder.h"

using namespace Diagnostics;

namespace {

using ::testing::ElementsAre;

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
    LocalDiagnosticPorts Ports(Platform::ServiceManager& services, Platform::SecurityCenter& securityCenter) {
        return {services, sockets, processes, securityCenter, firewall};
    }

    TestSupport::LogCapture log;
    // A namespace without any ruleset, so the machine's own firewall plays no part.
    TestSupport::NamedNetworkNamespace netns;
    TestSupport::TempDir root;
    Platform::Linux::SockDiagUdpSocketTable sockets;
    Platform::Linux::ProcfsProcessInfo processes;
    Platform::Linux::NftablesFirewallPolicy firewall;
    DiagnosticStore store;
};

const DiagnosticResult kPxeNotInstalled =
    Verdict(L"PXE Server", 2, VerdictKind::Failure, L"PXE Server is not running",
            L"IMV PXE Server is not Installed on this machine. Ensure the PXE Service is Installed with the Server or "
            L"Restart the Server");
const DiagnosticResult kNoAntivirus =
    Verdict(L"Antivirus", 0, VerdictKind::Success, L"Success", L"No Antivirus Detected");
const DiagnosticResult kFirewallOff = Verdict(L"Firewall", 100, VerdictKind::Success, L"Success",
                                              L"Firewall Not Enabled for Currently Active Network Profiles");
const DiagnosticResult kMediaNoPxe =
    Verdict(L"PXE Media", 2, VerdictKind::Failure, L"PXE Server is not running", L"Information could not be retrieved");

TEST_F(TroubleshootRunTest, BareMachineYieldsFourRecordsAndFourLogLines) {
    ASSERT_TRUE(log.Started());
    // A machine of the test's own: a systemd without units and an empty root directory, so
    // what this host has installed (an antivirus product, say) plays no part.
    TestSupport::FakeSystemd systemd;
    Platform::Linux::SdBusServiceManager systemBus(systemd.Address());
    Platform::Linux::CatalogueSecurityCenter securityCenter(
        Platform::Linux::DefaultAntivirusCataloguePath(), root.path().string(),
        [&systemBus](const std::string& unit) { return systemBus.IsUnitKnown(unit); });
    store.mediaResult.action = L"left by an earlier run";

    const auto rows = RunTroubleshoot(store, ServerProductFlags{}, Ports(systemBus, securityCenter));

    EXPECT_THAT(rows, ElementsAre(kPxeNotInstalled, kNoAntivirus, kFirewallOff, kMediaNoPxe));
    EXPECT_EQ(store.pxeServerResult, kPxeNotInstalled);
    EXPECT_EQ(store.antivirusResult, kNoAntivirus);
    EXPECT_EQ(store.firewallResult, kFirewallOff);
    EXPECT_EQ(store.mediaResult, kMediaNoPxe);  // the whole record is replaced
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].name, DiagnosticCategoryName(static_cast<DiagnosticCategory>(i)));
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
    const auto product = root.path() / "Imrova Server";
    TestSupport::InstallUdpPortHolder(product / "bin/server");
    TestSupport::InstallUdpPortHolder(product / "PXEService/bin/pxesrv");
    root.Write("Imrova Server/conf/Imrova/tftpSettings.conf",
               "TFTP_ROOT_DIRECTORY=" + (product.string() + "/Media/Win10/PXE_BOOT/Boot") + "\n");
    systemd.SetUnit(Platform::Linux::SystemdUnitNameForService(kDeploymentServerServiceName),
                    TestSupport::FakeSystemd::RunningService((product / "bin/server").string()));
    systemd.SetUnit(Platform::Linux::SystemdUnitNameForService(kPxeServiceName),
                    TestSupport::FakeSystemd::RunningService((product / "PXEService/bin/pxesrv").string()));
    TestSupport::UdpPortHolder pxe(product / "PXEService/bin/pxesrv", {"v6dual:69"});

    const ServerProductFlags flags{true, false, false};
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

}  // namespace
