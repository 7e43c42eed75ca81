#include "diagnostics/BootWatchTftp.h"

#include "diagnostics/BootWatchText.h"
#include "diagnostics/NetworkText.h"
#include "foundation/TextEncoding.h"
#include "wire/TftpPacket.h"

namespace Diagnostics::Watch {
namespace {

using Tessaly::FromUtf8;

std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

/// An ERROR's name, code and text ("File not found (error 1): ...").
std::wstring ErrorText(const Wire::TftpPacket& packet) {
    std::wstring text =
        FromUtf8(Wire::TftpErrorName(packet.errorCode)) + L" (error " + std::to_wstring(packet.errorCode) + L")";
    if (!packet.errorMessage.empty() && packet.errorMessage != Wire::TftpErrorName(packet.errorCode))
        text += L": " + Printable(packet.errorMessage);
    return text;
}

/// The transfer's last block came and the client took it: it is complete, and judged.
void End(WatchedClients& w, Client& c, ProbeClock::time_point time, const std::wstring& server,
         const std::wstring& client) {
    Transfer& t = *c.transfer;
    t.end = TransferEnd::Complete;
    t.lastBlockUnacknowledged = false;
    CountBoot(c, t.file);
    w.AddEvent(c, time, L"END", server, client,
               Plural(t.bytes, L"byte", L"bytes") + L" in " + Plural(t.blocks, L"block", L"blocks") + L", " +
                   Plural(t.retransmissions, L"retransmission", L"retransmissions") + L", last block " +
                   std::to_wstring(t.lastBlock));
    w.Verdict(c, time);
}

}  // namespace

void StopIdleTransfers(WatchedClients& w, ProbeClock::time_point now) {
    for (auto& [key, c] : w.clients) {
        if (!c.transfer || c.transfer->end != TransferEnd::Open || c.judged) continue;
        Transfer& t = *c.transfer;
        if (now - t.lastFrame < w.limits.transferTimeout) continue;
        t.end = TransferEnd::Timeout;
        w.AddEvent(c, now, L"STOP", Dotted(t.server), Endpoint(t.clientAddress, t.clientPort),
                   !Taken(t)    ? L"the client took none of the answers from " + Dotted(t.answerAddress)
                   : t.answered ? L"nothing for " + std::to_wstring(w.limits.transferTimeout.count() / 1000) +
                                      L" seconds after " + Plural(t.bytes, L"byte", L"bytes")
                                : std::wstring(L"no answer to the read request"));
        w.Verdict(c, now);
    }
}

void WatchReadRequest(WatchedClients& w, const Platform::CapturedFrame& frame, const Wire::Ipv4UdpView& udp) {
    if (udp.available != udp.length) return;
    Wire::TftpRequest request;
    if (!Wire::ParseTftpRequest(udp.payload, udp.available, request) || request.opcode != Wire::TftpOpcode::ReadRequest)
        return;
    // The client is known by the address its ACK gave it, or else by the hardware address
    // it sends from (a client the watch saw from its DISCOVER on, whose ACK went unseen).
    std::uint64_t key = 0;
    Client* c = nullptr;
    if (const auto it = w.byAddress.find(udp.source); it != w.byAddress.end()) {
        key = it->second;
        c = w.Find(key);
    }
    if (c == nullptr) {
        key = KeyOf(frame.linkSource);
        c = w.Find(key);
    }
    if (c == nullptr) return;
    const std::uint64_t endpoint = EndpointKey(udp.source, udp.sourcePort);
    // The same request sent again: before any answer, or after answers from another address the
    // client did not take.
    if (c->transfer && c->transfer->end == TransferEnd::Open && (!c->transfer->answered || !Taken(*c->transfer)) &&
        EndpointKey(c->transfer->clientAddress, c->transfer->clientPort) == endpoint &&
        c->transfer->file == request.file) {
        c->transfer->lastFrame = frame.time;
        w.AddEvent(*c, frame.time, L"RRQ", Endpoint(udp.source, udp.sourcePort),
                   Endpoint(udp.destination, udp.destinationPort), L"again: " + Printable(request.file));
        return;
    }
    if (c->transfer) w.ForgetEndpoint(key, *c->transfer);
    if (c->judged) {  // the same attempt goes on: a second file, or the same one again
        c->judged = false;
        c->shown.kind = VerdictKind::None;
        c->shown.inProgress = false;
        c->shown.remarks.clear();
    }
    Transfer t;
    t.clientAddress = udp.source;
    t.clientPort = udp.sourcePort;
    t.server = udp.destination;
    t.file = request.file;
    t.lastFrame = frame.time;
    c->transfer = std::move(t);
    w.Remember(key, *c->transfer);
    std::wstring detail = Printable(request.file) + L", " + Printable(request.mode);
    for (const auto& [name, value] : request.options) detail += L", " + Printable(name) + L" " + Printable(value);
    Refresh(*c);
    w.AddEvent(*c, frame.time, L"RRQ", Endpoint(udp.source, udp.sourcePort),
               Endpoint(udp.destination, udp.destinationPort), std::move(detail));
}

void WatchTftp(WatchedClients& w, const Platform::CapturedFrame& frame, const Wire::Ipv4UdpView& udp) {
    const auto opcode = static_cast<Wire::TftpOpcode>(Get16(udp.payload));
    // From the server to the client's endpoint, or from the client's endpoint back.
    bool fromServer = true;
    auto it = w.byEndpoint.find(EndpointKey(udp.destination, udp.destinationPort));
    if (it == w.byEndpoint.end()) {
        it = w.byEndpoint.find(EndpointKey(udp.source, udp.sourcePort));
        fromServer = false;
        if (it == w.byEndpoint.end()) return;
    }
    const std::uint64_t key = it->second;
    Client* c = w.Find(key);
    if (c == nullptr || !c->transfer) return;
    Transfer& t = *c->transfer;
    if (t.end != TransferEnd::Open) return;
    const std::wstring from = Endpoint(udp.source, udp.sourcePort);
    const std::wstring to = Endpoint(udp.destination, udp.destinationPort);
    // The server's first answer fixes the transfer's id; what comes from, or goes to, another
    // port of the server belongs to another transfer (RFC 1350: the client refuses it with
    // "Unknown transfer ID"), and is told, not counted.
    // The address of that first answer is the transfer's too, whether or not it is the one asked.
    const std::uint16_t serverPort = fromServer ? udp.sourcePort : udp.destinationPort;
    const std::uint32_t serverAddress = fromServer ? udp.source : udp.destination;
    if (fromServer && t.serverPort == 0) {
        t.serverPort = serverPort;
        t.answerAddress = serverAddress;
    }
    if (t.serverPort != 0 && (serverPort != t.serverPort || serverAddress != t.answerAddress)) {
        if (opcode != Wire::TftpOpcode::OptionAck && opcode != Wire::TftpOpcode::Error) return;
        if (udp.available != udp.length) return;
        Wire::TftpPacket packet;
        if (!Wire::ParseTftpPacket(udp.payload, udp.available, packet)) return;
        const std::wstring other = serverAddress != t.answerAddress ? Endpoint(serverAddress, serverPort)
                                                                    : L"port " + std::to_wstring(serverPort);
        std::wstring detail = fromServer ? L"a second answer from " + other : L"to the second answer's " + other;
        detail += L", not this transfer";
        if (packet.opcode == Wire::TftpOpcode::Error) detail += L": " + ErrorText(packet);
        w.AddEvent(*c, frame.time, packet.opcode == Wire::TftpOpcode::Error ? L"ERROR" : L"OACK", from, to,
                   std::move(detail));
        return;
    }
    t.lastFrame = frame.time;
    c->lastSeen = frame.time;
    if (opcode == Wire::TftpOpcode::Data && fromServer) {
        if (udp.available < 4) return;
        const std::uint16_t block = Get16(udp.payload + 2);
        const std::size_t size = udp.length - 4;
        t.answered = true;
        // Blocks ahead of the next one are blocks the capture missed (a busy link can overflow
        // it): they were sent, so they count as full blocks. Blocks behind are sent again.
        auto ahead = static_cast<std::uint16_t>(block - t.lastBlock);
        if (ahead != 0 && ahead < 0x8000 && block < t.lastBlock) {  // past block 65535
            if (block == 0)
                t.wrapsToOne = false;
            else if (block == 1 && t.lastBlock == 0xFFFF)
                t.wrapsToOne = true;  // rather than block 0 missed: the convention that skips it
            if (t.wrapsToOne) --ahead;
        }
        if (ahead != 0 && ahead < 0x8000) {
            const std::uint16_t missed = static_cast<std::uint16_t>(ahead - 1);
            t.missedBlocks += missed;
            t.lastBlock = block;
            t.blocks += ahead;
            t.bytes += std::uint64_t{missed} * t.blockSize + size;
            if (Taken(t)) c->shown.bytes = t.bytes;  // a live view shows the transfer grow
            if (!t.dataStarted) {
                t.dataStarted = true;
                w.AddEvent(*c, frame.time, L"DATA", from, to,
                           L"block " + std::to_wstring(block) + L", " + Plural(size, L"byte", L"bytes") +
                               L": the transfer starts");
            }
            if (size < t.blockSize) {
                // From another address than the one asked, the client's acknowledgement tells
                // whether it took the data: the transfer ends with it, or stops without.
                if (Taken(t))
                    End(w, *c, frame.time, from, to);
                else
                    t.lastBlockUnacknowledged = true;
            }
        } else if (t.dataStarted) {
            ++t.retransmissions;
            w.AddEvent(*c, frame.time, L"DATA", from, to,
                       L"block " + std::to_wstring(block) + L" again (retransmission " +
                           std::to_wstring(t.retransmissions) + L")");
        }
        return;
    }
    if (opcode == Wire::TftpOpcode::Ack) {
        // What the client acknowledges it took; beyond that, its acknowledgements say nothing new.
        if (fromServer) return;
        if (!t.acknowledged) {
            t.acknowledged = true;
            Refresh(*c);  // data from another address counts from now on
        }
        if (t.lastBlockUnacknowledged) End(w, *c, frame.time, to, from);
        return;
    }
    if (udp.available != udp.length) return;
    Wire::TftpPacket packet;
    if (!Wire::ParseTftpPacket(udp.payload, udp.available, packet)) return;
    if (packet.opcode == Wire::TftpOpcode::OptionAck && fromServer) {
        t.answered = true;
        std::wstring detail;
        for (const auto& [name, value] : packet.options) {
            detail += (detail.empty() ? L"" : L", ") + Printable(name) + L" " + Printable(value);
            if (name == "blksize" && !value.empty() && value.size() < 6 &&
                value.find_first_not_of("0123456789") == std::string::npos)
                t.blockSize = static_cast<std::uint32_t>(std::stoul(value));
        }
        w.AddEvent(*c, frame.time, L"OACK", from, to, std::move(detail));
    } else if (packet.opcode == Wire::TftpOpcode::Error) {
        std::wstring text = ErrorText(packet);
        t.error = text;
        if (fromServer) {
            t.answered = true;
            t.end = TransferEnd::ServerError;
        } else {
            // A client that asked only for the size ends the transfer before its first block.
            t.end = t.dataStarted ? TransferEnd::ClientError : TransferEnd::SizeOnly;
        }
        w.AddEvent(*c, frame.time, L"ERROR", from, to,
                   t.end == TransferEnd::SizeOnly ? L"the client ends the transfer before any data: " + text
                                                  : std::move(text));
        Refresh(*c);
        if (t.end != TransferEnd::SizeOnly) w.Verdict(*c, frame.time);
    }
}

}  // namespace Diagnostics::Watch
