/*
 * Creates a uniquely named network namespace and keeps the calling thread inside it while the
 * object lives. The constructor remembers the thread's previous namespace before switching; Leave
 * goes back there and then deletes the name. Since setns affects just the calling thread, the
 * object must be destroyed on the thread that made it.
 */
#include "support/NamedNetworkNamespace.h"

#include "support/RunLeftovers.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace TestSupport {
namespace {

std::atomic<int> g_counter{0};

int Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string UniqueNamespaceId() {
    SweepLeftovers();
    char suffix[9];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(std::random_device{}()));
    return RunOwnerTag() + "-" + std::to_string(g_counter++) + "-" + suffix;
}

NamedNetworkNamespace::NamedNetworkNamespace() : name_("imv-" + UniqueNamespaceId()) {
    if (Run({"ip", "netns", "add", name_}) != 0) throw std::runtime_error("ip netns add " + name_ + " failed");
    previous_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int target = ::open(("/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
    const bool entered = previous_ >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
    if (target >= 0) ::close(target);
    // The ip child inherits the namespace just entered, so this raises the new loopback, which
    // starts down.
    if (!entered || Run({"ip", "link", "set", "lo", "up"}) != 0) {
        // A throwing constructor gets no destructor call, so the cleanup has to happen here.
        Leave();
        throw std::runtime_error("cannot enter network namespace " + name_);
    }
}

NamedNetworkNamespace::~NamedNetworkNamespace() { Leave(); }

// Clearing previous_ and name_ makes a repeated call harmless.
void NamedNetworkNamespace::Leave() {
    if (previous_ >= 0) {
        ::setns(previous_, CLONE_NEWNET);
        ::close(previous_);
        previous_ = -1;
    }
    if (!name_.empty()) Run({"ip", "netns", "delete", name_});
    name_.clear();
}

}  // namespace TestSupport
