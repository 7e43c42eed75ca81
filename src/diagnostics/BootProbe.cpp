#include "diagnostics/BootProbe.h"

#include <algorithm>
#include <cwchar>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <unordered_set>

#include "diagnostics/DiagnosticsLogTexts.h"
#include "foundation/LogWrapper.h"
#include "foundation/TextEncoding.h"
#include "wire/TftpPacket.h"

using namespace Dhcp;

namespace Diagnostics {

using namespace LogTexts;

namespace {

using Platform::ProbeClock;
using Tessaly::FromUtf8;
using Wire::DhcpMessage;

constexpr auto kResendInterval = std::chrono::seconds(1);
/// Past the kept answers, this many more are told apart (for an honest count); beyond it
/// every further answer counts as a new one.
constexpr std::size_t kMaxCountedExtraAnswers = 65536;

std::wstring Seconds(std::chrono::milliseconds timeout) {
    const auto ms = timeout.count();
    if (ms % 1000 == 0) return std::to_wstring(ms / 1000) + (ms == 1000 ? L" second" : L" seconds");
    return std::to_wstring(ms) + L" ms";
}

/// "2 s", "0.3 s".
std::wstring ShortSeconds(std::chrono::milliseconds time) {
    wchar_t text[32];
    std::swprintf(text, 32, L"%g s", static_cast<double>(time.count()) / 1000.0);
    return text;
}

std::wstring Hex(const std::string& bytes) {
    static const wchar_t digits[] = L"0123456789abcdef";
    std::wstring text;
    for (unsigned char c : bytes) {
        text.push_back(digits[c >> 4]);
        text.push_back(digits[c & 0x0F]);
    }
    return text;
}

/// Characters that change how the text around them is shown: bidirectional marks,
/// embeddings, overrides and isolates, and the Unicode line and paragraph separators.
bool RearrangesText(wchar_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
           c == 0x2028 || c == 0x2029;
}

/// Text from the network made safe to show: servers choose these bytes, and a control
/// character reaching a terminal could rewrite what the administrator sees, as a
/// right-to-left override or a line separator could make a name read as another. Control
/// characters become \xNN, the others \uNNNN.
std::wstring Printable(const std::string& bytes) {
    static const wchar_t digits[] = L"0123456789abcdef";
    std::wstring text;
    for (wchar_t c : FromUtf8(bytes)) {
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) {
            text += L"\\x";
            text.push_back(digits[(c >> 4) & 0x0F]);
            text.push_back(digits[c & 0x0F]);
        } else if (RearrangesText(c)) {
            text += L"\\u";
            for (int shift = 12; shift >= 0; shift -= 4) text.push_back(digits[(c >> shift) & 0x0F]);
        } else {
            text.push_back(c);
        }
    }
    return text;
}

std::wstring Dotted(std::uint32_t address) {
    return address == 0 ? std::wstring() : FromUtf8(Wire::DottedQuad(address));
}

std::uint32_t Address(const std::string& bytes) {
    if (bytes.size() != 4) return 0;
    return (std::uint32_t{static_cast<unsigned char>(bytes[0])} << 24) |
           (std::uint32_t{static_cast<unsigned char>(bytes[1])} << 16) |
           (std::uint32_t{static_cast<unsigned char>(bytes[2])} << 8) | static_cast<unsigned char>(bytes[3]);
}

/// Option texts may carry a terminating NUL on the wire; the name ends there.
std::string OptionText(const DhcpMessage& m, std::uint8_t code) {
    std::string value = m.Option(code);
    if (const auto nul = value.find('\0'); nul != std::string::npos) value.resize(nul);
    return value;
}

/// The TFTP server's name as firmware uses it: option 66's bytes up to a NUL, without the
/// blanks some servers leave at its end.
std::string TftpServerName(const DhcpMessage& m) {
    std::string value = OptionText(m, Wire::kOptionTftpServer);
    const auto end = value.find_last_not_of(" \t\r\n");
    value.resize(end == std::string::npos ? 0 : end + 1);
    return value;
}

/// The server an answer names (option 54), else its sender; 0 when neither says.
std::uint32_t ServerAddress(const DhcpMessage& m, std::uint32_t source) {
    const std::uint32_t id = Address(m.Option(Wire::kOptionServerId));
    return id != 0 ? id : source;
}

BootProbeAnswer ToAnswer(BootMode mode, const DhcpMessage& m, std::uint32_t source) {
    BootProbeAnswer a;
    a.mode = mode;
    // A server that names itself 0.0.0.0 from 0.0.0.0 is still shown as what it said.
    a.serverId = FromUtf8(Wire::DottedQuad(ServerAddress(m, source)));
    a.sender = FromUtf8(Wire::DottedQuad(source));
    a.option60 = Printable(m.Option(Wire::kOptionVendorClass));
    a.proxy = m.yiaddr == 0 && m.Option(Wire::kOptionVendorClass).find("PXEClient") != std::string::npos;
    a.yiaddr = Dotted(m.yiaddr);
    a.siaddr = Dotted(m.siaddr);
    a.sname = Printable(m.sname);
    a.file = Printable(m.file);
    a.option66 = Printable(OptionText(m, Wire::kOptionTftpServer));
    a.option67 = Printable(OptionText(m, Wire::kOptionBootFile));
    a.option43 = Hex(m.Option(Wire::kOptionVendorSpecific));
    a.rawBootFile = !OptionText(m, Wire::kOptionBootFile).empty() ? OptionText(m, Wire::kOptionBootFile) : m.file;
    a.rawTftpServer = !TftpServerName(m).empty() ? TftpServerName(m)
                      : m.siaddr != 0            ? Wire::DottedQuad(m.siaddr)
                                                 : std::string();
    return a;
}

/// An offer that is no proxyDHCP answer but gives no address: a client cannot use it.
bool WithoutAddress(const BootProbeAnswer& a) { return !a.proxy && a.yiaddr.empty(); }

/// A proxyDHCP server asked on port 4011 for the boot file its answer did not name.
struct BootServerQuestion {
    std::size_t answer = 0;  ///< index in the report's answers
    std::uint32_t address = 0;
    std::uint32_t xid = 0;
    int channel = -1;
    std::vector<std::uint8_t> request;
    bool answered = false;
};

/// Reads a boot server's answer into the proxyDHCP answer it completes. False when the
/// datagram is not that answer.
bool TakeBootServerAnswer(const Platform::ProbeDatagram& datagram, const BootServerQuestion& q,
                          const Wire::MacAddress& mac, BootProbeAnswer& answer) {
    if (datagram.source != q.address) return false;
    DhcpMessage m;
    if (!Wire::ParseDhcpMessage(datagram.payload.data(), datagram.payload.size(), m)) return false;
    if (m.op != 2 || m.xid != q.xid || m.chaddr != mac) return false;
    if (m.MessageType() != static_cast<std::uint8_t>(Wire::DhcpMessageType::Ack)) return false;
    const std::string file = OptionText(m, Wire::kOptionBootFile);
    answer.rawBootFile = !file.empty() ? file : m.file;
    // Without option 66 or siaddr the boot server is its own TFTP server.
    answer.rawTftpServer = !TftpServerName(m).empty() ? TftpServerName(m)
                           : m.siaddr != 0            ? Wire::DottedQuad(m.siaddr)
                                                      : Wire::DottedQuad(q.address);
    answer.port4011 = BootServerQuery::Answered;
    answer.port4011File = Printable(answer.rawBootFile);
    answer.port4011TftpServer = answer.rawBootFile.empty() ? std::wstring() : Printable(answer.rawTftpServer);
    return true;
}

/// Why no client can reach a TFTP server at this address, empty when one can.
std::wstring UnusableAddress(std::uint32_t address) {
    if (address == 0) return L"the unspecified address";
    if ((address >> 24) == 127) return L"a loopback address";
    if (address == 0xFFFFFFFF) return L"the broadcast address";
    if ((address >> 28) == 0xE) return L"a multicast address";
    if ((address >> 28) == 0xF) return L"a reserved address";
    return {};
}

/// One TFTP question: is this file on this server, and how big is it.
struct TftpQuestion {
    std::string server;
    std::string file;
    std::uint32_t address = 0;
    int channel = -1;
    std::vector<std::uint8_t> request;
    ProbeClock::time_point sentAt;
    bool answered = false;
    bool emptyOptionAck = false;
    std::optional<std::uint64_t> size;
    std::optional<std::wstring> error;
};

void SendReadRequest(Platform::DhcpProbe& link, TftpQuestion& q) {
    const std::vector<std::pair<std::string, std::string>> options = {
        {"tsize", "0"}, {"blksize", std::to_string(Wire::kTftpEthernetBlockSize)}};
    const std::wstring address = FromUtf8(Wire::DottedQuad(q.address));
    if (const std::wstring why = UnusableAddress(q.address); !why.empty()) {
        q.answered = true;
        q.error = L"the address " + address + L" is " + why + L": no client can reach a TFTP server there";
        return;
    }
    if (const std::int32_t code = link.OpenTftpChannel(q.channel); code != 0) {
        q.answered = true;
        q.error = L"No socket for asking the TFTP server (code " + std::to_wstring(code) + L")";
        return;
    }
    q.request = Wire::BuildTftpReadRequest(q.file, options);
    q.sentAt = ProbeClock::now();
    if (const std::int32_t code = link.SendTftp(q.channel, q.address, Wire::kTftpServerPort, q.request); code != 0) {
        q.answered = true;
        q.error = L"The read request could not be sent to " + address + L" (code " + std::to_wstring(code) + L")";
        return;
    }
    PrintLog(kProbeTftpRequest, Printable(q.file), Printable(q.server));
}

void AskTftpServers(Platform::DhcpProbe& link, std::vector<TftpQuestion>& questions, std::chrono::milliseconds timeout,
                    const std::stop_token& stop) {
    const auto start = ProbeClock::now();
    const auto deadline = start + timeout;
    // Servers given by address are asked at once; names are looked up together, within the
    // same deadline, while those answers wait in the sockets.
    std::vector<std::string> names;
    for (auto& q : questions) {
        if (Wire::ParseDottedQuad(q.server, q.address))
            SendReadRequest(link, q);
        else if (std::find(names.begin(), names.end(), q.server) == names.end())
            names.push_back(q.server);
    }
    if (!names.empty()) {
        std::vector<Platform::HostLookup> found;
        link.ResolveHosts(names, deadline, stop, found);
        for (auto& q : questions) {
            const auto at = std::find(names.begin(), names.end(), q.server);
            if (at == names.end()) continue;
            const auto i = static_cast<std::size_t>(at - names.begin());
            const Platform::HostLookup lookup = i < found.size() ? found[i] : Platform::HostLookup{};
            if (lookup.code == 0) {
                q.address = lookup.address;
                SendReadRequest(link, q);
                continue;
            }
            q.answered = true;
            q.error = lookup.code == Platform::kErrorTimeout
                          ? L"the name " + Printable(q.server) + L" could not be resolved in " + ShortSeconds(timeout)
                          : L"The TFTP server name " + Printable(q.server) + L" cannot be resolved";
        }
    }
    auto nextResend = ProbeClock::now() + kResendInterval;
    auto pending = [&questions] {
        return std::any_of(questions.begin(), questions.end(), [](const TftpQuestion& q) { return !q.answered; });
    };
    while (pending() && !stop.stop_requested()) {
        Platform::ProbeDatagram datagram;
        const std::int32_t code = link.ReceiveTftp(std::min(deadline, nextResend), stop, datagram);
        const auto now = ProbeClock::now();
        if (code == Platform::kErrorCancelled) break;
        if (code != 0) {
            if (now >= deadline) break;
            if (now >= nextResend) {  // a lost request is asked again, as a client would
                for (const auto& q : questions)
                    if (!q.answered) link.SendTftp(q.channel, q.address, Wire::kTftpServerPort, q.request);
                nextResend = now + kResendInterval;
            }
            continue;
        }
        auto it = std::find_if(questions.begin(), questions.end(),
                               [&](const TftpQuestion& q) { return q.channel == datagram.channel; });
        // Only the server asked may answer; anything else on the port is not its reply.
        if (it == questions.end() || datagram.source != it->address) continue;
        Wire::TftpPacket packet;
        if (!Wire::ParseTftpPacket(datagram.payload.data(), datagram.payload.size(), packet)) continue;
        TftpQuestion& q = *it;
        const bool first = !q.answered;
        switch (packet.opcode) {
            case Wire::TftpOpcode::OptionAck: {
                // The size was all we wanted: end the transfer before the first block.
                link.SendTftp(q.channel, q.address, datagram.sourcePort,
                              Wire::BuildTftpError(Wire::kTftpOptionRefused, "transfer not wanted, size only"));
                if (!first) break;
                q.answered = true;
                q.emptyOptionAck = packet.options.empty();
                const auto tsize = packet.options.find("tsize");
                if (tsize != packet.options.end() && !tsize->second.empty() &&
                    tsize->second.find_first_not_of("0123456789") == std::string::npos && tsize->second.size() < 20)
                    q.size = std::stoull(tsize->second);
                break;
            }
            case Wire::TftpOpcode::Data: {
                // A server without options starts sending at once; a short first block is the whole file.
                const bool whole = packet.block == 1 && packet.dataSize < 512;
                link.SendTftp(q.channel, q.address, datagram.sourcePort,
                              whole ? std::vector<std::uint8_t>{0, 4, 0, 1}
                                    : Wire::BuildTftpError(Wire::kTftpNotDefined, "transfer not wanted"));
                if (!first || packet.block != 1) break;
                q.answered = true;
                if (whole) q.size = packet.dataSize;
                break;
            }
            case Wire::TftpOpcode::Error: {
                if (!first) break;
                q.answered = true;
                std::wstring text = FromUtf8(Wire::TftpErrorName(packet.errorCode));
                if (!packet.errorMessage.empty() && packet.errorMessage != Wire::TftpErrorName(packet.errorCode))
                    text += L" (" + Printable(packet.errorMessage) + L")";
                q.error = text;
                break;
            }
            default:
                break;
        }
    }
    for (auto& q : questions) {
        if (!q.answered) {
            // A server whose name took a while to look up had less than the whole timeout.
            const auto late = q.sentAt - start;
            const auto waited = late < std::chrono::milliseconds(50)
                                    ? timeout
                                    : std::chrono::duration_cast<std::chrono::milliseconds>(deadline - q.sentAt);
            q.error = L"No answer from the TFTP server within " + Seconds(waited);
        }
        PrintLog(kProbeTftpOutcome, Printable(q.file), Printable(q.server),
                 q.error ? *q.error : (q.size ? std::to_wstring(*q.size) + L" bytes" : std::wstring(L"present")));
    }
}

const BootProbeAnswer* ChooseBootAnswer(const std::vector<const BootProbeAnswer*>& answers) {
    // A client boots from the offer it takes its address from when that offer names a file;
    // otherwise from a proxyDHCP answer (or what that server said on port 4011).
    for (const auto* a : answers)
        if (!a->proxy && !WithoutAddress(*a) && !a->rawBootFile.empty()) return a;
    for (const auto* a : answers)
        if (a->proxy && !a->rawBootFile.empty()) return a;
    return nullptr;
}

/// What became of asking the proxyDHCP servers on port 4011, for the answers that needed it.
std::wstring BootServerRemarks(const std::vector<const BootProbeAnswer*>& answers, const BootProbeAnswer* chosen,
                               const std::wstring& interfaceName, std::chrono::milliseconds timeout) {
    std::wstring text;
    for (const auto* a : answers) {
        if (a == chosen) continue;
        switch (a->port4011) {
            case BootServerQuery::Silent:
                text += L" The proxyDHCP server " + a->serverId + L" did not answer on port 4011 within " +
                        Seconds(timeout) + L".";
                break;
            case BootServerQuery::CannotAsk:
                text += L" The proxyDHCP server " + a->serverId +
                        L" names its boot file only on port 4011, which the probe could not ask from " + interfaceName +
                        L".";
                break;
            case BootServerQuery::Answered:
                if (a->rawBootFile.empty())
                    text += L" The proxyDHCP server " + a->serverId + L" answered on port 4011 without a boot file.";
                break;
            case BootServerQuery::NotAsked:
                break;
        }
    }
    return text;
}

/// Offers a client can take nothing from, and server ids claimed by more than one sender.
std::wstring SuspectAnswers(const std::vector<const BootProbeAnswer*>& answers) {
    std::wstring text;
    std::set<std::wstring> told;
    for (const auto* a : answers)
        if (WithoutAddress(*a) && told.insert(a->serverId).second)
            text +=
                L" " + a->serverId +
                L" offers no address (yiaddr 0.0.0.0) and is no proxyDHCP server: a client gets no address from it.";
    std::map<std::wstring, std::vector<const BootProbeAnswer*>> byServerId;
    for (const auto* a : answers) {
        auto& senders = byServerId[a->serverId];
        if (std::none_of(senders.begin(), senders.end(),
                         [&](const BootProbeAnswer* b) { return b->sender == a->sender; }))
            senders.push_back(a);
    }
    for (const auto& [serverId, senders] : byServerId) {
        if (senders.size() < 2) continue;
        text += L" Two senders claim the server id " + serverId + L":";
        for (std::size_t i = 0; i < senders.size(); ++i) {
            const BootProbeAnswer& a = *senders[i];
            text += (i == 0 ? L" " : L"; ") + a.sender + L" offers " +
                    (a.rawBootFile.empty() ? std::wstring(L"no boot file") : Printable(a.rawBootFile));
        }
        text += L".";
    }
    return text;
}

FirmwareVerdict Judge(BootMode mode, const std::vector<const BootProbeAnswer*>& answers,
                      const BootProbeRequest& request) {
    FirmwareVerdict v;
    v.mode = mode;
    v.kind = VerdictKind::Failure;
    if (answers.empty()) {
        v.remarks = L"No DHCP server answered within " + Seconds(request.timeout) + L".";
        return v;
    }
    const BootProbeAnswer* chosen = ChooseBootAnswer(answers);
    const std::wstring suspects = SuspectAnswers(answers);
    const std::wstring asked = BootServerRemarks(answers, chosen, request.interfaceName, request.timeout);
    if (chosen == nullptr) {
        v.serverId = answers.front()->serverId;
        v.remarks = std::to_wstring(answers.size()) +
                    (answers.size() == 1 ? L" server answered" : L" servers answered") +
                    L" but none offered a boot file." + asked + suspects;
        return v;
    }
    v.serverId = chosen->serverId;
    v.bootFile = Printable(chosen->rawBootFile);
    v.tftpServer = Printable(chosen->rawTftpServer);
    const std::wstring where = chosen->port4011 == BootServerQuery::Answered ? L" (its answer on port 4011)" : L"";
    const bool addressOffered = std::any_of(answers.begin(), answers.end(),
                                            [](const BootProbeAnswer* a) { return !a->proxy && !WithoutAddress(*a); });
    if (!addressOffered) {
        v.remarks = L"Only the proxyDHCP server " + chosen->serverId + L" offers a boot file" + where +
                    L"; no DHCP server offered an address." + suspects;
        return v;
    }
    if (v.tftpServer.empty()) {
        v.remarks = chosen->serverId + L" offers " + v.bootFile + where +
                    L" but names no TFTP server (option 66 or siaddr)." + suspects;
        return v;
    }
    v.kind = suspects.empty() ? VerdictKind::Success : VerdictKind::Warning;
    v.remarks = chosen->serverId + L" offers " + v.bootFile + L" on " + v.tftpServer + where + L"." + suspects;
    return v;
}

std::wstring Disagreement(const FirmwareVerdict& v, const BootProbeAnswer* chosen,
                          const std::vector<const BootProbeAnswer*>& answers) {
    std::wstring text;
    for (const auto* a : answers) {
        if (a == chosen || WithoutAddress(*a)) continue;
        if (a->proxy && (a->rawBootFile.empty() || a->port4011 == BootServerQuery::Answered)) {
            // A PXE server answering without a file sends the client to ask it on port 4011: a
            // second source of boot files.
            if (a->serverId == v.serverId) continue;
            text += L" Servers disagree: " + a->serverId + L" also answers as proxyDHCP, ";
            if (!a->rawBootFile.empty())
                text += L"offering " + a->port4011File + L" on " + a->port4011TftpServer + L" on port 4011.";
            else if (a->port4011 == BootServerQuery::Answered)
                text += L"without a boot file, on port 4011 too.";
            else
                text += L"without a boot file (the client may ask it on port 4011).";
            continue;
        }
        if (a->rawBootFile.empty()) continue;
        const std::wstring file = Printable(a->rawBootFile);
        const std::wstring server = Printable(a->rawTftpServer);
        if (file == v.bootFile && server == v.tftpServer) continue;
        text += L" Servers disagree: " + a->serverId + (a->proxy ? L" (proxyDHCP)" : L"") + L" offers " + file +
                (server.empty() ? L"" : L" on " + server) + L".";
    }
    return text;
}

/// The siaddr beside a different option 66: iPXE, EDK2 and many older ROMs take the TFTP server
/// from the siaddr alone. "" when they agree or option 66 is not there.
std::wstring SiaddrRemark(const BootProbeAnswer& chosen) {
    if (chosen.option66.empty() || chosen.option66 == chosen.siaddr) return {};
    // An empty siaddr is 0.0.0.0: iPXE then has no server, EDK2 asks the DHCP server.
    const bool none = chosen.siaddr.empty() || chosen.siaddr == L"0.0.0.0";
    const std::wstring siaddr = none ? L"0.0.0.0" : chosen.siaddr;
    const std::wstring asked = none ? L"no server, or the DHCP server " + chosen.serverId : siaddr;
    return L" siaddr " + siaddr + L" differs from option 66 " + chosen.option66 +
           L": firmware that ignores option 66 will ask " + asked + L".";
}

/// The answers of one probe, kept up to a bound per firmware type.
class AnswerLog {
public:
    AnswerLog(std::vector<BootProbeAnswer>& kept, std::size_t& notShown) : kept_(kept), notShown_(notShown) {}

    /// Keeps a new answer; false for a repeat, or one past the bound (then counted).
    bool Keep(std::uint32_t xid, BootProbeAnswer&& answer) {
        // Repeated DISCOVERs bring repeated answers: one per server id, kind and sender is
        // kept, so that a second sender claiming a known server id is seen.
        const std::wstring key = std::to_wstring(xid) + L"|" + answer.serverId + L"|" + answer.sender +
                                 (answer.proxy ? L"|proxy" : L"|dhcp");
        if (seen_.count(key) != 0) return false;
        if (keptOfMode_[answer.mode] >= kMaxAnswersPerMode) {
            if (extra_.size() < kMaxCountedExtraAnswers) {
                if (!extra_.insert(std::hash<std::wstring>{}(key)).second) return false;
            }
            ++notShown_;
            return false;
        }
        seen_.insert(key);
        ++keptOfMode_[answer.mode];
        kept_.push_back(std::move(answer));
        return true;
    }

private:
    std::vector<BootProbeAnswer>& kept_;
    std::size_t& notShown_;
    std::set<std::wstring> seen_;
    std::map<BootMode, std::size_t> keptOfMode_;
    std::unordered_set<std::size_t> extra_;
};

/// A probe stopped by its caller: the answers seen so far, no verdicts.
BootProbeReport& Stopped(Platform::DhcpProbe& link, BootProbeReport& report) {
    PrintLog(kProbeStopped, std::to_wstring(report.answers.size()));
    link.Close();
    report.firmware.clear();
    report.code = Platform::kErrorCancelled;
    return report;
}

}  // namespace

std::uint16_t PxeArchitectureOf(BootMode mode) {
    switch (mode) {
        case BootMode::UefiX86:
            return 6;
        case BootMode::UefiX64:
            return 7;
        default:
            return 0;
    }
}

BootProbeReport RunBootProbe(Platform::DhcpProbe& link, const BootProbeRequest& request, std::stop_token stop) {
    BootProbeReport report;
    try {
        Platform::ProbeInterface info;
        report.code = link.Open(request.interfaceName, info);
        if (report.code != 0) {
            PrintErrorLog(kProbeInterfaceUnusable, request.interfaceName, report.code);
            return report;
        }
        const Wire::MacAddress mac = request.mac.value_or(info.mac);
        std::vector<BootMode> modes;
        for (BootMode mode : request.modes)
            if (mode != BootMode::None && std::find(modes.begin(), modes.end(), mode) == modes.end())
                modes.push_back(mode);

        std::random_device random;
        Wire::ClientGuid guid{};
        for (auto& b : guid) b = static_cast<std::uint8_t>(random());
        std::map<std::uint32_t, BootMode> modeOfXid;
        std::vector<std::vector<std::uint8_t>> discovers;
        for (BootMode mode : modes) {
            std::uint32_t xid = 0;
            do xid = random();
            while (xid == 0 || modeOfXid.count(xid));
            modeOfXid[xid] = mode;
            Wire::PxeDiscover discover;
            discover.xid = xid;
            discover.mac = mac;
            discover.architecture = PxeArchitectureOf(mode);
            discover.guid = guid;
            discovers.push_back(Wire::BuildPxeDiscover(discover));
        }
        PrintLog(kProbeDiscover, static_cast<int>(modes.size()), request.interfaceName, Wire::FormatMac(mac));

        // Every DISCOVER goes out at once and answers are matched by transaction id, so the
        // whole probe waits one timeout, not one per firmware type.
        auto sendAll = [&] {
            std::int32_t failure = 0;
            for (const auto& packet : discovers)
                if (const std::int32_t code = link.BroadcastDhcp(packet); code != 0) {
                    PrintErrorLog(kProbeDiscoverNotSent, code);
                    failure = code;
                }
            return failure;
        };
        const auto deadline = ProbeClock::now() + request.timeout;
        auto nextResend = ProbeClock::now() + kResendInterval;
        // A link that cannot send is a probe that cannot run, not a network without servers.
        if (const std::int32_t code = sendAll(); code != 0) {
            link.Close();
            report.code = code;
            return report;
        }
        AnswerLog answers(report.answers, report.answersNotShown);
        std::vector<BootServerQuestion> bootServers;
        // A proxyDHCP answer without a boot file sends PXE firmware to the server's port 4011
        // with a REQUEST; the probe does the same, within the same wait.
        auto askBootServer = [&](std::size_t index, const DhcpMessage& offer, std::uint32_t source) {
            BootProbeAnswer& answer = report.answers[index];
            if (info.address == 0) {
                answer.port4011 = BootServerQuery::CannotAsk;
                return;
            }
            BootServerQuestion q;
            q.answer = index;
            q.address = ServerAddress(offer, source);
            q.xid = offer.xid;
            if (!UnusableAddress(q.address).empty()) return;  // nowhere to ask: the remarks name the server
            if (link.OpenTftpChannel(q.channel) != 0) {
                answer.port4011 = BootServerQuery::CannotAsk;
                return;
            }
            Wire::PxeBootRequest boot;
            boot.xid = offer.xid;
            boot.mac = mac;
            boot.ciaddr = info.address;
            boot.architecture = PxeArchitectureOf(answer.mode);
            boot.guid = guid;
            // Without a menu (UEFI firmware gets none) the server picks the file by architecture.
            boot.bootItemType = Wire::FirstPxeBootMenuItem(offer.Option(Wire::kOptionVendorSpecific));
            q.request = Wire::BuildPxeBootRequest(boot);
            answer.port4011 = BootServerQuery::Silent;
            link.SendTftp(q.channel, q.address, Wire::kPxeBootServerPort, q.request);
            PrintLog(kProbePort4011Request, answer.serverId);
            bootServers.push_back(std::move(q));
        };
        while (!stop.stop_requested()) {
            Platform::ProbeDatagram datagram;
            const std::int32_t code = link.ReceiveDhcp(std::min(deadline, nextResend), stop, datagram);
            const auto now = ProbeClock::now();
            if (code == Platform::kErrorCancelled) break;
            if (code != 0) {
                if (now >= deadline) break;
                // A server still starting, or a lost broadcast: ask again, as firmware does.
                if (now >= nextResend && now + kResendInterval <= deadline) {
                    sendAll();
                    for (const auto& q : bootServers)
                        if (!q.answered) link.SendTftp(q.channel, q.address, Wire::kPxeBootServerPort, q.request);
                }
                if (now >= nextResend) nextResend = now + kResendInterval;
                continue;
            }
            if (datagram.channel >= 0) {
                const auto q = std::find_if(bootServers.begin(), bootServers.end(), [&](const BootServerQuestion& b) {
                    return b.channel == datagram.channel && !b.answered;
                });
                if (q == bootServers.end()) continue;
                BootProbeAnswer& answer = report.answers[q->answer];
                if (!TakeBootServerAnswer(datagram, *q, mac, answer)) continue;
                q->answered = true;
                PrintLog(kProbePort4011Answer, answer.serverId, answer.port4011File, answer.port4011TftpServer);
                continue;
            }
            DhcpMessage message;
            if (!Wire::ParseDhcpMessage(datagram.payload.data(), datagram.payload.size(), message)) continue;
            const auto mode = modeOfXid.find(message.xid);
            if (message.op != 2 || mode == modeOfXid.end() || message.chaddr != mac) continue;
            if (message.MessageType() != static_cast<std::uint8_t>(Wire::DhcpMessageType::Offer)) continue;
            if (!answers.Keep(message.xid, ToAnswer(mode->second, message, datagram.source))) continue;
            const BootProbeAnswer& answer = report.answers.back();
            PrintLog(kProbeAnswer, answer.proxy ? std::wstring(L"proxyDHCP") : std::wstring(L"DHCP"), answer.serverId,
                     answer.sender, answer.yiaddr, answer.siaddr, answer.option66, answer.option67, answer.file);
            if (answer.proxy && answer.rawBootFile.empty())
                askBootServer(report.answers.size() - 1, message, datagram.source);
        }
        if (report.answersNotShown != 0) PrintLog(kProbeAnswersNotShown, std::to_wstring(report.answersNotShown));
        if (stop.stop_requested()) return Stopped(link, report);

        std::vector<std::vector<const BootProbeAnswer*>> byMode(modes.size());
        for (const auto& answer : report.answers)
            for (std::size_t i = 0; i < modes.size(); ++i)
                if (modes[i] == answer.mode) byMode[i].push_back(&answer);
        for (std::size_t i = 0; i < modes.size(); ++i) report.firmware.push_back(Judge(modes[i], byMode[i], request));

        // One question per distinct server and file, asked with the bytes the client would send.
        auto questionOf = [](std::vector<TftpQuestion>& questions, const BootProbeAnswer& chosen) {
            return std::find_if(questions.begin(), questions.end(), [&](const TftpQuestion& q) {
                return q.server == chosen.rawTftpServer && q.file == chosen.rawBootFile;
            });
        };
        std::vector<TftpQuestion> questions;
        const bool canAsk = request.checkTftp && info.address != 0;
        if (canAsk) {
            for (std::size_t i = 0; i < report.firmware.size(); ++i) {
                if (report.firmware[i].kind == VerdictKind::Failure || report.firmware[i].tftpServer.empty()) continue;
                const auto* chosen = ChooseBootAnswer(byMode[i]);
                if (chosen == nullptr || questionOf(questions, *chosen) != questions.end()) continue;
                TftpQuestion question;
                question.server = chosen->rawTftpServer;
                question.file = chosen->rawBootFile;
                questions.push_back(std::move(question));
            }
            AskTftpServers(link, questions, request.timeout, stop);
            // Half-asked servers would read as missing files: a stopped probe judges nothing.
            if (stop.stop_requested()) return Stopped(link, report);
        }
        for (std::size_t i = 0; i < report.firmware.size(); ++i) {
            FirmwareVerdict& v = report.firmware[i];
            const auto* chosen = ChooseBootAnswer(byMode[i]);
            if (v.kind == VerdictKind::Failure || chosen == nullptr || v.tftpServer.empty()) continue;
            if (!request.checkTftp) {
                v.kind = VerdictKind::Warning;
                v.remarks += L" The file was not checked.";
            } else if (!canAsk) {
                v.kind = VerdictKind::Warning;
                v.remarks += L" The file was not checked: " + request.interfaceName +
                             L" has no IPv4 address to ask the TFTP server from.";
            } else {
                const auto q = questionOf(questions, *chosen);
                v.fileSize = q->size;
                v.tftpError = q->error;
                if (q->error) {
                    v.kind = VerdictKind::Failure;
                    v.remarks += L" The TFTP server cannot give the file: " + *q->error + L".";
                } else if (q->size && *q->size == 0) {
                    v.kind = VerdictKind::Failure;
                    v.remarks += L" The file is empty (0 bytes): a client cannot boot from it.";
                } else if (q->size) {
                    v.remarks += L" The file is there (" + std::to_wstring(*q->size) + L" bytes).";
                } else if (q->emptyOptionAck) {
                    v.kind = VerdictKind::Warning;
                    v.remarks +=
                        L" The TFTP server acknowledged none of the options asked: the file's size is "
                        L"unknown and a client may not get it.";
                } else {
                    v.remarks += L" The file is there; the server did not tell its size.";
                }
            }
            const std::wstring disagreement = Disagreement(v, chosen, byMode[i]);
            if (!disagreement.empty()) {
                if (v.kind == VerdictKind::Success) v.kind = VerdictKind::Warning;
                v.remarks += disagreement;
            }
            // Said, not judged: which firmware a network serves is not known here.
            v.remarks += SiaddrRemark(*ChooseBootAnswer(byMode[i]));
        }
        link.Close();
    } catch (const std::exception& e) {
        PrintErrorLog(kUnhandledStdException, kBootProbeUnitName, __LINE__, std::string(e.what()));
        link.Close();
        report = BootProbeReport{};
        report.code = -1;
    }
    return report;
}

}  // namespace Diagnostics
