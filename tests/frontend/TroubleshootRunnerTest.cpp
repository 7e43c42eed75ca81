// The troubleshoot as a window that runs as its user starts it: through the helper
// command, whose report fills the store, or, when the helper is refused or fails, the
// checks that need no root, with the others marked as not checked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapters/system/SdBusServiceManager.h"
#include "diagnostics/ServerProducts.h"
#include "foundation/TextEncoding.h"
#include "frontend/DiagnosticJson.h"
#include "frontend/LinuxMachine.h"
#include "frontend/TroubleshootRunner.h"
#include "support/FakeSystemd.h"
#include "support/NamedNetworkNamespace.h"

using namespace Diagnostics;

namespace {

using Frontend::TroubleshootRunner;
using TestSupport::FakeSystemd;

/// A stand-in for the helper command: a shell that writes errors and output and exits.
std::vector<std::string> Shell(const std::string& script) { return {"/bin/sh", "-c", script}; }

// GoogleTest builds a new fixture for each test, so the store starts empty and no unit set in one
// test reaches another.
class TroubleshootRunnerTest : public ::testing::Test {
protected:
    TestSupport::NamedNetworkNamespace netns;  // an empty ruleset and no port 69 owner
    FakeSystemd systemd;
    // Members are built in declaration order, so systemd has to stay above this line: its address
    // is read while ports is being initialised.
    Frontend::MachinePorts ports = Frontend::MakeLinuxMachinePorts(systemd.Address());
    DiagnosticStore store;
};

// The round trip runs through a real process: the report becomes JSON, the shell prints it, and
// the runner reads that output into the store.
TEST_F(TroubleshootRunnerTest, TheHelpersReportReplacesTheStore) {
    DiagnosticStore report;
    report.pxeServerResult = {
        L"PXE Server", 0, VerdictKind::Success, L"Success", L"Imrova PXE Server is Running Successfully!", L""};
    report.firewallResult = {L"Firewall", 0, VerdictKind::Warning, L"Firewall Rules Missing", L"x", L""};
    report.pxeServerDetails = {{L"Application PID", L"77"}};
    report.allowingRules = {{L"allow", L"UDP", L"Public", L"69", L"", L"Inbound Rule"}};
    // The report has no blocking rules, so this row can only vanish if sections that are empty in
    // the report are replaced too.
    store.blockingRules = {{L"stale", L"", L"", L"", L"", L""}};

    // The JSON stands between single quotes in the script, so a report text holding a single quote
    // would end the argument early. Passing it through %s keeps printf from interpreting percent
    // signs or backslashes in it.
    const auto outcome =
        TroubleshootRunner(
            Shell("printf '%s\\n' '" + Frontend::DiagnosticStoreToJson(report, ServerProductState::None) + "'"))
            .Run(store, {}, ports.Diagnostics());
    EXPECT_EQ(outcome.error, L"");
    // The results are indexed by category: 0 is the PXE server and 2 the firewall.
    EXPECT_EQ(outcome.results[0], report.pxeServerResult);
    EXPECT_EQ(outcome.results[2], report.firewallResult);
    EXPECT_EQ(store.pxeServerDetails, report.pxeServerDetails);
    EXPECT_EQ(store.allowingRules, report.allowingRules);
    EXPECT_TRUE(store.blockingRules.empty()) << "the report replaces the whole store";
}

struct FailureCase {
    const char* what;
    std::vector<std::string> command;
    // Kept as narrow UTF-8 text; the runner's wide error is converted before the two are compared.
    std::string banner;
};

// Whatever the way of failing, the outcome must have the same shape: a banner with the reason, two
// rows marked as not checked, and real results for the other two.
TEST_F(TroubleshootRunnerTest, ARefusedOrFailedHelperShowsWhyAndRunsTheChecksThatNeedNoRoot) {
    const std::string prefix = "The checks that need administrator rights did not run. ";
    // Exit status 127 has two meanings, told apart by the error text: the "Error executing command
    // as another user" lead is a refusal, anything else means the helper could not be run. A
    // refusal shows only the first line of its reason and ends in one full stop, whether or not
    // the text had one. The cut-off report exits with 0, so only the JSON reading catches it. The
    // killed shell gives 128 + 9 = 137.
    const std::vector<FailureCase> cases = {
        {"no agent",
         Shell("echo 'Error executing command as another user: No authentication agent found.' >&2; exit 127"),
         prefix + "Administrator rights were refused: No authentication agent found."},
        {"not authorized",
         Shell("printf 'Error executing command as another user: Not authorized\\n\\nThis incident has been "
               "reported.\\n' >&2; exit 127"),
         prefix + "Administrator rights were refused: Not authorized."},
        {"dismissed", Shell("exit 126"), prefix + "The authentication was cancelled."},
        {"helper not installed",
         Shell("echo 'Error accessing /usr/libexec/imv-pxe-tool/imv-pxe-helper: No such file or directory' >&2; "
               "exit 127"),
         prefix + "pkexec could not run the privileged helper: Error accessing "
                  "/usr/libexec/imv-pxe-tool/imv-pxe-helper: No such file or directory"},
        {"pkexec missing",
         {"/nonexistent/pkexec", "x"},
         prefix + "The privileged helper could not be started (/nonexistent/pkexec: No such file or directory)."},
        {"helper failed", Shell("echo 'imv-pxe-helper: unexpected failure: boom' >&2; exit 3"),
         prefix + "The privileged helper failed with exit status 3: imv-pxe-helper: unexpected failure: boom"},
        {"report cut off", Shell("printf '{\"format\":\"imv-pxe-tool/diagnostic-store\",\"vers'"),
         prefix + "The diagnostic report is not complete JSON (truncated or damaged)."},
        {"killed", Shell("kill -9 $$"), prefix + "The privileged helper failed with exit status 137."},
    };
    // The PXE service is installed: its check needs the port owner, which needs root.
    systemd.SetUnit(Platform::Linux::SystemdUnitNameForService(kPxeServiceName),
                    FakeSystemd::RunningService("/opt/imrova/pxe/bin/pxesvc"));
    for (const FailureCase& c : cases) {
        // A new store for each case, so the rows cleared by one run cannot hide a failure to clear
        // them in the next.
        DiagnosticStore runStore;
        runStore.pxeServerDetails = {{L"Application PID", L"1"}};  // an earlier run's rows
        runStore.blockingRules = {{L"stale", L"", L"", L"", L"", L""}};
        const auto outcome = TroubleshootRunner(c.command).Run(runStore, {}, ports.Diagnostics());
        EXPECT_EQ(Tessaly::ToUtf8(outcome.error), c.banner) << c.what;

        // The firewall always needs root in these cases; the PXE server does only because its unit
        // was set above.
        for (DiagnosticCategory category : {DiagnosticCategory::PxeServer, DiagnosticCategory::Firewall}) {
            const DiagnosticResult& row = outcome.results[static_cast<std::size_t>(category)];
            EXPECT_EQ(row.name, DiagnosticCategoryName(category)) << c.what;
            EXPECT_EQ(row.kind, VerdictKind::None) << c.what;
            EXPECT_EQ(row.status, L"Not Checked") << c.what;
            EXPECT_EQ(row.remarks, L"Could not be checked without administrator rights") << c.what;
        }
        // The detail rows of both unchecked categories are cleared along with their results, or
        // the window would show old details under a row that says nothing was checked.
        EXPECT_TRUE(runStore.pxeServerDetails.empty()) << c.what << ": no earlier rows beside a row not checked";
        EXPECT_TRUE(runStore.blockingRules.empty()) << c.what;
        // The checks that need no root ran: the catalogue finds no antivirus here, and the
        // PXE service's folder holds no media settings.
        EXPECT_EQ(outcome.results[1].status, L"Success") << c.what;
        EXPECT_EQ(outcome.results[1].remarks, L"No Antivirus Detected") << c.what;
        EXPECT_EQ(outcome.results[3].name, L"PXE Media") << c.what;
        // The exact media verdict is left open; what counts is that the check ran and that, as the
        // next line demands, outcome and store agree on it.
        EXPECT_NE(outcome.results[3].status, L"Not Checked") << c.what;
        EXPECT_EQ(outcome.results[3], runStore.mediaResult) << c.what;
    }
}

// The counterpart of the case above: no unit is set, so there is no port owner to look up. The
// same cancelled helper now leaves a real Failure verdict for the PXE server, while the firewall
// remains unchecked.
TEST_F(TroubleshootRunnerTest, WithoutThePxeServiceItsCheckNeedsNoRootAndRuns) {
    const auto outcome = TroubleshootRunner(Shell("exit 126")).Run(store, {}, ports.Diagnostics());
    // The banner is still due, because the firewall check was skipped.
    EXPECT_FALSE(outcome.error.empty());
    EXPECT_EQ(outcome.results[0].status, L"PXE Server is not running");
    EXPECT_EQ(outcome.results[0].kind, VerdictKind::Failure);
    EXPECT_EQ(outcome.results[2].status, L"Not Checked");
}

TEST(HelperCommand, IsPkexecWithoutItsTerminalPromptAndTheInstalledHelper) {
    // The command uses full paths because RunHelperProcess does not search PATH, as the last check
    // of the next test shows.
    EXPECT_EQ(Frontend::HelperTroubleshootCommand(),
              (std::vector<std::string>{"/usr/bin/pkexec", "--disable-internal-agent",
                                        "/usr/libexec/imv-pxe-tool/imv-pxe-helper", "troubleshoot"}));
}

TEST(RunHelperProcess, CollectsBothOutputsAndStopsAProgramThatWritesWithoutEnd) {
    // A non-zero exit still counts as started, and the two streams are kept apart rather than
    // merged.
    const auto run = Frontend::RunHelperProcess(Shell("printf out; printf err >&2; exit 5"));
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.exitStatus, 5);
    EXPECT_EQ(run.output, "out");
    EXPECT_EQ(run.errors, "err");

    // This program never ends by itself, so the call returns only because the output limit stops
    // it.
    const auto endless = Frontend::RunHelperProcess({"/usr/bin/yes"});
    EXPECT_TRUE(endless.started);
    EXPECT_EQ(Tessaly::ToUtf8(endless.failure), "its output exceeded 16 MiB");
    // A process ended by a signal reports 128 plus the signal number, as a shell would; here that
    // is 9, SIGKILL, giving 137.
    EXPECT_EQ(endless.exitStatus, 128 + 9);

    // A shell exists at /bin/sh, as the other tests rely on, so the bare name fails for want of a
    // path and not of a program.
    EXPECT_FALSE(Frontend::RunHelperProcess({"sh", "-c", "true"}).started) << "no PATH search";
}

}  // namespace
