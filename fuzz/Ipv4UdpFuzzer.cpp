// IPv4 packets as the probe's packet socket and the watch's capture hand them over: a
// sequence of frames, each after its length (two bytes, big-endian), read as the watch
// reads them (ReadIpv4Udp, also cut short) and put through the reassembly and the whole
// packet reader the probe uses, which is the same reading.

#include <algorithm>

#include "FuzzSupport.h"
#include "wire/Ipv4UdpFrame.h"

namespace {

/// The watch's reading of a frame: what it points at lies in the frame, and a capture that
/// cut the frame shorter (but kept both headers) reads the same headers and a prefix of it.
void CheckCapturedReading(const std::uint8_t* frame, std::size_t length) {
    Wire::Ipv4UdpView view;
    if (!Wire::ReadIpv4Udp(frame, length, view)) return;
    const auto offset = static_cast<std::size_t>(view.payload - frame);
    IMV_FUZZ_CHECK(offset >= 28 && offset <= 68 && offset + view.available <= length);
    IMV_FUZZ_CHECK(view.available <= view.length);
    IMV_FUZZ_CHECK(view.cutShort || view.firstFragment || view.available == view.length);
    // Only a whole datagram's checksum is checked.
    const Wire::UdpChecksum checksum = Wire::CheckUdpChecksum(view);
    IMV_FUZZ_CHECK((view.firstFragment || view.available != view.length) == (checksum == Wire::UdpChecksum::Unchecked));
    Wire::UdpDatagram whole;
    if (Wire::ParseIpv4Udp(frame, length, whole)) {
        IMV_FUZZ_CHECK(!view.cutShort && !view.firstFragment && view.headerChecksumOk);
        IMV_FUZZ_CHECK(whole.source == view.source && whole.destination == view.destination &&
                       whole.sourcePort == view.sourcePort && whole.destinationPort == view.destinationPort);
        IMV_FUZZ_CHECK(whole.payload.size() == view.available &&
                       std::equal(whole.payload.begin(), whole.payload.end(), view.payload));
    }
    const std::size_t cut = offset + (length - offset) / 2;
    if (cut >= length) return;
    Wire::Ipv4UdpView shorter;
    IMV_FUZZ_CHECK(Wire::ReadIpv4Udp(frame, cut, shorter));
    IMV_FUZZ_CHECK(shorter.source == view.source && shorter.destination == view.destination &&
                   shorter.sourcePort == view.sourcePort && shorter.destinationPort == view.destinationPort);
    IMV_FUZZ_CHECK(shorter.payload == view.payload && shorter.length == view.length);
    IMV_FUZZ_CHECK(shorter.available == std::min(view.available, cut - offset));
    IMV_FUZZ_CHECK(shorter.headerChecksumOk == view.headerChecksumOk);
    if (shorter.available != shorter.length)
        IMV_FUZZ_CHECK(Wire::CheckUdpChecksum(shorter) == Wire::UdpChecksum::Unchecked);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Wire::Ipv4Reassembly reassembly;
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::size_t length = std::min<std::size_t>((data[at] << 8) | data[at + 1], size - at - 2);
        const std::uint8_t* frame = data + at + 2;
        at += 2 + length;
        CheckCapturedReading(frame, length);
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
        // The checksum written checks out.
        Wire::Ipv4UdpView built;
        IMV_FUZZ_CHECK(Wire::ReadIpv4Udp(again.data(), again.size(), built) &&
                       Wire::CheckUdpChecksum(built) == Wire::UdpChecksum::Right);
    }
    return 0;
}
