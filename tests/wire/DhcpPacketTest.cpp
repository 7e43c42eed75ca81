// DHCP messages of a PXE client: what goes on the wire, and what is read back.
#include <gtest/gtest.h>

#include "wire/DhcpPacket.h"

#include <tuple>

namespace {

using namespace Wire;

// Checks that DHCP messages are built and read correctly, down to single bytes. Built messages are
// compared at fixed offsets and then parsed back, while the parser also gets replies put together
// by hand, so a mistake shared by builder and parser does not cancel itself out. Later tests cover
// the boot request with its menu item, the menu inside option 43, and the text forms of addresses.
// This MAC address is the client in the built messages and the expected result of the text
// parsing.
const MacAddress kMac{0x02, 0x49, 0x4d, 0x56, 0x00, 0x07};

// Takes numbers so that zero bytes and values above 127 can be written plainly; a string literal
// would end at its first zero when converted.
std::string Bytes(std::initializer_list<int> values) {
    std::string text;
    for (int v : values) text.push_back(static_cast<char>(v));
    return text;
}

/// A reply built byte by byte, independent of the code under test.
std::vector<std::uint8_t> RawReply(const std::vector<std::uint8_t>& options, std::uint32_t xid = 0x11223344) {
    // 236 bytes of fixed fields and 4 of magic cookie come before the options. All else stays
    // zero, and no End option is added, so a test can leave it out.
    std::vector<std::uint8_t> p(240 + options.size(), 0);
    p[0] = 2;
    // Network byte order: 0x11223344 becomes 11 22 33 44.
    p[4] = xid >> 24;
    p[5] = (xid >> 16) & 0xFF;
    p[6] = (xid >> 8) & 0xFF;
    p[7] = xid & 0xFF;
    p[236] = 99;  // magic cookie
    p[237] = 130;
    p[238] = 83;
    p[239] = 99;
    std::copy(options.begin(), options.end(), p.begin() + 240);
    return p;
}

TEST(PxeDiscoverTest, CarriesWhatEachFirmwareSends) {
    struct Case {
        std::uint16_t architecture;
        std::string vendorClass;
    };
    // The architecture appears in the class as five digits with leading zeros, so 7 gives 00007.
    for (const Case& c : {Case{0, "PXEClient:Arch:00000:UNDI:002001"}, Case{6, "PXEClient:Arch:00006:UNDI:002001"},
                          Case{7, "PXEClient:Arch:00007:UNDI:002001"}}) {
        SCOPED_TRACE(c.architecture);
        EXPECT_EQ(PxeVendorClass(c.architecture), c.vendorClass);
        PxeDiscover discover;
        discover.xid = 0xA1B2C3D4;
        discover.mac = kMac;
        discover.architecture = c.architecture;
        // Each byte differs from its neighbours (F0, F1, F2 and so on), so a shifted or reordered
        // GUID would show.
        for (std::size_t i = 0; i < discover.guid.size(); ++i) discover.guid[i] = static_cast<std::uint8_t>(0xF0 + i);
        const auto wire = BuildPxeDiscover(discover);

        // The fixed part, read straight off the bytes.
        ASSERT_GE(wire.size(), 241u);
        EXPECT_EQ(wire[0], 1);  // request
        EXPECT_EQ(wire[1], 1);  // Ethernet
        EXPECT_EQ(wire[2], 6);
        EXPECT_EQ((std::vector<std::uint8_t>(wire.begin() + 4, wire.begin() + 8)),
                  (std::vector<std::uint8_t>{0xA1, 0xB2, 0xC3, 0xD4}));
        // Bytes 10 and 11 are the flags, and the broadcast flag is the top bit of the first. A
        // client without an address needs it to receive the answer.
        EXPECT_EQ(wire[10], 0x80) << "broadcast flag";
        // The hardware address field starts at byte 28.
        EXPECT_TRUE(std::equal(kMac.begin(), kMac.end(), wire.begin() + 28));
        EXPECT_EQ(wire[240], 53) << "the message type comes first";
        EXPECT_EQ(wire.back(), 255);

        DhcpMessage read;
        // The second reading goes through the parser, which also shows that it accepts what the
        // builder makes.
        ASSERT_TRUE(ParseDhcpMessage(wire.data(), wire.size(), read));
        EXPECT_EQ(read.MessageType(), 1);
        EXPECT_EQ(read.xid, 0xA1B2C3D4u);
        EXPECT_EQ(read.chaddr, kMac);
        EXPECT_EQ(read.Option(kOptionParameterList), Bytes({1, 3, 43, 60, 66, 67}));
        EXPECT_EQ(read.Option(kOptionVendorClass), c.vendorClass);
        // Two bytes, high byte first. The 0 in front holds because all the cases are below 256.
        EXPECT_EQ(read.Option(kOptionClientArchitecture), Bytes({0, c.architecture}));
        // Type 1 is UNDI, followed by version 2.1, the same as 002001 in the vendor class.
        EXPECT_EQ(read.Option(kOptionNetworkInterfaceId), Bytes({1, 2, 1}));
        // A type byte of 0 comes before the GUID itself. The string is made with a count, since
        // "\0" alone would give an empty one.
        std::string guid(1, '\0');
        guid.append(discover.guid.begin(), discover.guid.end());
        EXPECT_EQ(read.Option(kOptionClientGuid), guid);
        EXPECT_FALSE(read.HasOption(kOptionRequestedAddress)) << "a probe asks for no address";
    }
}

TEST(ParseDhcpMessageTest, ReadsOptionsFromEveryAreaAndJoinsRepeats) {
    // Option 52 = 3: more options in the file field, then in sname (RFC 2131 order).
    auto p = RawReply({53, 1, 2, 0, 0, 43, 2, 'a', 'b', 52, 1, 3, 43, 1, 'c', 255, 67, 1, 'x'});
    // Goes to byte 108, where the file field starts. The 43 in it continues the option from the
    // main area.
    const std::uint8_t inFile[] = {66, 3, '1', '.', '2', 43, 1, 'd', 255};
    std::copy(std::begin(inFile), std::end(inFile), p.begin() + 108);
    // Goes to byte 44, the start of sname. The zero in front is padding, as are the zeros left
    // after "boot".
    const std::uint8_t inSname[] = {0, 67, 4, 'b', 'o', 'o', 't'};  // no End: the area ends by size
    std::copy(std::begin(inSname), std::end(inSname), p.begin() + 44);

    DhcpMessage m;
    ASSERT_TRUE(ParseDhcpMessage(p.data(), p.size(), m));
    EXPECT_EQ(m.MessageType(), 2);
    // "ab" and "c" come from the main area and "d" from the file field.
    EXPECT_EQ(m.Option(43), "abcd") << "repeats are joined in order, across areas";
    EXPECT_EQ(m.Option(66), "1.2");
    EXPECT_EQ(m.Option(67), "boot") << "nothing after the main area's End is read";
    // Both fields held options here, so their bytes must not turn up as names too.
    EXPECT_TRUE(m.file.empty());
    EXPECT_TRUE(m.sname.empty());
}

TEST(ParseDhcpMessageTest, NamesStopAtTheirFieldEvenWithoutNul) {
    auto p = RawReply({53, 1, 2, 255});
    // sname ends where file begins, so a reader that looked only for a NUL would run on into the F
    // bytes.
    std::fill(p.begin() + 44, p.begin() + 108, 'S');   // sname, 64 bytes, no NUL
    std::fill(p.begin() + 108, p.begin() + 236, 'F');  // file, 128 bytes, no NUL
    DhcpMessage m;
    ASSERT_TRUE(ParseDhcpMessage(p.data(), p.size(), m));
    EXPECT_EQ(m.sname, std::string(64, 'S'));
    EXPECT_EQ(m.file, std::string(128, 'F'));
}

TEST(ParseDhcpMessageTest, OptionTextEndsAtItsNulAndAddressesAreFourBytes) {
    const auto p = RawReply({53,  1,   2, 67, 9, 'p', 'x', 'e', '.', '0', 0, 'j', 'u', 'n', 66, 3,
                             't', 'f', 0, 54, 4, 192, 168, 50,  1,   50,  3, 10,  0,   0,   255});
    DhcpMessage m;
    ASSERT_TRUE(ParseDhcpMessage(p.data(), p.size(), m));
    // The option is nine bytes long, "pxe.0", a NUL and "jun"; the text stops at the NUL and drops
    // the rest.
    EXPECT_EQ(m.OptionText(kOptionBootFile), "pxe.0");
    EXPECT_EQ(m.OptionText(kOptionTftpServer), "tf");
    // An absent option reads as empty text, but as no address at all in the last check below.
    EXPECT_EQ(m.OptionText(kOptionVendorClass), "");
    EXPECT_EQ(m.OptionAddress(kOptionServerId), std::optional<std::uint32_t>(0xC0A83201));
    EXPECT_EQ(m.OptionAddress(kOptionRequestedAddress), std::nullopt) << "three bytes are no address";
    EXPECT_EQ(m.OptionAddress(kOptionVendorClass), std::nullopt);
}

TEST(ParseDhcpMessageTest, RejectsWhatIsNotAWellFormedMessage) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // A well-formed reply with one byte of the cookie changed, so nothing else can be the reason
    // for the refusal.
    auto badCookie = RawReply({53, 1, 2, 255});
    badCookie[236] = 98;
    // Value 1 puts options in the file field only. The code and length fill its last two bytes,
    // 126 and 127, so the nine data bytes would lie outside the field although the packet itself
    // goes on.
    auto overloadedFileOverruns = RawReply({52, 1, 1, 255});
    overloadedFileOverruns[108 + 126] = 43;
    overloadedFileOverruns[108 + 127] = 9;  // runs past the file field
    // Each case breaks one rule. 239 bytes are one short of the 240 needed, option 67 claims 20
    // bytes where 2 follow, and an overload value has to be from 1 to 3.
    const std::vector<Case> cases = {
        {"shorter than the fixed part and cookie", std::vector<std::uint8_t>(239, 0)},
        {"no magic cookie", badCookie},
        {"option length past the end", RawReply({53, 1, 2, 67, 20, 'a', 'b'})},
        {"option code without a length", RawReply({53, 1, 2, 67})},
        {"overload value out of range", RawReply({52, 1, 4, 255})},
        {"overload with two bytes", RawReply({52, 2, 1, 1, 255})},
        {"option overruns the overloaded file field", overloadedFileOverruns},
    };
    for (const auto& c : cases) {
        DhcpMessage m;
        EXPECT_FALSE(ParseDhcpMessage(c.bytes.data(), c.bytes.size(), m)) << c.what;
    }
    DhcpMessage m;
    EXPECT_FALSE(ParseDhcpMessage(nullptr, 0, m));
}

TEST(BuildDhcpMessageTest, RoundTripsAndSplitsLongOptions) {
    DhcpMessage offer;
    offer.op = 2;
    offer.xid = 7;
    offer.yiaddr = 0xC0A83264;
    offer.siaddr = 0xC0A83201;
    offer.chaddr = kMac;
    offer.file = "pxelinux.0";
    offer.sname = "tftp-host";
    offer.options[kOptionMessageType] = Bytes({2});
    // An option's length is a single byte, so at most 255 fit in one piece; 300 could go as 255
    // and 45. The parser has to join them again.
    offer.options[kOptionVendorSpecific] = std::string(300, 'v');  // two pieces on the wire
    offer.options[kOptionBootFile] = "";
    const auto wire = BuildDhcpMessage(offer);
    DhcpMessage read;
    ASSERT_TRUE(ParseDhcpMessage(wire.data(), wire.size(), read));
    EXPECT_EQ(read.yiaddr, offer.yiaddr);
    EXPECT_EQ(read.siaddr, offer.siaddr);
    EXPECT_EQ(read.file, offer.file);
    EXPECT_EQ(read.sname, offer.sname);
    // Comparing the whole map also shows that the builder adds no options of its own.
    EXPECT_EQ(read.options, offer.options);
    EXPECT_TRUE(read.HasOption(kOptionBootFile)) << "an empty option is still present";
}

TEST(PxeBootRequestTest, CarriesTheDiscoversOptionsAndTheChosenItem) {
    PxeBootRequest request;
    request.xid = 0x01020304;
    request.mac = kMac;
    request.ciaddr = 0xC0A83202;
    request.architecture = 7;
    request.bootItemType = 0x8001;
    auto wire = BuildPxeBootRequest(request);
    DhcpMessage read;
    ASSERT_TRUE(ParseDhcpMessage(wire.data(), wire.size(), read));
    EXPECT_EQ(read.op, 1);
    EXPECT_EQ(read.MessageType(), 3) << "a REQUEST";
    EXPECT_EQ(read.flags, 0) << "unicast: the client holds its address";
    EXPECT_EQ(read.ciaddr, 0xC0A83202u);
    EXPECT_EQ(read.chaddr, kMac);
    EXPECT_EQ(read.Option(kOptionVendorClass), "PXEClient:Arch:00007:UNDI:002001");
    EXPECT_EQ(read.Option(kOptionClientArchitecture), Bytes({0, 7}));
    EXPECT_EQ(read.Option(kOptionParameterList), Bytes({1, 3, 43, 60, 66, 67}));
    // Sub-option 71 with four bytes: the item type 0x8001, high byte first, then layer 0, and 255
    // as the end.
    EXPECT_EQ(read.Option(kOptionVendorSpecific), Bytes({71, 4, 0x80, 0x01, 0, 0, 255}));

    // The same read object is filled again, so the check below also needs the parser to drop the
    // options of the earlier message.
    request.bootItemType.reset();
    wire = BuildPxeBootRequest(request);
    ASSERT_TRUE(ParseDhcpMessage(wire.data(), wire.size(), read));
    EXPECT_FALSE(read.HasOption(kOptionVendorSpecific)) << "no menu, no item";
}

TEST(PxeBootRequestTest, FirstMenuItemOfOption43) {
    // Discovery control, then a menu of two items, then a prompt: as dnsmasq sends them.
    const std::string dnsmasq = Bytes({6,    1, 8,   9,   13,  0x80, 0x00, 4, 'B', 'I', 'O', 'S', 0x80,
                                       0x01, 3, 'P', 'X', 'E', 10,   4,    0, 'g', 'o', '!', 255});
    // The menu's 13 bytes are two items of type (2), text length (1) and text: 2+1+4 for "BIOS"
    // and 2+1+3 for "PXE". Only the first item's type comes back.
    EXPECT_EQ(FirstPxeBootMenuItem(dnsmasq), 0x8000);
    EXPECT_EQ(FirstPxeBootMenuItem(""), std::nullopt);
    EXPECT_EQ(FirstPxeBootMenuItem(Bytes({6, 1, 8, 255})), std::nullopt) << "no menu";
    // The two type bytes are there, but the text length after them is missing.
    EXPECT_EQ(FirstPxeBootMenuItem(Bytes({9, 2, 0x80, 0})), std::nullopt) << "an item cut short";
    EXPECT_EQ(FirstPxeBootMenuItem(Bytes({9, 9, 0x80})), std::nullopt) << "a sub-option past the end";
}

TEST(AddressTextTest, DottedQuadAndMac) {
    // The highest byte is the first part of the text: C0 A8 01 00 reads 192.168.1.0.
    EXPECT_EQ(DottedQuad(0xC0A80100), "192.168.1.0");
    EXPECT_EQ(DottedQuad(0xFFFFFFFF), "255.255.255.255");
    EXPECT_EQ(FormatMac(kMac), "02:49:4d:56:00:07");
    // The whole text has to be an address: four parts of at most 255, no part of four digits even
    // if its value is 1, and nothing after the last one, not even a tab.
    for (const auto& [text, valid, address] :
         std::vector<std::tuple<std::string, bool, std::uint32_t>>{{"192.168.77.1", true, 0xC0A84D01},
                                                                   {"0.0.0.0", true, 0},
                                                                   {"255.255.255.255", true, 0xFFFFFFFF},
                                                                   {"192.168.77.1\t", false, 0},
                                                                   {"192.168.77", false, 0},
                                                                   {"192.168.77.256", false, 0},
                                                                   {"192.168.77.0001", false, 0},
                                                                   {"tftp.lan", false, 0},
                                                                   {"", false, 0}}) {
        std::uint32_t parsed = 1;
        EXPECT_EQ(ParseDottedQuad(text, parsed), valid) << text;
        if (valid) {
            EXPECT_EQ(parsed, address) << text;
        }
    }

    struct Case {
        const char* text;
        bool valid;
    };
    // Colons or dashes and either letter case are accepted, but not a mix of separators, a
    // separator at the end or groups of four digits.
    for (const Case& c :
         {Case{"02:49:4d:56:00:07", true}, Case{"02-49-4D-56-00-07", true}, Case{"02:49:4d:56:00", false},
          Case{"02:49:4d:56:00:07:", false}, Case{"02:49-4d:56:00:07", false}, Case{"02:49:4g:56:00:07", false},
          Case{"0249.4d56.0007", false}, Case{"", false}}) {
        MacAddress mac{};
        EXPECT_EQ(ParseMac(c.text, mac), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(mac, kMac) << c.text;
        }
    }
}

}  // namespace
