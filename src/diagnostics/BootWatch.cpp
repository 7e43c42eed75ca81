#include "diagnostics/BootWatch.h"

#include <algorithm>

#include "diagnostics/BootWatchClients.h"
#include "diagnostics/BootWatchDhcp.h"
#include "diagnostics/BootWatchTftp.h"
#include "diagnostics/DiagnosticsLogTexts.h"
#include "foundation/LogWrapper.h"
#include "wire/Ipv4UdpFrame.h"
#include "wire/TftpPacket.h"

namespace Diagnostics {

using namespace LogTexts;
namespace {

using Platform::ProbeClock;
using Wire::MacAddress;

// Used twice: as the shortest gap between two timeout scans in Expire, and as the longest wait for
// one frame in RunBootWatch, so a quiet link still gets its scans.
constexpr auto kTickInterval = std::chrono::milliseconds(500);

}  // namespace

// A missing architecture and a code without a case here both give None, so the caller can't tell
// them apart from the result.
Dhcp::BootMode BootModeOfArchitecture(std::optional<std::uint16_t> architecture) {
    if (!architecture) return Dhcp::BootMode::None;
    switch (*architecture) {
        case 0:
            return Dhcp::BootMode::Legacy;
        case 6:
            return Dhcp::BootMode::UefiX86;
        case 7:
        case 9:
            return Dhcp::BootMode::UefiX64;
        default:
            return Dhcp::BootMode::None;
    }
}

struct BootWatch::State {
    State(ProbeClock::time_point start, std::vector<MacAddress> macs, BootWatchSink* sink, BootWatchLimits limits)
        : clients(start, std::move(macs), sink, limits), nextTick(start + kTickInterval) {}

    Watch::WatchedClients clients;
    ProbeClock::time_point nextTick;

    /// Stops idle transfers, at most once a tick: a scan of every client for each frame
    /// would cost a busy link dearly.
    void Expire(ProbeClock::time_point now) {
        if (now < nextTick) return;
        nextTick = now + kTickInterval;
        Watch::StopIdleTransfers(clients, now);
    }

    void Feed(const Platform::CapturedFrame& frame) {
        Expire(frame.time);
        Wire::Ipv4UdpView udp;
        if (!Wire::ReadIpv4Udp(frame.packet.data(), frame.packet.size(), udp)) return;
        // A datagram whose checksum is there and wrong is dropped by the client's stack: it is
        // no message the client got, however well it reads.
        if (!frame.checksumsPending && Wire::CheckUdpChecksum(udp) == Wire::UdpChecksum::Wrong) return;
        if (Watch::IsDhcpPort(udp.sourcePort) && Watch::IsDhcpPort(udp.destinationPort)) {
            Watch::WatchDhcp(clients, frame, udp);
            return;
        }
        if (udp.available < 2 || udp.payload[0] != 0) return;
        if (udp.destinationPort == Wire::kTftpServerPort && udp.payload[1] == 1) {
            Watch::WatchReadRequest(clients, frame, udp);
            return;
        }
        Watch::WatchTftp(clients, frame, udp);
    }
};

BootWatch::BootWatch(ProbeClock::time_point start, std::vector<MacAddress> macs, BootWatchSink* sink,
                     BootWatchLimits limits)
    : state_(std::make_unique<State>(start, std::move(macs), sink, limits)) {}

// Defined here because the unique_ptr needs the complete State to destroy it, and State is known
// only in this source file.
BootWatch::~BootWatch() = default;

void BootWatch::Feed(const Platform::CapturedFrame& frame) { state_->Feed(frame); }

void BootWatch::Tick(ProbeClock::time_point now) { state_->Expire(now); }

void BootWatch::Finish(ProbeClock::time_point now) {
    // Every transfer idle for the limit has stopped, whenever the last tick was; what is
    // left open is still under way.
    Watch::StopIdleTransfers(state_->clients, now);
    for (Watch::Client* c : state_->clients.InOrder())
        if (!c->judged) state_->clients.Verdict(*c, now);
}

std::vector<BootWatchClient> BootWatch::Clients() const {
    const auto kept = state_->clients.InOrder();
    std::vector<BootWatchClient> clients;
    clients.reserve(kept.size());
    for (const Watch::Client* c : kept) clients.push_back(c->shown);
    return clients;
}

std::size_t BootWatch::DroppedClients() const { return state_->clients.dropped; }

BootWatchReport RunBootWatch(Platform::FrameCapture& capture, const BootWatchRequest& request, BootWatchSink& sink,
                             std::stop_token stop) {
    BootWatchReport report;
    try {
        report.code = capture.Open(request.interfaceName);
        if (report.code != 0) {
            PrintErrorLog(kWatchInterfaceUnusable, request.interfaceName, report.code);
            return report;
        }
        const auto start = ProbeClock::now();
        PrintLog(kWatchStarted, request.interfaceName, static_cast<int>(request.macs.size()));
        BootWatch watch(start, request.macs, &sink, request.limits);
        const auto end = request.duration ? start + *request.duration : ProbeClock::time_point::max();
        Platform::CapturedFrame frame;
        while (!stop.stop_requested()) {
            const auto now = ProbeClock::now();
            if (now >= end) break;
            const auto deadline = std::min(end, now + kTickInterval);
            const std::int32_t code = capture.Receive(deadline, stop, frame);
            if (code == Platform::kErrorCancelled) break;
            if (code == 0) {
                watch.Feed(frame);  // moves the clock on to the frame's arrival
            } else if (code == Platform::kErrorTimeout) {
                // Only when nothing waits to be read is the link known to be quiet until now: after
                // a frame, the ones queued behind it may still carry a transfer on.
                watch.Tick(ProbeClock::now());
            } else {
                PrintErrorLog(kWatchCaptureFailed, code);
                report.code = code;
                break;
            }
        }
        // A watch that fell behind (its sink held up by a paused terminal) still owes the frames
        // that arrived before its end and wait in the queue. A stop request ends it at once.
        if (report.code == 0 && request.duration && !stop.stop_requested()) {
            while (capture.Receive(ProbeClock::now(), stop, frame) == 0 && frame.time < end) watch.Feed(frame);
        }
        watch.Finish(std::min(ProbeClock::now(), end));
        capture.Close();
        report.clients = watch.Clients();
        report.droppedClients = watch.DroppedClients();
        for (const auto& c : report.clients)
            PrintLog(kWatchClient, Wire::FormatMac(c.mac), static_cast<int>(c.kind), c.remarks);
    } catch (const std::exception& e) {
        PrintErrorLog(kUnhandledStdException, kBootWatchUnitName, __LINE__, std::string(e.what()));
        capture.Close();
        report.code = -1;
    }
    return report;
}

}  // namespace Diagnostics
