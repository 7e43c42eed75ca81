#include "support/DhcpTestClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "support/KeaTestServer.h"
#include "wire/DhcpPacket.h"

namespace TestSupport {
namespace {

std::atomic<int> g_labCounter{0};

/// The OFFER of our transaction, read with the product's parser.
bool ParseOffer(const std::uint8_t* data, std::size_t size, std::uint32_t xid, DhcpOffer& offer) {
    Wire::DhcpMessage message;
    if (!Wire::ParseDhcpMessage(data, size, message) || message.op != 2 || message.xid != xid) return false;
    if (message.MessageType() != static_cast<std::uint8_t>(Wire::DhcpMessageType::Offer)) return false;
    offer = DhcpOffer{};
    offer.yourAddress = message.yiaddr;
    offer.nextServer = message.siaddr;
    offer.options = message.options;
    return true;
}

bool Exchange(const std::string& interfaceName, const std::string& vendorClass, std::uint16_t architecture,
              DhcpOffer& offer, std::string& error, int timeoutMs) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return error = "socket failed", false;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
    if (::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, interfaceName.c_str(), interfaceName.size() + 1) != 0) {
        ::close(fd);
        return error = "SO_BINDTODEVICE " + interfaceName + " failed", false;
    }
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
            nextSend += std::chrono::milliseconds(500);
        }
        pollfd waiting{fd, POLLIN, 0};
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

}  // namespace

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
        ok = Exchange(interfaceName, vendorClass, architecture, offer, error, timeoutMs);
    });
    worker.join();
    return ok;
}

VethLab::VethLab() {
    const std::string id = std::to_string(::getpid()) + "-" + std::to_string(g_labCounter++);
    server_ = "imvkea-s-" + id;
    client_ = "imvkea-c-" + id;
    ready_ = RunProgram({"ip", "netns", "add", server_}) == 0 && RunProgram({"ip", "netns", "add", client_}) == 0 &&
             RunProgram({"ip", "-n", server_, "link", "set", "lo", "up"}) == 0 &&
             RunProgram({"ip", "-n", client_, "link", "set", "lo", "up"}) == 0;
}

VethLab::~VethLab() {
    RunProgram({"ip", "netns", "del", server_});
    RunProgram({"ip", "netns", "del", client_});
}

bool VethLab::AddLink(int index, const std::string& serverCidr, const std::string& clientCidr, std::string& error) {
    const std::string s = "s" + std::to_string(index);
    const std::string c = "c" + std::to_string(index);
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
