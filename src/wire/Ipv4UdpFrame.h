#pragma once
// IPv4 + UDP headers around a datagram, for senders and receivers that work below
// the socket layer (a packet socket sends from 0.0.0.0 before the machine holds an
// address on the link; a passive capture sees frames cut short and fragmented).
// Pure code.

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <deque>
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

/// The IPv4 and UDP headers of a packet, and where its UDP payload lies in the bytes read,
/// without copying them. Addresses and ports in host order.
struct Ipv4UdpView {
    std::uint32_t source = 0;
    std::uint32_t destination = 0;
    std::uint16_t sourcePort = 0;
    std::uint16_t destinationPort = 0;
    const std::uint8_t* payload = nullptr;  ///< into the bytes read; valid as long as they are
    std::size_t available = 0;              ///< payload bytes present in the bytes read
    std::size_t length = 0;                 ///< payload bytes the UDP header says the datagram carries
    bool firstFragment = false;             ///< more fragments follow: only the datagram's head is here
    bool cutShort = false;                  ///< the bytes end before the IP total length
    bool headerChecksumOk = false;          ///< the IPv4 header checksum is right
};

/// Reads the headers of an IPv4 packet carrying UDP as far as the bytes go: a capture may
/// have cut the packet short, and the first fragment of a datagram is read too (its UDP
/// header tells the whole datagram's length). The header checksum is reported, not
/// required. False when both headers are not there, for another version or protocol, a
/// later fragment (it carries no UDP header), or lengths that contradict each other.
bool ReadIpv4Udp(const std::uint8_t* data, std::size_t size, Ipv4UdpView& view);

/// What a datagram's UDP checksum says of it.
enum class UdpChecksum {
    Absent,     ///< 0: the sender computed none, which IPv4 allows
    Right,      ///< it checks out over the pseudo header, the UDP header and the payload
    Wrong,      ///< present and not the datagram's: a receiving stack drops the datagram
    Unchecked,  ///< the bytes read do not hold the whole datagram (cut short, a first fragment)
};

/// Checks the UDP checksum of a packet ReadIpv4Udp read into view; the bytes it read must
/// still be there.
UdpChecksum CheckUdpChecksum(const Ipv4UdpView& view);

/// Reads an IPv4 packet carrying UDP: ReadIpv4Udp's reading of one whole packet. False for
/// anything else: a short or inconsistent header, another protocol, a fragment, a bad
/// header checksum or a UDP length past the packet's end. The UDP checksum is not checked:
/// packets handed over inside this machine (veth, loopback) may carry it unfinished.
bool ParseIpv4Udp(const std::uint8_t* data, std::size_t size, UdpDatagram& datagram);

/// Puts fragmented IPv4 packets back together (RFC 791) for a receiver below the socket
/// layer, within fixed bounds: at most kMaxPending datagrams are being assembled at once (a
/// new one pushes out the oldest), so a flood of fragments never grows memory past them.
class Ipv4Reassembly {
public:
    static constexpr std::size_t kMaxPending = 8;

    enum class Outcome {
        NotAFragment,  ///< a whole packet: read it as it is
        Complete,      ///< this fragment completed a datagram: whole holds it, unfragmented
        Pending,       ///< kept; more fragments are needed
        Invalid        ///< not a well-formed IPv4 fragment: dropped
    };

    /// Takes one IPv4 packet off the wire.
    Outcome Add(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& whole);

private:
    struct Partial {
        std::uint32_t source = 0;
        std::uint32_t destination = 0;
        std::uint16_t id = 0;
        std::uint8_t protocol = 0;
        std::vector<std::uint8_t> header;  ///< of the first fragment, once it came
        std::vector<std::uint8_t> payload;
        std::bitset<8192> covered;  ///< which 8-byte units of the payload arrived
        std::size_t total = 0;      ///< the payload's size, once the last fragment came
    };
    std::deque<Partial> pending_;
};

/// The Internet checksum (RFC 1071) of data, folded and complemented.
std::uint16_t InternetChecksum(const std::uint8_t* data, std::size_t size, std::uint32_t initial = 0);

}  // namespace Wire
