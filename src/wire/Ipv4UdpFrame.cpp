#include "wire/Ipv4UdpFrame.h"

#include <algorithm>

namespace Wire {
namespace {

constexpr std::uint8_t kProtocolUdp = 17;
constexpr std::size_t kIpHeaderSize = 20;
constexpr std::size_t kUdpHeaderSize = 8;

void Put16(std::uint8_t* p, std::uint16_t value) {
    p[0] = static_cast<std::uint8_t>(value >> 8);
    p[1] = static_cast<std::uint8_t>(value);
}

void Put32(std::uint8_t* p, std::uint32_t value) {
    Put16(p, static_cast<std::uint16_t>(value >> 16));
    Put16(p + 2, static_cast<std::uint16_t>(value));
}

std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

std::uint32_t Get32(const std::uint8_t* p) { return (std::uint32_t{Get16(p)} << 16) | Get16(p + 2); }

// Carries pile up in the upper 16 bits for InternetChecksum to fold. An odd last byte counts as
// the high half of a zero-padded word: 01 02 03 adds 0x0102 and 0x0300.
std::uint32_t Sum(const std::uint8_t* data, std::size_t size, std::uint32_t sum) {
    for (std::size_t i = 0; i + 1 < size; i += 2) sum += Get16(data + i);
    if (size % 2 != 0) sum += static_cast<std::uint32_t>(data[size - 1]) << 8;
    return sum;
}

}  // namespace

// The initial value lets a pseudo header be summed in beforehand. Folding loops because adding the
// carry can carry again: 0x1FFFF becomes 0x10000, then 1.
std::uint16_t InternetChecksum(const std::uint8_t* data, std::size_t size, std::uint32_t initial) {
    std::uint32_t sum = Sum(data, size, initial);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

std::vector<std::uint8_t> BuildIpv4Udp(const UdpDatagram& d) {
    const std::size_t udpLength = kUdpHeaderSize + d.payload.size();
    std::vector<std::uint8_t> p(kIpHeaderSize + udpLength, 0);
    p[0] = 0x45;  // version 4, five 32-bit words of header
    Put16(&p[2], static_cast<std::uint16_t>(p.size()));
    p[8] = 64;
    p[9] = kProtocolUdp;
    Put32(&p[12], d.source);
    Put32(&p[16], d.destination);
    // Must come after the other header fields are set and while the checksum bytes are still 0,
    // since it sums them all.
    Put16(&p[10], InternetChecksum(p.data(), kIpHeaderSize));

    std::uint8_t* udp = &p[kIpHeaderSize];
    Put16(udp, d.sourcePort);
    Put16(udp + 2, d.destinationPort);
    Put16(udp + 4, static_cast<std::uint16_t>(udpLength));
    std::copy(d.payload.begin(), d.payload.end(), udp + kUdpHeaderSize);
    // Pseudo header: source, destination, protocol and UDP length.
    std::uint32_t pseudo = (d.source >> 16) + (d.source & 0xFFFF) + (d.destination >> 16) + (d.destination & 0xFFFF) +
                           kProtocolUdp + static_cast<std::uint32_t>(udpLength);
    std::uint16_t checksum = InternetChecksum(udp, udpLength, pseudo);
    Put16(udp + 6, checksum == 0 ? 0xFFFF : checksum);  // 0 would mean "no checksum"
    return p;
}

bool ReadIpv4Udp(const std::uint8_t* data, std::size_t size, Ipv4UdpView& view) {
    if (data == nullptr || size < kIpHeaderSize + kUdpHeaderSize || (data[0] >> 4) != 4) return false;
    if (data[9] != kProtocolUdp) return false;
    const std::size_t headerSize = static_cast<std::size_t>(data[0] & 0x0F) * 4;
    const std::size_t totalLength = Get16(data + 2);
    if (headerSize < kIpHeaderSize || size < headerSize + kUdpHeaderSize || totalLength < headerSize + kUdpHeaderSize)
        return false;
    const std::uint16_t fragment = Get16(data + 6);
    if ((fragment & 0x1FFF) != 0) return false;  // a later fragment carries no UDP header
    const bool firstFragment = (fragment & 0x2000) != 0;
    const std::uint8_t* udp = data + headerSize;
    const std::size_t udpLength = Get16(udp + 4);
    if (udpLength < kUdpHeaderSize) return false;
    // A first fragment holds only the head of what its UDP length announces.
    if (!firstFragment && headerSize + udpLength > totalLength) return false;
    view.source = Get32(data + 12);
    view.destination = Get32(data + 16);
    view.sourcePort = Get16(udp);
    view.destinationPort = Get16(udp + 2);
    view.payload = udp + kUdpHeaderSize;
    view.length = udpLength - kUdpHeaderSize;
    view.available = std::min(std::min(size, totalLength) - headerSize - kUdpHeaderSize, view.length);
    view.firstFragment = firstFragment;
    view.cutShort = size < totalLength;
    view.headerChecksumOk = InternetChecksum(data, headerSize) == 0;
    return true;
}

UdpChecksum CheckUdpChecksum(const Ipv4UdpView& view) {
    if (view.payload == nullptr || view.firstFragment || view.available != view.length) return UdpChecksum::Unchecked;
    const std::uint8_t* udp = view.payload - kUdpHeaderSize;
    if (Get16(udp + 6) == 0) return UdpChecksum::Absent;
    const std::size_t udpLength = kUdpHeaderSize + view.length;
    const std::uint32_t pseudo = (view.source >> 16) + (view.source & 0xFFFF) + (view.destination >> 16) +
                                 (view.destination & 0xFFFF) + kProtocolUdp + static_cast<std::uint32_t>(udpLength);
    // Summed with its checksum, a datagram sums to all ones: the complement is 0.
    return InternetChecksum(udp, udpLength, pseudo) == 0 ? UdpChecksum::Right : UdpChecksum::Wrong;
}

bool ParseIpv4Udp(const std::uint8_t* data, std::size_t size, UdpDatagram& datagram) {
    Ipv4UdpView view;
    if (!ReadIpv4Udp(data, size, view)) return false;
    if (view.firstFragment || view.cutShort || !view.headerChecksumOk) return false;
    datagram.source = view.source;
    datagram.destination = view.destination;
    datagram.sourcePort = view.sourcePort;
    datagram.destinationPort = view.destinationPort;
    datagram.payload.assign(view.payload, view.payload + view.available);
    return true;
}

Ipv4Reassembly::Outcome Ipv4Reassembly::Add(const std::uint8_t* data, std::size_t size,
                                            std::vector<std::uint8_t>& whole) {
    if (data == nullptr || size < kIpHeaderSize || (data[0] >> 4) != 4) return Outcome::Invalid;
    const std::size_t headerSize = static_cast<std::size_t>(data[0] & 0x0F) * 4;
    const std::size_t totalLength = Get16(data + 2);
    if (headerSize < kIpHeaderSize || totalLength < headerSize || totalLength > size) return Outcome::Invalid;
    const std::uint16_t flags = Get16(data + 6);
    const bool more = (flags & 0x2000) != 0;
    // The field counts 8-byte units: 185 means byte 1480.
    const std::size_t offset = static_cast<std::size_t>(flags & 0x1FFF) * 8;
    if (!more && offset == 0) return Outcome::NotAFragment;
    if (InternetChecksum(data, headerSize) != 0) return Outcome::Invalid;
    const std::size_t length = totalLength - headerSize;
    // All fragments but the last carry whole 8-byte units; none may reach past 64 KiB.
    if ((more && (length == 0 || length % 8 != 0)) || offset + length + headerSize > 0xFFFF) return Outcome::Invalid;

    const std::uint32_t source = Get32(data + 12);
    const std::uint32_t destination = Get32(data + 16);
    const std::uint16_t id = Get16(data + 4);
    // Fragments belong together when source, destination, id and protocol all match.
    auto it = std::find_if(pending_.begin(), pending_.end(), [&](const Partial& p) {
        return p.source == source && p.destination == destination && p.id == id && p.protocol == data[9];
    });
    if (it == pending_.end()) {
        if (pending_.size() == kMaxPending) pending_.pop_front();
        Partial partial;
        partial.source = source;
        partial.destination = destination;
        partial.id = id;
        partial.protocol = data[9];
        pending_.push_back(std::move(partial));
        // Adding to a deque invalidates its iterators, so this one is taken anew.
        it = std::prev(pending_.end());
    }
    Partial& p = *it;
    if (!more) {
        // A second, different end means a broken or forged datagram: start it afresh.
        if (p.total != 0 && p.total != offset + length) {
            pending_.erase(it);
            return Outcome::Invalid;
        }
        // Cannot be 0, because an unfragmented packet has already returned above; 0 is therefore
        // free to mean that the end is not known yet.
        p.total = offset + length;
    }
    // Fragments may come in any order. A gap is filled with zeros for now but stays unmarked in
    // covered, and overlapping bytes are overwritten by the later arrival.
    if (p.payload.size() < offset + length) p.payload.resize(offset + length);
    std::copy(data + headerSize, data + totalLength, p.payload.begin() + static_cast<std::ptrdiff_t>(offset));
    // A last fragment of 20 bytes at 1480 marks units 185 to 187, the final one only partly
    // filled. The 64 KiB check above keeps the index inside the bitset.
    for (std::size_t unit = offset / 8; unit * 8 < offset + length; ++unit) p.covered.set(unit);
    if (offset == 0) p.header.assign(data, data + headerSize);

    if (p.total != 0 && p.payload.size() > p.total) {  // data past the datagram's end
        pending_.erase(it);
        return Outcome::Invalid;
    }
    if (p.total == 0 || p.header.empty()) return Outcome::Pending;
    // Both ends may be there while a middle fragment is still missing, so each unit is checked.
    for (std::size_t unit = 0; unit * 8 < p.total; ++unit)
        if (!p.covered.test(unit)) return Outcome::Pending;
    whole = p.header;
    whole.insert(whole.end(), p.payload.begin(), p.payload.begin() + static_cast<std::ptrdiff_t>(p.total));
    // The copied header still describes the first fragment alone, so its length and fragment
    // fields are rewritten. The checksum is zeroed before it is computed again, or the old value
    // would be summed in.
    Put16(&whole[2], static_cast<std::uint16_t>(whole.size()));
    Put16(&whole[6], 0);
    Put16(&whole[10], 0);
    Put16(&whole[10], InternetChecksum(whole.data(), p.header.size()));
    pending_.erase(it);
    return Outcome::Complete;
}

}  // namespace Wire
