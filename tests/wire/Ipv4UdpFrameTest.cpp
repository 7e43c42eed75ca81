// IPv4 and UDP headers written and read below the socket layer.
#include <gtest/gtest.h>

#include "wire/Ipv4UdpFrame.h"

#include <algorithm>

namespace {

using namespace Wire;

/// The packet with its (20-byte) header's checksum made right again after an edit.
std::vector<std::uint8_t> WithHeaderFix(std::vector<std::uint8_t> p) {
    p[10] = p[11] = 0;
    const std::uint16_t sum = InternetChecksum(p.data(), 20);
    p[10] = static_cast<std::uint8_t>(sum >> 8);
    p[11] = static_cast<std::uint8_t>(sum);
    return p;
}

TEST(Ipv4UdpFrameTest, ChecksumMatchesAKnownHeader) {
    // A published IPv4 header (192.168.0.1 -> 192.168.0.199, UDP) whose checksum is 0xb861.
    std::vector<std::uint8_t> header = {0x45, 0x00, 0x00, 0x73, 0x00, 0x00, 0x40, 0x00, 0x40, 0x11,
                                        0x00, 0x00, 0xc0, 0xa8, 0x00, 0x01, 0xc0, 0xa8, 0x00, 0xc7};
    // The checksum field at bytes 10 and 11 is zero here, as it must be while the sum is computed.
    EXPECT_EQ(InternetChecksum(header.data(), header.size()), 0xb861);
    // With the result stored in its field, the same function becomes the check: it returns 0 for
    // an intact header. The tests below use it both ways.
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
    // The twelve bytes above are source, destination, a zero, protocol 17 and the UDP length of
    // 13, which is 8 header bytes plus 5 of payload. Their even count keeps the segment's 16-bit
    // words aligned, so summing both in one run gives the true UDP sum.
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
    // The packet is 33 bytes, so 27 zeros follow it. Taking the payload from the buffer size
    // instead would return 32 bytes rather than 5.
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
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    auto p = good;
    p[6] |= 0x20;  // more fragments
    cases.push_back({"first fragment", WithHeaderFix(p)});
    p = good;
    p[7] = 0x10;  // fragment offset
    cases.push_back({"later fragment", WithHeaderFix(p)});
    p = good;
    p[9] = 6;
    cases.push_back({"TCP", WithHeaderFix(p)});
    p = good;
    p[0] = 0x44;
    cases.push_back({"header length below 20", WithHeaderFix(p)});
    p = good;
    p[0] = 0x65;
    cases.push_back({"IPv6 version nibble", WithHeaderFix(p)});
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

TEST(Ipv4UdpFrameTest, ReadsTheHeadersOfWhatACaptureSees) {
    UdpDatagram d;
    d.source = 0xC0A83201;
    d.destination = 0xC0A83296;
    d.sourcePort = 40000;
    d.destinationPort = 2070;
    d.payload.assign(300, 0xAB);
    const auto good = BuildIpv4Udp(d);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool read;
        std::size_t available = 0;
        bool firstFragment = false;
        bool cutShort = false;
        bool headerChecksumOk = true;
    };
    std::vector<Case> cases;
    cases.push_back({"a whole packet", good, true, 300});
    auto p = good;
    p.resize(60);
    cases.push_back({"cut short by the capture", p, true, 32, false, true});
    p = good;
    p.resize(28);
    cases.push_back({"only the headers kept", p, true, 0, false, true});
    p = good;
    p[6] |= 0x20;
    p[2] = 0;  // the first fragment holds 100 of the 300 bytes
    p[3] = 128;
    p.resize(128);
    cases.push_back({"first fragment", WithHeaderFix(p), true, 100, true});
    p = good;
    p[8] ^= 1;  // the time to live
    cases.push_back({"bad header checksum, reported", p, true, 300, false, false, false});
    p = good;
    p.resize(p.size() + 18, 0);
    cases.push_back({"link-layer padding past the total length", p, true, 300});
    p = good;
    p[7] = 0x10;
    cases.push_back({"later fragment", WithHeaderFix(p), false});
    p = good;
    p[9] = 6;
    cases.push_back({"TCP", WithHeaderFix(p), false});
    p = good;
    p[0] = 0x65;
    cases.push_back({"IPv6 version nibble", WithHeaderFix(p), false});
    p = good;
    p[24] = 0;
    p[25] = 4;
    cases.push_back({"UDP length below its header", p, false});
    p = good;
    p[24] = 0x02;
    p[25] = 0xFF;
    cases.push_back({"UDP length past a whole packet", p, false});
    cases.push_back({"UDP header cut off", std::vector<std::uint8_t>(good.begin(), good.begin() + 27), false});
    for (const auto& c : cases) {
        Ipv4UdpView view;
        ASSERT_EQ(ReadIpv4Udp(c.bytes.data(), c.bytes.size(), view), c.read) << c.what;
        if (!c.read) continue;
        EXPECT_EQ(view.source, d.source) << c.what;
        EXPECT_EQ(view.destination, d.destination) << c.what;
        EXPECT_EQ(view.sourcePort, 40000) << c.what;
        EXPECT_EQ(view.destinationPort, 2070) << c.what;
        EXPECT_EQ(view.payload, c.bytes.data() + 28) << c.what;
        EXPECT_EQ(view.length, 300u) << c.what;
        EXPECT_EQ(view.available, c.available) << c.what;
        EXPECT_EQ(view.firstFragment, c.firstFragment) << c.what;
        EXPECT_EQ(view.cutShort, c.cutShort) << c.what;
        EXPECT_EQ(view.headerChecksumOk, c.headerChecksumOk) << c.what;
        // The reading of whole packets is this one, and accepts only what is whole and sound.
        UdpDatagram whole;
        EXPECT_EQ(ParseIpv4Udp(c.bytes.data(), c.bytes.size(), whole),
                  !c.firstFragment && !c.cutShort && c.headerChecksumOk)
            << c.what;
    }
}

/// The IPv4 fragments of a datagram, each carrying up to size bytes of its payload.
std::vector<std::vector<std::uint8_t>> Fragments(const std::vector<std::uint8_t>& packet, std::size_t size) {
    // The packet needs a plain 20-byte header, and size must be a multiple of 8 whenever more than
    // one piece results: offsets are stored divided by 8, and a remainder would be lost.
    std::vector<std::vector<std::uint8_t>> pieces;
    for (std::size_t offset = 0; offset < packet.size() - 20; offset += size) {
        const std::size_t length = std::min(size, packet.size() - 20 - offset);
        // Each piece starts from the original header and so keeps the identification, addresses
        // and protocol by which fragments of one datagram are matched.
        std::vector<std::uint8_t> piece(packet.begin(), packet.begin() + 20);
        piece.insert(piece.end(), packet.begin() + 20 + static_cast<std::ptrdiff_t>(offset),
                     packet.begin() + 20 + static_cast<std::ptrdiff_t>(offset + length));
        const bool more = offset + length < packet.size() - 20;
        // The more-fragments bit shares a 16-bit field with the offset. For 1480-byte pieces the
        // second has offset 185, so with more to follow the field is 0x20B9.
        const std::uint16_t flags = static_cast<std::uint16_t>((more ? 0x2000 : 0) | (offset / 8));
        piece[2] = static_cast<std::uint8_t>(piece.size() >> 8);
        piece[3] = static_cast<std::uint8_t>(piece.size());
        piece[6] = static_cast<std::uint8_t>(flags >> 8);
        piece[7] = static_cast<std::uint8_t>(flags);
        // This comes after the length and flags are written, because the checksum has to cover
        // their new values.
        piece[10] = piece[11] = 0;
        const std::uint16_t sum = InternetChecksum(piece.data(), 20);
        piece[10] = static_cast<std::uint8_t>(sum >> 8);
        piece[11] = static_cast<std::uint8_t>(sum);
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

TEST(Ipv4UdpFrameTest, ChecksTheUdpChecksumOfWhatWasRead) {
    // 192.168.50.1:67 -> 255.255.255.255:68 carrying "PXEClient" (an odd length): its UDP
    // checksum, worked out apart from this code, is 0x3128.
    UdpDatagram d;
    d.source = 0xC0A83201;
    d.destination = 0xFFFFFFFF;
    d.sourcePort = 67;
    d.destinationPort = 68;
    const std::string text = "PXEClient";
    d.payload.assign(text.begin(), text.end());
    const auto good = BuildIpv4Udp(d);
    ASSERT_EQ(good[26], 0x31);
    ASSERT_EQ(good[27], 0x28);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        UdpChecksum expected;
    };
    std::vector<Case> cases;
    cases.push_back({"as built", good, UdpChecksum::Right});
    auto p = good;
    p[26] = p[27] = 0;
    cases.push_back({"none computed", p, UdpChecksum::Absent});
    p = good;
    p[28] ^= 0x01;  // one bit of the payload
    cases.push_back({"a payload bit flipped", p, UdpChecksum::Wrong});
    p = good;
    p[15] ^= 0x02;  // the source address: in the pseudo header only
    cases.push_back({"another source address", WithHeaderFix(p), UdpChecksum::Wrong});
    p = good;
    p[27] ^= 0x10;
    cases.push_back({"the checksum itself changed", p, UdpChecksum::Wrong});
    // 0xFFFF and 0 are the same sum; a sender writes 0xFFFF for a computed 0.
    UdpDatagram zero = d;
    zero.payload = {0x0C, 0xAA};  // makes the computed sum 0, sent as 0xFFFF
    const auto allOnes = BuildIpv4Udp(zero);
    ASSERT_EQ(allOnes[26], 0xFF);
    ASSERT_EQ(allOnes[27], 0xFF);
    cases.push_back({"a computed 0 sent as 0xffff", allOnes, UdpChecksum::Right});
    p = good;
    p.resize(good.size() - 2);
    cases.push_back({"cut short by the capture", p, UdpChecksum::Unchecked});
    p = good;
    p[28] ^= 0x01;
    p[6] |= 0x20;  // the datagram's first fragment: its checksum covers what is not here
    cases.push_back({"first fragment", WithHeaderFix(p), UdpChecksum::Unchecked});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Ipv4UdpView view;
        ASSERT_TRUE(ReadIpv4Udp(c.bytes.data(), c.bytes.size(), view));
        EXPECT_EQ(CheckUdpChecksum(view), c.expected);
    }
    EXPECT_EQ(CheckUdpChecksum(Ipv4UdpView{}), UdpChecksum::Unchecked) << "nothing read";
}

TEST(Ipv4ReassemblyTest, PutsFragmentsBackTogetherInAnyOrder) {
    UdpDatagram d;
    d.source = 0xC0A83201;
    d.destination = 0xFFFFFFFF;
    d.sourcePort = 67;
    d.destinationPort = 68;
    // The UDP header and 3000 bytes make 3008, cut into 1480 + 1480 + 48. The byte pattern repeats
    // every 256 bytes, which does not divide 1480, so pieces put back in the wrong place change
    // the payload.
    for (int i = 0; i < 3000; ++i) d.payload.push_back(static_cast<std::uint8_t>(i * 7));
    auto packet = BuildIpv4Udp(d);
    packet[4] = 0x12;  // an identification of its own
    auto pieces = Fragments(packet, 1480);
    ASSERT_EQ(pieces.size(), 3u);
    // The last index of each order is the piece that completes the datagram. The third order
    // repeats piece 1, which must neither fail nor count as progress towards completion.
    for (const auto& order : std::vector<std::vector<std::size_t>>{{0, 1, 2}, {2, 0, 1}, {1, 1, 2, 0}}) {
        // A new object for each order, since all three use the same identification and pieces left
        // from one would mix with the next.
        Ipv4Reassembly reassembly;
        std::vector<std::uint8_t> whole;
        UdpDatagram read;
        for (std::size_t i = 0; i + 1 < order.size(); ++i)
            EXPECT_EQ(reassembly.Add(pieces[order[i]].data(), pieces[order[i]].size(), whole),
                      Ipv4Reassembly::Outcome::Pending);
        ASSERT_EQ(reassembly.Add(pieces[order.back()].data(), pieces[order.back()].size(), whole),
                  Ipv4Reassembly::Outcome::Complete);
        // ParseIpv4Udp refuses fragments, wrong lengths and bad header checksums, so this also
        // shows that the rebuilt header has been made that of one whole packet.
        ASSERT_TRUE(ParseIpv4Udp(whole.data(), whole.size(), read));
        EXPECT_EQ(read.payload, d.payload);
        EXPECT_EQ(read.source, d.source);
    }
    Ipv4Reassembly reassembly;
    std::vector<std::uint8_t> whole;
    EXPECT_EQ(reassembly.Add(packet.data(), packet.size(), whole), Ipv4Reassembly::Outcome::NotAFragment);
}

TEST(Ipv4ReassemblyTest, DropsWhatCannotBeADatagramAndStaysBounded) {
    UdpDatagram d;
    d.destinationPort = 68;
    d.payload.assign(2000, 1);
    const auto pieces = Fragments(BuildIpv4Udp(d), 1480);
    std::vector<std::uint8_t> whole;
    {
        Ipv4Reassembly reassembly;
        auto odd = pieces[0];  // a middle piece whose length is not a multiple of 8
        // 1500 bytes become 1497, leaving 1477 of data, which no following offset in units of 8
        // could continue. Length and checksum are then rewritten so that the odd size is the only
        // fault.
        odd.resize(odd.size() - 3);
        odd[3] = static_cast<std::uint8_t>(odd.size());
        odd[2] = static_cast<std::uint8_t>(odd.size() >> 8);
        odd[10] = odd[11] = 0;
        const std::uint16_t sum = InternetChecksum(odd.data(), 20);
        odd[10] = static_cast<std::uint8_t>(sum >> 8);
        odd[11] = static_cast<std::uint8_t>(sum);
        EXPECT_EQ(reassembly.Add(odd.data(), odd.size(), whole), Ipv4Reassembly::Outcome::Invalid);
        auto bad = pieces[1];
        bad[10] ^= 1;  // header checksum
        EXPECT_EQ(reassembly.Add(bad.data(), bad.size(), whole), Ipv4Reassembly::Outcome::Invalid);
    }
    {
        // Later pieces of many datagrams whose first piece never comes: only the newest are kept,
        // so the first datagram's pieces are gone when its first piece finally arrives.
        Ipv4Reassembly reassembly;
        // One datagram more than the limit, told apart by the identification's low byte alone. The
        // counter is a uint8_t, so kMaxPending + 1 must stay within 255 or the loop would not end.
        for (std::uint8_t id = 0; id < Ipv4Reassembly::kMaxPending + 1; ++id) {
            auto piece = pieces[1];
            piece[5] = id;
            piece[10] = piece[11] = 0;
            const std::uint16_t sum = InternetChecksum(piece.data(), 20);
            piece[10] = static_cast<std::uint8_t>(sum >> 8);
            piece[11] = static_cast<std::uint8_t>(sum);
            EXPECT_EQ(reassembly.Add(piece.data(), piece.size(), whole), Ipv4Reassembly::Outcome::Pending);
        }
        auto first = pieces[0];
        first[5] = 0;
        first[10] = first[11] = 0;
        const std::uint16_t sum = InternetChecksum(first.data(), 20);
        first[10] = static_cast<std::uint8_t>(sum >> 8);
        first[11] = static_cast<std::uint8_t>(sum);
        // Had the second piece of datagram 0 still been held, this one would complete it. Pending
        // proves that the oldest entry made way for the newest.
        EXPECT_EQ(reassembly.Add(first.data(), first.size(), whole), Ipv4Reassembly::Outcome::Pending);
    }
}

}  // namespace
