#include "diagnostics/BootWatchAttempt.h"

#include <algorithm>

#include "diagnostics/BootWatchText.h"

namespace Diagnostics::Watch {
namespace {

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

}  // namespace

const Answer* BootAnswer(const std::vector<Answer>& answers) {
    for (const auto& a : answers)
        if (!a.proxy && !a.bootFile.empty()) return &a;
    for (const auto& a : answers)
        if (a.proxy && !a.bootFile.empty()) return &a;
    return nullptr;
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

void Judge(Client& c, std::chrono::milliseconds timeout) {
    std::wstring failure, success, warnings;
    const Answer* chosen = BootAnswer(c.answers);
    const Transfer* t = c.transfer && c.transfer->end != TransferEnd::SizeOnly ? &*c.transfer : nullptr;
    const std::wstring file = t ? Shown(t->file) : std::wstring();
    if (t == nullptr) {
        if (c.nak)
            failure = L"NAK from " + Dotted(c.nak->first) + L": the DHCP server refused the client's REQUEST" +
                      (c.nak->second.empty() ? L"" : L" (" + Shown(c.nak->second) + L")") + L".";
        else if (c.answers.empty())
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

}  // namespace Diagnostics::Watch
