#pragma once
// IPv4 + UDP headers around a datagram, for senders that work below the socket
// layer (a packet socket sends from 0.0.0.0 before the machine holds an address
// on the link). Pure code.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Wire {

/// A UDP datagram with its IPv4 endpoints; addresses and ports in host order.
struct UdpDatagram {
    std::uint32_t source = 0;
    std::uint32_t destination = 0;
    std::uint16_t sourcePort = 0;
    std::uint16_t destinationPort = 0;
    std::vector<std::uint8_t> payload;
};

/// An IPv4 packet (no options, TTL 64, don't-fragment clear) carrying the datagram, with
/// both checksums filled in.
std::vector<std::uint8_t> BuildIpv4Udp(const UdpDatagram& datagram);

/// Reads an IPv4 packet carrying UDP. False for anything else: a short or inconsistent
/// header, another protocol, a fragment, a bad header checksum or a UDP length past the
/// packet's end. The UDP checksum is not checked: packets handed over inside this machine
/// (veth, loopback) may carry it unfinished.
bool ParseIpv4Udp(const std::uint8_t* data, std::size_t size, UdpDatagram& datagram);

/// The Internet checksum (RFC 1071) of data, folded and complemented.
std::uint16_t InternetChecksum(const std::uint8_t* data, std::size_t size, std::uint32_t initial = 0);

}  // namespace Wire
