#pragma once
// The watch's reading of TFTP: a followed client's read request starts its transfer,
// whose option acknowledgement, data blocks, errors and silence decide how it ends.

#include "diagnostics/BootWatchClients.h"
#include "platform/FrameCapture.h"
#include "wire/Ipv4UdpFrame.h"

namespace Diagnostics::Watch {

/// Reads a datagram to port 69 that may be a read request of a followed client (known by the
/// address its ACK gave it, else by the hardware address it sends from).
void WatchReadRequest(WatchedClients& clients, const Platform::CapturedFrame& frame, const Wire::Ipv4UdpView& udp);

/// Reads a datagram to or from the endpoint of a client's open transfer. A data block counts
/// by the size its UDP header tells, so a block cut short or fragmented still counts whole.
void WatchTftp(WatchedClients& clients, const Platform::CapturedFrame& frame, const Wire::Ipv4UdpView& udp);

/// Stops, and judges, every open transfer without a frame for the transfer timeout.
void StopIdleTransfers(WatchedClients& clients, ProbeClock::time_point now);

}  // namespace Diagnostics::Watch
