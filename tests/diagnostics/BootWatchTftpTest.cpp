// What the watch makes of a followed client's TFTP read, frame by frame.
#include "diagnostics/BootWatchTftp.h"

#include <gtest/gtest.h>

#include "foundation/TextEncoding.h"
#include "support/PxeBootFrames.h"

namespace {

using namespace std::chrono_literals;
using namespace Diagnostics;
using namespace Diagnostics::Watch;
using Tessaly::ToUtf8;
using TestSupport::PxeBootFrames;

constexpr std::uint32_t kKea = 0xC0A83201;     // 192.168.50.1
constexpr std::uint32_t kClient = 0xC0A83296;  // 192.168.50.150
constexpr std::uint32_t kOther = 0xC0A83203;   // 192.168.50.3, another address of the TFTP server's host
constexpr Wire::MacAddress kMac{0x52, 0x54, 0x00, 0x12, 0x34, 0x56};

/// A table with one client that holds kClient from its ACK.
struct Leased {
    Leased() : w({}, {}, nullptr, limits()) {
        client = w.Follow(kMac, {});
        w.Lease(KeyOf(kMac), *client, kClient);
    }
    static BootWatchLimits limits() {
        BootWatchLimits l;
        l.transferTimeout = 3s;
        return l;
    }
    /// The script's frames, read requests and the rest told apart as the watch tells them.
    void Feed(const PxeBootFrames& s) {
        for (const auto& frame : s.frames) {
            Wire::Ipv4UdpView udp;
            ASSERT_TRUE(Wire::ReadIpv4Udp(frame.packet.data(), frame.packet.size(), udp));
            if (udp.destinationPort == Wire::kTftpServerPort)
                WatchReadRequest(w, frame, udp);
            else
                WatchTftp(w, frame, udp);
        }
    }
    std::vector<std::string> Events() const {
        std::vector<std::string> events;
        for (const auto& e : client->shown.events)
            events.push_back(ToUtf8(e.what + L" " + e.from + L" " + e.to + L" " + e.detail));
        return events;
    }
    WatchedClients w;
    Client* client = nullptr;
};

TEST(BootWatchTftpTest, ATransferCountsItsBlocksByTheNegotiatedSize) {
    Leased l;
    PxeBootFrames s;
    s.Rrq(kClient, 2070, kKea, "pxe.0", {{"blksize", "1024"}});
    s.Rrq(kClient, 2070, kKea, "pxe.0", {{"blksize", "1024"}});  // asked again before an answer
    s.Oack(kKea, 40000, kClient, 2070, {{"blksize", "1024"}});
    s.Data(kKea, 40000, kClient, 2070, 1, 1024);
    s.Data(kKea, 40000, kClient, 2070, 1, 1024);  // sent again
    s.Data(kKea, 40000, kClient, 2070, 4, 10);    // blocks 2 and 3 not seen
    l.Feed(s);
    ASSERT_TRUE(l.client->transfer);
    const Transfer& t = *l.client->transfer;
    EXPECT_EQ(t.end, TransferEnd::Complete);
    EXPECT_EQ(t.blockSize, 1024u);
    EXPECT_EQ(t.bytes, 3u * 1024u + 10u);
    EXPECT_EQ(t.missedBlocks, 2u);
    EXPECT_EQ(t.retransmissions, 1u);
    EXPECT_TRUE(l.client->judged);
    EXPECT_EQ(l.client->shown.kind, VerdictKind::Warning) << ToUtf8(l.client->shown.remarks);
    EXPECT_EQ(l.Events(), (std::vector<std::string>{
                              "RRQ 192.168.50.150:2070 192.168.50.1:69 pxe.0, octet, blksize 1024",
                              "RRQ 192.168.50.150:2070 192.168.50.1:69 again: pxe.0",
                              "OACK 192.168.50.1:40000 192.168.50.150:2070 blksize 1024",
                              "DATA 192.168.50.1:40000 192.168.50.150:2070 block 1, 1024 bytes: the transfer starts",
                              "DATA 192.168.50.1:40000 192.168.50.150:2070 block 1 again (retransmission 1)",
                              "END 192.168.50.1:40000 192.168.50.150:2070 3082 bytes in 4 blocks, 1 retransmission, "
                              "last block 4",
                          }));
}

TEST(BootWatchTftpTest, AnOptionAcknowledgementIsToldInTheOrderSent) {
    Leased l;
    PxeBootFrames s;
    s.Rrq(kClient, 2070, kKea, "pxe.0", {{"tsize", "0"}, {"blksize", "1468"}, {"windowsize", "4"}});
    s.Oack(kKea, 40000, kClient, 2070, {{"windowsize", "4"}, {"tsize", "3000"}, {"blksize", "1468"}});
    l.Feed(s);
    EXPECT_EQ(l.Events().back(), "OACK 192.168.50.1:40000 192.168.50.150:2070 windowsize 4, tsize 3000, blksize 1468");
    EXPECT_EQ(l.client->transfer->blockSize, 1468u);
}

TEST(BootWatchTftpTest, AnErrorEndsTheTransferOfWhoeverSentIt) {
    struct Case {
        const char* name;
        bool fromServer;
        bool dataFirst;
        TransferEnd end;
        bool judged;
    };
    const std::vector<Case> cases = {
        {"server error", true, false, TransferEnd::ServerError, true},
        {"client error during data", false, true, TransferEnd::ClientError, true},
        // A client that wanted only the size: the attempt waits for its real read.
        {"client error before data", false, false, TransferEnd::SizeOnly, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Leased l;
        PxeBootFrames s;
        s.Rrq(kClient, 2070, kKea, "pxe.0", {{"tsize", "0"}});
        if (c.dataFirst) s.Data(kKea, 40000, kClient, 2070, 1, 512);
        if (c.fromServer)
            s.Error(kKea, 40000, kClient, 2070, 1, "File not found");
        else
            s.Error(kClient, 2070, kKea, 40000, 8, "tsize only");
        l.Feed(s);
        ASSERT_TRUE(l.client->transfer);
        EXPECT_EQ(l.client->transfer->end, c.end);
        EXPECT_EQ(l.client->judged, c.judged);
        EXPECT_EQ(l.client->transfer->error,
                  c.fromServer ? L"File not found (error 1)" : L"Option negotiation refused (error 8): tsize only");
    }
}

TEST(BootWatchTftpTest, AnswersFromASecondTransferIdAreToldNotCounted) {
    // The read request was sent again and a forking server answered both: the client reads
    // from the first answer's port and refuses the second one with "Unknown transfer ID".
    Leased l;
    PxeBootFrames s;
    s.Rrq(kClient, 2070, kKea, "pxe.0");
    s.Rrq(kClient, 2070, kKea, "pxe.0");
    s.Data(kKea, 40000, kClient, 2070, 1, 512);
    s.Data(kKea, 40001, kClient, 2070, 1, 512);
    s.Ack(kClient, 2070, kKea, 40000, 1);
    s.Error(kClient, 2070, kKea, 40001, Wire::kTftpUnknownTransferId, "");
    s.Data(kKea, 40000, kClient, 2070, 2, 512);
    s.Data(kKea, 40000, kClient, 2070, 3, 7);
    l.Feed(s);
    ASSERT_TRUE(l.client->transfer);
    const Transfer& t = *l.client->transfer;
    EXPECT_EQ(t.end, TransferEnd::Complete);
    EXPECT_EQ(t.serverPort, 40000);
    EXPECT_EQ(t.bytes, 1031u);
    EXPECT_EQ(t.retransmissions, 0u) << "the second answer's block is not this transfer's";
    EXPECT_EQ(l.client->shown.kind, VerdictKind::Success) << ToUtf8(l.client->shown.remarks);
    EXPECT_FALSE(l.client->shown.tftpError);
    EXPECT_EQ(l.Events(), (std::vector<std::string>{
                              "RRQ 192.168.50.150:2070 192.168.50.1:69 pxe.0, octet",
                              "RRQ 192.168.50.150:2070 192.168.50.1:69 again: pxe.0",
                              "DATA 192.168.50.1:40000 192.168.50.150:2070 block 1, 512 bytes: the transfer starts",
                              "ERROR 192.168.50.150:2070 192.168.50.1:40001 to the second answer's port 40001, not "
                              "this transfer: Unknown transfer ID (error 5)",
                              "END 192.168.50.1:40000 192.168.50.150:2070 1031 bytes in 3 blocks, 0 retransmissions, "
                              "last block 3",
                          }));

    // Before any data, a refused second answer does not end the read as a size query would.
    Leased early;
    PxeBootFrames e;
    e.Rrq(kClient, 2070, kKea, "pxe.0", {{"tsize", "0"}});
    e.Oack(kKea, 40000, kClient, 2070, {{"tsize", "7"}});
    e.Oack(kKea, 40001, kClient, 2070, {{"tsize", "7"}});
    e.Error(kClient, 2070, kKea, 40001, Wire::kTftpUnknownTransferId, "wrong port");
    early.Feed(e);
    EXPECT_EQ(early.client->transfer->end, TransferEnd::Open);
    EXPECT_EQ(early.Events()[2],
              "OACK 192.168.50.1:40001 192.168.50.150:2070 a second answer from port 40001, not this transfer");
    // The client's own ERROR to the port it reads from still ends the transfer.
    PxeBootFrames refused;
    refused.Error(kClient, 2070, kKea, 40000, Wire::kTftpOptionRefused, "size only");
    early.Feed(refused);
    EXPECT_EQ(early.client->transfer->end, TransferEnd::SizeOnly);
}

TEST(BootWatchTftpTest, AnswersFromAnotherAddressCountOnceTheClientTakesThem) {
    // The read request goes to 192.168.50.1; a multi-homed tftpd answers from 192.168.50.3.
    // iPXE takes such answers, UEFI's PXE client refuses them and asks again.
    struct Case {
        const char* name;
        void (*script)(PxeBootFrames&);
        TransferEnd end;
        VerdictKind kind;
        std::uint64_t shownBytes;
        std::string lastEvent;
    };
    const std::vector<Case> cases = {
        {"taken",
         [](PxeBootFrames& s) {
             s.Rrq(kClient, 2070, kKea, "pxe.0", {{"tsize", "0"}});
             s.Oack(kOther, 40000, kClient, 2070, {{"tsize", "1000"}});
             s.Ack(kClient, 2070, kOther, 40000, 0);
             s.Transfer(kOther, 40000, kClient, 2070, 1000);
         },
         TransferEnd::Complete, VerdictKind::Warning, 1000,
         "END 192.168.50.3:40000 192.168.50.150:2070 1000 bytes in 2 blocks, 0 retransmissions, last block 2"},
        {"refused, asked again",
         [](PxeBootFrames& s) {
             s.At(1).Rrq(kClient, 2070, kKea, "pxe.0", {{"tsize", "0"}});
             s.Oack(kOther, 40000, kClient, 2070, {{"tsize", "1000"}});
             s.At(2).Rrq(kClient, 2070, kKea, "pxe.0", {{"tsize", "0"}});
             s.Oack(kOther, 40001, kClient, 2070, {{"tsize", "1000"}});
         },
         TransferEnd::Timeout, VerdictKind::Failure, 0,
         "STOP 192.168.50.1 192.168.50.150:2070 the client took none of the answers from 192.168.50.3"},
        {"one block, acknowledged",
         [](PxeBootFrames& s) {
             s.Rrq(kClient, 2070, kKea, "pxe.0");
             s.Data(kOther, 40000, kClient, 2070, 1, 100);
             s.Ack(kClient, 2070, kOther, 40000, 1);
         },
         TransferEnd::Complete, VerdictKind::Warning, 100,
         "END 192.168.50.3:40000 192.168.50.150:2070 100 bytes in 1 block, 0 retransmissions, last block 1"},
        {"one block, never acknowledged",
         [](PxeBootFrames& s) {
             s.At(1).Rrq(kClient, 2070, kKea, "pxe.0");
             s.Data(kOther, 40000, kClient, 2070, 1, 100);
             s.Data(kOther, 40000, kClient, 2070, 1, 100);
         },
         TransferEnd::Timeout, VerdictKind::Failure, 0,
         "STOP 192.168.50.1 192.168.50.150:2070 the client took none of the answers from 192.168.50.3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Leased l;
        PxeBootFrames s;
        c.script(s);
        l.Feed(s);
        StopIdleTransfers(l.w, ProbeClock::time_point{} + 10s);
        ASSERT_TRUE(l.client->transfer);
        EXPECT_EQ(l.client->transfer->end, c.end);
        EXPECT_EQ(l.client->transfer->answerAddress, kOther);
        EXPECT_EQ(l.client->shown.kind, c.kind);
        EXPECT_EQ(l.client->shown.bytes, c.shownBytes);
        EXPECT_EQ(ToUtf8(l.client->shown.tftpServer), "192.168.50.1") << "where it asked";
        EXPECT_EQ(l.Events().back(), c.lastEvent);
        const std::string remarks = ToUtf8(l.client->shown.remarks);
        EXPECT_NE(remarks.find(c.kind == VerdictKind::Failure
                                   ? "The TFTP server 192.168.50.1 did not answer the read request for pxe.0. The "
                                     "TFTP answers came from 192.168.50.3, not from 192.168.50.1 the read request "
                                     "went to: the client did not take them (it acknowledged none of them)."
                                   : "was transferred from 192.168.50.3. The TFTP answers came from 192.168.50.3, "
                                     "not from 192.168.50.1 the read request went to: the client took them;"),
                  std::string::npos)
            << remarks;
    }

    // A block that comes from another address than the one asked counts only once the client
    // acknowledges it: until then the transfer is open and shows no bytes.
    Leased l;
    PxeBootFrames s;
    s.Rrq(kClient, 2070, kKea, "pxe.0");
    s.Data(kOther, 40000, kClient, 2070, 1, 100);
    l.Feed(s);
    EXPECT_EQ(l.client->transfer->end, TransferEnd::Open);
    EXPECT_EQ(l.client->shown.bytes, 0u);
    // An answer from the server asked, after the other address answered first, is another
    // transfer's.
    PxeBootFrames late;
    late.Oack(kKea, 40000, kClient, 2070, {{"tsize", "100"}});
    l.Feed(late);
    EXPECT_EQ(l.Events().back(),
              "OACK 192.168.50.1:40000 192.168.50.150:2070 a second answer from 192.168.50.1:40000, not this transfer");
}

TEST(BootWatchTftpTest, BlockNumbersRollOverToZeroOrToOne) {
    // 65535 blocks of 8 bytes, then 70,000 more blocks in all: servers go on after block 65535
    // with block 0, or (the other convention) with block 1. Each rollover is exact, a block
    // sent again across it is a retransmission, and the second rollover follows the first.
    for (const std::uint16_t first : {std::uint16_t{0}, std::uint16_t{1}}) {
        SCOPED_TRACE("rolls over to " + std::to_string(first));
        Leased l;
        PxeBootFrames s;
        s.Rrq(kClient, 2070, kKea, "big.0", {{"blksize", "8"}});
        s.Oack(kKea, 40000, kClient, 2070, {{"blksize", "8"}});
        std::uint16_t block = 0;
        for (std::uint32_t n = 1; n <= 140000; ++n) {
            block = block == 0xFFFF ? first : static_cast<std::uint16_t>(block + 1);
            s.Data(kKea, 40000, kClient, 2070, block, 8);
            if (n == 65537) s.Data(kKea, 40000, kClient, 2070, 0xFFFF, 8);  // an old block again
        }
        block = block == 0xFFFF ? first : static_cast<std::uint16_t>(block + 1);
        s.Data(kKea, 40000, kClient, 2070, block, 5);
        l.Feed(s);
        const Transfer& t = *l.client->transfer;
        EXPECT_EQ(t.end, TransferEnd::Complete);
        EXPECT_EQ(t.wrapsToOne, first == 1);
        EXPECT_EQ(t.bytes, 140000u * 8u + 5u);
        EXPECT_EQ(t.blocks, 140001u);
        EXPECT_EQ(t.missedBlocks, 0u);
        EXPECT_EQ(t.retransmissions, 1u);
        EXPECT_EQ(ToUtf8(l.client->shown.remarks),
                  "big.0 (1120005 bytes) was transferred from 192.168.50.1. The file was transferred after 1 "
                  "retransmission.");
    }
}

TEST(BootWatchTftpTest, ATransferStopsOnlyAfterTheIdleLimit) {
    Leased l;
    PxeBootFrames s;
    s.At(1).Rrq(kClient, 2070, kKea, "pxe.0", {}, kMac);
    l.Feed(s);
    StopIdleTransfers(l.w, ProbeClock::time_point{} + 3999ms);
    EXPECT_EQ(l.client->transfer->end, TransferEnd::Open);
    StopIdleTransfers(l.w, ProbeClock::time_point{} + 4s);
    EXPECT_EQ(l.client->transfer->end, TransferEnd::Timeout);
    EXPECT_TRUE(l.client->judged);
    EXPECT_EQ(l.Events().back(), "STOP 192.168.50.1 192.168.50.150:2070 no answer to the read request");

    // Frames of a stopped transfer change nothing; a read from a stranger starts nothing.
    PxeBootFrames late;
    late.Data(kKea, 40000, kClient, 2070, 1, 100);
    late.Rrq(0xC0A83299, 2071, kKea, "pxe.0");
    l.Feed(late);
    EXPECT_EQ(l.client->transfer->bytes, 0u);
    EXPECT_EQ(l.w.byEndpoint.size(), 1u);
}

TEST(BootWatchTftpTest, NamesTheClientSentAreShownAsTheProbeShowsThem) {
    Leased l;
    PxeBootFrames s;
    // A right-to-left override would make the name read as "boot0.exe"; a line break would
    // start a line of its own in the timeline.
    s.Rrq(kClient, 2070, kKea,
          "boot\xe2\x80\xae"
          "exe.0\n",
          {});
    l.Feed(s);
    ASSERT_TRUE(l.client->transfer);
    EXPECT_EQ(l.Events().front(), "RRQ 192.168.50.150:2070 192.168.50.1:69 boot\\u202eexe.0\\x0a, octet");
    EXPECT_EQ(ToUtf8(l.client->shown.bootFile), "boot\\u202eexe.0\\x0a");
}

}  // namespace
