// The watch's decoder and per-client state machine over a stream of frames. Each
// record of the input is one frame:
//   byte 0   time step in tens of milliseconds (the clock only moves on)
//   byte 1   bit 7: the payload is a whole IPv4 packet; otherwise it is the UDP payload
//            of a datagram between the addresses of bits 0-1 (source) and 2-3
//            (destination), with the port pair of bits 4-6
//   byte 2   bits 0-1: the hardware address the frame came from; bit 7: its checksums are
//            pending (a frame this machine sends), so a whole packet's are not checked
//   byte 3-4 payload length (big endian), then the payload
// A short last record takes what is left. Small bounds make the limits bite.

#include <array>

#include "FuzzSupport.h"
#include "diagnostics/BootWatch.h"
#include "wire/Ipv4UdpFrame.h"

namespace {

using namespace Diagnostics;

constexpr std::array<std::uint32_t, 4> kAddresses = {0x00000000, 0xFFFFFFFF, 0xC0A83201, 0xC0A83296};
constexpr std::array<std::pair<std::uint16_t, std::uint16_t>, 8> kPorts = {
    {{68, 67}, {67, 68}, {68, 4011}, {4011, 68}, {2070, 69}, {40000, 2070}, {2070, 40000}, {2071, 69}}};
constexpr std::array<Wire::MacAddress, 4> kMacs = {
    {{0x52, 0x54, 0, 0, 0, 1}, {0x52, 0x54, 0, 0, 0, 2}, {0x52, 0x54, 0, 0, 0, 3}, {0, 0, 0, 0, 0, 0}}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BootWatchLimits limits;
    limits.maxClients = 3;
    limits.maxEventsPerClient = 12;
    limits.maxAnswersPerClient = 4;
    limits.transferTimeout = std::chrono::milliseconds(2000);
    const auto start = Platform::ProbeClock::time_point{};
    BootWatch watch(start, {}, nullptr, limits);
    auto now = start;
    std::size_t at = 0;
    while (at + 5 <= size) {
        const std::uint8_t step = data[at], selector = data[at + 1], link = data[at + 2];
        std::size_t length = static_cast<std::size_t>((data[at + 3] << 8) | data[at + 4]);
        at += 5;
        length = std::min(length, size - at);
        now += std::chrono::milliseconds(10 * step);
        Platform::CapturedFrame frame;
        frame.time = now;
        frame.linkSource = kMacs[link & 3];
        frame.checksumsPending = (link & 0x80) != 0;
        if (selector & 0x80) {
            frame.packet.assign(data + at, data + at + length);
        } else {
            Wire::UdpDatagram d;
            d.source = kAddresses[selector & 3];
            d.destination = kAddresses[(selector >> 2) & 3];
            d.sourcePort = kPorts[(selector >> 4) & 7].first;
            d.destinationPort = kPorts[(selector >> 4) & 7].second;
            d.payload.assign(data + at, data + at + length);
            frame.packet = Wire::BuildIpv4Udp(d);
        }
        at += length;
        watch.Feed(frame);
    }
    watch.Finish(now + std::chrono::seconds(1));
    const auto clients = watch.Clients();
    IMV_FUZZ_CHECK(clients.size() <= limits.maxClients);
    for (const auto& c : clients) {
        // Every attempt is judged when the watch ends, and the bounds hold: only a client whose
        // one attempt was still under way has no kind.
        IMV_FUZZ_CHECK(c.kind != VerdictKind::None || c.inProgress);
        IMV_FUZZ_CHECK(!c.remarks.empty());
        IMV_FUZZ_CHECK(c.events.size() <= limits.maxEventsPerClient);
        IMV_FUZZ_CHECK(c.servers.size() <= limits.maxAnswersPerClient);
        double last = 0;
        for (const auto& e : c.events) {
            IMV_FUZZ_CHECK(e.t >= last);
            last = e.t;
            IMV_FUZZ_CHECK(ImvFuzz::ShowsNoControls(e.what) && ImvFuzz::ShowsNoControls(e.from) &&
                           ImvFuzz::ShowsNoControls(e.to) && ImvFuzz::ShowsNoControls(e.detail));
        }
        // What the frames carried is shown as the probe shows it: no control or reordering
        // character reaches a terminal.
        for (const auto* text : {&c.vendorClass, &c.remarks, &c.tftpServer, &c.bootFile})
            IMV_FUZZ_CHECK(ImvFuzz::ShowsNoControls(*text));
        if (c.tftpError) IMV_FUZZ_CHECK(ImvFuzz::ShowsNoControls(*c.tftpError));
        for (const auto& server : c.servers) IMV_FUZZ_CHECK(ImvFuzz::ShowsNoControls(server));
        // A verdict of success always has a file that was transferred.
        if (c.kind == VerdictKind::Success) IMV_FUZZ_CHECK(!c.bootFile.empty());
    }
    return 0;
}
