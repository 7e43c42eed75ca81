#pragma once
// Port: the link a PXE probe talks on. It moves DHCP messages as a client
// without an address does (broadcast from 0.0.0.0, answers taken whatever their
// destination address) and TFTP datagrams from this machine's address on the
// link. Building and reading the messages is the caller's job (dhcp/DhcpPacket,
// dhcp/TftpPacket); the port only moves bytes on the one interface it opened.

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/WindowsErrorCodes.h"

namespace Platform {

// The probe port answers with kErrorNotFound, kErrorTimeout, kErrorNetworkUnreachable,
// kErrorHostNotFound, kErrorAccessDenied (no raw network access) and kErrorNotSupported
// (not an Ethernet interface); all are in WindowsErrorCodes.h.

/// What the probe learns about the interface it opened.
struct ProbeInterface {
    std::array<std::uint8_t, 6> mac{};  ///< the interface's hardware address
    std::uint32_t address = 0;          ///< its IPv4 address in host order; 0 when it has none
};

/// One datagram received; addresses and ports in host order.
struct ProbeDatagram {
    int channel = -1;  ///< the TFTP channel it arrived on (-1 for DHCP)
    std::uint32_t source = 0;
    std::uint16_t sourcePort = 0;
    std::vector<std::uint8_t> payload;
};

using ProbeClock = std::chrono::steady_clock;

/// One probe's use of one interface. Calls come from one thread.
class DhcpProbe {
public:
    virtual ~DhcpProbe() = default;

    /// Opens the interface by name. 0, or kErrorAccessDenied without raw network access,
    /// kErrorNotFound, kErrorNotSupported, or another Windows code.
    virtual std::int32_t Open(const std::wstring& interfaceName, ProbeInterface& info) = 0;

    /// Broadcasts message from 0.0.0.0:68 to 255.255.255.255:67 on the interface.
    virtual std::int32_t BroadcastDhcp(const std::vector<std::uint8_t>& message) = 0;

    /// Waits until deadline for the next datagram to UDP port 68 seen on the interface,
    /// whatever its destination address. 0, or kErrorTimeout.
    virtual std::int32_t ReceiveDhcp(ProbeClock::time_point deadline, ProbeDatagram& datagram) = 0;

    /// The IPv4 address (host order) of a dotted address or a host name. 0 or kErrorHostNotFound.
    virtual std::int32_t ResolveHost(const std::string& name, std::uint32_t& address) = 0;

    /// Opens a UDP socket on the interface's own address and a free port; channel names it.
    virtual std::int32_t OpenTftpChannel(int& channel) = 0;

    /// Sends message from the channel to address:port.
    virtual std::int32_t SendTftp(int channel, std::uint32_t address, std::uint16_t port,
                                  const std::vector<std::uint8_t>& message) = 0;

    /// Waits until deadline for the next datagram on any open channel. 0, or kErrorTimeout.
    virtual std::int32_t ReceiveTftp(ProbeClock::time_point deadline, ProbeDatagram& datagram) = 0;

    /// Closes everything opened; the probe may be opened again.
    virtual void Close() = 0;
};

}  // namespace Platform
