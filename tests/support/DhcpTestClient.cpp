/*
 * Plays the client side of DHCPv4 and PXE boot over ordinary UDP sockets inside a network
 * namespace. DiscoverPxeOffer and RunPxeBoot each start a worker thread that enters the namespace
 * and does the exchange, and they join it before returning, so results and errors come back
 * through plain references. Exchange stops at the first matching OFFER, while PxeBoot goes on
 * through REQUEST and ACK, puts the leased address on the interface and reads the boot file by
 * TFTP. VethLab makes the namespaces and links for such runs. Addresses are held in host order and
 * converted where a socket address is filled.
 */
#include "support/DhcpTestClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "support/KeaTestServer.h"
#include "support/NamedNetworkNamespace.h"
#include "wire/DhcpPacket.h"
#include "wire/TftpPacket.h"

namespace TestSupport {
namespace {

/// The OFFER of our transaction, read with the product's parser.
bool ParseOffer(const std::uint8_t* data, std::size_t size, std::uint32_t xid, DhcpOffer& offer) {
    Wire::DhcpMessage message;
    // Port 68 also hears broadcasts meant for other clients, so a packet counts only as a server's
    // reply (op 2) that carries our xid. offer is untouched until the checks have passed.
    if (!Wire::ParseDhcpMessage(data, size, message) || message.op != 2 || message.xid != xid) return false;
    if (message.MessageType() != static_cast<std::uint8_t>(Wire::DhcpMessageType::Offer)) return false;
    offer = DhcpOffer{};
    offer.yourAddress = message.yiaddr;
    offer.nextServer = message.siaddr;
    offer.options = message.options;
    return true;
}

// Sends from port 68 and polls in short steps until ParseOffer takes a packet or timeoutMs has
// passed. The lease is never requested, so the address in offer is only proposed.
bool Exchange(const std::string& interfaceName, const std::string& vendorClass, std::uint16_t architecture,
              DhcpOffer& offer, std::string& error, int timeoutMs) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return error = "socket failed", false;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
    // Ties the socket to one link, so the broadcast leaves there whatever the routes say and
    // answers from other links are not read. The size counts the terminating nul.
    if (::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, interfaceName.c_str(), interfaceName.size() + 1) != 0) {
        ::close(fd);
        return error = "SO_BINDTODEVICE " + interfaceName + " failed", false;
    }
    // sin_addr stays zero (any address): the client has no lease yet, and a socket bound to one
    // address would miss broadcast answers.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(68);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
        ::close(fd);
        return error = "bind to port 68 failed", false;
    }
    std::random_device device;
    const std::uint32_t xid = device();
    Wire::PxeDiscover discover;
    discover.xid = xid;
    // 0x02 marks the MAC as locally administered and leaves the multicast bit clear. The four
    // random bytes make each call look like a new client to the server.
    discover.mac = {0x02,
                    0x49,
                    static_cast<std::uint8_t>(device()),
                    static_cast<std::uint8_t>(device()),
                    static_cast<std::uint8_t>(device()),
                    static_cast<std::uint8_t>(device())};
    discover.architecture = architecture;
    discover.vendorClass = vendorClass;
    const auto packet = Wire::BuildPxeDiscover(discover);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(67);
    server.sin_addr.s_addr = htonl(INADDR_BROADCAST);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto nextSend = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::chrono::steady_clock::now() >= nextSend) {
            // Kea may still be opening its sockets: repeat the DISCOVER like a real client.
            ::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&server), sizeof(server));
            // Adding to nextSend instead of to the current time keeps the 500 ms rhythm free of
            // drift: with 4000 ms, sends fall at about 0, 500 and so on up to 3500, eight in
            // total.
            nextSend += std::chrono::milliseconds(500);
        }
        pollfd waiting{fd, POLLIN, 0};
        // The 100 ms limit brings the loop back to check the deadline and the resend time even
        // when nothing arrives.
        if (::poll(&waiting, 1, 100) <= 0) continue;
        std::uint8_t buffer[1500];
        const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
        if (got > 0 && ParseOffer(buffer, static_cast<std::size_t>(got), xid, offer)) {
            ::close(fd);
            return true;
        }
    }
    ::close(fd);
    error = "no OFFER for " + vendorClass + " on " + interfaceName;
    return false;
}

/// A UDP socket on the interface, bound to address:port; -1 with error when it cannot be had.
int BoundSocket(const std::string& interfaceName, std::uint32_t address, std::uint16_t port, std::string& error) {
    // Close-on-exec keeps the socket out of programs that the test process starts meanwhile.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return error = "socket failed", -1;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    // PxeBoot passes address 0 to hear broadcasts before it has a lease, and later the leased
    // address, which must be on an interface by then or bind fails. Port 0 lets the kernel pick a
    // free port.
    local.sin_addr.s_addr = htonl(address);
    if (::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, interfaceName.c_str(), interfaceName.size() + 1) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
        ::close(fd);
        return error = "cannot bind a socket on " + interfaceName, -1;
    }
    return fd;
}

void SendTo(int fd, std::uint32_t address, std::uint16_t port, const std::vector<std::uint8_t>& packet) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    ::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
}

/// Sends packet (again every 500 ms) until accept takes an answer or the time is up.
template <typename Accept>
bool AskUntil(int fd, std::uint32_t address, std::uint16_t port, const std::vector<std::uint8_t>& packet, int timeoutMs,
              Accept accept) {
    // The time limit is for one answer, so a boot of many steps may take much longer than
    // timeoutMs in total. accept may replace the caller's packet when it returns true, because
    // nothing is sent after that. When it returns false it must leave packet alone, as the same
    // bytes go out again.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto nextSend = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::chrono::steady_clock::now() >= nextSend) {
            SendTo(fd, address, port, packet);
            nextSend += std::chrono::milliseconds(500);
        }
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0) continue;
        std::uint8_t buffer[2048];
        sockaddr_in from{};
        socklen_t fromSize = sizeof(from);
        const ssize_t got = ::recvfrom(fd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (got > 0 && accept(buffer, static_cast<std::size_t>(got), ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)))
            return true;
    }
    return false;
}

std::string Quad(std::uint32_t a) {
    return {static_cast<char>(a >> 24), static_cast<char>(a >> 16), static_cast<char>(a >> 8), static_cast<char>(a)};
}

std::uint32_t QuadOf(const std::string& bytes) {
    // A missing option reads as an empty string and so gives 0. The unsigned casts below matter
    // for bytes from 0x80 up, which a signed char would extend with ones: C0 A8 01 02 must give
    // 0xC0A80102.
    if (bytes.size() != 4) return 0;
    return (std::uint32_t{static_cast<unsigned char>(bytes[0])} << 24) |
           (std::uint32_t{static_cast<unsigned char>(bytes[1])} << 16) |
           (std::uint32_t{static_cast<unsigned char>(bytes[2])} << 8) | static_cast<unsigned char>(bytes[3]);
}

std::string NameOption(const Wire::DhcpMessage& m, std::uint8_t code) {
    std::string value = m.Option(code);
    // A text option may come with a terminating nul or padding, which would otherwise become part
    // of the file name or address.
    if (const auto nul = value.find('\0'); nul != std::string::npos) value.resize(nul);
    return value;
}

bool PxeBoot(const std::string& netns, const std::string& interfaceName, const std::array<std::uint8_t, 6>& mac,
             std::uint16_t architecture, PxeBootOutcome& outcome, std::string& error, int timeoutMs) {
    const int fd = BoundSocket(interfaceName, 0, 68, error);
    if (fd < 0) return false;
    std::random_device device;
    const std::uint32_t xid = device();
    Wire::PxeDiscover discover;
    discover.xid = xid;
    discover.mac = mac;
    discover.architecture = architecture;
    const auto discoverPacket = Wire::BuildPxeDiscover(discover);
    Wire::DhcpMessage offer;
    // Makes the accept function for one message type. type is captured by copy because the
    // returned lambda outlives this call's parameter, while into refers to the caller's message
    // and is written only on a full match.
    auto answerOf = [&](std::uint8_t type, Wire::DhcpMessage& into) {
        return [&, type](const std::uint8_t* data, std::size_t size, std::uint32_t, std::uint16_t) {
            Wire::DhcpMessage m;
            if (!Wire::ParseDhcpMessage(data, size, m) || m.op != 2 || m.xid != xid || m.MessageType() != type)
                return false;
            if (m.yiaddr == 0) return false;  // a proxyDHCP answer: the client takes its address elsewhere
            into = m;
            return true;
        };
    };
    if (!AskUntil(fd, 0xFFFFFFFF, 67, discoverPacket, timeoutMs, answerOf(2, offer))) {
        ::close(fd);
        return error = "no address OFFER", false;
    }
    Wire::DhcpMessage request;
    // Reading our own DISCOVER back gives a REQUEST with the same xid, MAC and architecture, so
    // the server sees the same client. Three options are then set on top.
    Wire::ParseDhcpMessage(discoverPacket.data(), discoverPacket.size(), request);
    // One byte of value 3, the message type REQUEST; a string literal "3" would send 0x33.
    request.options[Wire::kOptionMessageType] = std::string(1, 3);
    request.options[Wire::kOptionRequestedAddress] = Quad(offer.yiaddr);
    // Naming the server tells the others that hear this broadcast that their offers were not
    // taken.
    request.options[Wire::kOptionServerId] = offer.Option(Wire::kOptionServerId);
    Wire::DhcpMessage ack;
    // Only type 5 (ACK) is taken. A refusal is ignored like other packets, so it shows up as "no
    // ACK" after the full timeout.
    const bool acked = AskUntil(fd, 0xFFFFFFFF, 67, Wire::BuildDhcpMessage(request), timeoutMs, answerOf(5, ack));
    ::close(fd);
    if (!acked) return error = "no ACK", false;
    outcome.address = ack.yiaddr;
    outcome.serverId = QuadOf(ack.Option(Wire::kOptionServerId));
    outcome.bootFile =
        !NameOption(ack, Wire::kOptionBootFile).empty() ? NameOption(ack, Wire::kOptionBootFile) : ack.file;
    outcome.tftpServer = NameOption(ack, Wire::kOptionTftpServer);
    // siaddr counts only when option 66 is empty. A host name in option 66 is not resolved:
    // inet_pton turns it down and the boot ends with an error.
    if (outcome.tftpServer.empty() && ack.siaddr != 0) outcome.tftpServer = Wire::DottedQuad(ack.siaddr);
    in_addr tftpAddress{};
    if (::inet_pton(AF_INET, outcome.tftpServer.c_str(), &tftpAddress) != 1)
        return error = "no TFTP server address in the ACK: " + outcome.tftpServer, false;
    const std::uint32_t tftp = ntohl(tftpAddress.s_addr);

    // The firmware now holds the leased address and reads the boot file from it.
    if (RunProgram({"ip", "-n", netns, "addr", "add", Wire::DottedQuad(ack.yiaddr) + "/32", "dev", interfaceName}) != 0)
        return error = "cannot put the leased address on " + interfaceName, false;
    const int t = BoundSocket(interfaceName, ack.yiaddr, 0, error);
    if (t < 0) return false;
    // The largest block that fits a 1500-byte Ethernet packet: 1500 less 20 for IP, 8 for UDP and
    // 4 for the TFTP header.
    constexpr std::uint32_t kBlockSize = 1468;
    std::vector<std::uint8_t> packet =
        Wire::BuildTftpReadRequest(outcome.bootFile, {{"tsize", "0"}, {"blksize", std::to_string(kBlockSize)}});
    // Port 69 gets the read request only. The server answers from a port of its own, which the
    // lambda stores for the packets that follow.
    std::uint16_t serverPort = 69;
    // Sixteen bits wide like the block number on the wire, so it wraps from 65535 to 0 together
    // with the server's count on files beyond 65535 blocks.
    std::uint16_t expected = 1;
    // TFTP's block size without options. It holds when the server ignores them and starts with
    // DATA 1, or when its OACK leaves blksize out.
    std::uint32_t blockSize = 512;
    bool ended = false;
    // Each turn sends the current packet, the read request or an acknowledgement, and waits for
    // the one answer that moves the transfer on. The lambda then prepares the next packet.
    while (!ended) {
        const bool answered =
            AskUntil(t, tftp, serverPort, packet, timeoutMs,
                     [&](const std::uint8_t* data, std::size_t size, std::uint32_t from, std::uint16_t fromPort) {
                         if (from != tftp || size < 4) return false;
                         serverPort = fromPort;
                         const std::uint16_t opcode = static_cast<std::uint16_t>((data[0] << 8) | data[1]);
                         const std::uint16_t block = static_cast<std::uint16_t>((data[2] << 8) | data[3]);
                         if (opcode == 6) {  // OACK: acknowledged with block 0
                             Wire::TftpPacket oack;
                             if (Wire::ParseTftpPacket(data, size, oack) && oack.Option("blksize") != nullptr)
                                 blockSize = static_cast<std::uint32_t>(std::stoul(*oack.Option("blksize")));
                             packet = {0, 4, 0, 0};
                             return true;
                         }
                         if (opcode == 5) {
                             Wire::TftpPacket e;
                             if (Wire::ParseTftpPacket(data, size, e)) {
                                 outcome.tftpErrorCode = e.errorCode;
                                 outcome.tftpError = e.errorMessage.empty() ? "(no text)" : e.errorMessage;
                             }
                             ended = true;
                             return true;
                         }
                         // A repeated block is dropped uncounted. With block 2 acknowledged and 3
                         // expected, a second DATA 2 changes nothing, and the acknowledgement of 2
                         // is sent again by the timer in AskUntil.
                         if (opcode != 3 || block != expected) return false;
                         outcome.bytes += size - 4;
                         packet = {0, 4, data[2], data[3]};
                         ++expected;
                         // A block shorter than the agreed size is the last one. At 1468, a file
                         // of 3000 bytes comes as 1468, 1468 and 64; one of 2936 bytes ends with
                         // an empty third block.
                         if (size - 4 < blockSize) {
                             outcome.complete = true;
                             ended = true;
                             // The loop ends here, so no further AskUntil would send this packet,
                             // and the server would keep repeating its last block.
                             SendTo(t, tftp, serverPort, packet);  // the last acknowledgement
                         }
                         return true;
                     });
        if (!answered) {
            ::close(t);
            return error = "the TFTP server stopped answering after " + std::to_string(outcome.bytes) + " bytes", false;
        }
    }
    ::close(t);
    return true;
}

}  // namespace

bool RunPxeBoot(const std::string& netns, const std::string& interfaceName, const std::array<std::uint8_t, 6>& mac,
                std::uint16_t architecture, PxeBootOutcome& outcome, std::string& error, int timeoutMs) {
    bool ok = false;
    // Joining a network namespace changes only the calling thread, so the boot runs on one of its own.
    std::thread worker([&] {
        // "ip netns add" leaves a handle for each named namespace in this directory. The
        // descriptor is needed for setns only; the thread stays in the namespace after it is
        // closed.
        const int ns = ::open(("/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0) {
            error = "cannot enter network namespace " + netns;
            if (ns >= 0) ::close(ns);
            return;
        }
        ::close(ns);
        ok = PxeBoot(netns, interfaceName, mac, architecture, outcome, error, timeoutMs);
    });
    // The worker writes ok, outcome and error through references, so they may be read only after
    // the join.
    worker.join();
    return ok;
}

bool DiscoverPxeOffer(const std::string& netns, const std::string& interfaceName, const std::string& vendorClass,
                      std::uint16_t architecture, DhcpOffer& offer, std::string& error, int timeoutMs) {
    bool ok = false;
    // Joining a network namespace changes only the calling thread, so the exchange runs on one of its own.
    std::thread worker([&] {
        const int ns = ::open(("/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0) {
            error = "cannot enter network namespace " + netns;
            if (ns >= 0) ::close(ns);
            return;
        }
        ::close(ns);
        // Sockets belong to the namespace their thread is in when they are opened, so Exchange
        // must run after setns.
        ok = Exchange(interfaceName, vendorClass, architecture, offer, error, timeoutMs);
    });
    worker.join();
    return ok;
}

VethLab::VethLab() {
    const std::string id = UniqueNamespaceId();
    server_ = "imvkea-s-" + id;
    client_ = "imvkea-c-" + id;
    // The chain stops at the first command that fails and leaves ready_ false, so a test checks
    // ready() before it adds links. Loopback starts down in a new namespace.
    ready_ = RunProgram({"ip", "netns", "add", server_}) == 0 && RunProgram({"ip", "netns", "add", client_}) == 0 &&
             RunProgram({"ip", "-n", server_, "link", "set", "lo", "up"}) == 0 &&
             RunProgram({"ip", "-n", client_, "link", "set", "lo", "up"}) == 0;
}

VethLab::~VethLab() {
    // Both are deleted even after a half-failed constructor, so the results are ignored. The veth
    // ends go with their namespaces, and AddLink needs no counterpart that removes links.
    RunProgram({"ip", "netns", "del", server_});
    RunProgram({"ip", "netns", "del", client_});
}

// Interface names are local to a namespace, so the index alone is enough: index 1 gives s1 and c1.
// An index works once per lab, since a second pair of that name is refused. After a failure, what
// was already made stays until the destructor.
bool VethLab::AddLink(int index, const std::string& serverCidr, const std::string& clientCidr, std::string& error) {
    const std::string s = std::string("s").append(std::to_string(index));
    const std::string c = std::string("c").append(std::to_string(index));
    const bool ok =
        RunProgram({"ip", "-n", server_, "link", "add", s, "type", "veth", "peer", "name", c, "netns", client_}) == 0 &&
        RunProgram({"ip", "-n", server_, "addr", "add", serverCidr, "dev", s}) == 0 &&
        RunProgram({"ip", "-n", client_, "addr", "add", clientCidr, "dev", c}) == 0 &&
        RunProgram({"ip", "-n", server_, "link", "set", s, "up"}) == 0 &&
        RunProgram({"ip", "-n", client_, "link", "set", c, "up"}) == 0;
    if (!ok) error = "could not set up veth pair " + s + "/" + c;
    return ok;
}

}  // namespace TestSupport
