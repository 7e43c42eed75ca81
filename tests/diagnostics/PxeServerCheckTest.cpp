// The PXE server check on real sockets in a network namespace of the test's
// own, with the services served by a fake systemd on a private bus.
#include "diagnostics/PxeServerCheck.h"

#include <gtest/gtest.h>

#include "DiagnosticPrinting.h"

#include "adapters/net/SockDiagUdpSocketTable.h"
#include "adapters/system/ProcfsProcessInfo.h"
#include "adapters/system/SdBusServiceManager.h"
#include "foundation/TextEncoding.h"
#include "support/FakeSystemd.h"
#include "support/NamedNetworkNamespace.h"
#include "support/TempDir.h"
#include "support/UdpPortHolder.h"

using namespace Diagnostics;

namespace fs = std::filesystem;
using Platform::Linux::SystemdUnitNameForService;
using TestSupport::FakeSystemd;
using TestSupport::UdpPortHolder;

namespace {

// Expected both as the remarks of a good verdict and as the Status row of an owner that is the
// registered PXE program, so a change of this text moves both.
const std::wstring kRunningText = L"Imrova PXE Server is Running Successfully!";
// Expected only in the Status row of a foreign owner; the verdict for the same situation carries a
// different remark, checked separately.
const std::wstring kOverriddenText = L"Imrova PXE Server PXE Server is Overridden by the above Application";

// DetectServerProducts needs a sink to report to; the tests here judge only the returned verdict
// and the stored rows, so what it shows is dropped.
class IgnoreStatus final : public ProductStatusSink {
public:
    void ShowProductStatus(ProductStatusKind, const std::wstring&) override {}
};

// A registered unit and a bound port are two separate things here. InstallService only puts a
// program on disk and tells the fake systemd about it, while a UdpPortHolder in the test body runs
// a program that takes the port. Check then compares the two through the real adapters, which lets
// a test have a running unit with nobody on port 69, or a stranger there.
class PxeServerCheckTest : public ::testing::Test {
protected:
    /// Installs a service whose program lies at root/<relative>, running or stopped.
    fs::path InstallService(const wchar_t* service, const std::string& relative, bool running) {
        const fs::path program = root.path() / relative;
        // The file must exist even for a stopped service, because tests hand the returned path to
        // UdpPortHolder, which starts it.
        TestSupport::InstallUdpPortHolder(program);
        // The state is only what systemd reports; no process is started by it, so a test that
        // wants the port taken must also create a holder.
        systemd.SetUnit(SystemdUnitNameForService(service), running ? FakeSystemd::RunningService(program.string())
                                                                    : FakeSystemd::StoppedService(program.string()));
        return program;
    }

    std::wstring Dir(const std::string& relative) { return Tessaly::FromUtf8((root.path() / relative).string()); }

    // A null argument stands for the real adapter, so a test replaces just the one source it wants
    // to fail.
    DiagnosticResult Check(Platform::UdpSocketTable* table = nullptr, Platform::ProcessInfo* processInfo = nullptr) {
        IgnoreStatus status;
        // Detection runs anew on each call, so a unit added between two calls of Check counts in
        // the second one.
        const ServerProductDetection detection = DetectServerProducts(services, status);
        return CheckPxeServer(store, detection.flags, services, table ? *table : sockets,
                              processInfo ? *processInfo : processes);
    }

    static DiagnosticResult Success() { return MakeVerdict(0, VerdictKind::Success, L"Success", kRunningText); }

    // One examined socket gives these three rows in this order. The PID comes first, which the
    // test with two sockets uses to see whose block leads.
    std::vector<DetailPair> OwnerRows(pid_t pid, const fs::path& program, bool ours) {
        return {{L"Application PID", std::to_wstring(pid)},
                {L"Application Path", Tessaly::FromUtf8(program.string())},
                {L"Status", ours ? kRunningText : kOverriddenText}};
    }

    // Members are built in the order they are declared, so the namespace stands before the socket
    // table and before a holder starts in a test body. Port 69 is then free of whatever the host
    // machine runs.
    TestSupport::NamedNetworkNamespace netns;
    TestSupport::TempDir root;
    FakeSystemd systemd;
    // Takes its address from systemd, so it must stay declared after it; it is also destroyed
    // first, while the bus is still there.
    Platform::Linux::SdBusServiceManager services{systemd.Address()};
    Platform::Linux::SockDiagUdpSocketTable sockets;
    Platform::Linux::ProcfsProcessInfo processes;
    // The check leaves its rows here. They outlast the call, so a test reads them after Check and
    // can plant old ones before it.
    DiagnosticStore store;
};

TEST_F(PxeServerCheckTest, NoPxeServiceIsNotInstalledAndListsNothing) {
    // Planted so that the empty list below proves the check clears old rows, not merely that it
    // adds none.
    store.pxeServerDetails = {{L"stale", L"row"}};
    // Code 2 is also the code for an installed service that does not hold the port; status and
    // remarks tell the two apart.
    EXPECT_EQ(Check(), MakeVerdict(2, VerdictKind::Failure, L"PXE Server is not running",
                                   L"IMV PXE Server is not Installed on this machine. Ensure the PXE Service is "
                                   L"Installed with the Server or Restart the Server"));
    EXPECT_TRUE(store.pxeServerDetails.empty());
}

// The PXE unit stays registered as running through all rows, so the verdict can change only with
// the program that owns the socket.
TEST_F(PxeServerCheckTest, OwnerOfPort69DecidesOverIpv4AndDualStackSockets) {
    const fs::path pxe = InstallService(kPxeServiceName, "Tarnwick Imrova/PXE/bin/pxesrv", true);
    const fs::path foreign = root.path() / "other/sbin/tftpd";
    // Put on disk but never registered with systemd, which is what makes it foreign to the check.
    TestSupport::InstallUdpPortHolder(foreign);
    const struct {
        const char* label;
        fs::path program;
        // A kind of binding and a port, in the form UdpPortHolder takes. The kinds used here can
        // all receive IPv4 datagrams, also those that are IPv6 sockets.
        const char* socket;
        bool ours;
    } rows[] = {
        {"PXE service on IPv4", pxe, "v4any:69", true},
        {"PXE service on dual-stack IPv6", pxe, "v6dual:69", true},
        {"PXE service on a v4-mapped address", pxe, "v4mapped:69", true},
        {"foreign TFTP server", foreign, "v4any:69", false},
        {"foreign TFTP server on dual-stack IPv6", foreign, "v6dual:69", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // Lives for one pass only, since the next row needs port 69 again.
        UdpPortHolder holder(row.program, {row.socket});
        const DiagnosticResult result = Check();
        EXPECT_EQ(result, row.ours ? Success()
                                   : MakeVerdict(1, VerdictKind::Failure, L"PXE Server is not running",
                                                 L"PXE Server is overridden by another service"));
        // Exactly three rows on every pass also shows that the rows of the pass before were
        // replaced, not added to.
        EXPECT_EQ(store.pxeServerDetails, OwnerRows(holder.Pid(), row.program, row.ours));
    }
}

// The unit is reported as running throughout, yet the verdict is "not running": what counts is an
// IPv4 listener on port 69, not the state systemd gives.
TEST_F(PxeServerCheckTest, NobodyOnIpv4Port69IsNotRunning) {
    const fs::path pxe = InstallService(kPxeServiceName, "Tarnwick Imrova/PXE/bin/pxesrv", true);
    const DiagnosticResult notRunning = MakeVerdict(2, VerdictKind::Failure, L"PXE Server Not Running",
                                                    L"Imrova PXE Server is installed but not running on this machine");
    // The first has the right family but the wrong port; the other two have the right port but
    // take no IPv4 traffic.
    for (const char* socket : {"v4any:70", "v6only:69", "v6loop:69"}) {
        SCOPED_TRACE(socket);
        UdpPortHolder holder(pxe, {socket});
        EXPECT_EQ(Check(), notRunning);
        EXPECT_TRUE(store.pxeServerDetails.empty());
    }
}

TEST_F(PxeServerCheckTest, TwoSocketsOnPort69GiveSixRowsAndTheLastDecides) {
    const fs::path pxe = InstallService(kPxeServiceName, "Tarnwick Imrova/PXE/bin/pxesrv", true);
    const fs::path foreign = root.path() / "other/tftpd";
    TestSupport::InstallUdpPortHolder(foreign);
    UdpPortHolder ours(pxe, {"v4any:69"});
    UdpPortHolder theirs(foreign, {"v4loop:69"});
    const DiagnosticResult result = Check();
    // An assertion that stops the test, because the next line reads element 0.
    ASSERT_EQ(store.pxeServerDetails.size(), 6u);
    // The order in which the sockets are listed is not fixed, so the test learns it from the first
    // PID and builds its expectation to match.
    const bool oursFirst = store.pxeServerDetails[0].value == std::to_wstring(ours.Pid());
    const std::vector<DetailPair> oursRows = OwnerRows(ours.Pid(), pxe, true);
    const std::vector<DetailPair> theirsRows = OwnerRows(theirs.Pid(), foreign, false);
    std::vector<DetailPair> expected = oursFirst ? oursRows : theirsRows;
    const std::vector<DetailPair>& later = oursFirst ? theirsRows : oursRows;
    // The blocks follow each other whole: three rows of the first owner, then three of the second.
    expected.insert(expected.end(), later.begin(), later.end());
    EXPECT_EQ(store.pxeServerDetails, expected);
    // With our program listed first, the foreign one comes last and gives code 1; the other way
    // round our program gives 0.
    EXPECT_EQ(result.code, oursFirst ? 1 : 0);  // the socket examined last decides
}

TEST_F(PxeServerCheckTest, PathThatDiffersOnlyInLetterCaseIsAnotherProgram) {
    const fs::path program = root.path() / "Tarnwick Imrova/PXE/bin/pxesrv";
    TestSupport::InstallUdpPortHolder(program);
    const fs::path registered = root.path() / "tarnwick imrova/PXE/bin/pxesrv";
    // Registered directly, since InstallService would also create a program under the lower-case
    // path, and only the other spelling is meant to exist.
    systemd.SetUnit(SystemdUnitNameForService(kPxeServiceName), FakeSystemd::RunningService(registered.string()));
    UdpPortHolder holder(program, {"v4any:69"});
    EXPECT_EQ(Check().code, 1);
    // The row shows the path of the program that really runs, not the one the unit names.
    EXPECT_EQ(store.pxeServerDetails, OwnerRows(holder.Pid(), program, false));
}

TEST_F(PxeServerCheckTest, ServiceStartedThroughASymbolicLinkIsRecognised) {
    // The kernel names the owner by its real file; the unit may name it through a link.
    const struct {
        const char* label;
        const char* registered;  // the program as the unit's command line names it
        const char* link;        // a symbolic link under root ...
        const char* target;      // ... and where it leads
        const char* real;        // the program's real file
    } cases[] = {
        {"linked product folder", "current/PXE/bin/pxesrv", "current", "Imrova-2.1", "Imrova-2.1/PXE/bin/pxesrv"},
        {"linked program file", "Imrova/PXE/bin/pxesrv", "Imrova/PXE/bin/pxesrv", "opt-imrova/pxesrv",
         "opt-imrova/pxesrv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh directory for each case keeps its links and files away from those of the other.
        TestSupport::TempDir dir;
        const fs::path real = dir.path() / c.real;
        TestSupport::InstallUdpPortHolder(real);
        // A link can only be made in a folder that exists. For "current" that is the directory
        // itself; for the linked program file it creates Imrova/PXE/bin.
        fs::create_directories((dir.path() / c.link).parent_path());
        // The target is given as a full path, so it resolves the same however deep the link lies.
        fs::create_symlink(dir.path() / c.target, dir.path() / c.link);
        systemd.SetUnit(SystemdUnitNameForService(kPxeServiceName),
                        FakeSystemd::RunningService((dir.path() / c.registered).string()));
        UdpPortHolder holder(dir.path() / c.registered, {"v4any:69"});

        EXPECT_EQ(Check(), Success());
        // The holder was started through the link, but the row must show the real file.
        EXPECT_EQ(store.pxeServerDetails, OwnerRows(holder.Pid(), real, true));
    }
}

/// Where the PXE service lies and how the products stand.
struct ProductCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters and
    // digits.
    const char* label;
    int deployment;  // -1 absent, 0 stopped, 1 running
    int endpoint;
    int distribution;
    // Must match one of the folder names in the test body, or the PXE service would lie under no
    // product.
    const char* pxeUnder;  // the product folder that holds the PXE service
    VerdictKind kind;
    const wchar_t* status;
    const wchar_t* remarks;
};

// GoogleTest finds this by argument type and prints the label instead of the raw bytes of the
// struct.
void PrintTo(const ProductCase& c, std::ostream* out) { *out << c.label; }

class PxeServerProductTest : public PxeServerCheckTest, public ::testing::WithParamInterface<ProductCase> {};

TEST_P(PxeServerProductTest, StoppedProductTurnsThePortOwnerVerdict) {
    const ProductCase& c = GetParam();
    const std::pair<const wchar_t*, int> products[] = {{kDeploymentServerServiceName, c.deployment},
                                                       {kEndpointServerServiceName, c.endpoint},
                                                       {kDistributionServerServiceName, c.distribution}};
    // Runs parallel to products: entry i is the folder of service i, so both lists must keep the
    // same order.
    const char* folders[] = {"Imrova Server", "Stellwise", "Distribution"};
    for (int i = 0; i < 3; ++i) {
        // An absent product (-1) gets no unit at all, which is not the same as a stopped one (0).
        if (products[i].second >= 0)
            InstallService(products[i].first, std::string(folders[i]) + "/bin/server", products[i].second == 1);
    }
    // With "Imrova Server" this is Imrova Server/PXEService/bin/pxesrv, under the same folder as
    // that product's Imrova Server/bin/server.
    const fs::path pxe = InstallService(kPxeServiceName, std::string(c.pxeUnder) + "/PXEService/bin/pxesrv", true);
    UdpPortHolder holder(pxe, {"v4any:69"});

    // The code stays 0 even when the kind is Failure or Warning, because the port owner itself was
    // right; callers must look at the kind.
    EXPECT_EQ(Check(), MakeVerdict(0, c.kind, c.status, c.remarks));
    EXPECT_EQ(store.pxeServerDetails, OwnerRows(holder.Pid(), pxe, true));  // listed whatever the verdict
}

// A stopped deployment or endpoint server gives a Failure, a stopped distribution server only a
// Warning. The cases hold bare pointers, so kRunningText.c_str() is good only because that
// constant lives at namespace scope and is never changed.
INSTANTIATE_TEST_SUITE_P(
    Cases, PxeServerProductTest,
    ::testing::Values(ProductCase{"DeploymentRunning", 1, -1, -1, "Imrova Server", VerdictKind::Success, L"Success",
                                  kRunningText.c_str()},
                      ProductCase{"DeploymentStopped", 0, -1, -1, "Imrova Server", VerdictKind::Failure,
                                  L"Imrova Server is not running",
                                  L"Imrova Server is not running, But it's PXE Service is running"},
                      ProductCase{"EndpointStoppedBesideDeployment", 1, 0, -1, "Stellwise", VerdictKind::Failure,
                                  L"Stellwise Server is not running",
                                  L"Stellwise Server is not running, But it's PXE Service is running"},
                      // Without the deployment server's service the endpoint-management server is not examined.
                      ProductCase{"EndpointStoppedAlone", -1, 0, -1, "Stellwise", VerdictKind::Success, L"Success",
                                  kRunningText.c_str()},
                      ProductCase{"DistributionStopped", -1, -1, 0, "Distribution", VerdictKind::Warning,
                                  L"Distribution Server is not running",
                                  L"Distribution Server is not running, But it's PXE Service is running"},
                      ProductCase{"DistributionRunning", -1, -1, 1, "Distribution", VerdictKind::Success, L"Success",
                                  kRunningText.c_str()}),
    [](const auto& info) { return std::string(info.param.label); });

/// A socket table that cannot be read.
class UnreadableTable final : public Platform::UdpSocketTable {
public:
    // Fails with empty rows, so the check has to go by the return code to tell this from a port
    // nobody holds.
    std::int32_t ReadIpv4Listeners(std::uint16_t, std::vector<Platform::UdpListenerRow>& rows) override {
        rows.clear();
        return Platform::kErrorAccessDenied;
    }
};

/// Process information that may not be read.
class ClosedProcesses final : public Platform::ProcessInfo {
public:
    // The PID is still known from the socket table; only the step from PID to program fails.
    std::int32_t QueryProcessImagePath(std::uint32_t, std::wstring& path) override {
        path.clear();
        return Platform::kErrorAccessDenied;
    }
};

TEST_F(PxeServerCheckTest, UnreadableTableGivesNoVerdictAndTheProductsStillCount) {
    InstallService(kPxeServiceName, "Distribution/PXEService/bin/pxesrv", true);
    UnreadableTable table;
    // With no distribution server registered yet, nothing else can speak, so the result keeps its
    // default values and does not claim that the server is down.
    EXPECT_EQ(Check(&table), DiagnosticResult{});
    EXPECT_TRUE(store.pxeServerDetails.empty());

    // The stopped product is added between the two calls; the table fails just as before, so the
    // Warning comes from the product alone.
    InstallService(kDistributionServerServiceName, "Distribution/bin/server", false);
    EXPECT_EQ(Check(&table), MakeVerdict(0, VerdictKind::Warning, L"Distribution Server is not running",
                                         L"Distribution Server is not running, But it's PXE Service is running"));
}

TEST_F(PxeServerCheckTest, OwnerWhoseProgramCannotBeReadKeepsOnlyItsPid) {
    const fs::path pxe = InstallService(kPxeServiceName, "Tarnwick Imrova/PXE/bin/pxesrv", true);
    UdpPortHolder holder(pxe, {"v4any:69"});
    ClosedProcesses closed;
    // Without a path the owner can be called neither ours nor foreign, so no verdict is given and
    // the path and status rows are left out.
    EXPECT_EQ(Check(nullptr, &closed), DiagnosticResult{});
    EXPECT_EQ(store.pxeServerDetails, (std::vector<DetailPair>{{L"Application PID", std::to_wstring(holder.Pid())}}));
}

}  // namespace
