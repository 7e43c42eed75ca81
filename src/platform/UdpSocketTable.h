#pragma once
// Port: the table of UDP sockets with the process that owns each one, as
// Windows' IPv4 UDP listener table with owning process ids gives it.

#include <cstdint>
#include <vector>

namespace Platform {

/// One UDP socket that receives IPv4 datagrams.
struct UdpListenerRow {
    std::uint32_t localAddress = 0;  ///< IPv4 address in network byte order; 0 for any address
    std::uint16_t localPort = 0;     ///< in host byte order
    std::uint32_t owningPid = 0;     ///< 0 when no process could be found that holds the socket
};

/// The UDP sockets of this machine.
class UdpSocketTable {
public:
    virtual ~UdpSocketTable() = default;

    /// Replaces rows with every socket that receives IPv4 datagrams and is bound to
    /// localPort (every port when localPort is 0), in the system's order. Returns 0, or a
    /// Windows code when the table cannot be read (rows are then empty).
    virtual std::int32_t ReadIpv4Listeners(std::uint16_t localPort, std::vector<UdpListenerRow>& rows) = 0;
};

}  // namespace Platform
