#pragma once
// A fresh network namespace for one test: the calling thread enters a new,
// unnamed namespace and returns to its own when the object goes. Nothing can
// collide with tests running in parallel, and the namespace disappears with
// the last thread or process in it, also when a test dies halfway.

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace TestSupport {

class ScopedNetworkNamespace {
public:
    ScopedNetworkNamespace() {
        original_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (original_ < 0) throw std::runtime_error("cannot open the current network namespace");
        if (::unshare(CLONE_NEWNET) != 0) {
            ::close(original_);
            throw std::runtime_error("cannot create a network namespace (needs root)");
        }
    }
    ~ScopedNetworkNamespace() {
        ::setns(original_, CLONE_NEWNET);
        ::close(original_);
    }
    ScopedNetworkNamespace(const ScopedNetworkNamespace&) = delete;
    ScopedNetworkNamespace& operator=(const ScopedNetworkNamespace&) = delete;

    /// Runs a shell command inside the namespace with text on its standard input; true when
    /// it exits with 0. Child processes inherit the calling thread's namespace.
    static bool Run(const std::string& command, std::string_view input = {}) {
        FILE* pipe = ::popen(command.c_str(), "w");
        if (pipe == nullptr) return false;
        std::fwrite(input.data(), 1, input.size(), pipe);
        const int status = ::pclose(pipe);
        return status == 0;
    }

private:
    int original_ = -1;
};

}  // namespace TestSupport
