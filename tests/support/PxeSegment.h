#pragma once
// One Ethernet segment of three network namespaces, as a PXE client meets it:
// the server side on a bridge (192.168.50.1/24 on br0), a second server
// (192.168.50.3/24 on p0) and the client (192.168.50.2/24 on c0). Names carry the
// process id and a counter; everything is deleted on destruction.

#include <sys/types.h>
#include <string>
#include <vector>

namespace TestSupport {

class PxeSegment {
public:
    PxeSegment();
    ~PxeSegment();
    PxeSegment(const PxeSegment&) = delete;
    PxeSegment& operator=(const PxeSegment&) = delete;

    bool ready() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& serverNetns() const { return server_; }
    const std::string& secondNetns() const { return second_; }
    const std::string& clientNetns() const { return client_; }

private:
    std::string server_, second_, client_;
    std::string error_;
};

/// A daemon started in a network namespace (ip netns exec), stopped on destruction.
class NetnsDaemon {
public:
    NetnsDaemon(const std::string& netns, const std::vector<std::string>& argv, const std::string& logFile);
    ~NetnsDaemon();
    NetnsDaemon(const NetnsDaemon&) = delete;
    NetnsDaemon& operator=(const NetnsDaemon&) = delete;
    /// True while the daemon runs.
    bool Running();

private:
    pid_t pid_ = -1;
};

}  // namespace TestSupport
