// The probe asking proxyDHCP servers on port 4011, as PXE firmware asks them.
#include "diagnostics/BootServerQuestions.h"

#include <gtest/gtest.h>

#include "FakeProbeLink.h"
#include "foundation/TextEncoding.h"

namespace {

using namespace Diagnostics;
using namespace Diagnostics::Probe;
using Tessaly::ToUtf8;
using TestDoubles::FakeProbeLink;

constexpr std::uint32_t kProxy = 0xC0A83203;  // 192.168.50.3
constexpr Wire::MacAddress kMac{0x02, 0, 0, 0, 0, 0x42};
const Wire::ClientGuid kGuid{1, 2, 3};

/// A proxyDHCP offer without a boot file, from server, as the probe kept it.
Wire::DhcpMessage ProxyOffer(std::uint32_t server, std::uint32_t xid, std::vector<BootProbeAnswer>& answers) {
    // Besides returning the message, this appends the matching answer to answers. A call written
    // as an argument of Ask runs before Ask's body, so the index passed alongside already exists
    // by then.
    Wire::DhcpMessage m;
    m.op = 2;
    m.xid = xid;
    m.chaddr = kMac;
    m.options[Wire::kOptionServerId] = {static_cast<char>(server >> 24), static_cast<char>(server >> 16),
                                        static_cast<char>(server >> 8), static_cast<char>(server)};
    m.options[Wire::kOptionVendorClass] = "PXEClient";
    BootProbeAnswer a;
    a.mode = Dhcp::BootMode::UefiX64;
    a.serverId = Tessaly::FromUtf8(Wire::DottedQuad(server));
    a.proxy = true;
    answers.push_back(a);
    return m;
}

TEST(BootServerQuestionsTest, AsksAsFirmwareAndTakesOnlyTheAnswerToItsQuestion) {
    FakeProbeLink link;
    // This function plays the boot server. It copies xid and chaddr from the request, by which a
    // DHCP client knows its own answer, and names a file but neither option 66 nor siaddr, so the
    // TFTP server has to be worked out from the one asked.
    link.AddBootServer(kProxy, [](const Wire::DhcpMessage& request) {
        Wire::DhcpMessage ack;
        ack.op = 2;
        ack.xid = request.xid;
        ack.chaddr = request.chaddr;
        // One byte with the value 5, a DHCPACK, and not the character "5".
        ack.options[Wire::kOptionMessageType] = std::string(1, 5);
        ack.options[Wire::kOptionBootFile] = "snponly.efi";
        return std::optional<Wire::DhcpMessage>(ack);
    });
    std::vector<BootProbeAnswer> answers;
    const auto offer = ProxyOffer(kProxy, 77, answers);
    BootServerQuestions questions(link, link.interface, kMac, kGuid);
    questions.Ask(answers, 0, offer, kProxy);
    EXPECT_EQ(answers[0].port4011, BootServerQuery::Silent) << "until it answers";
    ASSERT_EQ(link.bootRequests.size(), 1u);
    const Wire::DhcpMessage& sent = link.bootRequests[0];
    // The question reuses the xid of the offer it follows up, 77, and gives the interface's own
    // address as ciaddr.
    EXPECT_EQ(sent.xid, 77u);
    EXPECT_EQ(sent.chaddr, kMac);
    EXPECT_EQ(sent.ciaddr, link.interface.address);
    // The answer's mode, UefiX64, becomes architecture 7 in two bytes, high byte first. The length
    // is needed because the first byte is NUL.
    EXPECT_EQ(sent.Option(Wire::kOptionClientArchitecture), std::string("\0\x07", 2));

    Platform::ProbeDatagram datagram;
    ASSERT_EQ(link.ReceiveDhcp(Platform::ProbeClock::now(), {}, datagram), 0);
    Platform::ProbeDatagram stranger = datagram;
    // Only the source differs from the real answer, so a refusal can rest on nothing else. This
    // try comes first because the real answer closes the question.
    stranger.source = 0xC0A83209;
    EXPECT_FALSE(questions.Take(stranger, answers)) << "only the server asked may answer";
    ASSERT_TRUE(questions.Take(datagram, answers));
    EXPECT_EQ(answers[0].port4011, BootServerQuery::Answered);
    EXPECT_EQ(answers[0].rawBootFile, "snponly.efi");
    EXPECT_EQ(answers[0].rawTftpServer, "192.168.50.3") << "without 66 or siaddr it serves the file itself";
    EXPECT_EQ(ToUtf8(answers[0].port4011TftpServer), "192.168.50.3");
    EXPECT_FALSE(questions.Take(datagram, answers)) << "a question is answered once";

    const std::size_t sentBefore = link.tftpSent.size();
    questions.Resend();
    EXPECT_EQ(link.tftpSent.size(), sentBefore) << "nothing left to ask again";
}

TEST(BootServerQuestionsTest, ServersThatCannotBeAskedAreSaidSo) {
    FakeProbeLink link;
    std::vector<BootProbeAnswer> answers;
    Platform::ProbeInterface noAddress = link.interface;
    noAddress.address = 0;
    BootServerQuestions fromNowhere(link, noAddress, kMac, kGuid);
    // Without an address of its own the interface has nothing to put in ciaddr, so the question
    // can't be sent.
    fromNowhere.Ask(answers, 0, ProxyOffer(kProxy, 1, answers), kProxy);
    EXPECT_EQ(answers[0].port4011, BootServerQuery::CannotAsk);

    BootServerQuestions questions(link, link.interface, kMac, kGuid);
    questions.Ask(answers, 1, ProxyOffer(0x7F000001, 2, answers), 0x7F000001);
    EXPECT_EQ(answers[1].port4011, BootServerQuery::NotAsked) << "a loopback server id is no place to ask";
    // The link is shared by both objects, so this covers both earlier attempts: neither sent a
    // datagram.
    EXPECT_TRUE(link.tftpSent.empty());

    questions.Ask(answers, 2, ProxyOffer(kProxy, 3, answers), kProxy);  // no boot server there: silent
    questions.Resend();
    // One question and one repeat make 2. The loopback server was never asked, so Resend must not
    // send to it either.
    EXPECT_EQ(link.tftpSent.size(), 2u) << "asked, then asked again";
    EXPECT_EQ(answers[2].port4011, BootServerQuery::Silent);
}

}  // namespace
