// The verdict of one client's attempt, judged from the state the watch keeps of it.
#include "diagnostics/BootWatchAttempt.h"

#include <gtest/gtest.h>

#include "foundation/TextEncoding.h"

namespace {

using namespace std::chrono_literals;
using namespace Diagnostics;
using namespace Diagnostics::Watch;
using Tessaly::ToUtf8;

constexpr std::uint32_t kKea = 0xC0A83201;     // 192.168.50.1
constexpr std::uint32_t kProxy = 0xC0A83203;   // 192.168.50.3
constexpr std::uint32_t kClient = 0xC0A83296;  // 192.168.50.150

Answer Offer(std::uint32_t server, std::string file, bool proxy = false) {
    return {server, proxy, std::move(file), Wire::DottedQuad(server)};
}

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

TEST(BootWatchAttemptTest, JudgesEachStateAnAttemptCanEndIn) {
    struct Case {
        const char* name;
        Client client;
        VerdictKind kind;
        std::string remarks;
    };
    std::vector<Case> cases;
    {
        Client c;
        cases.push_back({"nothing seen", c, VerdictKind::Failure, "No offer: no DHCP server answered."});
        c.discovers = 1;
        cases.push_back(
            {"one DISCOVER", c, VerdictKind::Failure, "No offer: no DHCP server answered the client's 1 DISCOVER."});
    }
    {
        Client c;
        c.answers = {Offer(kKea, "pxe.0")};
        c.transfer = Read("pxe.0", TransferEnd::Open, true, 1024);
        cases.push_back({"open when the watch ended", c, VerdictKind::Failure,
                         "The transfer of pxe.0 from 192.168.50.1 stopped after 1024 bytes: the watch ended before "
                         "its last block."});
        c.transfer = Read("pxe.0", TransferEnd::Open, false, 0);
        cases.push_back({"unanswered when the watch ended", c, VerdictKind::Failure,
                         "The TFTP server 192.168.50.1 did not answer the read request for pxe.0 before the watch "
                         "ended."});
        c.transfer = Read("pxe.0", TransferEnd::Timeout, true, 1);
        cases.push_back({"stopped", c, VerdictKind::Failure,
                         "The transfer of pxe.0 from 192.168.50.1 stopped after 1 byte: nothing more came for 4 "
                         "seconds."});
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
        c.answers = {Offer(kProxy, "ipxe.efi", true), Offer(kKea, "")};
        cases.push_back({"proxy answer when DHCP names no file", c, VerdictKind::Failure,
                         "The client never asked for the boot file ipxe.efi offered by 192.168.50.3."});
    }
    {
        // A refused REQUEST is the reason, whatever was offered before it.
        Client c;
        c.answers = {Offer(kKea, "pxe.0")};
        c.nak.emplace(kKea, "address in use\x1b");
        cases.push_back({"NAK", c, VerdictKind::Failure,
                         "NAK from 192.168.50.1: the DHCP server refused the client's REQUEST (address in use\\x1b)."});
    }
    {
        // One disagreement is told once however often its server answered; what it gets
        // from the watch's bounds is said after it.
        Client c;
        c.answers = {Offer(kKea, "pxe.0"), Offer(kProxy, "other.0"), Offer(kProxy, "other.0")};
        c.transfer = Read("pxe.0", TransferEnd::Complete, true, 600);
        c.transfer->missedBlocks = 1;
        c.droppedAnswers = 3;
        c.shown.droppedEvents = 1;
        cases.push_back({"disagreement and notes", c, VerdictKind::Warning,
                         "pxe.0 (600 bytes) was transferred from 192.168.50.1. Servers disagree: 192.168.50.3 offers "
                         "other.0 on 192.168.50.3, 192.168.50.1 offers pxe.0 on 192.168.50.1. The watch missed 1 "
                         "block of the transfer; they count as full blocks. 3 answers were not kept. 1 earlier "
                         "event was dropped."});
    }
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Refresh(c.client);
        Judge(c.client, 4000ms);
        EXPECT_TRUE(c.client.judged);
        EXPECT_EQ(c.client.shown.kind, c.kind);
        EXPECT_EQ(ToUtf8(c.client.shown.remarks), c.remarks);
    }
}

TEST(BootWatchAttemptTest, ReportFieldsFollowTheTransferElseTheChosenAnswer) {
    Client c;
    c.answers = {Offer(kKea, "pxe.0"), Offer(kProxy, "ipxe.efi", true), Offer(kKea, "pxe.0")};
    Refresh(c);
    EXPECT_EQ(c.shown.servers, (std::vector<std::wstring>{L"192.168.50.1", L"192.168.50.3"}));
    EXPECT_EQ(ToUtf8(c.shown.bootFile), "pxe.0");
    EXPECT_EQ(ToUtf8(c.shown.tftpServer), "192.168.50.1");
    EXPECT_FALSE(c.shown.tftpError);

    c.transfer = Read("other\x01.0", TransferEnd::ServerError, true, 0);
    c.transfer->server = kProxy;
    c.transfer->error = L"File not found (error 1)";
    Refresh(c);
    EXPECT_EQ(ToUtf8(c.shown.bootFile), "other\\x01.0") << "network text is shown escaped";
    EXPECT_EQ(ToUtf8(c.shown.tftpServer), "192.168.50.3");
    EXPECT_EQ(c.shown.tftpError, std::optional<std::wstring>(L"File not found (error 1)"));
    EXPECT_EQ(c.shown.kind, VerdictKind::None) << "fields only: no verdict yet";
}

}  // namespace
