#pragma once
// Port: the link a PXE probe talks on. It moves DHCP messages as a client
// without an address does (broadcast from 0.0.0.0, answers taken whatever their
// destination address) and TFTP datagrams from this machine's address on the
// link (TFTP, and REQUESTs to a PXE boot server's port 4011). Building and reading
// the messages is the caller's job (the wire formats); the port only moves bytes on
// the one interface it opened, and looks up names within the caller's deadline.

#include <array>
#include <chrono>
#include <cstdint>
#include <stop_token>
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
    int channel = -1;  ///< the channel it arrived on (-1 for DHCP port 68 on the link)
    std::uint32_t source = 0;
    std::uint16_t sourcePort = 0;
    std::vector<std::uint8_t> payload;
};

using ProbeClock = std::chrono::steady_clock;

/// The outcome of looking up one name: code 0 and the IPv4 address (host order), or
/// kErrorHostNotFound (the name has no IPv4 address), or kErrorTimeout (no answer in time).
struct HostLookup {
    std::int32_t code = kErrorTimeout;
    std::uint32_t address = 0;
};

/// One probe's use of one interface. Calls come from one thread, except that the stop token
/// passed to the waiting calls may be triggered from any thread: they then return at once.
class DhcpProbe {
public:
    virtual ~DhcpProbe() = default;

    /// Opens the interface by name. 0, or kErrorAccessDenied without raw network access,
    /// kErrorNotFound, kErrorNotSupported, or another Windows code.
    virtual std::int32_t Open(const std::wstring& interfaceName, ProbeInterface& info) = 0;

    /// Broadcasts message from 0.0.0.0:68 to 255.255.255.255:67 on the interface.
    virtual std::int32_t BroadcastDhcp(const std::vector<std::uint8_t>& message) = 0;

    /// Waits until deadline for the next datagram to UDP port 68 seen on the interface,
    /// whatever its destination address, or on any open channel (a boot server answering a
    /// REQUEST sent there). A datagram the sender fragmented arrives whole. 0, kErrorTimeout, or
    /// kErrorCancelled as soon as stop is requested, also while waiting.
    virtual std::int32_t ReceiveDhcp(ProbeClock::time_point deadline, const std::stop_token& stop,
                                     ProbeDatagram& datagram) = 0;

    /// Looks up every name at once (dotted addresses answer at once) and returns by deadline
    /// at the latest, or soon after stop is requested: a name still unanswered then is
    /// kErrorTimeout. results has one entry per name, in order.
    virtual void ResolveHosts(const std::vector<std::string>& names, ProbeClock::time_point deadline,
                              const std::stop_token& stop, std::vector<HostLookup>& results) = 0;

    /// Opens a UDP socket on the interface's own address and a free port; channel names it.
    virtual std::int32_t OpenTftpChannel(int& channel) = 0;

    /// Sends message from the channel to address:port.
    virtual std::int32_t SendTftp(int channel, std::uint32_t address, std::uint16_t port,
                                  const std::vector<std::uint8_t>& message) = 0;

    /// Waits until deadline for the next datagram on any open channel. 0, kErrorTimeout, or
    /// kErrorCancelled as soon as stop is requested.
    virtual std::int32_t ReceiveTftp(ProbeClock::time_point deadline, const std::stop_token& stop,
                                     ProbeDatagram& datagram) = 0;

    /// Closes everything opened; the probe may be opened again.
    virtual void Close() = 0;
};

}  // namespace Platform
