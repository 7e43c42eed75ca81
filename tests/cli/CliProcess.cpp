#include "CliProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/ioctl.h>
#include <termios.h>

#include <csignal>
#include <future>
#include <stdexcept>

#include "support/KeaTestServer.h"

namespace CliTest {

CliRun UpdateSegmentScope(const TestSupport::KeaTestServer& kea, const std::string& pxeServer,
                          const std::vector<std::string>& modes, const std::string& cwd) {
    std::vector<std::string> arguments = {
        "update",       "--server", "127.0.0.1",        "--port",  std::to_string(kea.port()),
        "--user",       kea.user(), "--password-stdin", "--scope", "192.168.50.0",
        "--pxe-server", pxeServer};
    // Every mode gets its own option: legacy and uefi-x64 become --mode legacy --mode uefi-x64.
    for (const auto& mode : modes) arguments.insert(arguments.end(), {"--mode", mode});
    arguments.push_back("--yes");
    return RunCli(arguments, kea.password() + "\n", cwd);
}
namespace {

// In the child: runs the tool in cwd with the arguments, after the launcher's words if any.
[[noreturn]] void ExecCli(const std::vector<std::string>& arguments, const std::string& cwd,
                          const std::vector<std::string>& launcher = {}) {
    // _exit, because the child is a copy of the test process and must not run its exit handlers or
    // flush its buffers a second time. 126 marks a failed chdir, 127 a failed exec.
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    // The first word is the program to execute, the launcher's if there is one. execv does not
    // search PATH, so it has to be a path.
    std::vector<std::string> words = launcher;
    words.push_back(IMV_PXE_CLI_PATH);
    words.insert(words.end(), arguments.begin(), arguments.end());
    // These pointers lead into the strings of words, which must not change from here on. execv
    // needs the null pointer at the end.
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

}  // namespace

namespace {

/// A started tool: its process and the pipe ends the test keeps.
struct Started {
    // Also the id of the tool's process group, since the child calls setsid; RunCliUntil signals
    // the group through it.
    pid_t pid = -1;
    int out = -1;
    int err = -1;
};

Started StartCli(const std::vector<std::string>& arguments, const std::string& input, const std::string& cwd,
                 const std::vector<std::string>& launcher) {
    int in[2], out[2], err[2];
    // Close-on-exec, so that a tool started at the same time from another thread does not hold
    // this run's pipes open.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::setsid();  // no controlling terminal, as under cron or CI
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        // The copies on 0, 1 and 2 do not inherit close-on-exec, so they outlive the exec while
        // the originals can go.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
        ExecCli(arguments, cwd, launcher);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // The write end is closed right afterwards, so the tool meets end of file after the input, or
    // at once when it is empty.
    if (!input.empty()) {
        const ssize_t written = ::write(in[1], input.data(), input.size());
        (void)written;
    }
    ::close(in[1]);
    // The caller now owns both read ends and the unreaped child; Finish disposes of them.
    return {pid, out[0], err[0]};
}

/// Reads both outputs until the tool closes them, then waits for it.
CliRun Finish(const Started& started) {
    CliRun run;
    pollfd fds[2] = {{started.out, POLLIN, 0}, {started.err, POLLIN, 0}};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        if (::poll(fds, 2, 300000) <= 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    for (const auto& fd : fds)
        if (fd.fd >= 0) ::close(fd.fd);
    int status = 0;
    ::waitpid(started.pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace

CliRun RunCli(const std::vector<std::string>& arguments, const std::string& input, const std::string& cwd,
              const std::vector<std::string>& launcher) {
    return Finish(StartCli(arguments, input, cwd, launcher));
}

CliRun RunCliUntil(const std::vector<std::string>& arguments, const std::string& cwd,
                   const std::vector<std::string>& launcher, const std::function<void()>& meanwhile) {
    const Started started = StartCli(arguments, "", cwd, launcher);
    // Output is read while the test works, so that a tool printing much never blocks on a full pipe.
    auto result = std::async(std::launch::async, [started] { return Finish(started); });
    meanwhile();
    ::kill(-started.pid, SIGINT);  // the tool leads its own session: the whole group, as a terminal does
    // Waits until Finish has reaped the tool. One that dies of the SIGINT gives status -1, one
    // that catches it and exits gives its own status.
    return result.get();
}

CliRun RunCliOnTerminal(const std::vector<std::string>& arguments, const std::string& prompt, const std::string& answer,
                        const std::string& cwd) {
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) throw std::runtime_error("forkpty failed");
    if (pid == 0) {
        ExecCli(arguments, cwd);
    }
    CliRun run;
    bool answered = false;
    char buffer[4096];
    for (;;) {
        pollfd fd{master, POLLIN, 0};
        if (::poll(&fd, 1, 300000) <= 0) break;
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) break;  // EIO once the tool has exited
        run.out.append(buffer, static_cast<std::size_t>(n));
        if (!answered && run.out.find(prompt) != std::string::npos) {
            const std::string line = answer + "\n";
            const ssize_t written = ::write(master, line.data(), line.size());
            (void)written;
            answered = true;
        }
    }
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

InterruptedRun RunCliInterruptedAtPrompt(const std::vector<std::string>& arguments, const std::string& prompt,
                                         const std::string& keystroke, int signal, const std::string& cwd) {
    int master = -1, terminal = -1;
    // Unlike forkpty, openpty leaves the terminal side open in this process, for tcgetattr at the
    // end. While it is held, reading the master does not fail when the tool exits, so the loop
    // asks waitpid instead.
    if (::openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::setsid();
        ::ioctl(terminal, TIOCSCTTY, 0);  // the terminal whose Ctrl-C reaches the tool
        ::dup2(terminal, 0);
        ::dup2(terminal, 1);
        ::dup2(terminal, 2);
        ::close(master);
        ::close(terminal);
        ExecCli(arguments, cwd);
    }
    InterruptedRun run;
    bool interrupted = false;
    int status = 0;
    char buffer[4096];
    for (;;) {
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) break;
        pollfd fd{master, POLLIN, 0};
        // The short wait returns a silent round to waitpid within 200 ms, so the tool's exit is
        // noticed soon.
        if (::poll(&fd, 1, 200) > 0) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) run.out.append(buffer, static_cast<std::size_t>(n));
        }
        if (!interrupted && run.out.find(prompt) != std::string::npos) {
            // A typed Ctrl-C becomes SIGINT in the terminal, for its foreground group, if the tool
            // left signal keys enabled; kill reaches the tool's process alone.
            if (!keystroke.empty()) {
                const ssize_t written = ::write(master, keystroke.data(), keystroke.size());
                (void)written;
            } else {
                ::kill(pid, signal);
            }
            interrupted = true;
        }
    }
    // Only one of the two applies; the other field keeps its default, signal 0 or status -1.
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    // Echo is a setting of the terminal, not of the process, so it outlasts the tool. A failed
    // tcgetattr counts as no echo.
    termios after{};
    run.echoAfter = ::tcgetattr(terminal, &after) == 0 && (after.c_lflag & ECHO) != 0;
    ::close(master);
    ::close(terminal);
    return run;
}

}  // namespace CliTest
