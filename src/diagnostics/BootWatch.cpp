#include "diagnostics/BootWatch.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <unordered_map>

#include "diagnostics/DiagnosticsLogTexts.h"
#include "foundation/LogWrapper.h"
#include "foundation/TextEncoding.h"
#include "wire/TftpPacket.h"

namespace Diagnostics {

using namespace LogTexts;

namespace {

using Platform::ProbeClock;
using Tessaly::FromUtf8;
using Wire::DhcpMessage;
using Wire::MacAddress;

constexpr std::uint16_t kProxyDhcpPort = 4011;
constexpr std::uint32_t kDefaultBlockSize = 512;
constexpr auto kTickInterval = std::chrono::milliseconds(500);

std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
std::uint32_t Get32(const std::uint8_t* p) { return (std::uint32_t{Get16(p)} << 16) | Get16(p + 2); }

std::uint64_t KeyOf(const MacAddress& mac) {
    std::uint64_t key = 0;
    for (std::uint8_t b : mac) key = (key << 8) | b;
    return key;
}

std::uint64_t EndpointKey(std::uint32_t address, std::uint16_t port) { return (std::uint64_t{address} << 16) | port; }

/// The UDP datagram of an IPv4 packet without copying it. The first fragment of a
/// fragmented datagram is read too: its UDP header tells the whole datagram's length, which
/// is all a TFTP data block's size needs.
struct UdpView {
    std::uint32_t source = 0;
    std::uint32_t destination = 0;
    std::uint16_t sourcePort = 0;
    std::uint16_t destinationPort = 0;
    const std::uint8_t* payload = nullptr;
    std::size_t available = 0;  ///< payload bytes present in the frame
    std::size_t length = 0;     ///< payload bytes the datagram carries
};

bool ReadUdp(const std::uint8_t* data, std::size_t size, UdpView& view) {
    if (data == nullptr || size < 28 || (data[0] >> 4) != 4 || data[9] != 17) return false;
    const std::size_t headerSize = static_cast<std::size_t>(data[0] & 0x0F) * 4;
    const std::size_t totalLength = Get16(data + 2);
    const std::uint16_t fragment = Get16(data + 6);
    if (headerSize < 20 || size < headerSize + 8 || totalLength < headerSize + 8) return false;
    if ((fragment & 0x1FFF) != 0) return false;  // a later fragment carries no UDP header
    const std::uint8_t* udp = data + headerSize;
    const std::size_t udpLength = Get16(udp + 4);
    if (udpLength < 8) return false;
    const bool moreFragments = (fragment & 0x2000) != 0;
    if (!moreFragments && headerSize + udpLength > totalLength) return false;
    view.source = Get32(data + 12);
    view.destination = Get32(data + 16);
    view.sourcePort = Get16(udp);
    view.destinationPort = Get16(udp + 2);
    view.payload = udp + 8;
    view.length = udpLength - 8;
    const std::size_t present = std::min(size, totalLength) - headerSize - 8;
    view.available = std::min(present, view.length);
    return true;
}

/// Text from the network made safe to show and print.
std::wstring Shown(const std::string& bytes) { return Tessaly::EscapeControlCharacters(FromUtf8(bytes)); }

std::wstring Dotted(std::uint32_t address) { return FromUtf8(Wire::DottedQuad(address)); }

std::wstring Endpoint(std::uint32_t address, std::uint16_t port) {
    return Dotted(address) + L":" + std::to_wstring(port);
}

std::wstring Hex32(std::uint32_t value) {
    wchar_t text[16];
    std::swprintf(text, 16, L"0x%08x", value);
    return text;
}

std::wstring Plural(std::uint64_t count, const wchar_t* one, const wchar_t* many) {
    return std::to_wstring(count) + L" " + (count == 1 ? one : many);
}

/// An option's text up to its first NUL: names are often sent with one.
std::string OptionText(const DhcpMessage& m, std::uint8_t code) {
    std::string value = m.Option(code);
    if (const auto nul = value.find('\0'); nul != std::string::npos) value.resize(nul);
    return value;
}

/// One DHCP or proxyDHCP answer to a client.
struct Answer {
    std::uint32_t serverId = 0;
    bool proxy = false;
    std::string bootFile;    ///< option 67, else file
    std::string tftpServer;  ///< option 66, else siaddr
};

enum class TransferEnd { Open, Complete, ServerError, ClientError, SizeOnly, Timeout };

/// One TFTP read: the client's request and what followed.
struct Transfer {
    std::uint32_t clientAddress = 0;
    std::uint16_t clientPort = 0;
    std::uint32_t server = 0;
    std::string file;
    std::uint32_t blockSize = kDefaultBlockSize;
    bool answered = false;
    bool dataStarted = false;
    std::uint16_t lastBlock = 0;
    std::uint64_t blocks = 0;
    std::uint64_t bytes = 0;
    std::uint64_t retransmissions = 0;
    std::uint64_t missedBlocks = 0;  ///< blocks the capture did not see
    TransferEnd end = TransferEnd::Open;
    std::wstring error;  ///< the ERROR's code, name and text
    ProbeClock::time_point lastFrame{};
};

constexpr std::size_t kXidsKept = 8;

struct Client {
    BootWatchClient shown;
    std::array<std::uint32_t, kXidsKept> xids{};  ///< the transactions it started, newest last
    std::size_t xidCount = 0;
    std::size_t order = 0;
    ProbeClock::time_point lastSeen{};
    bool judged = false;
    std::size_t discovers = 0;
    std::vector<Answer> answers;
    std::size_t droppedAnswers = 0;
    std::optional<Transfer> transfer;
    std::uint32_t address = 0;  ///< the address its ACK gave it
};

/// The answer a client boots from: the file of the DHCP server it takes its address from,
/// otherwise a proxyDHCP server's.
const Answer* BootAnswer(const std::vector<Answer>& answers) {
    for (const auto& a : answers)
        if (!a.proxy && !a.bootFile.empty()) return &a;
    for (const auto& a : answers)
        if (a.proxy && !a.bootFile.empty()) return &a;
    return nullptr;
}

std::wstring Disagreement(const std::vector<Answer>& answers, const Answer* chosen) {
    std::wstring text;
    std::vector<const Answer*> told;
    for (const auto& a : answers) {
        if (&a == chosen || a.bootFile.empty() || a.serverId == chosen->serverId) continue;
        if (a.bootFile == chosen->bootFile && (a.tftpServer == chosen->tftpServer || a.tftpServer.empty())) continue;
        const bool again = std::any_of(told.begin(), told.end(), [&](const Answer* t) {
            return t->serverId == a.serverId && t->bootFile == a.bootFile && t->tftpServer == a.tftpServer;
        });
        if (again) continue;
        told.push_back(&a);
        text += L" Servers disagree: " + Dotted(a.serverId) + (a.proxy ? L" (proxyDHCP)" : L"") + L" offers " +
                Shown(a.bootFile) + (a.tftpServer.empty() ? L"" : L" on " + Shown(a.tftpServer)) + L", " +
                Dotted(chosen->serverId) + L" offers " + Shown(chosen->bootFile) +
                (chosen->tftpServer.empty() ? L"" : L" on " + Shown(chosen->tftpServer)) + L".";
    }
    return text;
}

/// The verdict of a client's attempt as it stands.
void Judge(Client& c, std::chrono::milliseconds timeout) {
    std::wstring failure, success, warnings;
    const Answer* chosen = BootAnswer(c.answers);
    const Transfer* t = c.transfer && c.transfer->end != TransferEnd::SizeOnly ? &*c.transfer : nullptr;
    const std::wstring file = t ? Shown(t->file) : std::wstring();
    if (t == nullptr) {
        if (c.answers.empty())
            failure = c.discovers == 0 ? std::wstring(L"No offer: no DHCP server answered.")
                                       : L"No offer: no DHCP server answered the client's " +
                                             Plural(c.discovers, L"DISCOVER.", L"DISCOVERs.");
        else if (chosen == nullptr)
            failure = L"Offer without a boot file: " + Plural(c.shown.servers.size(), L"server", L"servers") +
                      L" answered, none with a boot file (option 67 or file).";
        else if (c.transfer)
            failure = L"The client asked only for the size of " + Shown(c.transfer->file) + L" and never read it.";
        else
            failure = L"The client never asked for the boot file " + Shown(chosen->bootFile) + L" offered by " +
                      Dotted(chosen->serverId) + L".";
    } else {
        const std::wstring server = Dotted(t->server);
        const std::wstring stopped =
            L"The transfer of " + file + L" from " + server + L" stopped after " + Plural(t->bytes, L"byte", L"bytes");
        switch (t->end) {
            case TransferEnd::Complete:
                success =
                    file + L" (" + Plural(t->bytes, L"byte", L"bytes") + L") was transferred from " + server + L".";
                if (t->retransmissions > 0)
                    warnings += L" The file was transferred after " +
                                Plural(t->retransmissions, L"retransmission.", L"retransmissions.");
                break;
            case TransferEnd::ServerError:
                failure = L"TFTP error from " + server + L" for " + file + L": " + t->error + L".";
                break;
            case TransferEnd::ClientError:
                failure = stopped + L": the client ended it (" + t->error + L").";
                break;
            case TransferEnd::Timeout:
                failure =
                    t->answered
                        ? stopped + L": nothing more came for " + std::to_wstring(timeout.count() / 1000) + L" seconds."
                        : L"The TFTP server " + server + L" did not answer the read request for " + file + L".";
                break;
            default:
                failure = t->answered ? stopped + L": the watch ended before its last block."
                                      : L"The TFTP server " + server + L" did not answer the read request for " + file +
                                            L" before the watch ended.";
                break;
        }
    }
    if (chosen != nullptr) warnings += Disagreement(c.answers, chosen);
    const bool addressOffered =
        std::any_of(c.answers.begin(), c.answers.end(), [](const Answer& a) { return !a.proxy; });
    if (!c.answers.empty() && !addressOffered)
        warnings += L" Only proxyDHCP answers were seen: no DHCP server offered an address.";
    std::wstring notes;
    if (c.transfer && c.transfer->missedBlocks > 0)
        notes += L" The watch missed " + Plural(c.transfer->missedBlocks, L"block", L"blocks") +
                 L" of the transfer; they count as full blocks.";
    if (c.droppedAnswers > 0) notes += L" " + Plural(c.droppedAnswers, L"answer was", L"answers were") + L" not kept.";
    if (c.shown.droppedEvents > 0)
        notes += L" " + Plural(c.shown.droppedEvents, L"earlier event was", L"earlier events were") + L" dropped.";

    BootWatchClient& s = c.shown;
    s.kind = !failure.empty() ? VerdictKind::Failure : !warnings.empty() ? VerdictKind::Warning : VerdictKind::Success;
    s.remarks = (failure.empty() ? success : failure) + warnings + notes;
    c.judged = true;
}

}  // namespace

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
    ProbeClock::time_point start;
    std::vector<MacAddress> macs;
    BootWatchSink* sink = nullptr;
    BootWatchLimits limits;
    std::unordered_map<std::uint64_t, Client> clients;
    std::unordered_map<std::uint32_t, std::uint64_t> byAddress;   // leased address -> client
    std::unordered_map<std::uint64_t, std::uint64_t> byEndpoint;  // TFTP client address:port -> client
    std::size_t nextOrder = 0;
    std::size_t dropped = 0;
    ProbeClock::time_point nextTick{};

    /// A frame that arrived just before the watch's clock started counts from its start.
    double Seconds(ProbeClock::time_point t) const {
        return std::max(0.0, std::chrono::duration<double>(t - start).count());
    }

    bool Followed(const MacAddress& mac) const {
        return macs.empty() || std::find(macs.begin(), macs.end(), mac) != macs.end();
    }

    Client* Find(std::uint64_t key) {
        const auto it = clients.find(key);
        return it == clients.end() ? nullptr : &it->second;
    }

    void Forget(std::uint64_t key, const Client& c) {
        if (c.address != 0) {
            const auto it = byAddress.find(c.address);
            if (it != byAddress.end() && it->second == key) byAddress.erase(it);
        }
        if (c.transfer) ForgetEndpoint(key, *c.transfer);
    }

    void ForgetEndpoint(std::uint64_t key, const Transfer& t) {
        const auto it = byEndpoint.find(EndpointKey(t.clientAddress, t.clientPort));
        if (it != byEndpoint.end() && it->second == key) byEndpoint.erase(it);
    }

    /// The client of mac, taken on when it is to be followed; the least recently active
    /// client (judged ones first) makes room when the bound is reached.
    Client* Follow(const MacAddress& mac, ProbeClock::time_point now) {
        const std::uint64_t key = KeyOf(mac);
        if (Client* known = Find(key)) return known;
        if (clients.size() >= limits.maxClients && !clients.empty()) {
            auto victim = clients.end();
            for (auto it = clients.begin(); it != clients.end(); ++it) {
                if (victim == clients.end() || (it->second.judged && !victim->second.judged) ||
                    (it->second.judged == victim->second.judged && it->second.lastSeen < victim->second.lastSeen))
                    victim = it;
            }
            Forget(victim->first, victim->second);
            clients.erase(victim);
            ++dropped;
        }
        Client& c = clients[key];
        c.shown.mac = mac;
        c.order = nextOrder++;
        c.lastSeen = now;
        return &c;
    }

    void AddEvent(Client& c, ProbeClock::time_point time, std::wstring what, std::wstring from, std::wstring to,
                  std::wstring detail) {
        c.lastSeen = time;
        auto& events = c.shown.events;
        events.push_back({Seconds(time), std::move(what), std::move(from), std::move(to), std::move(detail)});
        while (events.size() > limits.maxEventsPerClient && !events.empty()) {
            events.pop_front();
            ++c.shown.droppedEvents;
        }
        if (sink != nullptr && !events.empty()) sink->OnEvent(c.shown, events.back());
    }

    void Verdict(Client& c) {
        Refresh(c);
        Judge(c, limits.transferTimeout);
        if (sink != nullptr) sink->OnVerdict(c.shown);
    }

    /// The report fields that follow from the attempt's state.
    void Refresh(Client& c) {
        BootWatchClient& s = c.shown;
        s.servers.clear();
        for (const auto& a : c.answers) {
            const std::wstring id = Dotted(a.serverId);
            if (std::find(s.servers.begin(), s.servers.end(), id) == s.servers.end()) s.servers.push_back(id);
        }
        const Answer* chosen = BootAnswer(c.answers);
        if (c.transfer) {
            s.bootFile = Shown(c.transfer->file);
            s.tftpServer = Dotted(c.transfer->server);
            s.bytes = c.transfer->bytes;
            s.tftpError = c.transfer->end == TransferEnd::ServerError || c.transfer->end == TransferEnd::ClientError
                              ? std::optional<std::wstring>(c.transfer->error)
                              : std::nullopt;
        } else {
            s.bootFile = chosen ? Shown(chosen->bootFile) : std::wstring();
            s.tftpServer = chosen ? Shown(chosen->tftpServer) : std::wstring();
            s.bytes = 0;
            s.tftpError.reset();
        }
    }

    /// A DISCOVER after a judged attempt starts a new one.
    void NewAttempt(std::uint64_t key, Client& c) {
        if (c.transfer) ForgetEndpoint(key, *c.transfer);
        c.transfer.reset();
        c.answers.clear();
        c.droppedAnswers = 0;
        c.discovers = 0;
        c.judged = false;
        c.shown.kind = VerdictKind::None;
        c.shown.remarks.clear();
        Refresh(c);
    }

    void Expire(ProbeClock::time_point now) {
        if (now < nextTick) return;
        nextTick = now + kTickInterval;
        for (auto& [key, c] : clients) {
            if (!c.transfer || c.transfer->end != TransferEnd::Open || c.judged) continue;
            Transfer& t = *c.transfer;
            if (now - t.lastFrame < limits.transferTimeout) continue;
            t.end = TransferEnd::Timeout;
            AddEvent(c, now, L"STOP", Dotted(t.server), Endpoint(t.clientAddress, t.clientPort),
                     t.answered ? L"nothing for " + std::to_wstring(limits.transferTimeout.count() / 1000) +
                                      L" seconds after " + Plural(t.bytes, L"byte", L"bytes")
                                : std::wstring(L"no answer to the read request"));
            Verdict(c);
        }
    }

    void OnDhcp(const Platform::CapturedFrame& frame, const UdpView& udp) {
        if (udp.available != udp.length) return;
        DhcpMessage m;
        if (!Wire::ParseDhcpMessage(udp.payload, udp.available, m)) return;
        const std::uint8_t type = m.MessageType();
        if (type == 0) return;
        const std::uint64_t key = KeyOf(m.chaddr);
        if (m.op == 1)
            OnClientMessage(frame, udp, m, type, key);
        else if (m.op == 2)
            OnServerMessage(frame, udp, m, type, key);
    }

    static void RememberXid(Client& c, std::uint32_t xid) {
        const auto end = c.xids.begin() + static_cast<std::ptrdiff_t>(std::min(c.xidCount, kXidsKept));
        if (std::find(c.xids.begin(), end, xid) != end) return;
        c.xids[c.xidCount % kXidsKept] = xid;
        ++c.xidCount;
    }

    static bool KnowsXid(const Client& c, std::uint32_t xid) {
        const auto end = c.xids.begin() + static_cast<std::ptrdiff_t>(std::min(c.xidCount, kXidsKept));
        return std::find(c.xids.begin(), end, xid) != end;
    }

    void OnClientMessage(const Platform::CapturedFrame& frame, const UdpView& udp, const DhcpMessage& m,
                         std::uint8_t type, std::uint64_t key) {
        // Only the firmware's own messages: the system a client boots asks DHCP again without
        // "PXEClient", and that is no new boot attempt.
        const std::string vendorClass = m.Option(Wire::kOptionVendorClass);
        if (!Followed(m.chaddr) || vendorClass.rfind("PXEClient", 0) != 0) return;
        Client* c = Find(key);
        if (c == nullptr) {
            if (type != static_cast<std::uint8_t>(Wire::DhcpMessageType::Discover) &&
                type != static_cast<std::uint8_t>(Wire::DhcpMessageType::Request))
                return;
            c = Follow(m.chaddr, frame.time);
        }
        const std::string arch = m.Option(Wire::kOptionClientArchitecture);
        if (arch.size() >= 2)
            c->shown.architecture = static_cast<std::uint16_t>((static_cast<unsigned char>(arch[0]) << 8) |
                                                               static_cast<unsigned char>(arch[1]));
        if (!vendorClass.empty()) c->shown.vendorClass = Shown(vendorClass);
        std::wstring detail = L"xid " + Hex32(m.xid);
        std::wstring what;
        switch (type) {
            case static_cast<std::uint8_t>(Wire::DhcpMessageType::Discover):
                if (c->judged) NewAttempt(key, *c);
                ++c->discovers;
                what = L"DISCOVER";
                if (c->shown.architecture) detail += L", arch " + std::to_wstring(*c->shown.architecture);
                if (!vendorClass.empty()) detail += L", " + Shown(vendorClass);
                break;
            case static_cast<std::uint8_t>(Wire::DhcpMessageType::Request): {
                what = L"REQUEST";
                const std::string requested = m.Option(Wire::kOptionRequestedAddress);
                if (requested.size() == 4)
                    detail += L", address " + Dotted(Get32(reinterpret_cast<const std::uint8_t*>(requested.data())));
                else if (m.ciaddr != 0)
                    detail += L", address " + Dotted(m.ciaddr);
                const std::string server = m.Option(Wire::kOptionServerId);
                if (server.size() == 4)
                    detail += L", server " + Dotted(Get32(reinterpret_cast<const std::uint8_t*>(server.data())));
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
        RememberXid(*c, m.xid);
        AddEvent(*c, frame.time, std::move(what), Dotted(udp.source), Dotted(udp.destination), std::move(detail));
    }

    void OnServerMessage(const Platform::CapturedFrame& frame, const UdpView& udp, const DhcpMessage& m,
                         std::uint8_t type, std::uint64_t key) {
        Client* c = Find(key);
        // Answers to transactions the firmware did not start (the booted system's own DHCP,
        // another boot method) are not part of its PXE boot.
        if (c == nullptr || !KnowsXid(*c, m.xid)) return;
        const bool offer = type == static_cast<std::uint8_t>(Wire::DhcpMessageType::Offer);
        const bool ack = type == static_cast<std::uint8_t>(Wire::DhcpMessageType::Ack);
        const bool nak = type == static_cast<std::uint8_t>(Wire::DhcpMessageType::Nak);
        if (!offer && !ack && !nak) return;
        const std::string id = m.Option(Wire::kOptionServerId);
        const std::uint32_t serverId =
            id.size() == 4 ? Get32(reinterpret_cast<const std::uint8_t*>(id.data())) : udp.source;
        if (nak) {
            std::wstring detail = L"xid " + Hex32(m.xid) + L", server " + Dotted(serverId);
            const std::string message = OptionText(m, 56);
            if (!message.empty()) detail += L": " + Shown(message);
            AddEvent(*c, frame.time, L"NAK", Dotted(udp.source), Dotted(udp.destination), std::move(detail));
            return;
        }
        Answer a;
        a.serverId = serverId;
        // A proxyDHCP server offers no address; its answers on port 4011 are ACKs.
        a.proxy = m.yiaddr == 0 &&
                  (m.Option(Wire::kOptionVendorClass).rfind("PXEClient", 0) == 0 || udp.sourcePort == kProxyDhcpPort);
        const std::string option66 = OptionText(m, Wire::kOptionTftpServer);
        const std::string option67 = OptionText(m, Wire::kOptionBootFile);
        a.bootFile = !option67.empty() ? option67 : m.file;
        a.tftpServer = !option66.empty() ? option66 : m.siaddr != 0 ? Wire::DottedQuad(m.siaddr) : std::string();
        if (c->answers.size() < limits.maxAnswersPerClient)
            c->answers.push_back(a);
        else
            ++c->droppedAnswers;
        if (ack && m.yiaddr != 0 && !a.proxy) {
            if (c->address != 0 && c->address != m.yiaddr) {
                const auto it = byAddress.find(c->address);
                if (it != byAddress.end() && it->second == key) byAddress.erase(it);
            }
            c->address = m.yiaddr;
            byAddress[m.yiaddr] = key;
        }
        std::wstring detail = L"xid " + Hex32(m.xid) + L", server " + Dotted(serverId);
        if (a.proxy) detail += L", proxyDHCP";
        if (m.yiaddr != 0) detail += L", address " + Dotted(m.yiaddr);
        if (m.siaddr != 0) detail += L", next server " + Dotted(m.siaddr);
        if (!option66.empty()) detail += L", option 66 " + Shown(option66);
        if (!option67.empty()) detail += L", option 67 " + Shown(option67);
        if (!m.file.empty()) detail += L", file " + Shown(m.file);
        if (!m.sname.empty()) detail += L", sname " + Shown(m.sname);
        if (a.bootFile.empty()) detail += L", no boot file";
        Refresh(*c);
        AddEvent(*c, frame.time, ack ? L"ACK" : L"OFFER", Dotted(udp.source), Dotted(udp.destination),
                 std::move(detail));
    }

    void OnReadRequest(const Platform::CapturedFrame& frame, const UdpView& udp) {
        if (udp.available != udp.length) return;
        Wire::TftpRequest request;
        if (!Wire::ParseTftpRequest(udp.payload, udp.available, request) ||
            request.opcode != Wire::TftpOpcode::ReadRequest)
            return;
        // The client is known by the address its ACK gave it, or else by the hardware address
        // it sends from (a client the watch saw from its DISCOVER on, whose ACK went unseen).
        std::uint64_t key = 0;
        Client* c = nullptr;
        if (const auto it = byAddress.find(udp.source); it != byAddress.end()) {
            key = it->second;
            c = Find(key);
        }
        if (c == nullptr) {
            key = KeyOf(frame.linkSource);
            c = Find(key);
        }
        if (c == nullptr) return;
        const std::uint64_t endpoint = EndpointKey(udp.source, udp.sourcePort);
        if (c->transfer && c->transfer->end == TransferEnd::Open && !c->transfer->answered &&
            EndpointKey(c->transfer->clientAddress, c->transfer->clientPort) == endpoint &&
            c->transfer->file == request.file) {
            c->transfer->lastFrame = frame.time;
            AddEvent(*c, frame.time, L"RRQ", Endpoint(udp.source, udp.sourcePort),
                     Endpoint(udp.destination, udp.destinationPort), L"again: " + Shown(request.file));
            return;
        }
        if (c->transfer) ForgetEndpoint(key, *c->transfer);
        if (c->judged) {  // the same attempt goes on: a second file, or the same one again
            c->judged = false;
            c->shown.kind = VerdictKind::None;
            c->shown.remarks.clear();
        }
        Transfer t;
        t.clientAddress = udp.source;
        t.clientPort = udp.sourcePort;
        t.server = udp.destination;
        t.file = request.file;
        t.lastFrame = frame.time;
        c->transfer = std::move(t);
        byEndpoint[endpoint] = key;
        std::wstring detail = Shown(request.file) + L", " + Shown(request.mode);
        for (const auto& [name, value] : request.options) detail += L", " + Shown(name) + L" " + Shown(value);
        Refresh(*c);
        AddEvent(*c, frame.time, L"RRQ", Endpoint(udp.source, udp.sourcePort),
                 Endpoint(udp.destination, udp.destinationPort), std::move(detail));
    }

    void OnTftp(const Platform::CapturedFrame& frame, const UdpView& udp) {
        const auto opcode = static_cast<Wire::TftpOpcode>(Get16(udp.payload));
        // From the server to the client's endpoint, or from the client's endpoint back.
        bool fromServer = true;
        auto it = byEndpoint.find(EndpointKey(udp.destination, udp.destinationPort));
        if (it == byEndpoint.end()) {
            it = byEndpoint.find(EndpointKey(udp.source, udp.sourcePort));
            fromServer = false;
            if (it == byEndpoint.end()) return;
        }
        const std::uint64_t key = it->second;
        Client* c = Find(key);
        if (c == nullptr || !c->transfer) return;
        Transfer& t = *c->transfer;
        if (t.end != TransferEnd::Open) return;
        t.lastFrame = frame.time;
        c->lastSeen = frame.time;
        const std::wstring from = Endpoint(udp.source, udp.sourcePort);
        const std::wstring to = Endpoint(udp.destination, udp.destinationPort);
        if (opcode == Wire::TftpOpcode::Data && fromServer) {
            if (udp.available < 4) return;
            const std::uint16_t block = Get16(udp.payload + 2);
            const std::size_t size = udp.length - 4;
            t.answered = true;
            // Blocks ahead of the next one are blocks the capture missed (a busy link can overflow
            // it): they were sent, so they count as full blocks. Blocks behind are sent again.
            const auto ahead = static_cast<std::uint16_t>(block - t.lastBlock);
            if (ahead != 0 && ahead < 0x8000) {
                const std::uint16_t missed = static_cast<std::uint16_t>(ahead - 1);
                t.missedBlocks += missed;
                t.lastBlock = block;
                t.blocks += ahead;
                t.bytes += std::uint64_t{missed} * t.blockSize + size;
                c->shown.bytes = t.bytes;  // a live view shows the transfer grow
                if (!t.dataStarted) {
                    t.dataStarted = true;
                    AddEvent(*c, frame.time, L"DATA", from, to,
                             L"block " + std::to_wstring(block) + L", " + Plural(size, L"byte", L"bytes") +
                                 L": the transfer starts");
                }
                if (size < t.blockSize) {
                    t.end = TransferEnd::Complete;
                    AddEvent(*c, frame.time, L"END", from, to,
                             Plural(t.bytes, L"byte", L"bytes") + L" in " + Plural(t.blocks, L"block", L"blocks") +
                                 L", " + Plural(t.retransmissions, L"retransmission", L"retransmissions") +
                                 L", last block " + std::to_wstring(block));
                    Verdict(*c);
                }
            } else if (t.dataStarted) {
                ++t.retransmissions;
                AddEvent(*c, frame.time, L"DATA", from, to,
                         L"block " + std::to_wstring(block) + L" again (retransmission " +
                             std::to_wstring(t.retransmissions) + L")");
            }
            return;
        }
        if (opcode == Wire::TftpOpcode::Ack) return;  // the client's acknowledgements say nothing new
        if (udp.available != udp.length) return;
        Wire::TftpPacket packet;
        if (!Wire::ParseTftpPacket(udp.payload, udp.available, packet)) return;
        if (packet.opcode == Wire::TftpOpcode::OptionAck && fromServer) {
            t.answered = true;
            std::wstring detail;
            for (const auto& [name, value] : packet.options) {
                detail += (detail.empty() ? L"" : L", ") + Shown(name) + L" " + Shown(value);
                if (name == "blksize" && !value.empty() && value.size() < 6 &&
                    value.find_first_not_of("0123456789") == std::string::npos)
                    t.blockSize = static_cast<std::uint32_t>(std::stoul(value));
            }
            AddEvent(*c, frame.time, L"OACK", from, to, std::move(detail));
        } else if (packet.opcode == Wire::TftpOpcode::Error) {
            std::wstring text = FromUtf8(Wire::TftpErrorName(packet.errorCode)) + L" (error " +
                                std::to_wstring(packet.errorCode) + L")";
            if (!packet.errorMessage.empty() && packet.errorMessage != Wire::TftpErrorName(packet.errorCode))
                text += L": " + Shown(packet.errorMessage);
            t.error = text;
            if (fromServer) {
                t.answered = true;
                t.end = TransferEnd::ServerError;
            } else {
                // A client that asked only for the size ends the transfer before its first block.
                t.end = t.dataStarted ? TransferEnd::ClientError : TransferEnd::SizeOnly;
            }
            AddEvent(*c, frame.time, L"ERROR", from, to,
                     t.end == TransferEnd::SizeOnly ? L"the client ends the transfer before any data: " + text
                                                    : std::move(text));
            Refresh(*c);
            if (t.end != TransferEnd::SizeOnly) Verdict(*c);
        }
    }

    void Feed(const Platform::CapturedFrame& frame) {
        Expire(frame.time);
        UdpView udp;
        if (!ReadUdp(frame.packet.data(), frame.packet.size(), udp)) return;
        const auto dhcpPort = [](std::uint16_t port) {
            return port == Wire::kDhcpServerPort || port == Wire::kDhcpClientPort || port == kProxyDhcpPort;
        };
        if (dhcpPort(udp.sourcePort) && dhcpPort(udp.destinationPort)) {
            OnDhcp(frame, udp);
            return;
        }
        if (udp.available < 2 || udp.payload[0] != 0) return;
        if (udp.destinationPort == Wire::kTftpServerPort && udp.payload[1] == 1) {
            OnReadRequest(frame, udp);
            return;
        }
        OnTftp(frame, udp);
    }
};

BootWatch::BootWatch(ProbeClock::time_point start, std::vector<MacAddress> macs, BootWatchSink* sink,
                     BootWatchLimits limits)
    : state_(std::make_unique<State>()) {
    state_->start = start;
    state_->macs = std::move(macs);
    state_->sink = sink;
    state_->limits = limits;
    if (state_->limits.maxClients == 0) state_->limits.maxClients = 1;
    if (state_->limits.maxEventsPerClient == 0) state_->limits.maxEventsPerClient = 1;
    state_->nextTick = start + kTickInterval;
}

BootWatch::~BootWatch() = default;

void BootWatch::Feed(const Platform::CapturedFrame& frame) { state_->Feed(frame); }

void BootWatch::Tick(ProbeClock::time_point now) { state_->Expire(now); }

void BootWatch::Finish(ProbeClock::time_point now) {
    state_->Expire(now);
    std::vector<Client*> open;
    for (auto& [key, c] : state_->clients)
        if (!c.judged) open.push_back(&c);
    std::sort(open.begin(), open.end(), [](const Client* a, const Client* b) { return a->order < b->order; });
    for (Client* c : open) state_->Verdict(*c);
}

std::vector<BootWatchClient> BootWatch::Clients() const {
    std::vector<const Client*> kept;
    kept.reserve(state_->clients.size());
    for (const auto& [key, c] : state_->clients) kept.push_back(&c);
    std::sort(kept.begin(), kept.end(), [](const Client* a, const Client* b) { return a->order < b->order; });
    std::vector<BootWatchClient> clients;
    clients.reserve(kept.size());
    for (const Client* c : kept) clients.push_back(c->shown);
    return clients;
}

std::size_t BootWatch::DroppedClients() const { return state_->dropped; }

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
