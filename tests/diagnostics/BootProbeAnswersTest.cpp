// The offers the probe's DISCOVERs bring, read as a client of one firmware type reads them.
#include "diagnostics/BootProbeAnswers.h"

#include <gtest/gtest.h>

#include "foundation/TextEncoding.h"

namespace {

using namespace Diagnostics;
using namespace Diagnostics::Probe;
using Dhcp::BootMode;
using Tessaly::ToUtf8;

// Writes the address high byte first, as DHCP options carry it: 0xC0A83201 becomes the bytes C0 A8
// 32 01, which is 192.168.50.1.
std::string Quad(std::uint32_t a) {
    return {static_cast<char>(a >> 24), static_cast<char>(a >> 16), static_cast<char>(a >> 8), static_cast<char>(a)};
}

TEST(BootProbeAnswersTest, AnOfferReadsAsFirmwareReadsIt) {
    Wire::DhcpMessage m;
    m.yiaddr = 0xC0A83264;
    m.siaddr = 0xC0A83201;
    m.file = "from-file.0";
    m.options[Wire::kOptionServerId] = Quad(0xC0A83201);
    // The length is given because the text holds a NUL: built from the pointer alone, the string
    // would end there. The value is cut at the NUL and then loses the blank and the tab, so 12 of
    // its 19 bytes remain.
    m.options[Wire::kOptionTftpServer] = std::string("tftp.example \t\0junk", 19);
    m.options[Wire::kOptionBootFile] = std::string("pxe\x01.0\0", 7);
    m.options[Wire::kOptionVendorSpecific] = "\x06\x01\x08";
    // The sender ends in .9 and option 54 in .1, so a mix-up of sender and serverId would show.
    const BootProbeAnswer a = ToAnswer(BootMode::UefiX64, m, 0xC0A83209);
    EXPECT_EQ(a.mode, BootMode::UefiX64);
    EXPECT_EQ(ToUtf8(a.serverId), "192.168.50.1") << "option 54 names the server";
    EXPECT_EQ(ToUtf8(a.sender), "192.168.50.9");
    EXPECT_FALSE(a.proxy);
    EXPECT_EQ(a.rawBootFile, "pxe\x01.0") << "option 67 before file, up to its NUL";
    EXPECT_EQ(ToUtf8(a.option67), "pxe\\x01.0");
    EXPECT_EQ(a.rawTftpServer, "tftp.example") << "trailing blanks trimmed as firmware trims them";
    EXPECT_EQ(ToUtf8(a.option43), "060108");
    EXPECT_FALSE(WithoutAddress(a));

    // Without options 54, 66 and 67: the sender, siaddr and file stand in.
    Wire::DhcpMessage proxy;
    proxy.siaddr = 0xC0A83203;
    proxy.file = "ipxe.efi";
    proxy.options[Wire::kOptionVendorClass] = "PXEClient";
    const BootProbeAnswer p = ToAnswer(BootMode::Legacy, proxy, 0xC0A83203);
    EXPECT_TRUE(p.proxy);
    EXPECT_EQ(ToUtf8(p.serverId), "192.168.50.3");
    EXPECT_EQ(p.rawBootFile, "ipxe.efi");
    EXPECT_EQ(p.rawTftpServer, "192.168.50.3");
    EXPECT_TRUE(p.yiaddr.empty());
    EXPECT_FALSE(WithoutAddress(p)) << "a proxyDHCP answer gives no address by design";
    // The message is otherwise unchanged. Without the vendor class it no longer reads as a
    // proxyDHCP answer, so its zero yiaddr now counts as a missing address.
    proxy.options.erase(Wire::kOptionVendorClass);
    EXPECT_TRUE(WithoutAddress(ToAnswer(BootMode::Legacy, proxy, 0xC0A83203)));
}

TEST(BootProbeAnswersTest, AddressesNoClientCanReach) {
    const std::vector<std::pair<std::uint32_t, std::wstring>> cases = {
        {0, L"the unspecified address"},        {0x7F000001, L"a loopback address"},
        {0xFFFFFFFF, L"the broadcast address"}, {0xE0000001, L"a multicast address"},
        {0xF0000001, L"a reserved address"},    {0xC0A83201, L""},
    };
    for (const auto& [address, why] : cases) EXPECT_EQ(UnusableAddress(address), why) << address;
}

TEST(BootProbeAnswersTest, TheLogKeepsEachAnswerOnceAndCountsWhatIsPastItsBound) {
    std::vector<BootProbeAnswer> kept;
    std::size_t notShown = 0;
    AnswerLog log(kept, notShown);
    // Apart from the mode only the sender varies, so two answers of one mode differ by that field
    // alone.
    auto answer = [](BootMode mode, std::uint32_t sender) {
        BootProbeAnswer a;
        a.mode = mode;
        a.serverId = L"192.168.50.1";
        a.sender = Tessaly::FromUtf8(Wire::DottedQuad(sender));
        return a;
    };
    EXPECT_TRUE(log.Keep(1, answer(BootMode::Legacy, 1)));
    EXPECT_FALSE(log.Keep(1, answer(BootMode::Legacy, 1))) << "the same answer to a DISCOVER sent again";
    EXPECT_TRUE(log.Keep(1, answer(BootMode::Legacy, 2))) << "a second sender claiming the server id";
    // Two answers are already kept, so of these kMaxAnswersPerMode new senders the last two find
    // no room and are counted in notShown.
    for (std::uint32_t s = 3; s < 3 + kMaxAnswersPerMode; ++s) log.Keep(1, answer(BootMode::Legacy, s));
    EXPECT_EQ(kept.size(), kMaxAnswersPerMode);
    EXPECT_EQ(notShown, 2u);
    // This is the loop's last sender, one of the two turned away. The log has to remember those as
    // well, or a repeat would raise the count to 3.
    EXPECT_FALSE(log.Keep(1, answer(BootMode::Legacy, 3 + kMaxAnswersPerMode - 1)));
    EXPECT_EQ(notShown, 2u) << "an answer past the bound counts once";
    // The list already holds kMaxAnswersPerMode answers, so the bound can't be on its total size.
    EXPECT_TRUE(log.Keep(2, answer(BootMode::UefiX64, 1))) << "each firmware type has its own bound";
}

}  // namespace
