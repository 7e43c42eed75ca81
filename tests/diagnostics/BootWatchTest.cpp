// What the watch makes of PXE boots, fed frames as a capture on the link sees them.
#include "diagnostics/BootWatch.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "foundation/TextEncoding.h"
#include "platform/WindowsErrorCodes.h"
#include "support/PxeBootFrames.h"

namespace {

using namespace std::chrono_literals;
using namespace Diagnostics;
using Platform::ProbeClock;
using Tessaly::ToUtf8;
using TestSupport::PxeBootFrames;

// Replays scripted PXE boots and checks the verdict, remarks, byte count and timeline each client
// ends with. A script is a list of frames with times; Watch feeds them to a BootWatch in order,
// calls Finish at a chosen end time and then reads the clients, because Finish settles the
// attempts still open. Many scripts begin with NeverAsked, which leaves the client with an address
// and a boot file but no read request. The tests near the end go through RunBootWatch instead,
// with fake captures and the real clock.
constexpr std::uint32_t kKea = 0xC0A83201;     // 192.168.50.1
constexpr std::uint32_t kProxy = 0xC0A83203;   // 192.168.50.3
constexpr std::uint32_t kClient = 0xC0A83296;  // 192.168.50.150
constexpr std::uint32_t kRogue = 0xC0A83242;   // 192.168.50.66
constexpr Wire::MacAddress kMac{0x52, 0x54, 0x00, 0x12, 0x34, 0x56};
constexpr Wire::MacAddress kOtherMac{0x52, 0x54, 0x00, 0xAB, 0xCD, 0xEF};
const std::string kFile = "boot\\pxeboot.n12";

/// Remembers what the watch told as it went.
struct RecordingSink : BootWatchSink {
    void OnEvent(const BootWatchClient& client, const BootWatchEvent& event) override {
        events.push_back(Wire::FormatMac(client.mac) + " " + ToUtf8(event.what));
    }
    void OnVerdict(const BootWatchClient& client) override {
        // The kind is stored as its number, and some tests compare it as text: 1 stands for
        // Success and 3 for Warning. Renumbering VerdictKind would break those strings.
        verdicts.push_back(Wire::FormatMac(client.mac) + " " + std::to_string(static_cast<int>(client.kind)));
    }
    std::vector<std::string> events;
    std::vector<std::string> verdicts;
};

struct Watched {
    std::vector<BootWatchClient> clients;
    std::size_t dropped = 0;
    RecordingSink sink;
};

Watched Watch(const PxeBootFrames& script, double endSeconds = 30, std::vector<Wire::MacAddress> macs = {},
              BootWatchLimits limits = {}) {
    Watched w;
    // The watch holds a pointer to w.sink, so w is declared before it and is still there when the
    // watch is destroyed.
    BootWatch watch(ProbeClock::time_point{}, std::move(macs), &w.sink, limits);
    for (const auto& frame : script.frames) watch.Feed(frame);
    // The end counts from the same zero point as the times in the script. A duration in
    // floating-point seconds does not convert to the clock's integer ticks by itself, hence the
    // cast.
    watch.Finish(ProbeClock::time_point{} +
                 std::chrono::duration_cast<ProbeClock::duration>(std::chrono::duration<double>(endSeconds)));
    w.clients = watch.Clients();
    w.dropped = watch.DroppedClients();
    return w;
}

std::vector<std::string> Whats(const BootWatchClient& c) {
    std::vector<std::string> whats;
    for (const auto& e : c.events) whats.push_back(ToUtf8(e.what));
    return whats;
}

TEST(BootWatchTest, AWholeBootIsFollowedAndSucceeds) {
    PxeBootFrames s;
    s.At(0.5).Boot(kMac, 0x11223344, 0, kClient, kKea, kFile, 30832);
    const Watched w = Watch(s);
    ASSERT_EQ(w.clients.size(), 1u);
    const BootWatchClient& c = w.clients[0];
    EXPECT_EQ(c.mac, kMac);
    EXPECT_EQ(c.architecture, std::optional<std::uint16_t>(0));
    EXPECT_EQ(BootModeOfArchitecture(c.architecture), Dhcp::BootMode::Legacy);
    EXPECT_EQ(c.kind, VerdictKind::Success) << ToUtf8(c.remarks);
    EXPECT_EQ(ToUtf8(c.remarks), "boot\\pxeboot.n12 (30832 bytes) was transferred from 192.168.50.1.");
    EXPECT_EQ(c.bytes, 30832u);
    EXPECT_EQ(ToUtf8(c.bootFile), kFile);
    EXPECT_EQ(ToUtf8(c.tftpServer), "192.168.50.1");
    ASSERT_EQ(c.servers.size(), 1u);
    EXPECT_EQ(ToUtf8(c.servers[0]), "192.168.50.1");
    EXPECT_FALSE(c.tftpError);
    // The 22 data blocks appear as a single DATA entry and an END with the totals, so a long
    // transfer does not push the DHCP exchange out of the bounded timeline.
    EXPECT_EQ(Whats(c),
              (std::vector<std::string>{"DISCOVER", "OFFER", "REQUEST", "ACK", "RRQ", "OACK", "DATA", "END"}));
    EXPECT_DOUBLE_EQ(c.events.front().t, 0.5);
    EXPECT_EQ(ToUtf8(c.events.front().detail), "xid 0x11223344, arch 0, PXEClient:Arch:00000:UNDI:002001");
    EXPECT_EQ(ToUtf8(c.events[4].from), "192.168.50.150:2070");
    EXPECT_EQ(ToUtf8(c.events[4].to), "192.168.50.1:69");
    // With blocks of 1468 bytes, 21 full blocks make 30828 bytes and a 22nd of 4 bytes completes
    // the 30832.
    EXPECT_EQ(ToUtf8(c.events.back().detail), "30832 bytes in 22 blocks, 0 retransmissions, last block 22");
    // Told as it happened: every event, and the verdict once, when the transfer ended.
    EXPECT_EQ(w.sink.events.size(), 8u);
    EXPECT_EQ(w.sink.verdicts, (std::vector<std::string>{"52:54:00:12:34:56 1"}));
}

struct Scenario {
    const char* name;
    void (*script)(PxeBootFrames&);
    VerdictKind kind;
    std::string remarks;  ///< a part of the remarks
    // Expected on failure too: a transfer that breaks off reports the bytes it had reached.
    std::uint64_t bytes;
    // Without a value, the client must report no TFTP error at all, even if the script contains an
    // error packet.
    std::optional<std::string> tftpError;
};

void MissingFile(PxeBootFrames& s) {
    PxeBootFrames::Answer kea{kKea, kClient, "192.168.50.1", "EFI\\Boot\\bootx64.efi"};
    s.Discover(kMac, 7, 7);
    s.Reply(2, kMac, 7, kea);
    s.Request(kMac, 7, 7, kClient, kKea);
    s.Reply(5, kMac, 7, kea);
    s.At(1).Rrq(kClient, 1500, kKea, "EFI\\Boot\\bootx64.efi", {{"tsize", "0"}});
    // The error leaves from port 40001 although the request went to port 69: a TFTP server answers
    // from a port of its own. The watch therefore cannot expect the request's server port in the
    // answer.
    s.Error(kKea, 40001, kClient, 1500, Wire::kTftpFileNotFound, "file /srv/tftp/EFI/Boot/bootx64.efi not found");
}

void NoOffer(PxeBootFrames& s) {
    // The DISCOVERs go out at 0, 4 and 8 s under one transaction id and count as one attempt. The
    // default end at 30 s leaves 22 s of silence, so the attempt has failed and is not in
    // progress.
    for (int i = 0; i < 3; ++i) s.At(i * 4).Discover(kMac, 7, 0);
}

void OfferWithoutBootFile(PxeBootFrames& s) {
    s.Discover(kMac, 7, 0);
    s.Reply(2, kMac, 7, {kKea, kClient, "", ""});
}

void NeverAsked(PxeBootFrames& s) {
    PxeBootFrames::Answer kea{kKea, kClient, "192.168.50.1", kFile};
    s.Discover(kMac, 7, 0);
    s.Reply(2, kMac, 7, kea);
    s.Request(kMac, 7, 0, kClient, kKea);
    // The ACK ties kClient to kMac. Scripts that go on from here send their TFTP frames by IP
    // address, and it is this lease that leads the watch back to the client.
    s.Reply(5, kMac, 7, kea);
}

void Refused(PxeBootFrames& s) {
    PxeBootFrames::Answer kea{kKea, kClient, "192.168.50.1", kFile};
    s.Discover(kMac, 7, 0);
    s.Reply(2, kMac, 7, kea);
    s.Request(kMac, 7, 0, kClient, kKea);
    // An offer with a boot file came before, so the attempt also looks like one that never asked
    // for its file. The NAK is the reason that has to be reported.
    s.Reply(6, kMac, 7, {kKea, 0, "", ""});
}

void Retransmissions(PxeBootFrames& s) {
    NeverAsked(s);
    s.Rrq(kClient, 2070, kKea, kFile);
    // 2000 bytes make three blocks of 512 and one of 464. Blocks 2 and 3 are sent twice, which
    // must give 2 retransmissions while the byte count stays at 2000.
    s.Transfer(kKea, 40000, kClient, 2070, 2000, 512, {2, 3});
}

void DisagreeingServers(PxeBootFrames& s) {
    s.Discover(kMac, 7, 0);
    s.Reply(2, kMac, 7, {kKea, kClient, "192.168.50.1", kFile});
    s.Reply(2, kMac, 7, {kProxy, 0xC0A83297, "192.168.50.3", "undionly.kpxe"});
    s.Request(kMac, 7, 0, kClient, kKea);
    s.Reply(5, kMac, 7, {kKea, kClient, "192.168.50.1", kFile});
    s.Rrq(kClient, 2070, kKea, kFile);
    s.Transfer(kKea, 40000, kClient, 2070, 700);
}

void RogueCopiesServerId(PxeBootFrames& s) {
    // Another host answers first under the DHCP server's id, with its own file; the client
    // takes it and reads that file from the rogue.
    PxeBootFrames::Answer rogue{kKea, kClient, "192.168.50.66", "evil.ipxe"};
    // The message still names kKea as its server id while the IP header shows kRogue. Only the
    // sender's address tells this answer from the real server's.
    rogue.sender = kRogue;
    s.Discover(kMac, 7, 0);
    s.Reply(2, kMac, 7, rogue);
    s.Reply(2, kMac, 7, {kKea, 0xC0A83297, "192.168.50.1", kFile});
    s.Request(kMac, 7, 0, kClient, kKea);
    s.Reply(5, kMac, 7, rogue);
    s.Rrq(kClient, 2070, kRogue, "evil.ipxe");
    s.Transfer(kRogue, 40000, kClient, 2070, 300);
}

void AnswersFromAnotherAddress(PxeBootFrames& s) {
    // The TFTP server's host answers from another of its addresses; the client (as UEFI's PXE
    // client does) takes nothing from it and asks again until it gives up.
    NeverAsked(s);
    for (int i = 0; i < 3; ++i) {
        s.At(1 + i).Rrq(kClient, 2070, kKea, kFile, {{"tsize", "0"}, {"blksize", "1468"}});
        s.Oack(kProxy, static_cast<std::uint16_t>(40000 + i), kClient, 2070, {{"tsize", "900"}, {"blksize", "1468"}});
    }
    s.At(20).Discover(kOtherMac, 9, 0);  // later traffic moves the clock past the timeout
}

void ProxyOnly(PxeBootFrames& s) {
    PxeBootFrames::Answer proxy{kProxy, 0, "", "ipxe.efi", true};
    s.Discover(kMac, 7, 7);
    s.Reply(2, kMac, 7, proxy);
    s.Request(kMac, 7, 7, 0, kProxy, 4011);
    // The same answer is sent again as an ACK, this time from port 4011, where the client's
    // REQUEST went.
    proxy.sourcePort = 4011;
    s.Reply(5, kMac, 7, proxy);
    // No server granted kClient to anyone, so there is no lease to find the client by. Without
    // kMac on the frame this read request would belong to nobody.
    s.Rrq(kClient, 2070, kProxy, "ipxe.efi", {}, kMac);  // known by its hardware address
    s.Transfer(kProxy, 40000, kClient, 2070, 100);
}

void StoppedTransfer(PxeBootFrames& s) {
    NeverAsked(s);
    s.At(1).Rrq(kClient, 2070, kKea, kFile);
    // Four full blocks make 2048 bytes, and no shorter block follows to end the transfer. The next
    // frame comes 19 s later, well past the idle limit of 10 s.
    for (std::uint16_t b = 1; b <= 4; ++b) s.Data(kKea, 40000, kClient, 2070, b, 512);
    s.At(20).Discover(kOtherMac, 9, 0);  // later traffic moves the clock past the timeout
}

void ClientEndsTransfer(PxeBootFrames& s) {
    NeverAsked(s);
    s.Rrq(kClient, 2070, kKea, kFile);
    s.Data(kKea, 40000, kClient, 2070, 1, 512);
    // The error runs from the client's port to the server's, so the remarks must say that the
    // client ended the transfer. As block 1 had already arrived, this is a broken read and not a
    // size query.
    s.Error(kClient, 2070, kKea, 40000, 0, "out of memory");
}

void ServerSilent(PxeBootFrames& s) {
    NeverAsked(s);
    s.At(1).Rrq(kClient, 2070, kKea, kFile);
    // The second request comes from the same client port and repeats the first. Neither is
    // answered in the 27 s left until the end.
    s.At(3).Rrq(kClient, 2070, kKea, kFile);
}

void SizeQueryThenRead(PxeBootFrames& s) {
    // UEFI firmware asks the size first and ends that transfer, then reads the file.
    NeverAsked(s);
    s.Rrq(kClient, 1500, kKea, kFile, {{"tsize", "0"}});
    s.Oack(kKea, 40000, kClient, 1500, {{"tsize", "1000"}});
    // Firmware ends a size query this way on purpose. The error must neither fail the attempt nor
    // be reported as its TFTP error.
    s.Error(kClient, 1500, kKea, 40000, Wire::kTftpOptionRefused, "size only");
    // The real read uses a new client port, 1501, so the watch has to follow a second transfer
    // within the same attempt.
    s.Rrq(kClient, 1501, kKea, kFile, {{"blksize", "1468"}});
    s.Oack(kKea, 40001, kClient, 1501, {{"blksize", "1468"}});
    s.Transfer(kKea, 40001, kClient, 1501, 1000, 1468);
}

void SizeQueryOnly(PxeBootFrames& s) {
    NeverAsked(s);
    s.Rrq(kClient, 1500, kKea, kFile, {{"tsize", "0"}});
    s.Oack(kKea, 40000, kClient, 1500, {{"tsize", "1000"}});
    // The error is no TFTP failure here either; the attempt fails because no read request follows
    // the size query.
    s.Error(kClient, 1500, kKea, 40000, Wire::kTftpOptionRefused, "size only");
}

void FailedThenBootedAgain(PxeBootFrames& s) {
    MissingFile(s);
    // The error at 1 s has already brought a verdict, so this DISCOVER begins a new attempt. File,
    // bytes and error of the first one must be gone from the result.
    s.At(10).Boot(kMac, 8, 7, kClient, kKea, "EFI\\Boot\\other.efi", 4000);
}

void StrayTransferId(PxeBootFrames& s) {
    // A forking server answers a read request sent twice from two ports; the client refuses
    // the second one and reads the file from the first.
    NeverAsked(s);
    s.Rrq(kClient, 2070, kKea, kFile, {{"tsize", "0"}});
    s.Rrq(kClient, 2070, kKea, kFile, {{"tsize", "0"}});
    s.Oack(kKea, 40000, kClient, 2070, {{"tsize", "900"}});
    // The second OACK comes from port 40001 while the client goes on with port 40000. If the watch
    // moved its transfer over to the later port, it would lose the blocks that follow.
    s.Oack(kKea, 40001, kClient, 2070, {{"tsize", "900"}});
    s.Ack(kClient, 2070, kKea, 40000, 0);
    // This error is addressed to port 40001 alone. Taken as the end of the whole transfer, it
    // would turn a good boot into a failure.
    s.Error(kClient, 2070, kKea, 40001, Wire::kTftpUnknownTransferId, "Unknown transfer ID");
    s.Transfer(kKea, 40000, kClient, 2070, 900);
}

void WholeBlocks(PxeBootFrames& s) {
    // 1024 bytes in blocks of 512: a DATA block of 0 bytes ends the transfer.
    NeverAsked(s);
    s.Rrq(kClient, 2070, kKea, kFile);
    // Two full blocks carry everything, and the third is empty. If that one did not count as the
    // end, the transfer would seem to have stopped after 1024 bytes.
    s.Transfer(kKea, 40000, kClient, 2070, 1024);
}

void FragmentedBlocks(PxeBootFrames& s) {
    // Blocks of 8192 bytes leave in fragments; the first fragment tells the block's size.
    NeverAsked(s);
    s.Rrq(kClient, 2070, kKea, kFile, {{"blksize", "8192"}});
    s.Oack(kKea, 40000, kClient, 2070, {{"blksize", "8192"}});
    s.Data(kKea, 40000, kClient, 2070, 1, 8192);
    s.Data(kKea, 40000, kClient, 2070, 2, 100);
    // The next to last frame is block 1, with 8192 bytes. It is cut to what a first fragment
    // holds, and its IP total length is set to 1500 to match. The UDP length inside still gives
    // the whole datagram, 8 + 4 + 8192 = 8204 bytes, which is how the block's size can be known.
    // Together with the 100 bytes of block 2 that makes 8292.
    auto& first = s.frames[s.frames.size() - 2].packet;
    first[6] = 0x20;  // more fragments follow
    first.resize(1500);
    first[2] = 1500 >> 8;
    first[3] = 1500 & 0xFF;
}

void WrappingBlockNumbers(PxeBootFrames& s) {
    NeverAsked(s);
    s.Rrq(kClient, 2070, kKea, kFile, {{"blksize", "8"}});
    s.Oack(kKea, 40000, kClient, 2070, {{"blksize", "8"}});
    // Block numbers have 16 bits, so block 65536 goes out as 0 and block 70000 as 4464. Taken for
    // repeats, the blocks after the wrap would be missing from the count: 70000 blocks of 8 bytes
    // and the last 3 bytes make 560003.
    for (std::uint32_t b = 1; b <= 70000; ++b) s.Data(kKea, 40000, kClient, 2070, static_cast<std::uint16_t>(b), 8);
    s.Data(kKea, 40000, kClient, 2070, static_cast<std::uint16_t>(70001), 3);
}

void MissedFrames(PxeBootFrames& s) {
    // The capture lost blocks 3 and 4: the transfer still ends, the bytes still add up.
    NeverAsked(s);
    s.Rrq(kClient, 2070, kKea, kFile);
    s.Transfer(kKea, 40000, kClient, 2070, 3000);
    const auto lost = [](const Platform::CapturedFrame& f) {
        // The headers of IP and UDP take 28 bytes. After them, byte 29 is the low byte of the TFTP
        // opcode, 3 for DATA, and byte 31 the low byte of the block number. The size keeps ACKs,
        // which are shorter, from matching.
        return f.packet.size() == 28 + 4 + 512 && (f.packet[31] == 3 || f.packet[31] == 4) && f.packet[29] == 3;
    };
    // 3000 bytes make five blocks of 512 and one of 440. Without blocks 3 and 4 the watch sees
    // 1976 bytes, and counting the two gaps as full blocks adds 1024 to reach 3000.
    s.frames.erase(std::remove_if(s.frames.begin(), s.frames.end(), lost), s.frames.end());
}

TEST(BootWatchTest, VerdictOfEachKindOfBoot) {
    const std::vector<Scenario> scenarios = {
        {"missing file", MissingFile, VerdictKind::Failure,
         "TFTP error from 192.168.50.1 for EFI\\Boot\\bootx64.efi: File not found (error 1): file "
         "/srv/tftp/EFI/Boot/bootx64.efi not found.",
         0, "File not found (error 1): file /srv/tftp/EFI/Boot/bootx64.efi not found"},
        {"no offer", NoOffer, VerdictKind::Failure, "No offer: no DHCP server answered the client's 3 DISCOVERs.", 0,
         std::nullopt},
        {"offer without boot file", OfferWithoutBootFile, VerdictKind::Failure,
         "Offer without a boot file: 1 server answered, none with a boot file (option 67 or file).", 0, std::nullopt},
        {"never asked", NeverAsked, VerdictKind::Failure,
         "The client never asked for the boot file boot\\pxeboot.n12 offered by 192.168.50.1.", 0, std::nullopt},
        {"NAK", Refused, VerdictKind::Failure, "NAK from 192.168.50.1: the DHCP server refused the client's REQUEST.",
         0, std::nullopt},
        {"retransmissions", Retransmissions, VerdictKind::Warning,
         "(2000 bytes) was transferred from 192.168.50.1. The file was transferred after 2 retransmissions.", 2000,
         std::nullopt},
        {"disagreeing servers", DisagreeingServers, VerdictKind::Warning,
         "Servers disagree: 192.168.50.3 offers undionly.kpxe on 192.168.50.3, 192.168.50.1 offers "
         "boot\\pxeboot.n12 on 192.168.50.1.",
         700, std::nullopt},
        {"rogue copying the server id", RogueCopiesServerId, VerdictKind::Warning,
         "evil.ipxe (300 bytes) was transferred from 192.168.50.66. Two senders claim the server id 192.168.50.1: "
         "192.168.50.66 offers evil.ipxe; 192.168.50.1 offers boot\\pxeboot.n12.",
         300, std::nullopt},
        {"answers from another address", AnswersFromAnotherAddress, VerdictKind::Failure,
         "The TFTP server 192.168.50.1 did not answer the read request for boot\\pxeboot.n12. The TFTP answers came "
         "from 192.168.50.3, not from 192.168.50.1 the read request went to: the client did not take them (it "
         "acknowledged none of them).",
         0, std::nullopt},
        {"proxy only", ProxyOnly, VerdictKind::Warning,
         "ipxe.efi (100 bytes) was transferred from 192.168.50.3. Only proxyDHCP answers were seen: no DHCP server "
         "offered an address.",
         100, std::nullopt},
        {"stopped transfer", StoppedTransfer, VerdictKind::Failure,
         "The transfer of boot\\pxeboot.n12 from 192.168.50.1 stopped after 2048 bytes: nothing more came for 10 "
         "seconds.",
         2048, std::nullopt},
        {"client ends transfer", ClientEndsTransfer, VerdictKind::Failure,
         "stopped after 512 bytes: the client ended it (Not defined (error 0): out of memory).", 512,
         "Not defined (error 0): out of memory"},
        {"server silent", ServerSilent, VerdictKind::Failure,
         "The TFTP server 192.168.50.1 did not answer the read request for boot\\pxeboot.n12.", 0, std::nullopt},
        {"size query, then read", SizeQueryThenRead, VerdictKind::Success, "(1000 bytes) was transferred", 1000,
         std::nullopt},
        {"size query only", SizeQueryOnly, VerdictKind::Failure,
         "The client asked only for the size of boot\\pxeboot.n12 and never read it.", 0, std::nullopt},
        {"failed, then booted again", FailedThenBootedAgain, VerdictKind::Success,
         "EFI\\Boot\\other.efi (4000 bytes) was transferred", 4000, std::nullopt},
        {"second transfer id refused", StrayTransferId, VerdictKind::Success,
         "boot\\pxeboot.n12 (900 bytes) was transferred from 192.168.50.1.", 900, std::nullopt},
        {"a whole number of blocks", WholeBlocks, VerdictKind::Success,
         "boot\\pxeboot.n12 (1024 bytes) was transferred from 192.168.50.1.", 1024, std::nullopt},
        {"fragmented blocks", FragmentedBlocks, VerdictKind::Success, "(8292 bytes) was transferred", 8292,
         std::nullopt},
        {"missed frames", MissedFrames, VerdictKind::Success,
         "(3000 bytes) was transferred from 192.168.50.1. The watch missed 2 blocks of the transfer; they count as "
         "full blocks.",
         3000, std::nullopt},
        {"block numbers wrap", WrappingBlockNumbers, VerdictKind::Success, "(560003 bytes) was transferred", 560003,
         std::nullopt},
    };
    for (const auto& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        PxeBootFrames s;
        scenario.script(s);
        // Only kMac is followed. The DISCOVERs of kOtherMac that some scripts use to move the
        // clock add no second client, yet their times still count.
        const Watched w = Watch(s, 30, {kMac});
        ASSERT_EQ(w.clients.size(), 1u);
        const BootWatchClient& c = w.clients[0];
        const std::string remarks = ToUtf8(c.remarks);
        EXPECT_EQ(c.kind, scenario.kind) << remarks;
        // The expected text may stand anywhere in the remarks, so a scenario can leave out the
        // parts it is not about.
        EXPECT_NE(remarks.find(scenario.remarks), std::string::npos) << remarks;
        EXPECT_EQ(c.bytes, scenario.bytes);
        EXPECT_EQ(c.tftpError ? std::optional<std::string>(ToUtf8(*c.tftpError)) : std::nullopt, scenario.tftpError);
        // The last verdict told to the sink has to agree with the client's final state. A script
        // with two attempts tells two verdicts, so the list cannot be expected to hold just one.
        EXPECT_EQ(w.sink.verdicts.back(), "52:54:00:12:34:56 " + std::to_string(static_cast<int>(scenario.kind)));
    }
}

TEST(BootWatchTest, AnAttemptUnderWayWhenTheWatchEndsIsInProgress) {
    struct Case {
        const char* name;
        // A plain function pointer: the lambdas in the table convert to it only as long as they
        // capture nothing.
        void (*script)(PxeBootFrames&);
        VerdictKind kind;
        std::string remarks;
    };
    const std::vector<Case> cases = {
        // The first stage booted; the next stage's DISCOVER came 0.5 s before the end.
        {"next stage begun",
         [](PxeBootFrames& s) {
             s.At(1).Boot(kMac, 1, 7, kClient, kKea, "snponly.efi", 3000);
             // The success of the first stage is kept as the kind, while the remarks and
             // inProgress also tell of the attempt that has just begun.
             s.At(29.5).Discover(kMac, 2, 7);
         },
         VerdictKind::Success,
         "snponly.efi (3000 bytes) was transferred from 192.168.50.1. Then, in progress when the watch ended: no DHCP "
         "server had answered the client's DISCOVER yet."},
        // A proxyDHCP client whose answer on port 4011 would come after the end.
        {"proxyDHCP answer to come",
         [](PxeBootFrames& s) {
             s.At(28).Discover(kMac, 7, 7);
             s.Reply(2, kMac, 7, {kKea, kClient, "", ""});
             s.Reply(2, kMac, 7, {kProxy, 0, "", "", true});
             s.Request(kMac, 7, 7, kClient, kKea);
             s.Reply(5, kMac, 7, {kKea, kClient, "", ""});
             // The last request goes out 1 s before the end. Neither answer so far names a boot
             // file, but one may still come from port 4011, so this is not yet an offer without a
             // boot file.
             s.At(29).Request(kMac, 7, 7, kClient, kProxy, 4011);
         },
         VerdictKind::None, "In progress when the watch ended: 2 servers had answered, none with a boot file yet."},
        {"transfer under way",
         [](PxeBootFrames& s) {
             NeverAsked(s);
             s.At(29).Rrq(kClient, 2070, kKea, kFile);
             // A single full block arrived 1 s before the end, far less than the idle limit of 10
             // s, so the transfer is neither complete nor stopped.
             s.Data(kKea, 40000, kClient, 2070, 1, 512);
         },
         VerdictKind::None,
         "In progress when the watch ended: the transfer of boot\\pxeboot.n12 from 192.168.50.1 had reached 512 "
         "bytes."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PxeBootFrames s;
        c.script(s);
        const Watched w = Watch(s, 30);
        ASSERT_EQ(w.clients.size(), 1u);
        EXPECT_EQ(w.clients[0].kind, c.kind);
        // The flag is independent of the kind: it is set beside Success in the first case and
        // beside None in the other two.
        EXPECT_TRUE(w.clients[0].inProgress);
        EXPECT_EQ(ToUtf8(w.clients[0].remarks), c.remarks);
    }

    // The same attempts judged long after their last frame are what they then are.
    PxeBootFrames late;
    cases[1].script(late);
    // The script is the same, but the end at 60 s lies 31 s after the last request. The answer
    // that could still have come is now overdue, and the attempt counts as failed.
    const Watched w = Watch(late, 60);
    EXPECT_EQ(w.clients[0].kind, VerdictKind::Failure);
    EXPECT_FALSE(w.clients[0].inProgress);
}

TEST(BootWatchTest, AChainloadToHttpKeepsItsFirstStage) {
    // UEFI firmware reads snponly.efi over TFTP; the iPXE it starts asks DHCP again and is
    // given a URL 0.5 s before the watch ends.
    const std::string url = "http://192.168.50.1/boot.ipxe";
    const PxeBootFrames::Answer toIpxe{kKea, kClient, "192.168.50.1", url};
    PxeBootFrames s;
    s.At(1).Boot(kMac, 1, 7, kClient, kKea, "snponly.efi", 3000);
    s.At(29).Discover(kMac, 2, 7);
    s.Reply(2, kMac, 2, toIpxe);
    s.Request(kMac, 2, 7, kClient, kKea);
    // A boot file that is a URL brings no TFTP request to wait for. The ACK itself has to settle
    // the attempt; otherwise, 0.5 s before the end, it would be reported as in progress.
    s.At(29.5).Reply(5, kMac, 2, toIpxe);
    const Watched w = Watch(s, 30);
    ASSERT_EQ(w.clients.size(), 1u);
    const BootWatchClient& c = w.clients[0];
    EXPECT_EQ(c.kind, VerdictKind::Success);
    EXPECT_FALSE(c.inProgress);
    EXPECT_EQ(ToUtf8(c.remarks),
              "snponly.efi (3000 bytes) was transferred from 192.168.50.1. Then handed over to HTTP: the client took "
              "the boot file http://192.168.50.1/boot.ipxe from 192.168.50.1; the watch does not follow HTTP.");
    // The reported boot file is that of the latest stage, while the remarks above keep the file
    // read over TFTP before it.
    EXPECT_EQ(ToUtf8(c.bootFile), url);
    EXPECT_EQ(w.sink.verdicts, (std::vector<std::string>{"52:54:00:12:34:56 1", "52:54:00:12:34:56 1"}))
        << "the handover is judged when the client takes it";
}

TEST(BootWatchTest, AClientThatBootsTheSameFileAgainAndAgainLoops) {
    PxeBootFrames s;
    // Boots follow each other every 5 s, each with a transaction id of its own, so each one is a
    // complete attempt with its own verdict.
    for (std::uint32_t i = 0; i < 5; ++i) s.At(i * 5).Boot(kMac, i + 1, 0, kClient, kKea, "undionly.0", 1000);
    const Watched w = Watch(s);
    ASSERT_EQ(w.clients.size(), 1u);
    EXPECT_EQ(w.clients[0].kind, VerdictKind::Warning);
    EXPECT_EQ(ToUtf8(w.clients[0].remarks),
              "undionly.0 (1000 bytes) was transferred from 192.168.50.1. The client has read undionly.0 5 times in "
              "a row: it boots the same file again and again.");
    EXPECT_EQ(w.sink.verdicts,
              (std::vector<std::string>{"52:54:00:12:34:56 1", "52:54:00:12:34:56 1", "52:54:00:12:34:56 3",
                                        "52:54:00:12:34:56 3", "52:54:00:12:34:56 3"}))
        << "said from the third time on";

    // Another file in between breaks the row.
    PxeBootFrames broken;
    broken.At(0).Boot(kMac, 1, 0, kClient, kKea, "undionly.0", 1000);
    broken.At(5).Boot(kMac, 2, 0, kClient, kKea, "undionly.0", 1000);
    // The row stands at two when this file is read. The boot after it starts a new row at one, so
    // the limit of three is not reached.
    broken.At(10).Boot(kMac, 3, 0, kClient, kKea, "boot.ipxe", 100);
    broken.At(15).Boot(kMac, 4, 0, kClient, kKea, "undionly.0", 1000);
    EXPECT_EQ(Watch(broken).clients[0].kind, VerdictKind::Success);
}

TEST(BootWatchTest, AQuietTransferStopsWithinTwoIdleLimitsOfTheEnd) {
    // Its last block came at 1 s; the idle limit is 10 s. However the watch's ticks fell (the
    // last one at 10.8 s, when it was not idle long enough yet), a transfer quiet for the
    // limit when the watch ends has stopped; one quiet for less is under way.
    struct Case {
        double end;
        bool stopped;
    };
    // With the last block at 1 s, an end at 10.9 s means 9.9 s of quiet and an end at 11.2 s means
    // 10.2 s. The limit of 10 s lies between them.
    for (const Case c : {Case{10.9, false}, Case{11.2, true}, Case{16, true}, Case{20.9, true}}) {
        SCOPED_TRACE(c.end);
        PxeBootFrames s;
        NeverAsked(s);
        s.At(0.5).Rrq(kClient, 2070, kKea, kFile);
        s.At(1).Data(kKea, 40000, kClient, 2070, 1, 512);
        // This frame moves the clock to 10.8 s, after 9.8 s of quiet, and nothing is fed after it.
        // The STOP in the later cases must therefore come from Finish.
        s.At(10.8).Discover(kOtherMac, 9, 0);
        const Watched w = Watch(s, c.end, {kMac});
        ASSERT_EQ(w.clients.size(), 1u);
        EXPECT_EQ(w.clients[0].kind, c.stopped ? VerdictKind::Failure : VerdictKind::None);
        EXPECT_EQ(w.clients[0].inProgress, !c.stopped);
        EXPECT_EQ(ToUtf8(w.clients[0].events.back().what), c.stopped ? "STOP" : "DATA");
        if (c.stopped) {
            EXPECT_EQ(ToUtf8(w.clients[0].remarks),
                      "The transfer of boot\\pxeboot.n12 from 192.168.50.1 stopped after 512 bytes: nothing more came "
                      "for 10 seconds.");
        }
    }
}

/// Makes the UDP checksum of the script's last frame wrong, leaving the datagram as it was.
void SpoilLastChecksum(PxeBootFrames& s) {
    // The script must already hold a frame. The offsets below assume an IP header of 20 bytes,
    // which puts the UDP checksum at bytes 26 and 27.
    auto& p = s.frames.back().packet;
    std::uint16_t sum = static_cast<std::uint16_t>((p[26] << 8) | p[27]);
    // Adding 1 to 0xFFFF would wrap to 0, which UDP reads as a checksum that was not computed, and
    // the datagram would then be accepted.
    sum = sum == 0xFFFF ? 1 : static_cast<std::uint16_t>(sum + 1);  // never 0, "no checksum"
    p[26] = static_cast<std::uint8_t>(sum >> 8);
    p[27] = static_cast<std::uint8_t>(sum);
}

TEST(BootWatchTest, DatagramsWithAWrongUdpChecksumAreNoMessages) {
    // A rogue whose every answer has a bad checksum: firmware drops them, and so does the watch.
    const PxeBootFrames::Answer rogue{kRogue, 0xC0A83297, "192.168.50.66", "evil.ipxe"};
    // The checksum is spoilt right after the reply is added, because SpoilLastChecksum changes the
    // last frame of the script and no other.
    auto rogueAnswers = [&](PxeBootFrames& s) {
        s.Reply(2, kMac, 7, rogue);
        SpoilLastChecksum(s);
    };
    {
        PxeBootFrames s;
        s.Discover(kMac, 7, 0);
        rogueAnswers(s);
        s.At(4).Discover(kMac, 7, 0);
        rogueAnswers(s);
        const Watched w = Watch(s);
        ASSERT_EQ(w.clients.size(), 1u);
        EXPECT_EQ(w.clients[0].kind, VerdictKind::Failure);
        EXPECT_EQ(ToUtf8(w.clients[0].remarks), "No offer: no DHCP server answered the client's 2 DISCOVERs.");
        // The spoilt replies must leave no trace in the list of servers either, or the client
        // would show a server next to the remark that none answered.
        EXPECT_TRUE(w.clients[0].servers.empty());
    }
    // Beside the real server, the boot is clean: no disagreement with answers nobody got. A
    // data block spoilt on the way is no block; it counts when it comes again.
    auto beside = [&](bool checksumsPending) {
        PxeBootFrames s;
        const PxeBootFrames::Answer kea{kKea, kClient, "192.168.50.1", kFile};
        s.Discover(kMac, 7, 0);
        rogueAnswers(s);
        s.Reply(2, kMac, 7, kea);
        s.Request(kMac, 7, 0, kClient, kKea);
        s.Reply(5, kMac, 7, kea);
        s.Rrq(kClient, 2070, kKea, kFile);
        s.Data(kKea, 40000, kClient, 2070, 1, 512);
        s.Data(kKea, 40000, kClient, 2070, 2, 512);
        // This hits the first copy of block 2, just added above. The copy that follows is intact,
        // so the block still arrives.
        SpoilLastChecksum(s);
        s.Data(kKea, 40000, kClient, 2070, 2, 512);
        s.Data(kKea, 40000, kClient, 2070, 3, 100);
        // Frames this machine sends may be caught before the card filled their checksums in.
        for (auto& frame : s.frames) frame.checksumsPending = checksumsPending;
        return Watch(s);
    };
    const Watched clean = beside(false);
    ASSERT_EQ(clean.clients.size(), 1u);
    EXPECT_EQ(clean.clients[0].kind, VerdictKind::Success);
    // 512 + 512 + 100 makes 1124 bytes. The spoilt copy of block 2 is not counted, so the intact
    // one is its first arrival and no retransmission is mentioned.
    EXPECT_EQ(ToUtf8(clean.clients[0].remarks), "boot\\pxeboot.n12 (1124 bytes) was transferred from 192.168.50.1.");
    EXPECT_EQ(clean.clients[0].servers, (std::vector<std::wstring>{L"192.168.50.1"}));
    // Pending checksums say nothing: the same frames all count, the spoilt ones too.
    const Watched pending = beside(true);
    ASSERT_EQ(pending.clients.size(), 1u);
    EXPECT_EQ(pending.clients[0].kind, VerdictKind::Warning);
    const std::string remarks = ToUtf8(pending.clients[0].remarks);
    // With its checksums taken as pending, the rogue's offer is a valid answer, and the same
    // script now shows two servers with different files.
    EXPECT_NE(remarks.find("Servers disagree: 192.168.50.1 offers boot\\pxeboot.n12 on 192.168.50.1, "
                           "192.168.50.66 offers evil.ipxe on 192.168.50.66."),
              std::string::npos)
        << remarks;
    EXPECT_NE(remarks.find("(1124 bytes) was transferred"), std::string::npos) << remarks;
    // Both copies of block 2 count now, so the second is a retransmission. The bytes must stay at
    // 1124, since a repeated block adds no data.
    EXPECT_NE(remarks.find("after 1 retransmission."), std::string::npos) << remarks;
    // The rogue is listed first because its offer came before the real server's.
    EXPECT_EQ(pending.clients[0].servers, (std::vector<std::wstring>{L"192.168.50.66", L"192.168.50.1"}));
}

TEST(BootWatchTest, ServersAndFilesOfTheAttemptAreReported) {
    PxeBootFrames s;
    DisagreeingServers(s);
    const Watched w = Watch(s);
    ASSERT_EQ(w.clients.size(), 1u);
    std::vector<std::string> servers;
    for (const auto& id : w.clients[0].servers) servers.push_back(ToUtf8(id));
    EXPECT_EQ(servers, (std::vector<std::string>{"192.168.50.1", "192.168.50.3"}));

    // A second attempt starts afresh: only what answered it counts.
    PxeBootFrames again;
    FailedThenBootedAgain(again);
    const Watched second = Watch(again);
    ASSERT_EQ(second.clients.size(), 1u);
    // The missing file closes the first attempt with a failure and the finished transfer closes
    // the second, so Finish has nothing left to judge.
    EXPECT_EQ(second.sink.verdicts.size(), 2u) << "one verdict per attempt";
    EXPECT_EQ(ToUtf8(second.clients[0].bootFile), "EFI\\Boot\\other.efi");
    const auto whats = Whats(second.clients[0]);
    // A fresh attempt clears the answers and the file but not the timeline, where the DISCOVER of
    // the failed attempt has to remain.
    EXPECT_EQ(std::count(whats.begin(), whats.end(), "DISCOVER"), 2) << "the timeline keeps both attempts";
}

TEST(BootWatchTest, FollowsOnlyPxeClientsOrTheOnesNamed) {
    PxeBootFrames s;
    s.Boot(kMac, 1, 0, kClient, kKea, kFile, 600);
    // The second client has an address, a port and a file of its own, so mixing up the two
    // transfers would show in the results.
    s.Boot(kOtherMac, 2, 7, 0xC0A83297, kKea, "ipxe.efi", 600, 2071);
    // An ordinary DHCP client: no "PXEClient" vendor class.
    Wire::DhcpMessage laptop;
    laptop.op = 1;
    laptop.xid = 3;
    laptop.chaddr = {0x02, 0, 0, 0, 0, 3};
    // The single byte 1 marks a DISCOVER. As no vendor class option is set, this client must not
    // appear even when no addresses are named.
    laptop.options[Wire::kOptionMessageType] = std::string(1, 1);
    s.Udp(0, 68, 0xFFFFFFFF, 67, Wire::BuildDhcpMessage(laptop));

    const Watched all = Watch(s);
    ASSERT_EQ(all.clients.size(), 2u);
    EXPECT_EQ(all.clients[0].mac, kMac) << "in the order first seen";
    EXPECT_EQ(all.clients[1].mac, kOtherMac);
    EXPECT_EQ(BootModeOfArchitecture(all.clients[1].architecture), Dhcp::BootMode::UefiX64);

    const Watched one = Watch(s, 30, {kOtherMac});
    ASSERT_EQ(one.clients.size(), 1u);
    EXPECT_EQ(one.clients[0].mac, kOtherMac);
    EXPECT_EQ(one.clients[0].bytes, 600u);
}

TEST(BootWatchTest, AfterTheBootTheSystemsOwnDhcpIsNoNewAttempt) {
    PxeBootFrames s;
    s.Boot(kMac, 1, 0, kClient, kKea, kFile, 600);
    // The booted system asks for an address without "PXEClient"; so does UEFI HTTP boot.
    Wire::DhcpMessage os;
    os.op = 1;
    os.xid = 2;
    os.chaddr = kMac;
    os.options[Wire::kOptionMessageType] = std::string(1, 1);
    os.options[Wire::kOptionVendorClass] = "HTTPClient:Arch:00016";
    s.At(40).Udp(0, 68, 0xFFFFFFFF, 67, Wire::BuildDhcpMessage(os), kMac);
    s.Reply(2, kMac, 2, {kKea, kClient, "192.168.50.1", "other.efi"});
    // Both ways of choosing clients are tried: naming kMac must not lift the demand for a PXE
    // vendor class either.
    for (const auto& macs : {std::vector<Wire::MacAddress>{}, std::vector<Wire::MacAddress>{kMac}}) {
        const Watched w = Watch(s, 60, macs);
        ASSERT_EQ(w.clients.size(), 1u);
        EXPECT_EQ(w.clients[0].kind, VerdictKind::Success) << ToUtf8(w.clients[0].remarks);
        // The boot alone makes eight events, from DISCOVER to END, so one more would mean that the
        // system's own request or its answer was taken in.
        EXPECT_EQ(w.clients[0].events.size(), 8u) << "nothing of the later transaction";
        EXPECT_EQ(w.clients[0].servers.size(), 1u);
    }
}

TEST(BootWatchTest, ClientsAndEventsStayWithinTheirBounds) {
    PxeBootFrames s;
    for (std::uint8_t i = 1; i <= 5; ++i)
        s.At(i).Boot({0x52, 0x54, 0, 0, 0, i}, i, 0, kClient + i, kKea, kFile, 100,
                     static_cast<std::uint16_t>(2000 + i));
    // The first client comes back: its new attempt must not be lost to the bound.
    s.At(6).Discover({0x52, 0x54, 0, 0, 0, 5}, 99, 0);
    // Ten more DISCOVERs follow at 7 to 16 s. Together with the one at 6 s that is 11 events on
    // top of the 8 from the boot.
    for (int i = 0; i < 10; ++i) s.At(7 + i).Discover({0x52, 0x54, 0, 0, 0, 5}, 99, 0);
    BootWatchLimits limits;
    limits.maxClients = 3;
    limits.maxEventsPerClient = 4;
    const Watched w = Watch(s, 30, {}, limits);
    ASSERT_EQ(w.clients.size(), 3u);
    // With room for three, the fourth client pushes out the first and the fifth pushes out the
    // second. The third is then the oldest one left.
    EXPECT_EQ(w.dropped, 2u);
    EXPECT_EQ(w.clients[0].mac[5], 3) << "the least recently active went first";
    const BootWatchClient& busy = w.clients[2];
    EXPECT_EQ(busy.mac[5], 5);
    EXPECT_EQ(busy.events.size(), 4u);
    // Of 8 + 11 = 19 events the newest 4 are kept and 15 are counted as dropped, the number the
    // remarks repeat.
    EXPECT_EQ(busy.droppedEvents, 8u + 11u - 4u);
    EXPECT_NE(ToUtf8(busy.remarks).find("15 earlier events were dropped."), std::string::npos) << ToUtf8(busy.remarks);
    EXPECT_EQ(busy.kind, VerdictKind::Failure) << "its last attempt had no offer";
}

TEST(BootWatchTest, ALiveViewShowsAnAttemptInProgress) {
    PxeBootFrames s;
    s.Boot(kMac, 1, 0, kClient, kKea, kFile, 30832);
    BootWatch watch(ProbeClock::time_point{}, {}, nullptr);
    // The last six frames are three blocks with their ACKs, so the watch has seen 19 of the 22
    // blocks. Writing the bound as i + 6 also avoids subtracting from an unsigned size. Finish is
    // not called, since Clients must be readable in the middle of an attempt.
    for (std::size_t i = 0; i + 6 < s.frames.size(); ++i) watch.Feed(s.frames[i]);
    const auto clients = watch.Clients();
    ASSERT_EQ(clients.size(), 1u);
    EXPECT_EQ(clients[0].kind, VerdictKind::None) << "not judged while the transfer runs";
    EXPECT_EQ(clients[0].bytes, 19u * 1468u);
    EXPECT_EQ(ToUtf8(clients[0].bootFile), kFile);
}

TEST(BootWatchTest, GarbageAndStrangersAreIgnored) {
    PxeBootFrames s;
    s.Udp(kKea, 40000, kClient, 2070, {0, 3, 0, 1, 1, 2, 3});     // data of no transfer
    s.Rrq(kClient, 2070, kKea, kFile);                            // a client never seen
    s.Udp(kKea, 67, 0xFFFFFFFF, 68, {2, 1, 6, 0});                // a cut DHCP message
    s.Reply(2, kMac, 1, {kKea, kClient, "192.168.50.1", kFile});  // an answer to no one followed
    Platform::CapturedFrame junk;
    // Four bytes of an IPv4 header that states a total length of 20: reading on past the end of
    // the packet must not happen.
    junk.packet = {0x45, 0, 0, 20};
    s.frames.push_back(junk);
    const Watched w = Watch(s);
    EXPECT_TRUE(w.clients.empty());
    // The sink must stay silent too: none of these frames may be told as an event before it is
    // discarded.
    EXPECT_TRUE(w.sink.events.empty());
}

/// A capture that delivers a script's frames, then waits until the deadline or a stop.
class ScriptedCapture final : public Platform::FrameCapture {
public:
    explicit ScriptedCapture(std::vector<Platform::CapturedFrame> frames) : frames_(std::move(frames)) {}
    std::int32_t Open(const std::wstring& name) override { return name == L"eth0" ? 0 : Platform::kErrorNotFound; }
    std::int32_t Receive(ProbeClock::time_point deadline, const std::stop_token& stop,
                         Platform::CapturedFrame& frame) override {
        if (next_ < frames_.size()) {
            frame = frames_[next_++];
            // The script's times count from the clock's zero point, while RunBootWatch works with
            // the real clock. Stamping the frame on delivery makes it one that has just arrived.
            frame.time = ProbeClock::now();
            return 0;
        }
        std::mutex m;
        std::condition_variable_any woken;
        std::unique_lock lock(m);
        // Nothing notifies this condition and its predicate stays false, so a stray wakeup goes
        // back to waiting. Only the deadline or a stop request ends the wait.
        woken.wait_until(lock, stop, deadline, [] { return false; });
        // Both causes end the wait in the same way, so the token is asked afterwards which code to
        // return.
        return stop.stop_requested() ? Platform::kErrorCancelled : Platform::kErrorTimeout;
    }
    void Close() override { closed = true; }
    bool closed = false;

private:
    std::vector<Platform::CapturedFrame> frames_;
    std::size_t next_ = 0;
};

TEST(BootWatchTest, RunEndsAtItsDurationOrAtOnceWhenStopped) {
    PxeBootFrames s;
    s.Boot(kMac, 1, 0, kClient, kKea, kFile, 600);
    RecordingSink sink;
    BootWatchRequest request;
    request.interfaceName = L"eth0";
    // The capture hands out all its frames at once and then waits, so the run lasts until this
    // duration is over even though the boot is long complete.
    request.duration = 300ms;
    ScriptedCapture timed(s.frames);
    const BootWatchReport report = RunBootWatch(timed, request, sink, {});
    EXPECT_EQ(report.code, 0);
    ASSERT_EQ(report.clients.size(), 1u);
    EXPECT_EQ(report.clients[0].kind, VerdictKind::Success);
    EXPECT_TRUE(timed.closed);

    // No duration: only the stop ends it, from another thread, while the capture waits.
    request.duration.reset();
    ScriptedCapture endless(s.frames);
    std::stop_source stop;
    std::thread stopper([&] {
        std::this_thread::sleep_for(200ms);
        stop.request_stop();
    });
    const BootWatchReport stopped = RunBootWatch(endless, request, sink, stop.get_token());
    stopper.join();
    // A stop is a normal end of the watch: the cancelled code from Receive must not become the
    // report's code, and the clients seen so far are still returned.
    EXPECT_EQ(stopped.code, 0);
    EXPECT_EQ(stopped.clients.size(), 1u);

    request.interfaceName = L"nonesuch";
    ScriptedCapture missing({});
    // Here the error does reach the caller, because Open failed and there was nothing to watch.
    EXPECT_EQ(RunBootWatch(missing, request, sink, {}).code, Platform::kErrorNotFound);
}

/// A capture the watch reads late: the whole script arrived on the link while the watch was
/// held up (a slow terminal, a burst), and waits in the queue with its times of arrival; the
/// watch works through it slowly, a frame every perFrame.
class BackloggedCapture final : public Platform::FrameCapture {
public:
    BackloggedCapture(std::vector<Platform::CapturedFrame> frames, ProbeClock::duration heldUp,
                      ProbeClock::duration perFrame)
        : frames_(std::move(frames)), heldUp_(heldUp), perFrame_(perFrame) {}
    std::int32_t Open(const std::wstring&) override {
        // This moment becomes the zero point of the script, from which Receive works out the
        // arrival times.
        opened_ = ProbeClock::now();
        return 0;
    }
    std::int32_t Receive(ProbeClock::time_point deadline, const std::stop_token& stop,
                         Platform::CapturedFrame& frame) override {
        // The first call waits here; once that moment has passed, later calls go straight through.
        // Neither the deadline nor a stop cuts this sleep short, just as a watch that is held up
        // cannot react to them.
        std::this_thread::sleep_until(opened_ + heldUp_);
        if (next_ < frames_.size()) {
            std::this_thread::sleep_for(perFrame_);
            frame = frames_[next_++];
            // The frame keeps its arrival time, however late it is handed out: one scripted at 0.2
            // s gets 0.2 s after Open, even if it is read more than a second later.
            frame.time = opened_ + frame.time.time_since_epoch();
            return 0;
        }
        std::mutex m;
        std::condition_variable_any woken;
        std::unique_lock lock(m);
        woken.wait_until(lock, stop, deadline, [] { return false; });
        return stop.stop_requested() ? Platform::kErrorCancelled : Platform::kErrorTimeout;
    }
    void Close() override {}

private:
    std::vector<Platform::CapturedFrame> frames_;
    ProbeClock::duration heldUp_;
    ProbeClock::duration perFrame_;
    ProbeClock::time_point opened_{};
    std::size_t next_ = 0;
};

/// Two clients boot within 0.2 s; the second one's transfer stops after its first block.
PxeBootFrames TwoBootsOneStopping() {
    PxeBootFrames s;
    const PxeBootFrames::Answer kea{kKea, kClient, "192.168.50.1", kFile};
    const PxeBootFrames::Answer keaToOther{kKea, kClient + 1, "192.168.50.1", kFile};
    s.At(0.0).Discover(kMac, 1, 0);
    s.Reply(2, kMac, 1, kea);
    s.Request(kMac, 1, 0, kClient, kKea);
    s.Reply(5, kMac, 1, kea);
    s.Discover(kOtherMac, 2, 0);
    s.Reply(2, kOtherMac, 2, keaToOther);
    s.Request(kOtherMac, 2, 0, kClient + 1, kKea);
    s.Reply(5, kOtherMac, 2, keaToOther);
    // Both clients ask for the same file from the same server, so only their addresses and ports
    // keep the two transfers apart.
    s.At(0.05).Rrq(kClient, 2070, kKea, kFile, {}, kMac);
    s.Rrq(kClient + 1, 2071, kKea, kFile, {}, kOtherMac);
    s.At(0.1).Data(kKea, 40000, kClient, 2070, 1, 512);
    // This full block is the last frame for the second client, which stays at 512 bytes, idle from
    // 0.1 s on.
    s.Data(kKea, 40001, kClient + 1, 2071, 1, 512);
    // 100 bytes are less than a block, so the first client's transfer ends here with 612 bytes.
    s.At(0.2).Data(kKea, 40000, kClient, 2070, 2, 100);
    return s;
}

TEST(BootWatchTest, FramesReadLateCountByTheirArrivalAndAQuietTransferStillStops) {
    // The watch starts reading only 1 s after the boots, long after the idle limit of 0.3 s, and
    // takes 0.7 s to work through the queue.
    const PxeBootFrames s = TwoBootsOneStopping();
    RecordingSink sink;
    BootWatchRequest request;
    request.interfaceName = L"eth0";
    request.duration = 4s;
    request.limits.transferTimeout = 300ms;
    // The 13 frames at 50 ms each take about 0.65 s to read after the first second. Blocks 1 and 2
    // of the first client arrived 0.1 s apart, within the idle limit of 0.3 s. Measured by the
    // wall clock, block 1 would already be more than a second old when read, and that transfer
    // would wrongly count as stopped.
    BackloggedCapture capture(s.frames, 1s, 50ms);
    const BootWatchReport report = RunBootWatch(capture, request, sink, {});
    ASSERT_EQ(report.clients.size(), 2u);

    const BootWatchClient& whole = report.clients[0];
    EXPECT_EQ(whole.kind, VerdictKind::Success) << ToUtf8(whole.remarks);
    EXPECT_EQ(whole.bytes, 612u);
    ASSERT_FALSE(whole.events.empty());
    EXPECT_NEAR(whole.events.back().t, 0.2, 0.05) << "when the last block arrived, not when it was read";

    // The quiet one is judged while the watch runs, once the queue is read, not at its end.
    const BootWatchClient& stopped = report.clients[1];
    EXPECT_EQ(stopped.kind, VerdictKind::Failure);
    // With a start position of 0, rfind can match only at the very beginning. The number of
    // seconds at the end of the sentence is left out of the comparison.
    EXPECT_EQ(ToUtf8(stopped.remarks)
                  .rfind("The transfer of boot\\pxeboot.n12 from 192.168.50.1 stopped after 512 "
                         "bytes: nothing more came for",
                         0),
              0u)
        << ToUtf8(stopped.remarks);
    ASSERT_FALSE(stopped.events.empty());
    EXPECT_EQ(ToUtf8(stopped.events.back().what), "STOP");
    // The watch ends at 4 s, so a STOP before 3.5 s must have been found while it was still
    // running.
    EXPECT_LT(stopped.events.back().t, 3.5);
}

/// A sink held up at its first event, as a watch printing to a paused terminal is.
struct StallingSink : RecordingSink {
    void OnEvent(const BootWatchClient& client, const BootWatchEvent& event) override {
        // The list is still empty at the first event alone, since the base class adds the entry
        // after the sleep. Later events pass without delay.
        if (events.empty()) std::this_thread::sleep_for(1500ms);
        RecordingSink::OnEvent(client, event);
    }
};

TEST(BootWatchTest, FramesThatArrivedBeforeTheEndCountWhenTheWatchFellBehind) {
    // The watch's 1 s are over while its sink is still held up at the first DISCOVER; every
    // other frame of both boots arrived long before and waits in the queue.
    StallingSink sink;
    BootWatchRequest request;
    request.interfaceName = L"eth0";
    request.duration = 1s;
    request.limits.transferTimeout = 300ms;
    // The capture adds no delay of its own. The 1.5 s spent in the sink outlast the 1 s of the
    // watch, so its end has passed when the second frame is asked for. Frames that arrived before
    // that end must still be read.
    BackloggedCapture capture(TwoBootsOneStopping().frames, 0s, 0s);
    const BootWatchReport report = RunBootWatch(capture, request, sink, {});
    ASSERT_EQ(report.clients.size(), 2u);
    EXPECT_EQ(report.clients[0].kind, VerdictKind::Success) << ToUtf8(report.clients[0].remarks);
    EXPECT_EQ(report.clients[0].bytes, 612u);
    EXPECT_EQ(report.clients[1].kind, VerdictKind::Failure);
    // Its one block arrived at 0.1 s. When the watch ended at 1 s it had been quiet for 0.9 s,
    // three times the limit of 0.3 s, so it failed and is not in progress.
    EXPECT_EQ(report.clients[1].bytes, 512u);
    EXPECT_EQ(ToUtf8(report.clients[1].events.back().what), "STOP") << "idle since 0.1 s when the watch ended";
}

}  // namespace
