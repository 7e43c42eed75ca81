// IPv4 packets as the probe's packet socket hands them over: a sequence of frames, each
// after its length (two bytes, big-endian), put through the reassembly and the UDP reader.

#include "FuzzSupport.h"
#include "wire/Ipv4UdpFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Wire::Ipv4Reassembly reassembly;
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::size_t length = std::min<std::size_t>((data[at] << 8) | data[at + 1], size - at - 2);
        const std::uint8_t* frame = data + at + 2;
        at += 2 + length;
        std::vector<std::uint8_t> whole;
        const auto outcome = reassembly.Add(frame, length, whole);
        const std::uint8_t* packet = frame;
        std::size_t packetSize = length;
        if (outcome == Wire::Ipv4Reassembly::Outcome::Complete) {
            // A reassembled datagram is one well-formed, unfragmented IPv4 packet.
            IMV_FUZZ_CHECK(whole.size() >= 20 && whole.size() <= 0xFFFF);
            IMV_FUZZ_CHECK(((whole[2] << 8) | whole[3]) == static_cast<int>(whole.size()));
            IMV_FUZZ_CHECK(Wire::InternetChecksum(whole.data(), static_cast<std::size_t>(whole[0] & 0x0F) * 4) == 0);
            IMV_FUZZ_CHECK(whole[6] == 0 && whole[7] == 0);
            packet = whole.data();
            packetSize = whole.size();
        } else if (outcome != Wire::Ipv4Reassembly::Outcome::NotAFragment) {
            continue;
        }
        Wire::UdpDatagram datagram;
        if (!Wire::ParseIpv4Udp(packet, packetSize, datagram)) continue;
        IMV_FUZZ_CHECK(datagram.payload.size() + 28 <= packetSize);
        // What was read is written back into a packet that reads the same.
        const auto again = Wire::BuildIpv4Udp(datagram);
        Wire::UdpDatagram read;
        IMV_FUZZ_CHECK(Wire::ParseIpv4Udp(again.data(), again.size(), read));
        IMV_FUZZ_CHECK(read.payload == datagram.payload && read.source == datagram.source &&
                       read.destination == datagram.destination && read.sourcePort == datagram.sourcePort &&
                       read.destinationPort == datagram.destinationPort);
    }
    return 0;
}
