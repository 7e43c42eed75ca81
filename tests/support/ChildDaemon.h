#pragma once
// A daemon a test starts (a bus, polkitd): a child of the starting thread that dies with it.
// A daemon that outlived a killed or crashed test would keep ctest's output pipe open (ctest
// then waits for it until its timeout) and hold what the test had made.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace TestSupport {

/// Starts argv[0] (looked up in PATH, with sbin added: Kea and ip live there) with its output
/// appended to logFile (/dev/null when empty), stdin from /dev/null, extraEnv ("NAME=value")
/// added, and no other descriptor of the test: mmdebstrap hands apt descriptors by number and
/// fails when others are open, and a daemon must not keep a test's socket or lock. SIGKILL
/// reaches it when the thread that called this ends, so a daemon is started by the thread
/// that owns it. The child's pid, or -1.
inline pid_t StartChildDaemon(std::vector<std::string> argv, const std::string& logFile = {},
                              std::vector<std::string> extraEnv = {}) {
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    const int out = ::open(logFile.empty() ? "/dev/null" : logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (out >= 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
    }
    const int in = ::open("/dev/null", O_RDONLY);
    if (in >= 0) ::dup2(in, 0);
    ::close_range(3, ~0U, 0);
    for (std::string& entry : extraEnv) ::putenv(entry.data());
    const char* path = ::getenv("PATH");
    ::setenv("PATH", (std::string(path != nullptr ? path : "/usr/bin:/bin") + ":/usr/sbin:/sbin").c_str(), 1);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

}  // namespace TestSupport
