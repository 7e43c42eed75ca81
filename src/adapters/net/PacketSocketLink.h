#pragma once
// Opening a packet socket on one Ethernet interface, shared by the probe (which sends and
// receives as a client) and the passive capture of the watch: the same name checks, the same
// codes for the same faults, and the same bind.

#include <array>
#include <cstdint>
#include <string>

namespace Platform::Linux {

/// An unbound packet socket and what was learnt of its interface.
struct PacketSocketLink {
    int fd = -1;
    int index = 0;                      ///< the interface's index
    std::array<std::uint8_t, 6> mac{};  ///< its hardware address
    short flags = 0;                    ///< IFF_UP, IFF_RUNNING, ...
    std::uint32_t address = 0;          ///< its IPv4 address in host order; 0 when it has none
};

/// Opens a SOCK_DGRAM packet socket for `protocol` (host order, e.g. ETH_P_IP) on the
/// Ethernet interface `name`. 0 and `link` filled, or the Windows code (no fd left open):
/// not found for an empty, over-long or unknown name, not supported for a link that is not
/// Ethernet, access denied without CAP_NET_RAW.
std::int32_t OpenPacketSocketLink(const std::string& name, std::uint16_t protocol, PacketSocketLink& link);

/// Binds the socket to its interface for `protocol` and drops what queued from other
/// interfaces before the bind. 0 or the Windows code.
std::int32_t BindPacketSocketLink(const PacketSocketLink& link, std::uint16_t protocol);

}  // namespace Platform::Linux
