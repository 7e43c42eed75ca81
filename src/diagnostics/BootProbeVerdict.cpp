/*
 * Picks the answer a client of one firmware type would boot from and words a verdict on it, in two
 * steps around the TFTP check. JudgeAnswers comes first and sets the server, file, kind and first
 * remarks from the answers alone. CompleteVerdict then appends what the TFTP question found, the
 * servers that disagree and the siaddr remark. Both steps call ChooseBootAnswer for themselves, so
 * they need the same answers in the same order to speak of the same choice.
 */
#include "diagnostics/BootProbeVerdict.h"

#include <algorithm>
#include <set>

#include "diagnostics/BootProbeAnswers.h"
#include "diagnostics/BootProbeText.h"
#include "diagnostics/NetworkText.h"
#include "diagnostics/ServerIdClaims.h"

namespace Diagnostics::Probe {
namespace {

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
                // A server that did name a file on port 4011 gets no sentence here, as only
                // outcomes that brought no file are told.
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
    // One server id can stand on several answers, as AnswerLog keeps one per sender; told gives
    // each id this sentence once.
    std::set<std::wstring> told;
    for (const auto* a : answers)
        if (WithoutAddress(*a) && told.insert(a->serverId).second)
            text +=
                L" " + a->serverId +
                L" offers no address (yiaddr 0.0.0.0) and is no proxyDHCP server: a client gets no address from it.";
    // Every answer makes a claim, those remarked on above included, so an id shared with an answer
    // that gives no address is still compared.
    std::vector<ServerIdClaim> claims;
    claims.reserve(answers.size());
    for (const auto* a : answers) claims.push_back({a->serverId, a->sender, a->rawBootFile});
    text += SharedServerIds(claims);
    return text;
}

// Holds the other answers against the file and server in the verdict. Answers without an address
// are left out, since SuspectAnswers has already told of them, and a DHCP offer without a boot
// file is passed over because it names no rival file.
std::wstring Disagreement(const FirmwareVerdict& v, const BootProbeAnswer* chosen,
                          const std::vector<const BootProbeAnswer*>& answers) {
    std::wstring text;
    for (const auto* a : answers) {
        if (a == chosen || WithoutAddress(*a)) continue;
        // Such an answer is told of even when its file and server equal the verdict's, because it
        // is a source of its own. The one exception is an answer under the verdict's own server
        // id: a server doing both DHCP and proxyDHCP does not disagree with itself.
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
        // The verdict holds its file and server as Printable text, so both sides must be in that
        // form before they are compared; raw bytes could differ where the shown text does not.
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
    // The comparison is by text, so a host name in option 66 differs from a dotted siaddr even if
    // it resolves to that very address, and is remarked on.
    if (chosen.option66.empty() || chosen.option66 == chosen.siaddr) return {};
    // An empty siaddr is 0.0.0.0: iPXE then has no server, EDK2 asks the DHCP server.
    const bool none = chosen.siaddr.empty() || chosen.siaddr == L"0.0.0.0";
    const std::wstring siaddr = none ? L"0.0.0.0" : chosen.siaddr;
    const std::wstring asked = none ? L"no server, or the DHCP server " + chosen.serverId : siaddr;
    return L" siaddr " + siaddr + L" differs from option 66 " + chosen.option66 +
           L": firmware that ignores option 66 will ask " + asked + L".";
}

}  // namespace

// Two passes, so that a DHCP offer naming a file wins over a proxyDHCP answer that arrived before
// it; within a pass the earliest wins. The result is one of the pointers passed in and lives no
// longer than the caller's answers.
const BootProbeAnswer* ChooseBootAnswer(const std::vector<const BootProbeAnswer*>& answers) {
    // A client boots from the offer it takes its address from when that offer names a file;
    // otherwise from a proxyDHCP answer (or what that server said on port 4011).
    for (const auto* a : answers)
        if (!a->proxy && !WithoutAddress(*a) && !a->rawBootFile.empty()) return a;
    // A proxyDHCP answer completed on port 4011 has its rawBootFile from there, so it can be
    // chosen here although its first answer named no file.
    for (const auto* a : answers)
        if (a->proxy && !a->rawBootFile.empty()) return a;
    return nullptr;
}

FirmwareVerdict JudgeAnswers(Dhcp::BootMode mode, const std::vector<const BootProbeAnswer*>& answers,
                             const BootProbeRequest& request) {
    FirmwareVerdict v;
    v.mode = mode;
    // Failure stands on every early return below; only the end of the function, reached with an
    // address, a boot file and a TFTP server, raises it.
    v.kind = VerdictKind::Failure;
    if (answers.empty()) {
        v.remarks = L"No DHCP server answered within " + Seconds(request.timeout) + L".";
        return v;
    }
    const BootProbeAnswer* chosen = ChooseBootAnswer(answers);
    const std::wstring suspects = SuspectAnswers(answers);
    // This text reaches the remarks only when no answer names a file, while suspects goes into
    // every outcome below and also decides between Success and Warning.
    const std::wstring asked = BootServerRemarks(answers, chosen, request.interfaceName, request.timeout);
    if (chosen == nullptr) {
        // With nothing chosen, the first arrival stands in as the server shown; front() is valid
        // because the empty case has returned.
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
    // The chosen answer may be a proxyDHCP one, which brings no address, so some DHCP offer has to
    // supply it. A single proxyDHCP answer with a file and no other offer therefore stays a
    // Failure.
    const bool addressOffered = std::any_of(answers.begin(), answers.end(),
                                            [](const BootProbeAnswer* a) { return !a->proxy && !WithoutAddress(*a); });
    if (!addressOffered) {
        v.remarks = L"Only the proxyDHCP server " + chosen->serverId + L" offers a boot file" + where +
                    L"; no DHCP server offered an address." + suspects;
        return v;
    }
    // Happens when the chosen answer has neither option 66 nor siaddr. An answer taken on port
    // 4011 does not end here, as it falls back to the address that was asked.
    if (v.tftpServer.empty()) {
        v.remarks = chosen->serverId + L" offers " + v.bootFile + where +
                    L" but names no TFTP server (option 66 or siaddr)." + suspects;
        return v;
    }
    // A suspect answer lowers the verdict to Warning and not to Failure, since the chosen one
    // still gives a file and a server.
    v.kind = suspects.empty() ? VerdictKind::Success : VerdictKind::Warning;
    v.remarks = chosen->serverId + L" offers " + v.bootFile + L" on " + v.tftpServer + where + L"." + suspects;
    return v;
}

void CompleteVerdict(FirmwareVerdict& v, const std::vector<const BootProbeAnswer*>& answers,
                     const BootProbeRequest& request, const TftpQuestion* q) {
    const auto* chosen = ChooseBootAnswer(answers);
    // A Failure keeps the remarks JudgeAnswers gave it. The null test also guards the use of
    // *chosen at the end.
    if (v.kind == VerdictKind::Failure || chosen == nullptr || v.tftpServer.empty()) return;
    // Tested before q, which is null in both cases: the other way round, a check the request
    // turned off would be blamed on a missing IPv4 address.
    if (!request.checkTftp) {
        v.kind = VerdictKind::Warning;
        v.remarks += L" The file was not checked.";
    } else if (q == nullptr) {
        v.kind = VerdictKind::Warning;
        v.remarks += L" The file was not checked: " + request.interfaceName +
                     L" has no IPv4 address to ask the TFTP server from.";
    } else {
        v.fileSize = q->size;
        v.tftpError = q->error;
        // The order of these tests ranks the findings: an error outranks any size, a size of 0 is
        // a Failure of its own, and an empty option acknowledgement counts only when no size is
        // known. A size above 0, or plain silence about it, leaves the kind as JudgeAnswers set
        // it, so an earlier Warning survives a good file.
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
    // Comes after the file check because it may only lower Success: a Failure from the TFTP server
    // stays one and still gets the sentence.
    const std::wstring disagreement = Disagreement(v, chosen, answers);
    if (!disagreement.empty()) {
        if (v.kind == VerdictKind::Success) v.kind = VerdictKind::Warning;
        v.remarks += disagreement;
    }
    // Said, not judged: which firmware a network serves is not known here.
    v.remarks += SiaddrRemark(*chosen);
}

}  // namespace Diagnostics::Probe
