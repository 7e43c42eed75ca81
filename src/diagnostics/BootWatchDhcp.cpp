/*
 * Turns DHCP datagrams into timeline events and attempt state on the watched clients. WatchDhcp
 * parses a message and splits by its op field. A client message can add a client and leaves its
 * transaction id there; a server message is taken only if its id is among those kept, so the
 * client's side has to be seen first. Answers gather on the client, and an ACK that grants an
 * address also enters the index through which TFTP reads are matched. An ACK that hands the client
 * over to another way of loading leads straight to a verdict.
 */
#include "diagnostics/BootWatchDhcp.h"

#include <algorithm>

#include "diagnostics/BootWatchText.h"
#include "diagnostics/NetworkText.h"

namespace Diagnostics::Watch {
namespace {

using Wire::DhcpMessage;

/// A DISCOVER after a judged attempt starts a new one.
void NewAttempt(WatchedClients& w, std::uint64_t key, Client& c) {
    // The endpoint has to leave the index before the reset, because its key is computed from the
    // transfer. Transaction ids and the leased address are not cleared here.
    if (c.transfer) w.ForgetEndpoint(key, *c.transfer);
    c.transfer.reset();
    c.answers.clear();
    c.droppedAnswers = 0;
    c.discovers = 0;
    c.nak.reset();
    c.judged = false;
    c.shown.kind = VerdictKind::None;
    c.shown.inProgress = false;
    c.shown.remarks.clear();
    Refresh(c);
}

// The ids form a ring: xidCount counts every id stored, and its remainder picks the slot. If
// kXidsKept were 4, the fifth id would go to slot 4 % 4 = 0 and replace the oldest. An id already
// kept is not stored again, so repeated messages push nothing out.
void RememberXid(Client& c, std::uint32_t xid) {
    const auto end = c.xids.begin() + static_cast<std::ptrdiff_t>(std::min(c.xidCount, kXidsKept));
    if (std::find(c.xids.begin(), end, xid) != end) return;
    c.xids[c.xidCount % kXidsKept] = xid;
    ++c.xidCount;
}

// Searches the filled slots only, so the content of a slot not yet used can't match an id.
bool KnowsXid(const Client& c, std::uint32_t xid) {
    const auto end = c.xids.begin() + static_cast<std::ptrdiff_t>(std::min(c.xidCount, kXidsKept));
    return std::find(c.xids.begin(), end, xid) != end;
}

void OnClientMessage(WatchedClients& w, const Platform::CapturedFrame& frame, const Wire::Ipv4UdpView& udp,
                     const DhcpMessage& m, std::uint8_t type, std::uint64_t key) {
    // Only the firmware's own messages: the system a client boots asks DHCP again without
    // "PXEClient", and that is no new boot attempt.
    const std::string vendorClass = m.Option(Wire::kOptionVendorClass);
    if (!w.Followed(m.chaddr) || vendorClass.rfind("PXEClient", 0) != 0) return;
    Client* c = w.Find(key);
    if (c == nullptr) {
        // Other message types don't take on an unknown client, and so can't make Follow drop a
        // known one to make room.
        if (type != static_cast<std::uint8_t>(Wire::DhcpMessageType::Discover) &&
            type != static_cast<std::uint8_t>(Wire::DhcpMessageType::Request))
            return;
        c = w.Follow(m.chaddr, frame.time);
    }
    const std::string arch = m.Option(Wire::kOptionClientArchitecture);
    // Reads the first two bytes, high byte first: 00 07 gives 7. The unsigned casts keep a byte of
    // 0x80 or more from turning negative before the shift.
    if (arch.size() >= 2)
        c->shown.architecture = static_cast<std::uint16_t>((static_cast<unsigned char>(arch[0]) << 8) |
                                                           static_cast<unsigned char>(arch[1]));
    if (!vendorClass.empty()) c->shown.vendorClass = Printable(vendorClass);
    std::wstring detail = L"xid " + Hex32(m.xid);
    std::wstring what;
    switch (type) {
        case static_cast<std::uint8_t>(Wire::DhcpMessageType::Discover):
            // Repeated DISCOVERs before a verdict belong to one attempt and just raise the count;
            // after a verdict the count restarts and this one makes it 1.
            if (c->judged) NewAttempt(w, key, *c);
            ++c->discovers;
            what = L"DISCOVER";
            if (c->shown.architecture) detail += L", arch " + std::to_wstring(*c->shown.architecture);
            if (!vendorClass.empty()) detail += L", " + Printable(vendorClass);
            break;
        case static_cast<std::uint8_t>(Wire::DhcpMessageType::Request): {
            what = L"REQUEST";
            // The requested-address option comes first; a client that already holds its address,
            // as when renewing, puts it in ciaddr instead.
            if (const auto requested = m.OptionAddress(Wire::kOptionRequestedAddress))
                detail += L", address " + Dotted(*requested);
            else if (m.ciaddr != 0)
                detail += L", address " + Dotted(m.ciaddr);
            if (const auto server = m.OptionAddress(Wire::kOptionServerId)) detail += L", server " + Dotted(*server);
            if (udp.destinationPort == kProxyDhcpPort) detail += L", to the proxyDHCP port 4011";
            break;
        }
        case 4:
            what = L"DECLINE";
            break;
        case 7:
            what = L"RELEASE";
            break;
        case 8:
            what = L"INFORM";
            break;
        default:
            return;
    }
    // OnServerMessage accepts answers by this id, so a type that returned above opens no
    // transaction.
    RememberXid(*c, m.xid);
    w.AddEvent(*c, frame.time, std::move(what), Dotted(udp.source), Dotted(udp.destination), std::move(detail));
}

void OnServerMessage(WatchedClients& w, const Platform::CapturedFrame& frame, const Wire::Ipv4UdpView& udp,
                     const DhcpMessage& m, std::uint8_t type, std::uint64_t key) {
    Client* c = w.Find(key);
    // Answers to transactions the firmware did not start (the booted system's own DHCP,
    // another boot method) are not part of its PXE boot.
    if (c == nullptr || !KnowsXid(*c, m.xid)) return;
    const bool offer = type == static_cast<std::uint8_t>(Wire::DhcpMessageType::Offer);
    const bool ack = type == static_cast<std::uint8_t>(Wire::DhcpMessageType::Ack);
    const bool nak = type == static_cast<std::uint8_t>(Wire::DhcpMessageType::Nak);
    if (!offer && !ack && !nak) return;
    // Without a server identifier option, the datagram's source address stands in for it.
    const std::uint32_t serverId = m.OptionAddress(Wire::kOptionServerId).value_or(udp.source);
    if (nak) {
        std::wstring detail = L"xid " + Hex32(m.xid) + L", server " + Dotted(serverId);
        const std::string message = m.OptionText(56);
        if (!message.empty()) detail += L": " + Printable(message);
        // A NAK is held apart from the answers, until an ACK grants an address or a new attempt
        // begins.
        c->nak = Nak{serverId, message, frame.time};
        w.AddEvent(*c, frame.time, L"NAK", Dotted(udp.source), Dotted(udp.destination), std::move(detail));
        return;
    }
    Answer a;
    a.serverId = serverId;
    a.sender = udp.source;
    // A proxyDHCP server offers no address; its answers on port 4011 are ACKs.
    a.proxy = m.yiaddr == 0 &&
              (m.Option(Wire::kOptionVendorClass).rfind("PXEClient", 0) == 0 || udp.sourcePort == kProxyDhcpPort);
    const std::string option66 = m.OptionText(Wire::kOptionTftpServer);
    const std::string option67 = m.OptionText(Wire::kOptionBootFile);
    // Option 67 wins over the header's file field, and below option 66 wins over siaddr, where 0
    // means no next server.
    a.bootFile = !option67.empty() ? option67 : m.file;
    a.tftpServer = !option66.empty() ? option66 : m.siaddr != 0 ? Wire::DottedQuad(m.siaddr) : std::string();
    a.ack = ack;
    // Past the bound the earliest answers stay and later ones are just counted, but a later one
    // still gets its event and can still grant a lease.
    if (c->answers.size() < w.limits.maxAnswersPerClient)
        c->answers.push_back(a);
    else
        ++c->droppedAnswers;
    if (ack && m.yiaddr != 0 && !a.proxy) {
        w.Lease(key, *c, m.yiaddr);
        c->nak.reset();  // a later REQUEST was granted
    }
    std::wstring detail = L"xid " + Hex32(m.xid) + L", server " + Dotted(serverId);
    if (a.proxy) detail += L", proxyDHCP";
    if (m.yiaddr != 0) detail += L", address " + Dotted(m.yiaddr);
    if (m.siaddr != 0) detail += L", next server " + Dotted(m.siaddr);
    if (!option66.empty()) detail += L", option 66 " + Printable(option66);
    if (!option67.empty()) detail += L", option 67 " + Printable(option67);
    if (!m.file.empty()) detail += L", file " + Printable(m.file);
    if (!m.sname.empty()) detail += L", sname " + Printable(m.sname);
    if (a.bootFile.empty()) detail += L", no boot file";
    // Refresh comes before AddEvent because AddEvent hands c.shown to the sink.
    Refresh(*c);
    w.AddEvent(*c, frame.time, ack ? L"ACK" : L"OFFER", Dotted(udp.source), Dotted(udp.destination), std::move(detail));
    // A client that took a URL fetches it by other means: its attempt is over as far as the
    // watch sees, and judged now.
    if (ack && !c->judged && !c->transfer && HandedOver(c->answers)) {
        // The test above passes over an attempt already judged, and one with a transfer, whose
        // outcome the TFTP side decides.
        CountBoot(*c, BootAnswer(c->answers)->bootFile);
        w.Verdict(*c, frame.time);
    }
}

}  // namespace

bool IsDhcpPort(std::uint16_t port) {
    return port == Wire::kDhcpServerPort || port == Wire::kDhcpClientPort || port == kProxyDhcpPort;
}

void WatchDhcp(WatchedClients& w, const Platform::CapturedFrame& frame, const Wire::Ipv4UdpView& udp) {
    // A datagram the capture cut short is left out whole, since options missing from its end would
    // read as never sent.
    if (udp.available != udp.length) return;
    DhcpMessage m;
    if (!Wire::ParseDhcpMessage(udp.payload, udp.available, m)) return;
    const std::uint8_t type = m.MessageType();
    if (type == 0) return;
    // The key comes from the message's own hardware address, not the frame's, so a broadcast or
    // relayed answer still finds its client.
    const std::uint64_t key = KeyOf(m.chaddr);
    // Direction is taken from op, 1 for a request and 2 for a reply, rather than from the ports.
    if (m.op == 1)
        OnClientMessage(w, frame, udp, m, type, key);
    else if (m.op == 2)
        OnServerMessage(w, frame, udp, m, type, key);
}

}  // namespace Diagnostics::Watch
