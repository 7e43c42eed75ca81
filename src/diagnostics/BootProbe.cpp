#include "diagnostics/BootProbe.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "foundation/LogWrapper.h"
#include "foundation/TextEncoding.h"
#include "wire/TftpPacket.h"

using namespace Dhcp;

namespace Diagnostics {

namespace {

using Platform::ProbeClock;
using Tessaly::FromUtf8;
using Wire::DhcpMessage;

constexpr auto kResendInterval = std::chrono::seconds(1);

std::wstring Seconds(std::chrono::milliseconds timeout) {
    const auto ms = timeout.count();
    if (ms % 1000 == 0) return std::to_wstring(ms / 1000) + (ms == 1000 ? L" second" : L" seconds");
    return std::to_wstring(ms) + L" ms";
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

/// Text from the network made safe to show: servers choose these bytes, and a control
/// character reaching a terminal could rewrite what the administrator sees. Control
/// characters become \xNN.
std::wstring Printable(const std::string& bytes) {
    std::wstring text;
    for (wchar_t c : FromUtf8(bytes)) {
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) {
            static const wchar_t digits[] = L"0123456789abcdef";
            text += L"\\x";
            text.push_back(digits[(c >> 4) & 0x0F]);
            text.push_back(digits[c & 0x0F]);
        } else {
            text.push_back(c);
        }
    }
    return text;
}

std::wstring Dotted(std::uint32_t address) {
    return address == 0 ? std::wstring() : FromUtf8(Wire::DottedQuad(address));
}

BootProbeAnswer ToAnswer(BootMode mode, const DhcpMessage& m, std::uint32_t source) {
    BootProbeAnswer a;
    a.mode = mode;
    const std::string serverId = m.Option(Wire::kOptionServerId);
    std::uint32_t id = source;
    if (serverId.size() == 4)
        id = (std::uint32_t{static_cast<unsigned char>(serverId[0])} << 24) |
             (std::uint32_t{static_cast<unsigned char>(serverId[1])} << 16) |
             (std::uint32_t{static_cast<unsigned char>(serverId[2])} << 8) | static_cast<unsigned char>(serverId[3]);
    a.serverId = Dotted(id);
    a.option60 = Printable(m.Option(Wire::kOptionVendorClass));
    a.proxy = m.yiaddr == 0 && m.Option(Wire::kOptionVendorClass).find("PXEClient") != std::string::npos;
    a.yiaddr = Dotted(m.yiaddr);
    a.siaddr = Dotted(m.siaddr);
    a.sname = Printable(m.sname);
    a.file = Printable(m.file);
    // Option texts may carry a terminating NUL on the wire; the name ends there.
    auto text = [&m](std::uint8_t code) {
        std::string value = m.Option(code);
        if (const auto nul = value.find('\0'); nul != std::string::npos) value.resize(nul);
        return value;
    };
    a.option66 = Printable(text(Wire::kOptionTftpServer));
    a.option67 = Printable(text(Wire::kOptionBootFile));
    a.option43 = Hex(m.Option(Wire::kOptionVendorSpecific));
    a.rawBootFile = !text(Wire::kOptionBootFile).empty() ? text(Wire::kOptionBootFile) : m.file;
    a.rawTftpServer = !text(Wire::kOptionTftpServer).empty() ? text(Wire::kOptionTftpServer)
                      : m.siaddr != 0                        ? Wire::DottedQuad(m.siaddr)
                                                             : std::string();
    return a;
}

/// One TFTP question: is this file on this server, and how big is it.
struct TftpQuestion {
    std::string server;
    std::string file;
    std::uint32_t address = 0;
    int channel = -1;
    std::vector<std::uint8_t> request;
    bool answered = false;
    std::optional<std::uint64_t> size;
    std::optional<std::wstring> error;
};

void AskTftpServers(Platform::DhcpProbe& link, std::vector<TftpQuestion>& questions,
                    std::chrono::milliseconds timeout) {
    const std::vector<std::pair<std::string, std::string>> options = {
        {"tsize", "0"}, {"blksize", std::to_string(Wire::kTftpEthernetBlockSize)}};
    for (auto& q : questions) {
        if (const std::int32_t code = link.ResolveHost(q.server, q.address); code != 0) {
            q.answered = true;
            q.error = L"The TFTP server name " + Printable(q.server) + L" cannot be resolved";
            continue;
        }
        if (const std::int32_t code = link.OpenTftpChannel(q.channel); code != 0) {
            q.answered = true;
            q.error = L"No socket for asking the TFTP server (code " + std::to_wstring(code) + L")";
            continue;
        }
        q.request = Wire::BuildTftpReadRequest(q.file, options);
        link.SendTftp(q.channel, q.address, Wire::kTftpServerPort, q.request);
        PrintLog(L"BootProbe: TFTP read request for %s to %s", Printable(q.file), Printable(q.server));
    }
    const auto deadline = ProbeClock::now() + timeout;
    auto nextResend = ProbeClock::now() + kResendInterval;
    auto pending = [&questions] {
        return std::any_of(questions.begin(), questions.end(), [](const TftpQuestion& q) { return !q.answered; });
    };
    while (pending()) {
        Platform::ProbeDatagram datagram;
        const std::int32_t code = link.ReceiveTftp(std::min(deadline, nextResend), datagram);
        const auto now = ProbeClock::now();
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
        if (!q.answered) q.error = L"No answer from the TFTP server within " + Seconds(timeout);
        PrintLog(L"BootProbe: TFTP %s on %s: %s", Printable(q.file), Printable(q.server),
                 q.error ? *q.error : (q.size ? std::to_wstring(*q.size) + L" bytes" : std::wstring(L"present")));
    }
}

const BootProbeAnswer* ChooseBootAnswer(const std::vector<const BootProbeAnswer*>& answers) {
    // A client boots from the offer it takes its address from when that offer names a file;
    // otherwise from a proxyDHCP answer.
    for (const auto* a : answers)
        if (!a->proxy && !a->rawBootFile.empty()) return a;
    for (const auto* a : answers)
        if (a->proxy && !a->rawBootFile.empty()) return a;
    return nullptr;
}

FirmwareVerdict Judge(BootMode mode, const std::vector<const BootProbeAnswer*>& answers,
                      const std::chrono::milliseconds timeout) {
    FirmwareVerdict v;
    v.mode = mode;
    v.kind = VerdictKind::Failure;
    if (answers.empty()) {
        v.remarks = L"No DHCP server answered within " + Seconds(timeout) + L".";
        return v;
    }
    const BootProbeAnswer* chosen = ChooseBootAnswer(answers);
    if (chosen == nullptr) {
        v.serverId = answers.front()->serverId;
        v.remarks = std::to_wstring(answers.size()) +
                    (answers.size() == 1 ? L" server answered" : L" servers answered") +
                    L" but none offered a boot file.";
        return v;
    }
    v.serverId = chosen->serverId;
    v.bootFile = Printable(chosen->rawBootFile);
    v.tftpServer = Printable(chosen->rawTftpServer);
    const bool addressOffered =
        std::any_of(answers.begin(), answers.end(), [](const BootProbeAnswer* a) { return !a->proxy; });
    if (!addressOffered) {
        v.remarks = L"Only the proxyDHCP server " + chosen->serverId + L" answered; no DHCP server offered an address.";
        return v;
    }
    if (v.tftpServer.empty()) {
        v.remarks = chosen->serverId + L" offers " + v.bootFile + L" but names no TFTP server (option 66 or siaddr).";
        return v;
    }
    v.kind = VerdictKind::Success;
    v.remarks = chosen->serverId + L" offers " + v.bootFile + L" on " + v.tftpServer + L".";
    return v;
}

std::wstring Disagreement(const FirmwareVerdict& v, const BootProbeAnswer* chosen,
                          const std::vector<const BootProbeAnswer*>& answers) {
    std::wstring text;
    for (const auto* a : answers) {
        if (a == chosen) continue;
        if (a->rawBootFile.empty()) {
            // A PXE server answering without a file sends the client to ask it on port 4011: a
            // second source of boot files, whose file this probe cannot see without a REQUEST.
            if (a->proxy && a->serverId != v.serverId)
                text += L" Servers disagree: " + a->serverId +
                        L" also answers as proxyDHCP, without a boot file (the client may ask it on port 4011).";
            continue;
        }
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

BootProbeReport RunBootProbe(Platform::DhcpProbe& link, const BootProbeRequest& request) {
    BootProbeReport report;
    try {
        Platform::ProbeInterface info;
        report.code = link.Open(request.interfaceName, info);
        if (report.code != 0) {
            PrintErrorLog(L"BootProbe: cannot open interface %s, code %d", request.interfaceName, report.code);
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
        PrintLog(L"BootProbe: DISCOVER for %d firmware types on %s as %S", static_cast<int>(modes.size()),
                 request.interfaceName, Wire::FormatMac(mac));

        // Every DISCOVER goes out at once and answers are matched by transaction id, so the
        // whole probe waits one timeout, not one per firmware type.
        auto sendAll = [&] {
            std::int32_t failure = 0;
            for (const auto& packet : discovers)
                if (const std::int32_t code = link.BroadcastDhcp(packet); code != 0) {
                    PrintErrorLog(L"BootProbe: DISCOVER not sent, code %d", code);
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
        std::set<std::tuple<std::uint32_t, std::wstring, bool>> seen;
        while (true) {
            Platform::ProbeDatagram datagram;
            const std::int32_t code = link.ReceiveDhcp(std::min(deadline, nextResend), datagram);
            const auto now = ProbeClock::now();
            if (code != 0) {
                if (now >= deadline) break;
                // A server still starting, or a lost broadcast: ask again, as firmware does.
                if (now >= nextResend && now + kResendInterval <= deadline) sendAll();
                if (now >= nextResend) nextResend = now + kResendInterval;
                continue;
            }
            DhcpMessage message;
            if (!Wire::ParseDhcpMessage(datagram.payload.data(), datagram.payload.size(), message)) continue;
            const auto mode = modeOfXid.find(message.xid);
            if (message.op != 2 || mode == modeOfXid.end() || message.chaddr != mac) continue;
            if (message.MessageType() != static_cast<std::uint8_t>(Wire::DhcpMessageType::Offer)) continue;
            BootProbeAnswer answer = ToAnswer(mode->second, message, datagram.source);
            // Repeated DISCOVERs bring repeated answers: one per server and kind is kept.
            if (!seen.insert({message.xid, answer.serverId, answer.proxy}).second) continue;
            PrintLog(L"BootProbe: %s answer from %s: yiaddr %s, siaddr %s, option 66 %s, option 67 %s, file %s",
                     answer.proxy ? std::wstring(L"proxyDHCP") : std::wstring(L"DHCP"), answer.serverId, answer.yiaddr,
                     answer.siaddr, answer.option66, answer.option67, answer.file);
            report.answers.push_back(std::move(answer));
        }

        std::vector<std::vector<const BootProbeAnswer*>> byMode(modes.size());
        for (const auto& answer : report.answers)
            for (std::size_t i = 0; i < modes.size(); ++i)
                if (modes[i] == answer.mode) byMode[i].push_back(&answer);
        for (std::size_t i = 0; i < modes.size(); ++i)
            report.firmware.push_back(Judge(modes[i], byMode[i], request.timeout));

        std::vector<TftpQuestion> questions;
        const bool canAsk = request.checkTftp && info.address != 0;
        if (canAsk) {
            for (const auto& v : report.firmware) {
                if (v.kind != VerdictKind::Success) continue;
                const std::string server = Tessaly::ToUtf8(v.tftpServer);
                const auto* chosen = ChooseBootAnswer(byMode[static_cast<std::size_t>(&v - report.firmware.data())]);
                const bool known = std::any_of(questions.begin(), questions.end(), [&](const TftpQuestion& q) {
                    return q.server == server && q.file == chosen->rawBootFile;
                });
                if (known) continue;
                TftpQuestion question;
                question.server = server;
                question.file = chosen->rawBootFile;
                questions.push_back(std::move(question));
            }
            AskTftpServers(link, questions, request.timeout);
        }
        for (std::size_t i = 0; i < report.firmware.size(); ++i) {
            FirmwareVerdict& v = report.firmware[i];
            if (v.kind != VerdictKind::Success) continue;
            if (!request.checkTftp) {
                v.kind = VerdictKind::Warning;
                v.remarks += L" The file was not checked.";
            } else if (!canAsk) {
                v.kind = VerdictKind::Warning;
                v.remarks += L" The file was not checked: " + request.interfaceName +
                             L" has no IPv4 address to ask the TFTP server from.";
            } else {
                const auto* chosen = ChooseBootAnswer(byMode[i]);
                const std::string server = Tessaly::ToUtf8(v.tftpServer);
                const auto q = std::find_if(questions.begin(), questions.end(), [&](const TftpQuestion& q) {
                    return q.server == server && q.file == chosen->rawBootFile;
                });
                v.fileSize = q->size;
                v.tftpError = q->error;
                if (q->error) {
                    v.kind = VerdictKind::Failure;
                    v.remarks += L" The TFTP server cannot give the file: " + *q->error + L".";
                } else if (q->size) {
                    v.remarks += L" The file is there (" + std::to_wstring(*q->size) + L" bytes).";
                } else {
                    v.remarks += L" The file is there; the server did not tell its size.";
                }
            }
            const std::wstring disagreement = Disagreement(v, ChooseBootAnswer(byMode[i]), byMode[i]);
            if (!disagreement.empty()) {
                if (v.kind == VerdictKind::Success) v.kind = VerdictKind::Warning;
                v.remarks += disagreement;
            }
            if (const std::wstring siaddr = SiaddrRemark(*ChooseBootAnswer(byMode[i])); !siaddr.empty()) {
                if (v.kind == VerdictKind::Success) v.kind = VerdictKind::Warning;
                v.remarks += siaddr;
            }
        }
        link.Close();
    } catch (const std::exception& e) {
        PrintErrorLog(L"[%s:%d] Caught Unhandled exception  %S", std::wstring(L"BootProbe"), __LINE__,
                      std::string(e.what()));
        link.Close();
        report = BootProbeReport{};
        report.code = -1;
    }
    return report;
}

}  // namespace Diagnostics
