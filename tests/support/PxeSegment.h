#pragma once
// One Ethernet segment of three network namespaces, as a PXE client meets it:
// the server side on a bridge (192.168.50.1/24 on br0), a second server
// (192.168.50.3/24 on p0) and the client (192.168.50.2/24 on c0). Names carry the
// process id and a counter; everything is deleted on destruction.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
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

class KeaTestServer;
struct KeaServerKind;

/// A Kea (not yet started) on the segment's server side, serving 192.168.50.0/24 from
/// .100 to .200 on br0, with `optionData` for that subnet; the host's Kea unless server
/// names another of the list (reached through its agent on the host's loopback).
std::unique_ptr<KeaTestServer> SegmentKea(const PxeSegment& segment,
                                          const nlohmann::json& optionData = nlohmann::json::array(),
                                          const KeaServerKind* server = nullptr);

/// A namespace of its own whose one interface, w0, receives a copy of every frame that enters
/// or leaves `device` in the segment's server namespace. w0 has no address and no IPv6, so
/// anything a program on it sent would show in its counters. Deleted on destruction.
class SegmentMirror {
public:
    SegmentMirror(const PxeSegment& segment, const std::string& device);
    ~SegmentMirror();
    SegmentMirror(const SegmentMirror&) = delete;
    SegmentMirror& operator=(const SegmentMirror&) = delete;

    bool ready() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& netns() const { return netns_; }
    /// Packets w0 sent and received, from the kernel's counters; -1 for one that cannot be read.
    std::pair<long long, long long> Counters() const;

private:
    std::string netns_;
    std::string error_;
};

/// The text of a file; empty when it cannot be read.
std::string ReadFileText(const std::filesystem::path& file);

/// Waits for `text` to appear in a daemon's log file.
bool WaitForFileText(const std::filesystem::path& file, const std::string& text,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

/// A dnsmasq proxyDHCP server on the segment's second server (p0) that answers UEFI x64
/// clients only and names "ipxe.efi" on port 4011. Its files go to `dir` (proxy.log holds
/// what it logs). Null, with `error` set, when it did not start serving.
std::unique_ptr<NetnsDaemon> StartProxyDhcp(const PxeSegment& segment, const std::filesystem::path& dir,
                                            std::string& error);

/// tftpd-hpa on the server side (192.168.50.1:69) serving `root`, Windows separators turned
/// into '/', with `extra` arguments. Its files go to `dir`. Null, with `error` set, when it
/// was not listening within a few seconds.
std::unique_ptr<NetnsDaemon> StartTftpdHpa(const PxeSegment& segment, const std::filesystem::path& root,
                                           const std::filesystem::path& dir, std::string& error,
                                           const std::vector<std::string>& extra = {});

}  // namespace TestSupport
