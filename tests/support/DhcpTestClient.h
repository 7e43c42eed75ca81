#pragma once
// A small DHCPv4 client for tests: sends one DISCOVER as a PXE client would
// (built by the product's dhcp/DhcpPacket) from an interface inside a network
// namespace over an ordinary UDP socket, and returns the OFFER's options.

#include <cstdint>
#include <map>
#include <string>

namespace TestSupport {

struct DhcpOffer {
    std::uint32_t yourAddress = 0;                // host order
    std::uint32_t nextServer = 0;                 // siaddr, host order
    std::map<std::uint8_t, std::string> options;  // option code -> raw bytes
};

/// Sends DISCOVER with option 60 vendorClass and option 93 architecture from interfaceName in
/// netns, waits up to timeoutMs for the matching OFFER. False with error when none came.
bool DiscoverPxeOffer(const std::string& netns, const std::string& interfaceName, const std::string& vendorClass,
                      std::uint16_t architecture, DhcpOffer& offer, std::string& error, int timeoutMs = 4000);

/// Two network namespaces joined by veth pairs: a server side and a client side. Names carry the
/// process id and a counter, so parallel tests do not collide; both are deleted on destruction.
class VethLab {
public:
    VethLab();
    ~VethLab();
    VethLab(const VethLab&) = delete;
    VethLab& operator=(const VethLab&) = delete;

    /// Adds a pair: server end "s<index>" with serverCidr, client end "c<index>" with clientCidr.
    bool AddLink(int index, const std::string& serverCidr, const std::string& clientCidr, std::string& error);

    const std::string& serverNetns() const { return server_; }
    const std::string& clientNetns() const { return client_; }
    bool ready() const { return ready_; }

private:
    std::string server_;
    std::string client_;
    bool ready_ = false;
};

}  // namespace TestSupport
