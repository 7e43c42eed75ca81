/*
 * Runs the troubleshoot checks in this process or in a child command, and words whatever went
 * wrong with the child as one text. Run picks the way from inProcess_; for the child,
 * RunHelperProcess spawns the command, drains its two pipes and reaps it, and the collected
 * standard output is then parsed as JSON. The child's report replaces the store only after an
 * uncancelled run that exited with 0 and could be read. Otherwise HelperFailureText gives the
 * reason and, unless the run was cancelled, a reduced set of checks runs here.
 */
#include "frontend/TroubleshootRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "diagnostics/ServerProducts.h"
#include "foundation/LogWrapper.h"
#include "foundation/TextEncoding.h"
#include "frontend/DiagnosticJson.h"
#include "frontend/FrontendLogTexts.h"

extern char** environ;

namespace Frontend {

using namespace Diagnostics;

const char* const kHelperProgram = IMV_HELPER_PROGRAM;

namespace {

constexpr const char* kPkexecProgram = "/usr/bin/pkexec";
// 16 << 20 is 16,777,216 bytes. The limit holds for each stream by itself and is tested after the
// append, so a string may pass it by up to one 65,536-byte read.
constexpr std::size_t kMaxOutput = 16u << 20;
/// pkexec's exit statuses: the authentication dialog was dismissed; not authorized, or
/// no authorization could be obtained (no agent, for one).
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecNotAuthorized = 127;

constexpr const wchar_t* kNotCheckedRemarks = L"Could not be checked without administrator rights";

/// Closes a descriptor once.
struct Fd {
    int fd = -1;
    ~Fd() { Close(); }
    void Close() {
        if (fd >= 0) ::close(fd);
        // The reset keeps the destructor, after an early Close, from closing a number the system
        // has since given to another file.
        fd = -1;
    }
};

/// The last line of a text that is not empty.
std::string LastLine(const std::string& text) {
    std::string last;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // Lines of blanks, tabs and carriage returns do not replace the kept one: "denied\n \n"
        // gives "denied", and a text of blank lines gives an empty string.
        if (line.find_first_not_of(" \t\r") != std::string::npos) last = line;
        start = end + 1;
    }
    return last;
}

/// pkexec's reason for a refusal: "Error executing command as another user: Not authorized"
/// ends in it. Empty when pkexec failed otherwise (the program to run is missing, say).
std::string PkexecRefusal(const std::string& errors) {
    constexpr std::string_view kRefused = "Error executing command as another user: ";
    std::size_t start = 0;
    while (start < errors.size()) {
        std::size_t end = errors.find('\n', start);
        if (end == std::string::npos) end = errors.size();
        const std::string line = errors.substr(start, end - start);
        if (line.starts_with(kRefused)) return line.substr(kRefused.size());
        start = end + 1;
    }
    return {};
}

// The child's words end up in a log line and a banner, so control characters are escaped first.
std::wstring Printable(const std::string& text) { return Tessaly::EscapeControlCharacters(Tessaly::FromUtf8(text)); }

}  // namespace

std::vector<std::string> HelperTroubleshootCommand() {
    return {kPkexecProgram, "--disable-internal-agent", kHelperProgram, "troubleshoot"};
}

HelperProcessRun RunHelperProcess(const std::vector<std::string>& argv, const std::atomic<bool>* cancel) {
    HelperProcessRun run;
    // posix_spawn would resolve a relative path against the current directory, so one is refused
    // before anything is opened.
    if (argv.empty() || !argv[0].starts_with('/')) {
        run.failure = L"the program is not given by an absolute path";
        return run;
    }
    int outPipe[2];
    int errPipe[2];
    // Close-on-exec drops the pipes' original descriptors in the child; the copies made by dup2 do
    // not carry the flag and stay open as its standard output and error.
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        run.failure = Tessaly::FromUtf8(std::strerror(errno));
        return run;
    }
    // Ownership is taken before the second pipe2, so that its failure return closes the first
    // pair.
    Fd outRead{outPipe[0]}, outWrite{outPipe[1]};
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        run.failure = Tessaly::FromUtf8(std::strerror(errno));
        return run;
    }
    Fd errRead{errPipe[0]}, errWrite{errPipe[1]};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outWrite.fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errWrite.fd, STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns the error number instead of setting errno, which is why the text below
    // is made from spawned.
    const int spawned = ::posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write ends: while it held them, the reads would never see end of
    // file and the loop below would not finish.
    outWrite.Close();
    errWrite.Close();
    if (spawned != 0) {
        run.failure = Tessaly::FromUtf8(argv[0] + ": " + std::strerror(spawned));
        return run;
    }
    run.started = true;

    bool tooMuch = false;
    bool cancelled = false;
    pollfd fds[2] = {{outRead.fd, POLLIN, 0}, {errRead.fd, POLLIN, 0}};
    std::string* sinks[2] = {&run.output, &run.errors};
    int open = 2;
    char buffer[65536];
    // With a cancel flag the wait wakes now and then to look at it (a password prompt can
    // keep the helper waiting for minutes).
    const int waitMs = cancel != nullptr ? 50 : -1;
    // Both pipes are drained in one loop, so a child that fills one cannot block while the parent
    // waits on the other.
    while (open > 0 && !tooMuch) {
        if (cancel != nullptr && cancel->load()) {
            cancelled = true;
            break;
        }
        if (::poll(fds, 2, waitMs) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Testing for any event, not just POLLIN, also catches a hangup; read then hands out
            // what is left in the pipe before it returns 0.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // poll ignores negative descriptors and clears their revents, so the other stream
                // can go on alone.
                fds[i].fd = -1;
                --open;
                continue;
            }
            sinks[i]->append(buffer, static_cast<std::size_t>(n));
            if (sinks[i]->size() > kMaxOutput) tooMuch = true;
        }
    }
    if (tooMuch) {
        ::kill(pid, SIGKILL);
        run.failure = L"its output exceeded 16 MiB";
    } else if (cancelled) {
        ::kill(pid, SIGKILL);
        run.failure = L"the window was closed";
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by SIGKILL, signal 9, gives 128 + 9 = 137.
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// The order of the tests matters: a stopped run also carries an exit status, such as 137, so
// failure is looked at first. Status 127 is split by what pkexec wrote, since it covers refusals
// as well as a program that could not be run. readError is used only after exit status 0, when the
// report itself was unreadable.
std::wstring HelperFailureText(const HelperProcessRun& run, const std::wstring& readError) {
    std::wstring reason;
    if (!run.started) {
        reason = L"The privileged helper could not be started (" + run.failure + L").";
    } else if (!run.failure.empty()) {
        reason = L"The privileged helper was stopped: " + run.failure + L".";
    } else if (run.exitStatus == kPkexecDismissed) {
        reason = L"The authentication was cancelled.";
    } else if (const std::string refusal = PkexecRefusal(run.errors);
               run.exitStatus == kPkexecNotAuthorized && !refusal.empty()) {
        reason = L"Administrator rights were refused: " + Printable(refusal) + (refusal.ends_with('.') ? L"" : L".");
    } else if (run.exitStatus == kPkexecNotAuthorized) {
        const std::string why = LastLine(run.errors);
        reason =
            L"pkexec could not run the privileged helper" + (why.empty() ? std::wstring(L".") : L": " + Printable(why));
    } else if (run.exitStatus != 0) {
        const std::string why = LastLine(run.errors);
        reason = L"The privileged helper failed with exit status " + std::to_wstring(run.exitStatus) +
                 (why.empty() ? std::wstring(L".") : L": " + Printable(why));
    } else {
        reason = readError + L".";
    }
    return L"The checks that need administrator rights did not run. " + reason;
}

// The effective user ID is looked at once, here; a later change of it does not alter the way Run
// takes.
TroubleshootRunner::TroubleshootRunner() : inProcess_(::geteuid() == 0), helperCommand_(HelperTroubleshootCommand()) {}

TroubleshootRunner::TroubleshootRunner(std::vector<std::string> helperCommand)
    : inProcess_(false), helperCommand_(std::move(helperCommand)) {}

TroubleshootOutcome TroubleshootRunner::Run(DiagnosticStore& store, const ServerProductFlags& runningFlags,
                                            const LocalDiagnosticPorts& ports, const std::atomic<bool>* cancel) const {
    TroubleshootOutcome outcome;
    if (inProcess_) {
        outcome.results = RunTroubleshoot(store, runningFlags, ports, cancel);
        return outcome;
    }

    PrintLog(LogTexts::kRunningHelper, kHelperProgram);
    const HelperProcessRun run = RunHelperProcess(helperCommand_, cancel);
    // Tested before the report is parsed, so even a complete report that arrives along with the
    // cancel is dropped, the store stays untouched and no local checks start.
    if (cancel != nullptr && cancel->load()) {
        // Nobody waits for the results any more.
        outcome.error = HelperFailureText(run, {});
        PrintLog(LogTexts::kMessage, outcome.error);
        return outcome;
    }
    DiagnosticStoreRead read;
    // Output of a run that was cut off or failed is not parsed, as it may be incomplete.
    if (run.started && run.failure.empty() && run.exitStatus == 0) read = DiagnosticStoreFromJson(run.output);
    if (read.ok) {
        store = std::move(read.store);
        for (std::size_t i = 0; i < kDiagnosticCategoryCount; ++i) {
            const DiagnosticResult& result = store.Result(static_cast<DiagnosticCategory>(i));
            PrintLog(LogTexts::kHelperResult, result.name, result.status, result.remarks);
            // The index is the category's enum value, so results keep the same order whichever way
            // the run took.
            outcome.results[i] = result;
        }
        return outcome;
    }

    outcome.error = HelperFailureText(run, read.error);
    PrintErrorLog(LogTexts::kMessage, outcome.error);
    // The port owner (other users' processes) and the firewall rules need root; the PXE
    // server check reaches them only when the PXE service is installed.
    CategorySelection selected{};
    // An empty install directory counts as not installed and selects the check; otherwise it stays
    // unselected like the remaining categories.
    selected[static_cast<std::size_t>(DiagnosticCategory::PxeServer)] =
        GetServiceInstallDirectory(ports.services, kPxeServiceName).empty();
    selected[static_cast<std::size_t>(DiagnosticCategory::Antivirus)] = true;
    selected[static_cast<std::size_t>(DiagnosticCategory::PxeMedia)] = true;
    // The error text stays set beside these partial results, so the caller gets both.
    outcome.results = RunTroubleshootPartly(store, runningFlags, ports, selected, kNotCheckedRemarks);
    return outcome;
}

}  // namespace Frontend
