// IPv4 and UDP headers written and read below the socket layer.
#include <gtest/gtest.h>

#include "wire/Ipv4UdpFrame.h"

namespace {

using namespace Wire;

TEST(Ipv4UdpFrameTest, ChecksumMatchesAKnownHeader) {
    // A published IPv4 header (192.168.0.1 -> 192.168.0.199, UDP) whose checksum is 0xb861.
    std::vector<std::uint8_t> header = {0x45, 0x00, 0x00, 0x73, 0x00, 0x00, 0x40, 0x00, 0x40, 0x11,
                                        0x00, 0x00, 0xc0, 0xa8, 0x00, 0x01, 0xc0, 0xa8, 0x00, 0xc7};
    EXPECT_EQ(InternetChecksum(header.data(), header.size()), 0xb861);
    header[10] = 0xb8;
    header[11] = 0x61;
    EXPECT_EQ(InternetChecksum(header.data(), header.size()), 0) << "a correct header sums to zero";
}

TEST(Ipv4UdpFrameTest, BroadcastDiscoverFrameRoundTrips) {
    UdpDatagram d;
    d.source = 0;
    d.destination = 0xFFFFFFFF;
    d.sourcePort = 68;
    d.destinationPort = 67;
    d.payload = {1, 2, 3, 4, 5};  // odd length: the checksum pads a zero byte
    const auto frame = BuildIpv4Udp(d);
    ASSERT_EQ(frame.size(), 20u + 8u + 5u);
    EXPECT_EQ(InternetChecksum(frame.data(), 20), 0);
    // UDP checksum over the pseudo header and the segment must come out zero as well.
    std::vector<std::uint8_t> pseudo = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 17, 0, 13};
    pseudo.insert(pseudo.end(), frame.begin() + 20, frame.end());
    EXPECT_EQ(InternetChecksum(pseudo.data(), pseudo.size()), 0);

    UdpDatagram read;
    ASSERT_TRUE(ParseIpv4Udp(frame.data(), frame.size(), read));
    EXPECT_EQ(read.source, d.source);
    EXPECT_EQ(read.destination, d.destination);
    EXPECT_EQ(read.sourcePort, 68);
    EXPECT_EQ(read.destinationPort, 67);
    EXPECT_EQ(read.payload, d.payload);

    // Link layers may pad short frames: the IP total length decides where the packet ends.
    auto padded = frame;
    padded.resize(60, 0);
    ASSERT_TRUE(ParseIpv4Udp(padded.data(), padded.size(), read));
    EXPECT_EQ(read.payload, d.payload);
}

TEST(Ipv4UdpFrameTest, RejectsWhatIsNotOneWholeUdpPacket) {
    UdpDatagram d;
    d.source = 0xC0A83201;
    d.destination = 0xC0A83202;
    d.sourcePort = 67;
    d.destinationPort = 68;
    d.payload.assign(300, 0xAB);
    const auto good = BuildIpv4Udp(d);
    auto withHeaderFix = [](std::vector<std::uint8_t> p) {  // keeps the header checksum right
        p[10] = p[11] = 0;
        const std::uint16_t sum = InternetChecksum(p.data(), 20);
        p[10] = static_cast<std::uint8_t>(sum >> 8);
        p[11] = static_cast<std::uint8_t>(sum);
        return p;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    auto p = good;
    p[6] |= 0x20;  // more fragments
    cases.push_back({"first fragment", withHeaderFix(p)});
    p = good;
    p[7] = 0x10;  // fragment offset
    cases.push_back({"later fragment", withHeaderFix(p)});
    p = good;
    p[9] = 6;
    cases.push_back({"TCP", withHeaderFix(p)});
    p = good;
    p[0] = 0x44;
    cases.push_back({"header length below 20", withHeaderFix(p)});
    p = good;
    p[0] = 0x65;
    cases.push_back({"IPv6 version nibble", withHeaderFix(p)});
    p = good;
    p[12] ^= 1;
    cases.push_back({"bad header checksum", p});
    p = good;
    p.resize(p.size() - 1);
    cases.push_back({"truncated below the total length", p});
    p = good;
    p[24] = 0x02;  // UDP length 0x02xx > what the IP packet holds
    p[25] = 0xFF;
    cases.push_back({"UDP length past the packet", p});
    p = good;
    p[24] = 0;
    p[25] = 4;
    cases.push_back({"UDP length below its header", p});
    cases.push_back({"ten bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 10)});
    for (const auto& c : cases) {
        UdpDatagram read;
        EXPECT_FALSE(ParseIpv4Udp(c.bytes.data(), c.bytes.size(), read)) << c.what;
    }
}

}  // namespace
