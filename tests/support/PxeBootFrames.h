#pragma once
// Frames of PXE boots as a capture on the link sees them (IPv4 packets from
// the header on), built with the product's own packet writers, with the time
// each was seen. For the watch's tests, fuzz target and benchmark.

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/FrameCapture.h"
#include "wire/DhcpPacket.h"
#include "wire/Ipv4UdpFrame.h"
#include "wire/TftpPacket.h"

namespace TestSupport {

/// A script of frames; each call adds frames at the current time.
class PxeBootFrames {
public:
    using Options = std::vector<std::pair<std::string, std::string>>;

    explicit PxeBootFrames(Platform::ProbeClock::time_point start = {}) : start_(start) {}

    /// Frames from now on are seen this many seconds after the start.
    PxeBootFrames& At(double seconds) {
        now_ = seconds;
        return *this;
    }

    void Udp(std::uint32_t source, std::uint16_t sourcePort, std::uint32_t destination, std::uint16_t destinationPort,
             std::vector<std::uint8_t> payload, const Wire::MacAddress& linkSource = {}) {
        Wire::UdpDatagram d;
        d.source = source;
        d.sourcePort = sourcePort;
        d.destination = destination;
        d.destinationPort = destinationPort;
        d.payload = std::move(payload);
        Platform::CapturedFrame frame;
        frame.time =
            start_ + std::chrono::duration_cast<Platform::ProbeClock::duration>(std::chrono::duration<double>(now_));
        frame.linkSource = linkSource;
        frame.packet = Wire::BuildIpv4Udp(d);
        frames.push_back(std::move(frame));
    }

    /// A PXE client's DISCOVER (or, with request set, its REQUEST for address from server).
    void Discover(const Wire::MacAddress& mac, std::uint32_t xid, std::uint16_t architecture) {
        Wire::PxeDiscover d;
        d.xid = xid;
        d.mac = mac;
        d.architecture = architecture;
        Udp(0, 68, 0xFFFFFFFF, 67, Wire::BuildPxeDiscover(d), mac);
    }

    void Request(const Wire::MacAddress& mac, std::uint32_t xid, std::uint16_t architecture, std::uint32_t address,
                 std::uint32_t server, std::uint16_t port = 67) {
        Wire::PxeDiscover d;
        d.xid = xid;
        d.mac = mac;
        d.architecture = architecture;
        Wire::DhcpMessage m;
        const auto discover = Wire::BuildPxeDiscover(d);
        Wire::ParseDhcpMessage(discover.data(), discover.size(), m);
        m.options[Wire::kOptionMessageType] = std::string(1, 3);
        m.options[Wire::kOptionRequestedAddress] = Quad(address);
        m.options[Wire::kOptionServerId] = Quad(server);
        Udp(0, 68, port == 67 ? 0xFFFFFFFF : server, port, Wire::BuildDhcpMessage(m), mac);
    }

    /// What a server answers; type 2 OFFER, 5 ACK, 6 NAK. An empty file leaves options 66
    /// and 67 out; proxy answers carry no address and "PXEClient".
    struct Answer {
        std::uint32_t server = 0;
        std::uint32_t address = 0;
        std::string tftpServer;
        std::string file;
        bool proxy = false;
        std::uint16_t sourcePort = 67;
        std::uint32_t sender = 0;  ///< the address it is sent from, when not the server's own
    };

    void Reply(std::uint8_t type, const Wire::MacAddress& mac, std::uint32_t xid, const Answer& a) {
        Wire::DhcpMessage m;
        m.op = 2;
        m.xid = xid;
        m.flags = 0x8000;
        m.yiaddr = a.proxy ? 0 : a.address;
        m.siaddr = a.server;
        m.chaddr = mac;
        m.options[Wire::kOptionMessageType] = std::string(1, static_cast<char>(type));
        m.options[Wire::kOptionServerId] = Quad(a.server);
        if (a.proxy) m.options[Wire::kOptionVendorClass] = "PXEClient";
        if (!a.tftpServer.empty()) m.options[Wire::kOptionTftpServer] = a.tftpServer;
        if (!a.file.empty()) m.options[Wire::kOptionBootFile] = a.file;
        Udp(a.sender != 0 ? a.sender : a.server, a.sourcePort, 0xFFFFFFFF, 68, Wire::BuildDhcpMessage(m));
    }

    void Rrq(std::uint32_t client, std::uint16_t port, std::uint32_t server, const std::string& file,
             const Options& options = {}, const Wire::MacAddress& linkSource = {}) {
        Udp(client, port, server, 69, Wire::BuildTftpReadRequest(file, options), linkSource);
    }

    void Oack(std::uint32_t server, std::uint16_t tid, std::uint32_t client, std::uint16_t port,
              const Options& options) {
        Udp(server, tid, client, port, Wire::BuildTftpOptionAck(options));
    }

    void Error(std::uint32_t from, std::uint16_t fromPort, std::uint32_t to, std::uint16_t toPort, std::uint16_t code,
               const std::string& message) {
        Udp(from, fromPort, to, toPort, Wire::BuildTftpError(code, message));
    }

    void Data(std::uint32_t server, std::uint16_t tid, std::uint32_t client, std::uint16_t port, std::uint16_t block,
              std::size_t size) {
        std::vector<std::uint8_t> p(4 + size, 0x5A);
        p[0] = 0;
        p[1] = 3;
        p[2] = static_cast<std::uint8_t>(block >> 8);
        p[3] = static_cast<std::uint8_t>(block);
        Udp(server, tid, client, port, std::move(p));
    }

    void Ack(std::uint32_t client, std::uint16_t port, std::uint32_t server, std::uint16_t tid, std::uint16_t block) {
        Udp(client, port, server, tid, {0, 4, static_cast<std::uint8_t>(block >> 8), static_cast<std::uint8_t>(block)});
    }

    /// The data blocks of a file of size bytes and the client's acknowledgements, each block
    /// repeated once more for each time it appears in again.
    void Transfer(std::uint32_t server, std::uint16_t tid, std::uint32_t client, std::uint16_t port, std::size_t size,
                  std::size_t blockSize = 512, const std::vector<std::uint16_t>& again = {}) {
        std::uint16_t block = 1;
        for (std::size_t sent = 0;; ++block) {
            const std::size_t chunk = std::min(blockSize, size - sent);
            Data(server, tid, client, port, block, chunk);
            for (std::uint16_t a : again)
                if (a == block) Data(server, tid, client, port, block, chunk);
            Ack(client, port, server, tid, block);
            sent += chunk;
            if (chunk < blockSize) break;
        }
    }

    /// A whole boot: DISCOVER, OFFER, REQUEST, ACK from server, then the read of file (size
    /// bytes, blksize 1468 after an OACK) from the TFTP server at the same address.
    void Boot(const Wire::MacAddress& mac, std::uint32_t xid, std::uint16_t architecture, std::uint32_t address,
              std::uint32_t server, const std::string& file, std::size_t size, std::uint16_t port = 2070) {
        Discover(mac, xid, architecture);
        Answer a{server, address, Wire::DottedQuad(server), file};
        Reply(2, mac, xid, a);
        Request(mac, xid, architecture, address, server);
        Reply(5, mac, xid, a);
        Rrq(address, port, server, file, {{"tsize", "0"}, {"blksize", "1468"}}, mac);
        Oack(server, 40000, address, port, {{"tsize", std::to_string(size)}, {"blksize", "1468"}});
        Ack(address, port, server, 40000, 0);
        Transfer(server, 40000, address, port, size, 1468);
    }

    std::vector<Platform::CapturedFrame> frames;

private:
    static std::string Quad(std::uint32_t a) {
        return {static_cast<char>(a >> 24), static_cast<char>(a >> 16), static_cast<char>(a >> 8),
                static_cast<char>(a)};
    }

    Platform::ProbeClock::time_point start_;
    double now_ = 0;
};

}  // namespace TestSupport
