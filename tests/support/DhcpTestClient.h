#pragma once
// A small DHCPv4 client for tests: sends one DISCOVER as a PXE client would
// (built by the product's dhcp/DhcpPacket) from an interface inside a network
// namespace over an ordinary UDP socket, and returns the OFFER's options.

#include <array>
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

/// What a scripted PXE client did and was told.
struct PxeBootOutcome {
    std::uint32_t address = 0;   ///< leased, host order
    std::uint32_t serverId = 0;  ///< of the DHCP server that acknowledged
    std::string tftpServer;      ///< option 66, else siaddr
    std::string bootFile;        ///< option 67, else file
    std::uint64_t bytes = 0;     ///< file data received
    bool complete = false;       ///< the last block arrived
    std::uint16_t tftpErrorCode = 0;
    std::string tftpError;  ///< the server's error message, empty when none
};

/// A whole PXE boot as firmware does it, from interfaceName in netns: DISCOVER with option 60
/// "PXEClient:Arch:0000a:UNDI:002001" and option 93 architecture, the first address OFFER,
/// REQUEST, ACK; then the leased address is put on the interface and the boot file read by
/// TFTP (blksize 1468, tsize) to its end or to the server's error. False with error when a
/// step got no answer; a TFTP error is an outcome, not a failure.
bool RunPxeBoot(const std::string& netns, const std::string& interfaceName, const std::array<std::uint8_t, 6>& mac,
                std::uint16_t architecture, PxeBootOutcome& outcome, std::string& error, int timeoutMs = 5000);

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
