// The verdict of one client's attempt, judged from the state the watch keeps of it.
#include "diagnostics/BootWatchAttempt.h"

#include <gtest/gtest.h>

#include "foundation/TextEncoding.h"

namespace {

using namespace std::chrono_literals;
using namespace Diagnostics;
using namespace Diagnostics::Watch;
using Platform::ProbeClock;
using Tessaly::ToUtf8;

constexpr std::uint32_t kKea = 0xC0A83201;     // 192.168.50.1
constexpr std::uint32_t kProxy = 0xC0A83203;   // 192.168.50.3
constexpr std::uint32_t kRogue = 0xC0A83242;   // 192.168.50.66
constexpr std::uint32_t kClient = 0xC0A83296;  // 192.168.50.150

// By default the answer is an offer and not an ACK, and it comes from the server it names, which
// also serves the file. Tests change ack or sender afterwards to depart from that.
Answer Offer(std::uint32_t server, std::string file, bool proxy = false) {
    return {server, proxy, std::move(file), Wire::DottedQuad(server), false, server};
}

// The request goes to kKea and bytes alone decides dataStarted, so 0 bytes stands for a transfer
// whose data never began. answerAddress and acknowledged keep their defaults; the cases where
// another address answers set them.
Transfer Read(std::string file, TransferEnd end, bool answered, std::uint64_t bytes) {
    Transfer t;
    t.clientAddress = kClient;
    t.clientPort = 2070;
    t.server = kKea;
    t.file = std::move(file);
    t.end = end;
    t.answered = answered;
    t.dataStarted = bytes > 0;
    t.bytes = bytes;
    return t;
}

/// The client's last frame came at kLast; the watch ends a while later.
const ProbeClock::time_point kLast = ProbeClock::time_point{} + 100s;

// The client is held by value, so a test can push a case, change its client and push the next
// without touching the earlier one. The default quiet of an hour is far past the 4 second idle
// limit in Check, so a case counts as ended unless it sets a shorter time.
struct Case {
    const char* name;
    Client client;
    VerdictKind kind;
    std::string remarks;
    ProbeClock::duration quiet = 1h;  ///< from the client's last frame to the judgement
    bool inProgress = false;
};

// The cases are not const because Refresh and Judge write their results into the client. Refresh
// fills the report fields from the answers and the transfer; Judge then sets the verdict and the
// remarks.
void Check(std::vector<Case>& cases) {
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.client.lastSeen = kLast;
        Refresh(c.client);
        // The judgement falls quiet after the last frame, and 4000ms is the idle limit. A quiet of
        // 1s leaves an unfinished attempt in progress; 4s or more ends it.
        Judge(c.client, 4000ms, kLast + c.quiet);
        EXPECT_TRUE(c.client.judged);
        EXPECT_EQ(c.client.shown.kind, c.kind);
        EXPECT_EQ(c.client.shown.inProgress, c.inProgress);
        EXPECT_EQ(ToUtf8(c.client.shown.remarks), c.remarks);
    }
}

TEST(BootWatchAttemptTest, JudgesEachStateAnAttemptCanEndIn) {
    std::vector<Case> cases;
    {
        Client c;
        cases.push_back({"nothing seen", c, VerdictKind::Failure, "No offer: no DHCP server answered."});
        // Changing c is harmless to the case above, which holds its own copy. With a DISCOVER
        // counted, the remark names the number.
        c.discovers = 1;
        cases.push_back(
            {"one DISCOVER", c, VerdictKind::Failure, "No offer: no DHCP server answered the client's 1 DISCOVER."});
    }
    {
        Client c;
        c.answers = {Offer(kKea, "pxe.0")};
        // One byte checks the singular in the remark; the "4 seconds" there is the idle limit
        // handed to Judge.
        c.transfer = Read("pxe.0", TransferEnd::Timeout, true, 1);
        cases.push_back({"stopped", c, VerdictKind::Failure,
                         "The transfer of pxe.0 from 192.168.50.1 stopped after 1 byte: nothing more came for 4 "
                         "seconds."});
        // A request for the size alone is no read: even though the server answered it, the attempt
        // fails when no read follows.
        c.transfer = Read("pxe.0", TransferEnd::SizeOnly, true, 0);
        cases.push_back(
            {"size only", c, VerdictKind::Failure, "The client asked only for the size of pxe.0 and never read it."});
    }
    {
        // The DHCP server's file decides, even when a proxyDHCP answer came first.
        Client c;
        c.answers = {Offer(kProxy, "ipxe.efi", true), Offer(kKea, "pxe.0")};
        cases.push_back({"DHCP answer before proxy", c, VerdictKind::Failure,
                         "The client never asked for the boot file pxe.0 offered by 192.168.50.1. Servers disagree: "
                         "192.168.50.3 (proxyDHCP) offers ipxe.efi on 192.168.50.3, 192.168.50.1 offers pxe.0 on "
                         "192.168.50.1."});
        // Only one of the two answers names a file now, so there is nothing to disagree about and
        // the proxy's file is the one expected.
        c.answers = {Offer(kProxy, "ipxe.efi", true), Offer(kKea, "")};
        cases.push_back({"proxy answer when DHCP names no file", c, VerdictKind::Failure,
                         "The client never asked for the boot file ipxe.efi offered by 192.168.50.3."});
    }
    {
        // A refused REQUEST is the reason, whatever was offered before it.
        Client c;
        c.answers = {Offer(kKea, "pxe.0")};
        // The NAK comes at kLast, the time of the client's last frame, so nothing followed it. The
        // escape byte at the end of its message must show as \x1b in the remark.
        c.nak = Nak{kKea, "address in use\x1b", kLast};
        cases.push_back({"NAK", c, VerdictKind::Failure,
                         "NAK from 192.168.50.1: the DHCP server refused the client's REQUEST (address in use\\x1b)."});
        // One second is within the idle limit, yet the attempt is not in progress: a NAK that the
        // client has not moved on from settles it at once.
        cases.push_back({"NAK just before the end", c, VerdictKind::Failure,
                         "NAK from 192.168.50.1: the DHCP server refused the client's REQUEST (address in use\\x1b).",
                         1s});
    }
    {
        // One disagreement is told once however often its server answered; what it gets
        // from the watch's bounds is said after it.
        Client c;
        // The order told isn't the order of arrival: kKea answered first and is still named second
        // in the remark.
        c.answers = {Offer(kKea, "pxe.0"), Offer(kProxy, "other.0"), Offer(kProxy, "other.0")};
        c.transfer = Read("pxe.0", TransferEnd::Complete, true, 600);
        // Each count here feeds its own sentence, and they follow the disagreement in a fixed
        // order: missed blocks, answers not kept, dropped events. Counts of 1 check the singular
        // forms.
        c.transfer->missedBlocks = 1;
        c.droppedAnswers = 3;
        c.shown.droppedEvents = 1;
        cases.push_back({"disagreement and notes", c, VerdictKind::Warning,
                         "pxe.0 (600 bytes) was transferred from 192.168.50.1. Servers disagree: 192.168.50.3 offers "
                         "other.0 on 192.168.50.3, 192.168.50.1 offers pxe.0 on 192.168.50.1. The watch missed 1 "
                         "block of the transfer; they count as full blocks. 3 answers were not kept. 1 earlier "
                         "event was dropped."});
    }
    {
        // The same file read to its end again and again: the client loops on it.
        Client c;
        c.answers = {Offer(kKea, "undionly.0")};
        c.transfer = Read("undionly.0", TransferEnd::Complete, true, 600);
        c.loopFile = "undionly.0";
        // This is the highest count that must not yet be told, so the transfer stays a plain
        // Success. Counting from kLoopTold keeps the case at the edge if that limit changes.
        c.loopCount = kLoopTold - 1;
        cases.push_back({"same file once more", c, VerdictKind::Success,
                         "undionly.0 (600 bytes) was transferred from 192.168.50.1."});
        c.loopCount = 5;
        cases.push_back({"same file five times", c, VerdictKind::Warning,
                         "undionly.0 (600 bytes) was transferred from 192.168.50.1. The client has read undionly.0 5 "
                         "times in a row: it boots the same file again and again."});
    }
    {
        // A second sender under the DHCP server's id: told as the probe tells it, whatever the
        // attempt's own outcome, and it makes a clean transfer a Warning.
        Client c;
        // Only the sender tells this answer from a genuine one, as the server id is kKea's. It
        // comes first, so its file is the one chosen while there is no transfer, and it is
        // repeated to show that the two senders are still told once.
        Answer rogue = Offer(kKea, "evil.efi");
        rogue.sender = kRogue;
        c.answers = {rogue, Offer(kKea, "pxe.0"), rogue};
        cases.push_back({"rogue copying the server id, file never asked", c, VerdictKind::Failure,
                         "The client never asked for the boot file evil.efi offered by 192.168.50.1. Two senders "
                         "claim the server id 192.168.50.1: 192.168.50.66 offers evil.efi; 192.168.50.1 offers "
                         "pxe.0."});
        // Once there is a transfer, its file takes the place of the chosen answer's: the remark
        // speaks of pxe.0 and no longer of evil.efi.
        c.transfer = Read("pxe.0", TransferEnd::Complete, true, 600);
        cases.push_back({"rogue copying the server id, file read", c, VerdictKind::Warning,
                         "pxe.0 (600 bytes) was transferred from 192.168.50.1. Two senders claim the server id "
                         "192.168.50.1: 192.168.50.66 offers evil.efi; 192.168.50.1 offers pxe.0."});
    }
    {
        // The read request went to 192.168.50.1; the answers came from 192.168.50.3.
        Client c;
        c.answers = {Offer(kKea, "pxe.0")};
        c.transfer = Read("pxe.0", TransferEnd::Complete, true, 600);
        c.transfer->answerAddress = kProxy;
        c.transfer->acknowledged = true;
        cases.push_back({"answers from another address, taken", c, VerdictKind::Warning,
                         "pxe.0 (600 bytes) was transferred from 192.168.50.3. The TFTP answers came from "
                         "192.168.50.3, not from 192.168.50.1 the read request went to: the client took them; "
                         "firmware that takes answers only from the server it asked refuses them."});
        // Read gives a new transfer with acknowledged unset again. Although 512 bytes were seen,
        // the client took none of them, so to it the server it asked never answered.
        c.transfer = Read("pxe.0", TransferEnd::Timeout, true, 512);
        c.transfer->answerAddress = kProxy;
        cases.push_back({"answers from another address, not taken", c, VerdictKind::Failure,
                         "The TFTP server 192.168.50.1 did not answer the read request for pxe.0. The TFTP answers "
                         "came from 192.168.50.3, not from 192.168.50.1 the read request went to: the client did "
                         "not take them (it acknowledged none of them)."});
        // The remark says 0 bytes although 512 were seen on the wire: data the client never
        // acknowledged doesn't count as transferred.
        c.transfer = Read("pxe.0", TransferEnd::ClientError, true, 512);
        c.transfer->answerAddress = kProxy;
        c.transfer->error = L"Unknown transfer ID (error 5)";
        cases.push_back({"answers from another address, refused", c, VerdictKind::Failure,
                         "The transfer of pxe.0 from 192.168.50.3 stopped after 0 bytes: the client ended it "
                         "(Unknown transfer ID (error 5)). The TFTP answers came from 192.168.50.3, not from "
                         "192.168.50.1 the read request went to: the client did not take them (it acknowledged none "
                         "of them)."});
        // The error is laid to the address that sent it. It ends the attempt by itself, so the
        // remark only adds where the request went and says nothing of acknowledgements.
        c.transfer = Read("pxe.0", TransferEnd::ServerError, true, 0);
        c.transfer->answerAddress = kProxy;
        c.transfer->error = L"File not found (error 1)";
        cases.push_back({"an error from another address", c, VerdictKind::Failure,
                         "TFTP error from 192.168.50.3 for pxe.0: File not found (error 1). The read request went "
                         "to 192.168.50.1."});
    }
    Check(cases);
}

// Two results are checked side by side here: inProgress says the attempt was still open when the
// watch ended, and kind is None unless something seen so far already earns a verdict.
TEST(BootWatchAttemptTest, AnAttemptTheWatchEndsWithinTheIdleLimitIsInProgress) {
    std::vector<Case> cases;
    {
        Client c;
        c.discovers = 1;
        cases.push_back({"first DISCOVER", c, VerdictKind::None,
                         "In progress when the watch ended: no DHCP server had answered the client's DISCOVER yet.", 1s,
                         true});
        // A second DISCOVER shows that the first brought no offer the client could use, so the
        // attempt fails even though only 1s has passed.
        c.discovers = 2;
        cases.push_back({"DISCOVER sent again", c, VerdictKind::Failure,
                         "No offer: no DHCP server answered the client's 2 DISCOVERs.", 1s});
    }
    {
        // A proxyDHCP client whose answer on port 4011 would come later.
        Client c;
        c.answers = {Offer(kKea, ""), Offer(kProxy, "", true)};
        // This case and the next differ only in the quiet time and mark the edge of the 4000ms
        // limit: at 3s the attempt is still open, at exactly 4s it is over.
        cases.push_back({"answers without a file yet", c, VerdictKind::None,
                         "In progress when the watch ended: 2 servers had answered, none with a boot file yet.", 3s,
                         true});
        cases.push_back({"answers without a file", c, VerdictKind::Failure,
                         "Offer without a boot file: 2 servers answered, none with a boot file (option 67 or file).",
                         4s});
    }
    {
        Client c;
        c.answers = {Offer(kKea, "pxe.0")};
        cases.push_back({"offered, not asked yet", c, VerdictKind::None,
                         "In progress when the watch ended: the client had not yet asked for the boot file pxe.0 "
                         "offered by 192.168.50.1.",
                         1s, true});
        // The same state failed in the test above after an hour of quiet; within the limit the
        // read may still come, so it is only in progress.
        c.transfer = Read("pxe.0", TransferEnd::SizeOnly, true, 0);
        cases.push_back({"size asked, not read yet", c, VerdictKind::None,
                         "In progress when the watch ended: the client had asked for the size of pxe.0 and not read "
                         "it yet.",
                         1s, true});
        // An open transfer is under way however long ago its last frame came: idle ones were
        // stopped before the watch judged what was left.
        c.transfer = Read("pxe.0", TransferEnd::Open, true, 1024);
        // The hour of quiet is on purpose: unlike the other states, an open transfer isn't
        // measured against the idle limit when it is judged.
        cases.push_back({"transfer open", c, VerdictKind::None,
                         "In progress when the watch ended: the transfer of pxe.0 from 192.168.50.1 had reached 1024 "
                         "bytes.",
                         1h, true});
        // The transfer is open but nothing has answered it, so the remark tells of the request and
        // not of a byte count.
        c.transfer = Read("pxe.0", TransferEnd::Open, false, 0);
        cases.push_back({"read request unanswered", c, VerdictKind::None,
                         "In progress when the watch ended: the read request for pxe.0 to 192.168.50.1 had no answer "
                         "yet.",
                         1s, true});
        // An answer has come, but from an address the request didn't go to, and acknowledged is
        // still unset. That is told as a state of its own, since it isn't known yet whether the
        // client will take the data.
        c.transfer->answered = true;
        c.transfer->answerAddress = kProxy;
        cases.push_back({"answered from another address, not taken yet", c, VerdictKind::None,
                         "In progress when the watch ended: the read request for pxe.0 to 192.168.50.1 was answered "
                         "from 192.168.50.3, and the client had not acknowledged the answers yet.",
                         1s, true});
        // The client's last attempt that reached its end stays its verdict.
        c.lastVerdict =
            EarlierVerdict{VerdictKind::Success, L"snponly.efi (600 bytes) was transferred from 192.168.50.1."};
        // Without a transfer the attempt falls back to its offer, which is only 1s old. The
        // earlier Success stays the kind, and the open attempt is told after it while inProgress
        // is still set.
        c.transfer.reset();
        cases.push_back({"after a boot", c, VerdictKind::Success,
                         "snponly.efi (600 bytes) was transferred from 192.168.50.1. Then, in progress when the watch "
                         "ended: the client had not yet asked for the boot file pxe.0 offered by 192.168.50.1.",
                         1s, true});
        // An earlier Failure is kept in the same way as a Success: a new attempt that has not
        // ended doesn't wipe it out.
        c.lastVerdict =
            EarlierVerdict{VerdictKind::Failure, L"TFTP error from 192.168.50.1 for pxe.0: Error 9 (error 9)."};
        cases.push_back({"after a failure", c, VerdictKind::Failure,
                         "TFTP error from 192.168.50.1 for pxe.0: Error 9 (error 9). Then, in progress when the watch "
                         "ended: the client had not yet asked for the boot file pxe.0 offered by 192.168.50.1.",
                         1s, true});
        // A client that went on after a NAK is in progress again.
        c.lastVerdict.reset();
        // The NAK is 2s older than the client's last frame, so the client has sent something since
        // and the NAK no longer decides. With the NAK at kLast, as in the test above, the same
        // offer ends in a Failure. The earlier verdict is cleared first because its kind would
        // otherwise stand in place of None.
        c.nak = Nak{kKea, "", kLast - 2s};
        cases.push_back({"on after a NAK", c, VerdictKind::None,
                         "In progress when the watch ended: the client had not yet asked for the boot file pxe.0 "
                         "offered by 192.168.50.1.",
                         1s, true});
    }
    {
        // What the attempt shows so far still counts: a disagreement is a warning now.
        Client c;
        c.answers = {Offer(kKea, "pxe.0"), Offer(kProxy, "other.0")};
        cases.push_back({"disagreement so far", c, VerdictKind::Warning,
                         "In progress when the watch ended: the client had not yet asked for the boot file pxe.0 "
                         "offered by 192.168.50.1. Servers disagree: 192.168.50.3 offers other.0 on 192.168.50.3, "
                         "192.168.50.1 offers pxe.0 on 192.168.50.1.",
                         1s, true});
    }
    Check(cases);
}

TEST(BootWatchAttemptTest, ABootFileThatIsAUrlIsAHandoverNotAFailure) {
    // Each file is paired with the scheme expected, in upper case; empty means it is treated as a
    // plain TFTP file. A scheme must start with a letter, may go on with digits, plus, dot and
    // minus, and must be followed by "://". So "1http" fails on its first character, the backslash
    // breaks "boot\x", and "http:/x" lacks a slash.
    const std::vector<std::pair<std::string, std::string>> schemes = {
        {"http://192.168.50.1/boot.ipxe", "HTTP"},
        {"HTTPS://x/y", "HTTPS"},
        {"ftp+x.y-z://a", "FTP+X.Y-Z"},
        {"tftp://192.168.50.1/pxe.0", ""},  // read over TFTP, where the watch follows it
        {"pxe.0", ""},
        {"boot\\x://y", ""},
        {"://x", ""},
        {"1http://x", ""},
        {"http:/x", ""},
    };
    for (const auto& [file, scheme] : schemes) EXPECT_EQ(ToUtf8(HandoverScheme(file)), scheme) << file;

    const std::string url = "http://192.168.50.1/boot.ipxe";
    std::vector<Case> cases;
    {
        Client c;
        c.answers = {Offer(kKea, url)};
        // A plain file offered and never asked for is a Failure. For a URL it is a Warning,
        // because the client would fetch it over a protocol the watch doesn't see.
        cases.push_back({"offered, not taken", c, VerdictKind::Warning,
                         "The client did not take the boot file http://192.168.50.1/boot.ipxe offered by "
                         "192.168.50.1, a URL it would fetch over HTTP, which the watch does not follow."});
        cases.push_back({"offered just before the end", c, VerdictKind::None,
                         "In progress when the watch ended: the client had not yet asked for the boot file "
                         "http://192.168.50.1/boot.ipxe offered by 192.168.50.1.",
                         1s, true});
        // The ACK is added beside the offer, as both reach the client in a normal exchange. The
        // two agree on the file, so no disagreement is told.
        Answer ack = Offer(kKea, url);
        ack.ack = true;
        c.answers.push_back(ack);
        // This clause is shared because only its opening changes: "Handed over to HTTP" when it
        // stands alone, "Then handed over to HTTP" after an earlier verdict.
        const std::string handed =
            "the client took the boot file http://192.168.50.1/boot.ipxe from 192.168.50.1; the watch does not "
            "follow HTTP.";
        cases.push_back({"taken", c, VerdictKind::Success, "Handed over to HTTP: " + handed});
        // The ACK ends what the watch can follow, so the attempt is complete at once and needs no
        // idle time, unlike the offer without an ACK above.
        cases.push_back({"taken just before the end", c, VerdictKind::Success, "Handed over to HTTP: " + handed, 1s});
        // What the first stage did is said before it, and a handover of the same URL again and
        // again is a loop.
        c.lastVerdict =
            EarlierVerdict{VerdictKind::Success, L"snponly.efi (600 bytes) was transferred from 192.168.50.1."};
        cases.push_back(
            {"after the first stage", c, VerdictKind::Success,
             "snponly.efi (600 bytes) was transferred from 192.168.50.1. Then handed over to HTTP: " + handed});
        // The earlier verdict is dropped so that the remark starts with the handover and the loop
        // alone accounts for the Warning.
        c.lastVerdict.reset();
        c.loopFile = url;
        // For a URL the count is of handovers and not of finished reads, so the remark says "has
        // been handed" where the TFTP case says "has read".
        c.loopCount = 4;
        cases.push_back({"handed again and again", c, VerdictKind::Warning,
                         "Handed over to HTTP: " + handed +
                             " The client has been handed http://192.168.50.1/boot.ipxe 4 times in a row: it boots "
                             "the same file again and again."});
    }
    Check(cases);
}

TEST(BootWatchAttemptTest, AVerdictIsKeptForTheNextAttemptWithoutTheTimelinesNote) {
    Client c;
    c.answers = {Offer(kKea, "pxe.0")};
    c.transfer = Read("pxe.0", TransferEnd::Complete, true, 600);
    // This count belongs to the report shown and must not pass into the verdict that is kept. It
    // also leaves the kind at Success.
    c.shown.droppedEvents = 2;
    Refresh(c);
    // Judging an attempt that reached its end also stores its verdict in lastVerdict, from which
    // the next attempt's remarks start.
    Judge(c, 4000ms, kLast);
    ASSERT_TRUE(c.lastVerdict);
    EXPECT_EQ(c.lastVerdict->kind, VerdictKind::Success);
    EXPECT_EQ(ToUtf8(c.lastVerdict->remarks), "pxe.0 (600 bytes) was transferred from 192.168.50.1.");
    EXPECT_EQ(ToUtf8(c.shown.remarks),
              "pxe.0 (600 bytes) was transferred from 192.168.50.1. 2 earlier events were dropped.");

    // A verdict of an attempt in progress is not kept: the next one still builds on the boot.
    c.transfer = Read("ipxe.efi", TransferEnd::Open, true, 10);
    c.lastSeen = kLast;
    // Judge runs again on a client it has already judged. With the transfer open it rewrites what
    // is shown but leaves lastVerdict alone, so the finished boot isn't replaced by a half-done
    // one.
    Judge(c, 4000ms, kLast + 1s);
    EXPECT_TRUE(c.shown.inProgress);
    EXPECT_EQ(ToUtf8(c.lastVerdict->remarks), "pxe.0 (600 bytes) was transferred from 192.168.50.1.");
}

TEST(BootWatchAttemptTest, ReportFieldsFollowTheTransferElseTheChosenAnswer) {
    Client c;
    // kKea answers twice but must appear once in the list of servers, which keeps the order in
    // which each was first seen.
    c.answers = {Offer(kKea, "pxe.0"), Offer(kProxy, "ipxe.efi", true), Offer(kKea, "pxe.0")};
    Refresh(c);
    EXPECT_EQ(c.shown.servers, (std::vector<std::wstring>{L"192.168.50.1", L"192.168.50.3"}));
    // No transfer exists yet, so the file and the TFTP server come from the answer chosen, the
    // DHCP server's and not the proxy's.
    EXPECT_EQ(ToUtf8(c.shown.bootFile), "pxe.0");
    EXPECT_EQ(ToUtf8(c.shown.tftpServer), "192.168.50.1");
    EXPECT_FALSE(c.shown.tftpError);

    // No server offered this file, and the transfer's server is set to kProxy below, so the values
    // checked next can only come from the transfer.
    c.transfer = Read("other\x01.0", TransferEnd::ServerError, true, 0);
    c.transfer->server = kProxy;
    c.transfer->error = L"File not found (error 1)";
    Refresh(c);
    EXPECT_EQ(ToUtf8(c.shown.bootFile), "other\\x01.0") << "network text is shown escaped";
    EXPECT_EQ(ToUtf8(c.shown.tftpServer), "192.168.50.3");
    EXPECT_EQ(c.shown.tftpError, std::optional<std::wstring>(L"File not found (error 1)"));
    // Judge is never called in this test: Refresh alone must leave the verdict untouched, even
    // with a transfer that ended in an error.
    EXPECT_EQ(c.shown.kind, VerdictKind::None) << "fields only: no verdict yet";
}

}  // namespace
