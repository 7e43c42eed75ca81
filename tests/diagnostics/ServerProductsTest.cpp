// Service directories, service states and the server product detection,
// through the systemd service manager and a fake systemd on a private bus.
#include "diagnostics/ServerProducts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DiagnosticPrinting.h"

#include "LogCapture.h"
#include "adapters/system/SdBusServiceManager.h"
#include "support/FakeSystemd.h"

using namespace Diagnostics;

using Platform::Linux::SdBusServiceManager;
using Platform::Linux::SystemdUnitNameForService;
using TestSupport::FakeSystemd;
using TestSupport::FakeUnit;

namespace {

// Keeps each call in order, so a test can compare the whole sequence and also prove that nothing
// was shown.
class RecordingStatusSink final : public ProductStatusSink {
public:
    void ShowProductStatus(ProductStatusKind kind, const std::wstring& text) override {
        shown.emplace_back(kind, text);
    }
    std::vector<std::pair<ProductStatusKind, std::wstring>> shown;
};

// Only units are registered here; no program file is created, as these tests ask systemd about
// services and never start one.
class ServerProductsTest : public ::testing::Test {
protected:
    // Registering the same service again replaces its unit, which the tests that loop over rows
    // depend on.
    void Install(const wchar_t* service, FakeUnit unit) { systemd.SetUnit(SystemdUnitNameForService(service), unit); }

    FakeSystemd systemd;
    // Connects to the address of the fake above, so the two must keep this order.
    SdBusServiceManager services{systemd.Address()};
};

// Traced for the first row: the command line is "/opt/Tarnwick Imrova/bin/pxesrv" -d with its
// quotes; the first quote is dropped and the rest is cut before the first "bin", leaving
// /opt/Tarnwick Imrova/ with its final slash.
TEST_F(ServerProductsTest, InstallDirectoryIsTheCommandLineBeforeBinWithoutItsFirstQuote) {
    const struct {
        const char* program;
        // Part of the command line, so without a "bin" to cut at the arguments stay in the result,
        // as in the row with --port 69.
        std::vector<std::string> args;
        // What is left before "bin", or the whole command line without its first quote when "bin"
        // does not occur. Cabinet holds the letters "bin", so that row ends at /opt/Ca.
        const wchar_t* directory;
    } rows[] = {
        {"/opt/Tarnwick Imrova/bin/pxesrv", {"-d"}, L"/opt/Tarnwick Imrova/"},  // quoted for its blank
        {"/opt/imrova/bin/pxesrv", {}, L"/opt/imrova/"},
        {"/opt/Cabinet/imrova/bin/pxesrv", {}, L"/opt/Ca"},  // the first "bin" wins, even inside a name
        {"/opt/imrova/sbin/pxesrv", {}, L"/opt/imrova/s"},
        {"/opt/imrova/pxesrv", {"--port", "69"}, L"/opt/imrova/pxesrv --port 69"},
        {"/opt/Imrova PXE/pxesrv", {}, L"/opt/Imrova PXE/pxesrv\""},  // only the first quote goes
        {"/opt/imrova/BIN/pxesrv", {}, L"/opt/imrova/BIN/pxesrv"},    // case-sensitive
    };
    for (const auto& row : rows) {
        // Each pass puts a new unit under the same service name, so the directory has to be read
        // afresh on every call.
        Install(kPxeServiceName, FakeSystemd::RunningService(row.program, row.args));
        EXPECT_EQ(GetServiceInstallDirectory(services, kPxeServiceName), row.directory) << row.program;
    }
}

// An unknown service, a unit without a command and an unreachable bus all give the same empty
// text, so a caller cannot tell from it which one happened.
TEST_F(ServerProductsTest, ServiceWithoutReadableCommandLineHasNoDirectory) {
    EXPECT_EQ(GetServiceInstallDirectory(services, kPxeServiceName), L"");  // unknown to systemd
    Install(kPxeServiceName, FakeUnit{});                                   // no ExecStart
    EXPECT_EQ(GetServiceInstallDirectory(services, kPxeServiceName), L"");
    // No socket exists at this path. Building the manager still works, and the failure shows only
    // as an empty answer to the question.
    SdBusServiceManager noBus("unix:path=/nonexistent/imv-test-bus");
    EXPECT_EQ(GetServiceInstallDirectory(noBus, kPxeServiceName), L"");
}

// One product is running, one stopped and one never registered, so a single set-up covers the
// three outcomes.
TEST_F(ServerProductsTest, ServiceStateCarriesTheServiceName) {
    Install(kDeploymentServerServiceName, FakeSystemd::RunningService("/opt/h/bin/h"));
    Install(kEndpointServerServiceName, FakeSystemd::StoppedService("/opt/o/bin/o"));

    // Starts from the defaults, so the running case expects the default code. The object is used
    // again below, and each later block sets all four fields anew.
    DiagnosticResult expected;
    expected.kind = VerdictKind::Success;
    expected.status = L"Success";
    expected.remarks = L"HalvernServer Service is Running Successfully!";
    EXPECT_EQ(QueryServiceState(services, kDeploymentServerServiceName), expected);

    // A stopped service is a Warning with code 3, milder than the Failure for one that is missing.
    expected.code = 3;
    expected.kind = VerdictKind::Warning;
    expected.status = L"Service Not Running";
    expected.remarks = L"orkat_service Service is not running";
    EXPECT_EQ(QueryServiceState(services, kEndpointServerServiceName), expected);

    // Nothing was registered for the distribution server, and that gives 1060 with Failure. The
    // remark carries the service name, here a name with blanks.
    expected.code = 1060;
    expected.kind = VerdictKind::Failure;
    expected.status = L"Failed";
    expected.remarks = L"Tarnwick Orkat - Distribution Server Not Installed on this Machine";
    EXPECT_EQ(QueryServiceState(services, kDistributionServerServiceName), expected);
}

// Does not use the fixture, whose fake systemd serves its manager; here the bus answers but nobody
// on it plays systemd.
TEST(ServerProductsNoManager, ManagerNotAvailableGivesItsCodeAndNoVerdict) {
    FakeSystemd busOnly(/*serveManager=*/false);
    SdBusServiceManager services(busOnly.Address());
    DiagnosticResult expected;
    // Only the code is set. Kind, status and remarks must keep their defaults, so that an
    // unreachable manager is not mistaken for a missing service.
    expected.code = Platform::kErrorRpcServerUnavailable;
    EXPECT_EQ(QueryServiceState(services, kDeploymentServerServiceName), expected);
}

// Absent means that no unit is registered at all, which detection must tell from a registered unit
// that is stopped.
enum class Product { Stopped, Running, Absent };

struct DetectionCase {
    const char* label;
    Product deployment, endpoint, distribution;
    ServerProductState state;
    // Set for running products only: a stopped one leaves its flag false, just as an absent one
    // does, and shows only in the state.
    ServerProductFlags flags;
    // The full sequence of banner calls; an empty list demands that there were none.
    std::vector<std::pair<ProductStatusKind, std::wstring>> statuses;
    // Compared after the number in each line's prefix has been replaced by N.
    std::vector<std::string> logLines;
};

// Lets GoogleTest name a failing case by its label rather than dump the struct.
void PrintTo(const DetectionCase& c, std::ostream* out) { *out << c.label; }

class DetectServerProductsTest : public ServerProductsTest, public ::testing::WithParamInterface<DetectionCase> {};

TEST_P(DetectServerProductsTest, SetsStateFlagsBannerAndLog) {
    const DetectionCase& c = GetParam();
    // Has to exist before detection runs, or the lines it writes would be missed.
    TestSupport::LogCapture log;
    ASSERT_TRUE(log.Started());
    const std::pair<const wchar_t*, Product> products[] = {{kDeploymentServerServiceName, c.deployment},
                                                           {kEndpointServerServiceName, c.endpoint},
                                                           {kDistributionServerServiceName, c.distribution}};
    for (const auto& [service, product] : products) {
        // An absent product matches neither branch and stays unknown to systemd. All products
        // share one program path, since they are told apart by service name.
        if (product == Product::Running) Install(service, FakeSystemd::RunningService("/opt/p/bin/p"));
        if (product == Product::Stopped) Install(service, FakeSystemd::StoppedService("/opt/p/bin/p"));
    }
    RecordingStatusSink sink;
    const ServerProductDetection detection = DetectServerProducts(services, sink);

    EXPECT_EQ(detection.state, c.state);
    EXPECT_EQ(detection.flags.deploymentServerRunning, c.flags.deploymentServerRunning);
    EXPECT_EQ(detection.flags.endpointServerRunning, c.flags.endpointServerRunning);
    EXPECT_EQ(detection.flags.distributionServerRunning, c.flags.distributionServerRunning);
    // Compares kinds, texts and their number at once, so an extra banner fails as well as a
    // missing one.
    EXPECT_EQ(sink.shown, c.statuses);
    std::vector<std::string> lines = log.Messages();
    // Turns "[CPXETroubleshootDlg:123] text" into "[CPXETroubleshootDlg:N] text", so the expected
    // lines do not depend on that number. Every match in a line is replaced, so a message that
    // held such a piece itself would change too.
    for (std::string& line : lines) line = std::regex_replace(line, std::regex(R"(:\d+\])"), ":N]");
    EXPECT_EQ(lines, c.logLines);
}

// This text and the next are expected both in the banner and in the log, from one constant, so the
// two cannot drift apart.
const std::string kSeveral = "More than one Tarnwick - Servers are running on this machine.";
const std::string kStopped = "Central/Distribution Server is installed but not running on this machine.";
// Expected in the log only; with no product installed the banner stays empty.
const std::string kNone = "Central/Distribution Server Not installed on this machine.";

// A running product outweighs stopped ones: with the deployment server running and the endpoint
// server stopped there is neither banner nor log line. "Installed but not running" appears only
// when none runs. With two running the state is SeveralRunning, yet both flags are still set, so
// callers can see which ones they are.
INSTANTIATE_TEST_SUITE_P(Cases, DetectServerProductsTest,
                         ::testing::Values(DetectionCase{"NothingInstalled",
                                                         Product::Absent,
                                                         Product::Absent,
                                                         Product::Absent,
                                                         ServerProductState::None,
                                                         {},
                                                         {},
                                                         {"[CPXETroubleshootDlg:N] " + kNone}},
                                           DetectionCase{"OneStopped",
                                                         Product::Absent,
                                                         Product::Absent,
                                                         Product::Stopped,
                                                         ServerProductState::InstalledNotRunning,
                                                         {},
                                                         {{ProductStatusKind::Error, Tessaly::FromUtf8(kStopped)}},
                                                         {"[CPXETroubleshootDlg:N] " + kStopped}},
                                           DetectionCase{"DeploymentRuns",
                                                         Product::Running,
                                                         Product::Stopped,
                                                         Product::Absent,
                                                         ServerProductState::DeploymentServerRunning,
                                                         {true, false, false},
                                                         {},
                                                         {}},
                                           DetectionCase{"EndpointRuns",
                                                         Product::Absent,
                                                         Product::Running,
                                                         Product::Stopped,
                                                         ServerProductState::EndpointServerRunning,
                                                         {false, true, false},
                                                         {},
                                                         {}},
                                           DetectionCase{"DistributionRuns",
                                                         Product::Stopped,
                                                         Product::Absent,
                                                         Product::Running,
                                                         ServerProductState::DistributionServerRunning,
                                                         {false, false, true},
                                                         {},
                                                         {}},
                                           DetectionCase{"TwoRun",
                                                         Product::Running,
                                                         Product::Absent,
                                                         Product::Running,
                                                         ServerProductState::SeveralRunning,
                                                         {true, false, true},
                                                         {{ProductStatusKind::Warning, Tessaly::FromUtf8(kSeveral)}},
                                                         {"[CPXETroubleshootDlg:N] " + kSeveral}}),
                         [](const auto& info) { return std::string(info.param.label); });

// Detection has no outcome of its own for an unreachable bus: it ends in the same state and log
// line as a machine with nothing installed, and the caller sees no error.
TEST(DetectServerProductsNoManager, CountsEveryProductAsNotInstalled) {
    TestSupport::LogCapture log;
    ASSERT_TRUE(log.Started());
    SdBusServiceManager services("unix:path=/nonexistent/imv-test-bus");
    RecordingStatusSink sink;
    const ServerProductDetection detection = DetectServerProducts(services, sink);
    EXPECT_EQ(detection.state, ServerProductState::None);
    EXPECT_TRUE(sink.shown.empty());
    // Exactly one line is allowed. Matching its end, from the closing bracket on, leaves the
    // prefix and its number out of the comparison.
    EXPECT_THAT(log.Messages(), ::testing::ElementsAre(::testing::EndsWith("] " + kNone)));
}

}  // namespace
