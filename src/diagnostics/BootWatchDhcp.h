#pragma once
// The watch's reading of DHCP and proxyDHCP traffic: a PXE client's DISCOVERs and
// REQUESTs start and follow its attempt, the answers to its own transactions are
// kept for its verdict.

#include <cstdint>

#include "diagnostics/BootWatchClients.h"
#include "platform/FrameCapture.h"
#include "wire/Ipv4UdpFrame.h"

namespace Diagnostics::Watch {

/// Where a proxyDHCP server answers a PXE client's REQUEST.
constexpr std::uint16_t kProxyDhcpPort = Wire::kPxeBootServerPort;

/// Ports DHCP, proxyDHCP and their clients use (67, 68, 4011).
bool IsDhcpPort(std::uint16_t port);

/// Reads a datagram between DHCP ports. A message cut short, not DHCP, of a client not
/// followed or answering a transaction the firmware did not start is ignored.
void WatchDhcp(WatchedClients& clients, const Platform::CapturedFrame& frame, const Wire::Ipv4UdpView& udp);

}  // namespace Diagnostics::Watch
