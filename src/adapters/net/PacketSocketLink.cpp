#include "adapters/net/PacketSocketLink.h"

#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "adapters/net/PacketSocketErrors.h"
#include "platform/WindowsErrorCodes.h"

namespace Platform::Linux {

std::int32_t OpenPacketSocketLink(const std::string& name, std::uint16_t protocol, PacketSocketLink& link) {
    link = {};
    if (name.empty() || name.size() >= IFNAMSIZ) return kErrorNotFound;
    const unsigned index = ::if_nametoindex(name.c_str());
    if (index == 0) return kErrorNotFound;

    const int fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(protocol));
    if (fd < 0) return PacketSocketErrorCode(errno);
    auto fail = [fd](std::int32_t code) {
        ::close(fd);
        return code;
    };
    ifreq request{};
    std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
    if (::ioctl(fd, SIOCGIFHWADDR, &request) != 0) return fail(PacketSocketErrorCode(errno));
    if (request.ifr_hwaddr.sa_family != ARPHRD_ETHER) return fail(kErrorNotSupported);
    std::memcpy(link.mac.data(), request.ifr_hwaddr.sa_data, link.mac.size());
    if (::ioctl(fd, SIOCGIFFLAGS, &request) != 0) return fail(PacketSocketErrorCode(errno));
    link.flags = request.ifr_flags;
    if (::ioctl(fd, SIOCGIFADDR, &request) == 0)
        link.address = ntohl(reinterpret_cast<sockaddr_in*>(&request.ifr_addr)->sin_addr.s_addr);
    link.fd = fd;
    link.index = static_cast<int>(index);
    return 0;
}

std::int32_t BindPacketSocketLink(const PacketSocketLink& link, std::uint16_t protocol) {
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(protocol);
    address.sll_ifindex = link.index;
    if (::bind(link.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return PacketSocketErrorCode(errno);
    // Packets of other interfaces may have queued before the bind: drop them.
    std::uint8_t scratch[64];
    while (::recv(link.fd, scratch, sizeof scratch, MSG_DONTWAIT) >= 0) {
    }
    return 0;
}

}  // namespace Platform::Linux
