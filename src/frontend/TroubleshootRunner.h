#pragma once
// The troubleshoot run as a front end starts it: in this process when it runs as root,
// otherwise through the privileged helper (pkexec), whose report fills the store; when
// the helper cannot be used, the checks that need no administrator rights still run.

#include <array>
#include <atomic>
#include <string>
#include <vector>

#include "diagnostics/TroubleshootRun.h"

namespace Frontend {

/// The helper program as installed. Fixed when the program is built: nothing the caller
/// or the environment gives can change which program runs as root.
extern const char* const kHelperProgram;

/// The command that runs the helper's troubleshoot as root: pkexec (without its own
/// terminal prompt, which a window user would never see) and the installed helper.
std::vector<std::string> HelperTroubleshootCommand();

/// What a finished helper command left behind.
struct HelperProcessRun {
    bool started = false;  ///< false: the program could not be started (reason in failure)
    int exitStatus = -1;   ///< the exit status, or 128 + signal when a signal ended it
    std::string output;    ///< standard output
    std::string errors;    ///< standard error
    std::wstring failure;  ///< why it did not start, or why its output was cut off
};

/// Runs argv (argv[0] an absolute path; no shell, no PATH search) with standard input on
/// /dev/null, collects both outputs (each at most 16 MiB; more ends the program) and waits.
/// When cancel (if given) becomes true the program is ended at once.
HelperProcessRun RunHelperProcess(const std::vector<std::string>& argv, const std::atomic<bool>* cancel = nullptr);

/// What the front end shows after a run.
struct TroubleshootOutcome {
    std::array<Diagnostics::DiagnosticResult, Diagnostics::kDiagnosticCategoryCount> results;
    /// Empty when every check ran; otherwise the Error banner's text: why the checks
    /// that need administrator rights did not run.
    std::wstring error;
};

/// Runs the local checks and fills the store, by one of three ways: in process as root;
/// through the helper command, whose report replaces the store; or, when the helper is
/// refused or fails, the checks that need no root (antivirus, media, and the PXE server
/// check when the PXE service is not installed), the rest marked "Not Checked".
class TroubleshootRunner {
public:
    /// The default: in process when this process is root, else HelperTroubleshootCommand().
    TroubleshootRunner();
    /// A runner that always uses the given helper command (tests run the built helper).
    explicit TroubleshootRunner(std::vector<std::string> helperCommand);

    /// cancel (when given) ends a helper that runs; the checks made in process run to their end.
    TroubleshootOutcome Run(Diagnostics::DiagnosticStore& store, const Diagnostics::ServerProductFlags& runningFlags,
                            const Diagnostics::LocalDiagnosticPorts& ports,
                            const std::atomic<bool>* cancel = nullptr) const;

private:
    bool inProcess_;
    std::vector<std::string> helperCommand_;
};

/// The Error banner's text when the helper could not give its report.
std::wstring HelperFailureText(const HelperProcessRun& run, const std::wstring& readError);

}  // namespace Frontend
