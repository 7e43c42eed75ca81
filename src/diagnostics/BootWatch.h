#pragma once
// Follows real PXE boots on a link from the frames a passive capture sees: each
// client by its hardware address and transaction ids, from its DISCOVER through
// every DHCP and proxyDHCP answer, its REQUEST and the ACK or NAK, to its TFTP
// read of the boot file and the transfer's end or stop, and judges each
// attempt. Pure code: the frames come from the FrameCapture port.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "dhcp/BootConfiguration.h"
#include "diagnostics/DiagnosticResult.h"
#include "platform/FrameCapture.h"
#include "wire/DhcpPacket.h"

namespace Diagnostics {

/// One step of a client's boot as seen on the wire.
struct BootWatchEvent {
    double t = 0;  ///< seconds from the start of the watch
    std::wstring
        what;  ///< "DISCOVER", "OFFER", "REQUEST", "ACK", "NAK", "RRQ", "OACK", "ERROR", "DATA", "END", "STOP"...
    std::wstring from;    ///< sender address (and port for TFTP)
    std::wstring to;      ///< receiver address (and port for TFTP)
    std::wstring detail;  ///< what the packet said that matters for the boot
};

/// What is known of one client: its latest attempt's verdict and its timeline.
struct BootWatchClient {
    Wire::MacAddress mac{};
    std::optional<std::uint16_t> architecture;  ///< option 93 of its last DISCOVER or REQUEST
    std::wstring vendorClass;                   ///< option 60
    VerdictKind kind = VerdictKind::None;       ///< None until the attempt is judged
    /// The watch ended while its last attempt went on: kind is that of its attempt before, if
    /// any (None when there was none), and the remarks say how far the last one got.
    bool inProgress = false;
    std::wstring remarks;
    std::vector<std::wstring> servers;  ///< ids of the DHCP and proxyDHCP servers that answered, in order
    std::wstring tftpServer;            ///< where it asked for the file, else where it was sent
    std::wstring bootFile;              ///< the file it asked for, else the file it was offered
    std::uint64_t bytes = 0;            ///< file data transferred (each block counted once)
    std::optional<std::wstring> tftpError;
    std::deque<BootWatchEvent> events;  ///< the newest ones, at most BootWatchLimits::maxEventsPerClient
    std::size_t droppedEvents = 0;      ///< older events dropped to stay within the bound
};

/// The bounds that keep a long watch on a busy network from growing without end.
struct BootWatchLimits {
    std::size_t maxClients = 4096;
    std::size_t maxEventsPerClient = 200;
    std::size_t maxAnswersPerClient = 16;
    /// A read request without answer, or a transfer without a new frame, for this long has stopped.
    std::chrono::milliseconds transferTimeout{10000};
};

/// Hears the watch as it happens. Calls come on the thread that feeds the watch; the
/// client passed is valid only during the call.
class BootWatchSink {
public:
    virtual ~BootWatchSink() = default;
    /// A new event in a client's timeline.
    virtual void OnEvent(const BootWatchClient& client, const BootWatchEvent& event) = 0;
    /// A client's attempt was judged: its boot file transferred, failed, handed over to a URL,
    /// or the watch ended.
    virtual void OnVerdict(const BootWatchClient& client) = 0;
};

/// The mode a client's architecture (RFC 4578, option 93) boots in: 0 Legacy, 6 UEFI x86,
/// 7 and 9 UEFI x64; None for any other or none.
Dhcp::BootMode BootModeOfArchitecture(std::optional<std::uint16_t> architecture);

/// The decoder and per-client state machine. Feed it frames in the order they were seen.
class BootWatch {
public:
    /// start is the time events count from; macs, when not empty, are the only clients
    /// followed; sink may be null.
    BootWatch(Platform::ProbeClock::time_point start, std::vector<Wire::MacAddress> macs, BootWatchSink* sink,
              BootWatchLimits limits = {});
    ~BootWatch();
    BootWatch(const BootWatch&) = delete;
    BootWatch& operator=(const BootWatch&) = delete;

    /// Reads one frame (an IPv4 packet, possibly cut short) and moves its client on. Anything
    /// that is not DHCP of a followed client or TFTP of its transfers is ignored, and so is a
    /// datagram whose UDP checksum is there and wrong (unless the frame's checksums were still
    /// pending).
    void Feed(const Platform::CapturedFrame& frame);

    /// Moves the clock on without a frame: transfers idle past the timeout stop.
    void Tick(Platform::ProbeClock::time_point now);

    /// The watch ends: every attempt not judged yet is judged now.
    void Finish(Platform::ProbeClock::time_point now);

    /// Every client kept, in the order first seen.
    std::vector<BootWatchClient> Clients() const;

    /// Clients dropped, the least recently active first, to stay within maxClients.
    std::size_t DroppedClients() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

/// What to watch.
struct BootWatchRequest {
    std::wstring interfaceName;
    std::vector<Wire::MacAddress> macs;                 ///< only these clients; all PXE clients when empty
    std::optional<std::chrono::milliseconds> duration;  ///< until stopped when not given
    BootWatchLimits limits;
};

/// The end of a watch. code is 0 when the watch ran, otherwise the port's Windows code for
/// why the interface could not be opened.
struct BootWatchReport {
    std::int32_t code = 0;
    std::vector<BootWatchClient> clients;
    std::size_t droppedClients = 0;
};

/// Watches until the duration is over or stop is requested (from any thread; the wait for
/// frames gives up at once), telling sink as it goes, then judges what is left.
BootWatchReport RunBootWatch(Platform::FrameCapture& capture, const BootWatchRequest& request, BootWatchSink& sink,
                             std::stop_token stop);

}  // namespace Diagnostics
