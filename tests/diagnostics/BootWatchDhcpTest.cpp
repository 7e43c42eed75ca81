// What the watch takes from DHCP and proxyDHCP messages into a client's attempt.
#include "diagnostics/BootWatchDhcp.h"

#include <gtest/gtest.h>

#include "foundation/TextEncoding.h"
#include "support/PxeBootFrames.h"

namespace {

using namespace Diagnostics;
using namespace Diagnostics::Watch;
using Tessaly::ToUtf8;
using TestSupport::PxeBootFrames;

// Builds DHCP conversations as captured frames, hands them to WatchDhcp and checks what the
// client's entry holds afterwards. FeedDhcp first reads the IPv4 and UDP headers of each frame, as
// WatchDhcp takes the parsed view along with the frame. A PXE DISCOVER creates the client or
// starts its next attempt; replies then count by their transaction id, and become answers, a
// leased address or a NAK. Some tests feed a second script into the same table, so the state left
// by the first one is part of what they check.
constexpr std::uint32_t kKea = 0xC0A83201;     // 192.168.50.1
constexpr std::uint32_t kProxy = 0xC0A83203;   // 192.168.50.3
constexpr std::uint32_t kClient = 0xC0A83296;  // 192.168.50.150
constexpr Wire::MacAddress kMac{0x52, 0x54, 0x00, 0x12, 0x34, 0x56};

/// Every frame of the script between DHCP ports, read as the watch reads them.
void FeedDhcp(WatchedClients& w, const PxeBootFrames& s) {
    for (const auto& frame : s.frames) {
        Wire::Ipv4UdpView udp;
        // A failed ASSERT returns from this helper and not from the calling test, so feeding stops
        // there and the test goes on with the frames taken so far.
        ASSERT_TRUE(Wire::ReadIpv4Udp(frame.packet.data(), frame.packet.size(), udp));
        // Port 4011 has to pass as a DHCP port too, because the proxyDHCP exchange of the first
        // test runs over it.
        ASSERT_TRUE(IsDhcpPort(udp.sourcePort) && IsDhcpPort(udp.destinationPort));
        WatchDhcp(w, frame, udp);
    }
}

std::vector<std::string> Events(const Client& c) {
    std::vector<std::string> events;
    for (const auto& e : c.shown.events) events.push_back(ToUtf8(e.what + L" " + e.detail));
    return events;
}

TEST(BootWatchDhcpTest, AnswersToTheFirmwaresTransactionsBecomeTheAttempt) {
    PxeBootFrames s;
    s.Discover(kMac, 7, 7);
    s.Reply(2, kMac, 7, {kKea, kClient, "", ""});                        // an address, no file
    s.Reply(2, kMac, 7, {kProxy, 0, "", "", true});                      // proxyDHCP, names no file
    // The DISCOVER opened transaction 7, so this reply must leave neither an answer nor an event:
    // five replies are sent and four answers are expected.
    s.Reply(2, kMac, 99, {kKea, kClient, "192.168.50.1", "other.efi"});  // another transaction
    s.Request(kMac, 7, 7, kClient, kKea);
    s.Reply(5, kMac, 7, {kKea, kClient, "192.168.50.1", "ipxe.efi"});
    s.Request(kMac, 7, 7, kClient, kProxy, 4011);
    s.Reply(5, kMac, 7, {kProxy, 0, "", "snponly.efi", false, 4011});  // a 4011 answer: proxyDHCP by its port
    WatchedClients w({}, {}, nullptr, {});
    FeedDhcp(w, s);
    Client* c = w.Find(KeyOf(kMac));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->shown.architecture, std::optional<std::uint16_t>(7));
    EXPECT_EQ(ToUtf8(c->shown.vendorClass), "PXEClient:Arch:00007:UNDI:002001");
    EXPECT_EQ(c->discovers, 1u);
    ASSERT_EQ(c->answers.size(), 4u);
    EXPECT_FALSE(c->answers[0].proxy);
    EXPECT_TRUE(c->answers[1].proxy);
    EXPECT_EQ(c->answers[2].bootFile, "ipxe.efi");
    EXPECT_TRUE(c->answers[3].proxy);
    EXPECT_EQ(c->answers[3].tftpServer, "192.168.50.3") << "siaddr stands in for option 66";
    // The proxyDHCP ACK came last and carries no address; it must not wipe out the one the DHCP
    // server granted before it.
    EXPECT_EQ(c->address, kClient);
    EXPECT_EQ(w.byAddress.at(kClient), KeyOf(kMac));
    EXPECT_EQ(Events(*c), (std::vector<std::string>{
                              "DISCOVER xid 0x00000007, arch 7, PXEClient:Arch:00007:UNDI:002001",
                              "OFFER xid 0x00000007, server 192.168.50.1, address 192.168.50.150, next server "
                              "192.168.50.1, no boot file",
                              "OFFER xid 0x00000007, server 192.168.50.3, proxyDHCP, next server 192.168.50.3, no "
                              "boot file",
                              "REQUEST xid 0x00000007, address 192.168.50.150, server 192.168.50.1",
                              "ACK xid 0x00000007, server 192.168.50.1, address 192.168.50.150, next server "
                              "192.168.50.1, option 66 192.168.50.1, option 67 ipxe.efi",
                              "REQUEST xid 0x00000007, address 192.168.50.150, server 192.168.50.3, to the "
                              "proxyDHCP port 4011",
                              "ACK xid 0x00000007, server 192.168.50.3, proxyDHCP, next server 192.168.50.3, option "
                              "67 snponly.efi",
                          }));
}

TEST(BootWatchDhcpTest, ANewDiscoverAfterAVerdictStartsAFreshAttempt) {
    PxeBootFrames s;
    s.Discover(kMac, 1, 0);
    s.Reply(2, kMac, 1, {kKea, kClient, "192.168.50.1", "pxe.0"});
    s.Reply(6, kMac, 1, {kKea, 0, "", ""});  // a NAK is told, not kept as an answer
    WatchedClients w({}, {}, nullptr, {});
    FeedDhcp(w, s);
    Client* c = w.Find(KeyOf(kMac));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->answers.size(), 1u);
    EXPECT_EQ(ToUtf8(c->shown.events.back().what), "NAK");
    w.Verdict(*c, ProbeClock::time_point{} + std::chrono::hours(1));
    ASSERT_TRUE(c->judged);

    PxeBootFrames again;
    again.Discover(kMac, 2, 0);
    FeedDhcp(w, again);
    // The test reads the reset state through the pointer it took earlier, so a fresh attempt has
    // to reuse the client's entry and not replace it.
    EXPECT_FALSE(c->judged);
    EXPECT_EQ(c->shown.kind, VerdictKind::None);
    EXPECT_TRUE(c->answers.empty());
    // The count starts again with the attempt; carried over from the first one it would be 2.
    EXPECT_EQ(c->discovers, 1u);
    EXPECT_TRUE(c->shown.bootFile.empty());
}

TEST(BootWatchDhcpTest, ANakStandsUntilALaterRequestIsGranted) {
    PxeBootFrames s;
    s.Discover(kMac, 1, 0);
    s.Reply(2, kMac, 1, {kKea, kClient, "192.168.50.1", "pxe.0"});
    s.Request(kMac, 1, 0, kClient, kKea);
    Wire::DhcpMessage nak;
    nak.op = 2;
    nak.xid = 1;
    nak.chaddr = kMac;
    // One byte of value 6 is the DHCP message type NAK.
    nak.options[Wire::kOptionMessageType] = std::string(1, 6);
    nak.options[Wire::kOptionServerId] = std::string("\xC0\xA8\x32\x01", 4);
    // Option 56 carries the server's text, which must reach both the stored NAK and the end of its
    // event line.
    nak.options[56] = "lease of another network";
    s.Udp(kKea, 67, 0xFFFFFFFF, 68, Wire::BuildDhcpMessage(nak));
    WatchedClients w({}, {}, nullptr, {});
    FeedDhcp(w, s);
    Client* c = w.Find(KeyOf(kMac));
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->nak);
    EXPECT_EQ(c->nak->server, kKea);
    EXPECT_EQ(c->nak->message, "lease of another network");
    EXPECT_EQ(Events(*c).back(), "NAK xid 0x00000001, server 192.168.50.1: lease of another network");

    // The client starts over in the same attempt and is granted its address this time.
    PxeBootFrames granted;
    // No verdict came in between, so transaction 2 joins the attempt under way. If the watch held
    // on to transaction 1, it would pass over the ACK below and the NAK would stay.
    granted.Discover(kMac, 2, 0);
    granted.Reply(2, kMac, 2, {kKea, kClient, "192.168.50.1", "pxe.0"});
    granted.Request(kMac, 2, 0, kClient, kKea);
    granted.Reply(5, kMac, 2, {kKea, kClient, "192.168.50.1", "pxe.0"});
    FeedDhcp(w, granted);
    EXPECT_FALSE(c->nak);
    EXPECT_EQ(c->address, kClient);
}

TEST(BootWatchDhcpTest, OnlyFollowedPxeFirmwareStartsAClient) {
    PxeBootFrames s;
    s.Discover(kMac, 1, 0);
    // The list names a single other address, so a genuine PXE DISCOVER from kMac is still passed
    // over.
    WatchedClients other({}, {{0x52, 0x54, 0, 0, 0, 9}}, nullptr, {});
    FeedDhcp(other, s);
    EXPECT_TRUE(other.clients.empty()) << "not a client named";

    // The booted system asks without "PXEClient"; an answer alone starts nothing either.
    Wire::DhcpMessage m;
    m.op = 1;
    m.xid = 5;
    m.chaddr = kMac;
    // One byte of value 1 makes this a DISCOVER; with no vendor class option set, nothing marks it
    // as PXE firmware.
    m.options[Wire::kOptionMessageType] = std::string(1, 1);
    PxeBootFrames plain;
    plain.Udp(0, 68, 0xFFFFFFFF, 67, Wire::BuildDhcpMessage(m), kMac);
    plain.Reply(2, kMac, 5, {kKea, kClient, "192.168.50.1", "pxe.0"});
    WatchedClients w({}, {}, nullptr, {});
    FeedDhcp(w, plain);
    EXPECT_TRUE(w.clients.empty());
}

}  // namespace
