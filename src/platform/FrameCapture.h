#pragma once
// Port: the frames a passive watch sees on one interface. It only listens: every
// IPv4 UDP datagram of the DHCP, proxyDHCP and TFTP traffic on the link, in
// both directions, as the bytes arrived. Reading them is the caller's job
// (diagnostics/BootWatch); the port never sends anything.

#include <array>
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/DhcpProbe.h"

namespace Platform {

/// One frame seen on the interface.
struct CapturedFrame {
    ProbeClock::time_point time{};             ///< when it arrived (not when it was read), in order
    std::array<std::uint8_t, 6> linkSource{};  ///< the sender's hardware address
    std::vector<std::uint8_t> packet;          ///< from the IPv4 header on; may be cut short
    /// Sent by this machine and caught before its checksums were filled in (the network card
    /// does that on the way out): they say nothing, and are not to be checked.
    bool checksumsPending = false;
};

/// One watch's use of one interface. Calls come from one thread, except that the stop
/// token passed to Receive may be triggered from any thread.
class FrameCapture {
public:
    virtual ~FrameCapture() = default;

    /// Starts listening on the interface by name. 0, or kErrorAccessDenied without raw network
    /// access, kErrorNotFound, kErrorNotSupported (not Ethernet), kErrorNetworkUnreachable
    /// (the interface is down), or another Windows code.
    virtual std::int32_t Open(const std::wstring& interfaceName) = 0;

    /// Waits until deadline for the next frame. 0; kErrorTimeout; kErrorCancelled as soon as
    /// stop is requested, also while waiting.
    virtual std::int32_t Receive(ProbeClock::time_point deadline, const std::stop_token& stop,
                                 CapturedFrame& frame) = 0;

    /// Stops listening; the capture may be opened again.
    virtual void Close() = 0;
};

}  // namespace Platform
