/*
 * Turns what was collected about one client's boot attempt into the report fields and a verdict in
 * words. The code keeps no state of its own: it reads and updates the Client it is given, whose
 * answers and optional transfer are the input. One answer is chosen as the one the client boots
 * from, and the report fields, the handover check and the verdict all start from that same choice.
 * The verdict counts servers from the report fields, so these must be refreshed after the last
 * change to the answers and before judging. A finished verdict is also stored in the client, so
 * that a later attempt still under way can be reported on top of it.
 */
#include "diagnostics/BootWatchAttempt.h"

#include <algorithm>
#include <cctype>

#include "diagnostics/BootWatchText.h"
#include "diagnostics/NetworkText.h"
#include "diagnostics/ServerIdClaims.h"

namespace Diagnostics::Watch {
namespace {

// Needs a chosen that is not null and points into answers, because the chosen entry is skipped by
// address. Answers without a file and further answers of the chosen server id are skipped too, so
// a server's own OFFER and ACK never count as disagreeing.
std::wstring Disagreement(const std::vector<Answer>& answers, const Answer* chosen) {
    std::wstring text;
    std::vector<const Answer*> told;
    for (const auto& a : answers) {
        if (&a == chosen || a.bootFile.empty() || a.serverId == chosen->serverId) continue;
        if (a.bootFile == chosen->bootFile && (a.tftpServer == chosen->tftpServer || a.tftpServer.empty())) continue;
        // A server that repeats its answer, say in an OFFER and then an ACK, gets one sentence;
        // one that changes its file or TFTP server gets another.
        const bool again = std::any_of(told.begin(), told.end(), [&](const Answer* t) {
            return t->serverId == a.serverId && t->bootFile == a.bootFile && t->tftpServer == a.tftpServer;
        });
        if (again) continue;
        told.push_back(&a);
        text += L" Servers disagree: " + Dotted(a.serverId) + (a.proxy ? L" (proxyDHCP)" : L"") + L" offers " +
                Printable(a.bootFile) + (a.tftpServer.empty() ? L"" : L" on " + Printable(a.tftpServer)) + L", " +
                Dotted(chosen->serverId) + L" offers " + Printable(chosen->bootFile) +
                (chosen->tftpServer.empty() ? L"" : L" on " + Printable(chosen->tftpServer)) + L".";
    }
    return text;
}

/// Answers from two senders under one server id: the probe's rule, in its words.
std::wstring SharedServerIds(const std::vector<Answer>& answers) {
    std::vector<ServerIdClaim> claims;
    claims.reserve(answers.size());
    for (const auto& a : answers) claims.push_back({Dotted(a.serverId), Dotted(a.sender), a.bootFile});
    return Diagnostics::SharedServerIds(claims);
}

}  // namespace

std::wstring HandoverScheme(const std::string& bootFile) {
    const auto colon = bootFile.find("://");
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(bootFile[0]))) return {};
    std::wstring scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        const auto ch = static_cast<unsigned char>(bootFile[i]);
        if (!std::isalnum(ch) && ch != '+' && ch != '-' && ch != '.') return {};
        scheme += static_cast<wchar_t>(std::toupper(ch));
    }
    return scheme == L"TFTP" ? std::wstring() : scheme;
}

// The ACK may be another entry than the chosen one, which can be the earlier OFFER, so any ACK
// with the same server id and the same file counts. An ACK that names another file does not.
bool HandedOver(const std::vector<Answer>& answers) {
    const Answer* chosen = BootAnswer(answers);
    if (chosen == nullptr || HandoverScheme(chosen->bootFile).empty()) return false;
    return std::any_of(answers.begin(), answers.end(), [&](const Answer& a) {
        return a.ack && a.serverId == chosen->serverId && a.bootFile == chosen->bootFile;
    });
}

// An answerAddress of 0 means that no answer has come yet, which is not an answer from elsewhere.
bool FromElsewhere(const Transfer& t) { return t.answerAddress != 0 && t.answerAddress != t.server; }

// Also true before the first answer, so callers that need a real answer must check answered as
// well.
bool Taken(const Transfer& t) { return !FromElsewhere(t) || t.acknowledged; }

// Only an unbroken run counts: files A, A, B, A leave the count at 1, 2, 1, 1.
void CountBoot(Client& c, const std::string& file) {
    if (c.loopFile == file) {
        ++c.loopCount;
    } else {
        c.loopFile = file;
        c.loopCount = 1;
    }
}

// The first DHCP answer with a file wins over every proxyDHCP answer, even one stored before it.
// The result points into the vector, so it must not be used after answers are added or removed.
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
    // A server that sent both an OFFER and an ACK is listed once, at the place of its first
    // answer.
    for (const auto& a : c.answers) {
        const std::wstring id = Dotted(a.serverId);
        if (std::find(s.servers.begin(), s.servers.end(), id) == s.servers.end()) s.servers.push_back(id);
    }
    const Answer* chosen = BootAnswer(c.answers);
    // Once the client has sent a read request, what it asked for replaces what it was offered.
    if (c.transfer) {
        s.bootFile = Printable(c.transfer->file);
        s.tftpServer = Dotted(c.transfer->server);
        // Blocks sent from another address count as 0 bytes until the client acknowledges one,
        // since it may be refusing them all.
        s.bytes = Taken(*c.transfer) ? c.transfer->bytes : 0;
        s.tftpError = c.transfer->end == TransferEnd::ServerError || c.transfer->end == TransferEnd::ClientError
                          ? std::optional<std::wstring>(c.transfer->error)
                          : std::nullopt;
    } else {
        s.bootFile = chosen ? Printable(chosen->bootFile) : std::wstring();
        s.tftpServer = chosen ? Printable(chosen->tftpServer) : std::wstring();
        s.bytes = 0;
        s.tftpError.reset();
    }
}

// Fills at most one of failure, success, progress and handover, while warnings and notes add up
// beside it. Filled progress means the attempt is still under way, and the end of the function
// then keeps the earlier verdict instead of storing a new one.
void Judge(Client& c, std::chrono::milliseconds timeout, ProbeClock::time_point now) {
    std::wstring failure, success, warnings, progress, handover;
    const Answer* chosen = BootAnswer(c.answers);
    // The limit itself is outside: with 10 seconds, a frame 9.9 seconds old is recent and one
    // exactly 10 seconds old is not.
    const bool recent = now - c.lastSeen < timeout;
    // A size query alone is treated as no transfer. c.transfer stays set, though, and the branches
    // below use it to tell a client that only asked for the size from one that asked for nothing.
    const Transfer* t = c.transfer && c.transfer->end != TransferEnd::SizeOnly ? &*c.transfer : nullptr;
    const std::wstring file = t ? Printable(t->file) : std::wstring();
    if (t == nullptr) {
        // A NAK ends the attempt unless the client went on after it (a new DISCOVER).
        const bool nakLast = c.nak && c.nak->time >= c.lastSeen;
        // The order of these branches decides the verdict: each relies on the ones before it
        // having failed. A NAK that the client went on after counts only once the client has
        // fallen silent for the limit.
        if (c.nak && (nakLast || !recent))
            failure = L"NAK from " + Dotted(c.nak->server) + L": the DHCP server refused the client's REQUEST" +
                      (c.nak->message.empty() ? L"" : L" (" + Printable(c.nak->message) + L")") + L".";
        else if (recent && c.transfer)
            progress =
                L"the client had asked for the size of " + Printable(c.transfer->file) + L" and not read it yet.";
        else if (!c.transfer && HandedOver(c.answers)) {
            // chosen cannot be null here, since HandedOver is true only when there is a boot
            // answer.
            const std::wstring scheme = HandoverScheme(chosen->bootFile);
            handover = L"handed over to " + scheme + L": the client took the boot file " + Printable(chosen->bootFile) +
                       L" from " + Dotted(chosen->serverId) + L"; the watch does not follow " + scheme + L".";
            if (c.loopCount >= kLoopTold && c.loopFile == chosen->bootFile)
                warnings += L" The client has been handed " + Printable(chosen->bootFile) + L" " +
                            Plural(c.loopCount, L"time", L"times") +
                            L" in a row: it boots the same file again and again.";
        } else if (recent && chosen != nullptr)
            progress = L"the client had not yet asked for the boot file " + Printable(chosen->bootFile) +
                       L" offered by " + Dotted(chosen->serverId) + L".";
        else if (recent && !c.answers.empty())
            progress =
                Plural(c.shown.servers.size(), L"server", L"servers") + L" had answered, none with a boot file yet.";
        else if (recent && c.discovers <= 1)
            progress = L"no DHCP server had answered the client's DISCOVER yet.";
        else if (c.answers.empty())
            failure = c.discovers == 0 ? std::wstring(L"No offer: no DHCP server answered.")
                                       : L"No offer: no DHCP server answered the client's " +
                                             Plural(c.discovers, L"DISCOVER.", L"DISCOVERs.");
        else if (chosen == nullptr)
            failure = L"Offer without a boot file: " + Plural(c.shown.servers.size(), L"server", L"servers") +
                      L" answered, none with a boot file (option 67 or file).";
        else if (c.transfer)
            failure = L"The client asked only for the size of " + Printable(c.transfer->file) + L" and never read it.";
        else if (const std::wstring scheme = HandoverScheme(chosen->bootFile); !scheme.empty())
            // Not a failure of the watch's part: firmware that cannot fetch a URL may well ignore it.
            warnings = L"The client did not take the boot file " + Printable(chosen->bootFile) + L" offered by " +
                       Dotted(chosen->serverId) + L", a URL it would fetch over " + scheme +
                       L", which the watch does not follow.";
        else
            failure = L"The client never asked for the boot file " + Printable(chosen->bootFile) + L" offered by " +
                      Dotted(chosen->serverId) + L".";
    } else {
        // Answers from another address than the one asked are named, and whether the client took
        // them: some firmware does, some refuses them and waits for the server it asked.
        const bool elsewhere = FromElsewhere(*t);
        const bool taken = Taken(*t);
        const std::wstring asked = Dotted(t->server);
        const std::wstring server = Dotted(elsewhere ? t->answerAddress : t->server);
        const std::wstring origin =
            L" The TFTP answers came from " + server + L", not from " + asked +
            L" the read request went to: the client " +
            (taken ? L"took them; firmware that takes answers only from the server it asked refuses them."
                   : L"did not take them (it acknowledged none of them).");
        // A server's error is left out because its failure text names both addresses already. When
        // the answers were not taken, the cases below append origin to the failure themselves.
        if (elsewhere && taken && t->end != TransferEnd::ServerError) warnings += origin;
        const std::uint64_t bytes = taken ? t->bytes : 0;
        const std::wstring stopped =
            L"The transfer of " + file + L" from " + server + L" stopped after " + Plural(bytes, L"byte", L"bytes");
        switch (t->end) {
            case TransferEnd::Complete:
                success = file + L" (" + Plural(bytes, L"byte", L"bytes") + L") was transferred from " + server + L".";
                if (t->retransmissions > 0)
                    warnings += L" The file was transferred after " +
                                Plural(t->retransmissions, L"retransmission.", L"retransmissions.");
                if (c.loopCount >= kLoopTold && c.loopFile == t->file)
                    warnings += L" The client has read " + file + L" " + Plural(c.loopCount, L"time", L"times") +
                                L" in a row: it boots the same file again and again.";
                break;
            case TransferEnd::ServerError:
                failure = L"TFTP error from " + server + L" for " + file + L": " + t->error + L"." +
                          (elsewhere ? L" The read request went to " + asked + L"." : L"");
                break;
            case TransferEnd::ClientError:
                failure = stopped + L": the client ended it (" + t->error + L")." + (taken ? L"" : origin);
                break;
            case TransferEnd::Timeout:
                // Blocks that arrived but were never acknowledged are told as no answer from the
                // server asked, followed by where they did come from. The limit is shown in whole
                // seconds: 10000 ms reads as 10, 1500 ms as 1.
                failure =
                    t->answered && taken
                        ? stopped + L": nothing more came for " + std::to_wstring(timeout.count() / 1000) + L" seconds."
                        : L"The TFTP server " + asked + L" did not answer the read request for " + file + L"." +
                              (elsewhere ? origin : L"");
                break;
            default:  // still open: idle transfers were stopped before the watch ended
                // The order matters: without an answer taken is true as well, so answered has to
                // be tested first.
                progress = !t->answered ? L"the read request for " + file + L" to " + asked + L" had no answer yet."
                           : taken      ? L"the transfer of " + file + L" from " + server + L" had reached " +
                                         Plural(bytes, L"byte", L"bytes") + L"."
                                   : L"the read request for " + file + L" to " + asked + L" was answered from " +
                                         server + L", and the client had not acknowledged the answers yet.";
                break;
        }
    }
    if (chosen != nullptr) warnings += Disagreement(c.answers, chosen);
    warnings += SharedServerIds(c.answers);
    const bool addressOffered =
        std::any_of(c.answers.begin(), c.answers.end(), [](const Answer& a) { return !a.proxy; });
    // Not told while the attempt is in progress, as a DHCP server's offer may still come.
    if (!c.answers.empty() && !addressOffered && progress.empty())
        warnings += L" Only proxyDHCP answers were seen: no DHCP server offered an address.";
    // Notes tell how complete the watch's own record is; unlike warnings they never change the
    // verdict's kind.
    std::wstring notes;
    if (c.transfer && c.transfer->missedBlocks > 0)
        notes += L" The watch missed " + Plural(c.transfer->missedBlocks, L"block", L"blocks") +
                 L" of the transfer; they count as full blocks.";
    if (c.droppedAnswers > 0) notes += L" " + Plural(c.droppedAnswers, L"answer was", L"answers were") + L" not kept.";
    // Of the client's timeline, not of this attempt: not kept with its verdict.
    const std::wstring dropped =
        c.shown.droppedEvents > 0
            ? L" " + Plural(c.shown.droppedEvents, L"earlier event was", L"earlier events were") + L" dropped."
            : std::wstring();

    BootWatchClient& s = c.shown;
    s.inProgress = !progress.empty();
    if (s.inProgress) {
        // What the client's last finished attempt was judged stands; this one only adds how far it got.
        VerdictKind kind = c.lastVerdict ? c.lastVerdict->kind : VerdictKind::None;
        // A warning of the open attempt can raise None or Success to Warning, but an earlier
        // Failure stays a Failure.
        if (!warnings.empty() && (kind == VerdictKind::None || kind == VerdictKind::Success))
            kind = VerdictKind::Warning;
        s.kind = kind;
        s.remarks = (c.lastVerdict ? c.lastVerdict->remarks + L" Then, in progress when the watch ended: "
                                   : std::wstring(L"In progress when the watch ended: ")) +
                    progress + warnings + notes + dropped;
    } else {
        // A handover without warnings ends up as Success, because only failure and warnings are
        // looked at.
        s.kind = !failure.empty()    ? VerdictKind::Failure
                 : !warnings.empty() ? VerdictKind::Warning
                                     : VerdictKind::Success;
        // A handover says what the watch saw before it: the client's last finished attempt.
        std::wstring own = !failure.empty() ? failure : !handover.empty() ? L"H" + handover.substr(1) : success;
        own += warnings + notes;
        // After an earlier verdict the handover continues its sentence, which is why its text
        // starts in lower case and is capitalised only where it stands first.
        s.remarks =
            !handover.empty() && c.lastVerdict ? c.lastVerdict->remarks + L" Then " + handover + warnings + notes : own;
        // Stores this attempt's own words, not the combined remarks, so that a chain of handovers
        // does not repeat every verdict before it.
        c.lastVerdict = EarlierVerdict{s.kind, own};
        s.remarks += dropped;
    }
    // Set for an attempt in progress too; BootWatch::Finish passes over clients already marked.
    c.judged = true;
}

}  // namespace Diagnostics::Watch
