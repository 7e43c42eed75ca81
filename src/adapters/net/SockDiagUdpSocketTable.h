#pragma once
// The UDP socket table port over the kernel's socket diagnostics
// (NETLINK_SOCK_DIAG, what `ss` uses), with owners found through /proc.

#include <string>

#include "platform/UdpSocketTable.h"

namespace Platform::Linux {

/// Reads the UDP sockets of the calling thread's network namespace. An IPv6 socket that also
/// receives IPv4 (bound to the IPv6 any address without IPV6_V6ONLY, or to a v4-mapped
/// address) is listed as an IPv4 socket, since it serves IPv4 clients. The owner of a socket
/// is the lowest process id with a descriptor for it under procRoot; 0 when none is visible.
/// When the kernel has no UDP socket diagnostics, /proc/net/udp and /proc/net/udp6 are read
/// instead (there an IPv6 any-address socket counts as dual-stack unless the system's
/// default is IPv6-only, since those files do not show the flag).
class SockDiagUdpSocketTable final : public UdpSocketTable {
public:
    /// Which source the table is read from.
    enum class Source { SockDiag, ProcNet };

    explicit SockDiagUdpSocketTable(Source source = Source::SockDiag, std::string procRoot = "/proc");

    std::int32_t ReadIpv4Listeners(std::uint16_t localPort, std::vector<UdpListenerRow>& rows) override;

private:
    Source source_;
    std::string procRoot_;
};

}  // namespace Platform::Linux
