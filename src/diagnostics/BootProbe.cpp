#include "diagnostics/BootProbe.h"

#include <algorithm>
#include <map>
#include <random>

#include "diagnostics/BootProbeAnswers.h"
#include "diagnostics/BootProbeVerdict.h"
#include "diagnostics/BootServerQuestions.h"
#include "diagnostics/DiagnosticsLogTexts.h"
#include "diagnostics/TftpFileCheck.h"
#include "foundation/LogWrapper.h"

using namespace Dhcp;

namespace Diagnostics {

using namespace LogTexts;

namespace {

using namespace Probe;
using Wire::DhcpMessage;

/// The DISCOVER of each firmware type asked for, all of one client, each its own transaction.
struct Discovers {
    Wire::ClientGuid guid{};
    std::map<std::uint32_t, BootMode> modeOfXid;
    std::vector<std::vector<std::uint8_t>> packets;
};

Discovers MakeDiscovers(const std::vector<BootMode>& modes, const Wire::MacAddress& mac) {
    Discovers d;
    std::random_device random;
    for (auto& b : d.guid) b = static_cast<std::uint8_t>(random());
    for (BootMode mode : modes) {
        std::uint32_t xid = 0;
        do xid = random();
        while (xid == 0 || d.modeOfXid.count(xid));
        d.modeOfXid[xid] = mode;
        Wire::PxeDiscover discover;
        discover.xid = xid;
        discover.mac = mac;
        discover.architecture = PxeArchitectureOf(mode);
        discover.guid = d.guid;
        d.packets.push_back(Wire::BuildPxeDiscover(discover));
    }
    return d;
}

/// Sends every DISCOVER; the code of the last that could not be sent, else 0.
std::int32_t SendDiscovers(Platform::DhcpProbe& link, const Discovers& discovers) {
    std::int32_t failure = 0;
    for (const auto& packet : discovers.packets)
        if (const std::int32_t code = link.BroadcastDhcp(packet); code != 0) {
            PrintErrorLog(kProbeDiscoverNotSent, code);
            failure = code;
        }
    return failure;
}

/// Collects the offers to the DISCOVERs (already sent once) until the timeout or a stop,
/// sending them again each second, and asks proxyDHCP servers without a boot file on port
/// 4011 within the same wait.
void CollectAnswers(Platform::DhcpProbe& link, const BootProbeRequest& request, const Platform::ProbeInterface& info,
                    const Wire::MacAddress& mac, const Discovers& discovers, BootProbeReport& report,
                    const std::stop_token& stop) {
    const auto deadline = ProbeClock::now() + request.timeout;
    auto nextResend = ProbeClock::now() + kResendInterval;
    AnswerLog answers(report.answers, report.answersNotShown);
    BootServerQuestions bootServers(link, info, mac, discovers.guid);
    while (!stop.stop_requested()) {
        Platform::ProbeDatagram datagram;
        const std::int32_t code = link.ReceiveDhcp(std::min(deadline, nextResend), stop, datagram);
        const auto now = ProbeClock::now();
        if (code == Platform::kErrorCancelled) break;
        if (code != 0) {
            if (now >= deadline) break;
            // A server still starting, or a lost broadcast: ask again, as firmware does.
            if (now >= nextResend && now + kResendInterval <= deadline) {
                SendDiscovers(link, discovers);
                bootServers.Resend();
            }
            if (now >= nextResend) nextResend = now + kResendInterval;
            continue;
        }
        if (datagram.channel >= 0) {
            bootServers.Take(datagram, report.answers);
            continue;
        }
        DhcpMessage message;
        if (!Wire::ParseDhcpMessage(datagram.payload.data(), datagram.payload.size(), message)) continue;
        const auto mode = discovers.modeOfXid.find(message.xid);
        if (message.op != 2 || mode == discovers.modeOfXid.end() || message.chaddr != mac) continue;
        if (message.MessageType() != static_cast<std::uint8_t>(Wire::DhcpMessageType::Offer)) continue;
        if (!answers.Keep(message.xid, ToAnswer(mode->second, message, datagram.source))) continue;
        const BootProbeAnswer& answer = report.answers.back();
        PrintLog(kProbeAnswer, answer.proxy ? std::wstring(L"proxyDHCP") : std::wstring(L"DHCP"), answer.serverId,
                 answer.sender, answer.yiaddr, answer.siaddr, answer.option66, answer.option67, answer.file);
        if (answer.proxy && answer.rawBootFile.empty())
            bootServers.Ask(report.answers, report.answers.size() - 1, message, datagram.source);
    }
    if (report.answersNotShown != 0) PrintLog(kProbeAnswersNotShown, std::to_wstring(report.answersNotShown));
}

/// Asks the TFTP servers of the verdicts that are no Failure for their files, one question per
/// distinct server and file with the bytes the client would send, and completes every
/// verdict. False when stopped: half-asked servers would read as missing files.
bool CheckFiles(Platform::DhcpProbe& link, const BootProbeRequest& request, const Platform::ProbeInterface& info,
                const std::vector<std::vector<const BootProbeAnswer*>>& byMode, BootProbeReport& report,
                const std::stop_token& stop) {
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
        if (stop.stop_requested()) return false;
    }
    for (std::size_t i = 0; i < report.firmware.size(); ++i) {
        const auto* chosen = ChooseBootAnswer(byMode[i]);
        const TftpQuestion* question = nullptr;
        if (canAsk && chosen != nullptr) {
            const auto q = questionOf(questions, *chosen);
            if (q != questions.end()) question = &*q;
        }
        CompleteVerdict(report.firmware[i], byMode[i], request, question);
    }
    return true;
}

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
        const Discovers discovers = MakeDiscovers(modes, mac);
        PrintLog(kProbeDiscover, static_cast<int>(modes.size()), request.interfaceName, Wire::FormatMac(mac));

        // Every DISCOVER goes out at once and answers are matched by transaction id, so the
        // whole probe waits one timeout, not one per firmware type. A link that cannot send
        // is a probe that cannot run, not a network without servers.
        if (const std::int32_t code = SendDiscovers(link, discovers); code != 0) {
            link.Close();
            report.code = code;
            return report;
        }
        CollectAnswers(link, request, info, mac, discovers, report, stop);
        if (stop.stop_requested()) return Stopped(link, report);

        std::vector<std::vector<const BootProbeAnswer*>> byMode(modes.size());
        for (const auto& answer : report.answers)
            for (std::size_t i = 0; i < modes.size(); ++i)
                if (modes[i] == answer.mode) byMode[i].push_back(&answer);
        for (std::size_t i = 0; i < modes.size(); ++i)
            report.firmware.push_back(JudgeAnswers(modes[i], byMode[i], request));
        if (!CheckFiles(link, request, info, byMode, report, stop)) return Stopped(link, report);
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
