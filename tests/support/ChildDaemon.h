#pragma once
// A daemon a test starts (a bus, polkitd): a child of the starting thread that dies with it.
// A daemon that outlived a killed or crashed test would keep ctest's output pipe open (ctest
// then waits for it until its timeout) and hold what the test had made.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace TestSupport {

/// Starts argv[0] (looked up in PATH) with its output appended to logFile (/dev/null when
/// empty), stdin from /dev/null and no other descriptor of the test. SIGKILL reaches it when
/// the thread that called this ends. The child's pid, or -1.
inline pid_t StartChildDaemon(std::vector<std::string> argv, const std::string& logFile = {}) {
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    const int out = ::open(logFile.empty() ? "/dev/null" : logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    const int in = ::open("/dev/null", O_RDONLY);
    if (out < 0 || in < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::close_range(3, ~0U, 0);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

}  // namespace TestSupport
