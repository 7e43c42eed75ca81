#pragma once
// A named network namespace of the test's own, entered by the calling thread.

#include <sys/types.h>

#include <string>

namespace TestSupport {

/// "p<pid>t<start>-<n>-<random>", for names of network namespaces. /run/netns may live on disk
/// and keep the name of a namespace whose test was killed, and a later process may get the
/// same id: the owner's start time and a random word keep names apart, and let the next run
/// remove what a killed one left (`SweepLeftovers`, which the first call runs).
std::string UniqueNamespaceId();

/// Creates a network namespace with a name of its own ("imv-p<pid>t<start>-<n>-<random>"),
/// brings its loopback up and moves the calling thread into it; processes started
/// afterwards by this thread live in it. The destructor returns to the previous namespace
/// and deletes this one. Needs root.
class NamedNetworkNamespace {
public:
    NamedNetworkNamespace();
    ~NamedNetworkNamespace();
    NamedNetworkNamespace(const NamedNetworkNamespace&) = delete;
    NamedNetworkNamespace& operator=(const NamedNetworkNamespace&) = delete;

    const std::string& Name() const { return name_; }

private:
    void Leave();

    std::string name_;
    int previous_ = -1;
};

}  // namespace TestSupport
