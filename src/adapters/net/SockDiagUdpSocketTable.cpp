#include "adapters/net/SockDiagUdpSocketTable.h"
#include "foundation/UniqueFd.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "adapters/net/NetlinkDump.h"
#include "platform/ErrnoCodes.h"
#include "platform/WindowsErrorCodes.h"

namespace Platform::Linux {
namespace {

/// A socket found in the table, before its owner is known.
struct FoundSocket {
    std::uint32_t address = 0;  // IPv4, network byte order
    std::uint16_t port = 0;     // host byte order
    std::uint64_t inode = 0;
};

using Fd = Tessaly::UniqueFd;

std::int32_t CodeForErrno(int err) { return WindowsCodeForErrno(err, kErrorInvalidData); }

/// The IPv4 address an IPv6 socket receives on, if it receives IPv4 at all.
bool Ipv4ViewOf(const std::uint32_t (&v6)[4], bool v6only, std::uint32_t& address) {
    const bool any = v6[0] == 0 && v6[1] == 0 && v6[2] == 0 && v6[3] == 0;
    if (any) {
        if (v6only) return false;
        address = 0;
        return true;
    }
    const bool mapped = v6[0] == 0 && v6[1] == 0 && v6[2] == htonl(0x0000FFFF);
    if (!mapped) return false;
    address = v6[3];
    return true;
}

/// Dumps the UDP sockets of one family. Returns 0, -1 when the kernel has no UDP socket
/// diagnostics (the caller falls back), or a Windows code.
std::int32_t DumpFamily(int netlink, std::uint8_t family, std::uint16_t localPort, std::vector<FoundSocket>& found) {
    inet_diag_req_v2 request{};
    request.sdiag_family = family;
    request.sdiag_protocol = IPPROTO_UDP;
    request.idiag_states = ~0U;
    if (localPort != 0) request.id.idiag_sport = htons(localPort);

    const NetlinkDumpEnd end =
        NetlinkDump(netlink, SOCK_DIAG_BY_FAMILY, family, &request, sizeof(request), [&](const nlmsghdr& reply) {
            if (reply.nlmsg_type != SOCK_DIAG_BY_FAMILY) return;
            const auto* socket = static_cast<const inet_diag_msg*>(NLMSG_DATA(&reply));
            const std::uint16_t port = ntohs(socket->id.idiag_sport);
            if (localPort != 0 && port != localPort) return;

            FoundSocket entry{0, port, socket->idiag_inode};
            if (socket->idiag_family == AF_INET) {
                entry.address = socket->id.idiag_src[0];
            } else {
                bool v6only = false;
                int attributeLength = static_cast<int>(reply.nlmsg_len - NLMSG_LENGTH(sizeof(*socket)));
                for (auto* attribute = reinterpret_cast<rtattr*>(const_cast<inet_diag_msg*>(socket) + 1);
                     RTA_OK(attribute, attributeLength); attribute = RTA_NEXT(attribute, attributeLength)) {
                    if (attribute->rta_type == INET_DIAG_SKV6ONLY && RTA_PAYLOAD(attribute) >= 1)
                        v6only = *static_cast<const std::uint8_t*>(RTA_DATA(attribute)) != 0;
                }
                std::uint32_t v6[4];
                std::memcpy(v6, socket->id.idiag_src, sizeof(v6));
                if (!Ipv4ViewOf(v6, v6only, entry.address)) return;
            }
            found.push_back(entry);
        });
    switch (end.kind) {
        case NetlinkDumpEnd::Kind::Done:
            return 0;
        case NetlinkDumpEnd::Kind::Closed:
            return kErrorInvalidData;
        case NetlinkDumpEnd::Kind::KernelError:
            // No udp_diag in this kernel: the dump is not supported at all.
            if (end.error == ENOENT || end.error == EOPNOTSUPP || end.error == EINVAL) return -1;
            return CodeForErrno(end.error);
        case NetlinkDumpEnd::Kind::SocketError:
            return CodeForErrno(end.error);
    }
    return kErrorInvalidData;
}

std::int32_t ReadSockDiag(std::uint16_t localPort, std::vector<FoundSocket>& found) {
    Fd netlink(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (netlink.get() < 0) return errno == EPROTONOSUPPORT ? -1 : CodeForErrno(errno);
    for (const std::uint8_t family : {std::uint8_t{AF_INET}, std::uint8_t{AF_INET6}}) {
        const std::int32_t code = DumpFamily(netlink.get(), family, localPort, found);
        if (code != 0) return code;
    }
    return 0;
}

bool SystemDefaultIsV6Only(const std::string& procRoot) {
    std::ifstream file(procRoot + "/sys/net/ipv6/bindv6only");
    int value = 0;
    return (file >> value) && value != 0;
}

/// Reads /proc/net/udp or udp6: "sl local rem st tx:rx tr:tm retr uid timeout inode ...",
/// the local address as hex words in host order, then ":port" in hex.
std::int32_t ReadProcNetFile(const std::string& path, bool v6, bool v6onlyDefault, std::uint16_t localPort,
                             std::vector<FoundSocket>& found) {
    std::ifstream file(path);
    if (!file) return v6 ? 0 : kErrorInvalidData;  // a kernel without IPv6 has no udp6
    std::string line;
    std::getline(file, line);  // column titles
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
        std::uint64_t inode = 0;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
            continue;
        const auto colon = local.find(':');
        if (colon == std::string::npos) continue;
        const auto port = static_cast<std::uint16_t>(std::strtoul(local.c_str() + colon + 1, nullptr, 16));
        if (localPort != 0 && port != localPort) continue;
        FoundSocket entry{0, port, inode};
        const std::string hex = local.substr(0, colon);
        if (!v6) {
            entry.address = static_cast<std::uint32_t>(std::strtoul(hex.c_str(), nullptr, 16));
        } else {
            if (hex.size() != 32) continue;
            std::uint32_t words[4];
            for (int i = 0; i < 4; ++i)
                words[i] = static_cast<std::uint32_t>(std::strtoul(hex.substr(i * 8, 8).c_str(), nullptr, 16));
            if (!Ipv4ViewOf(words, v6onlyDefault, entry.address)) continue;
        }
        found.push_back(entry);
    }
    return 0;
}

std::int32_t ReadProcNet(const std::string& procRoot, std::uint16_t localPort, std::vector<FoundSocket>& found) {
    const std::int32_t code = ReadProcNetFile(procRoot + "/net/udp", false, false, localPort, found);
    if (code != 0) return code;
    return ReadProcNetFile(procRoot + "/net/udp6", true, SystemDefaultIsV6Only(procRoot), localPort, found);
}

/// The inode of a descriptor link "socket:[12345]", or 0.
std::uint64_t SocketInode(const char* link, ssize_t length) {
    constexpr char kPrefix[] = "socket:[";
    constexpr ssize_t kPrefixLength = sizeof(kPrefix) - 1;
    if (length <= kPrefixLength + 1 || std::memcmp(link, kPrefix, kPrefixLength) != 0) return 0;
    std::uint64_t inode = 0;
    for (ssize_t i = kPrefixLength; i < length && link[i] != ']'; ++i) {
        if (link[i] < '0' || link[i] > '9') return 0;
        inode = inode * 10 + static_cast<std::uint64_t>(link[i] - '0');
    }
    return inode;
}

/// Finds, for each wanted inode, the lowest process id with a descriptor for it. Stops as soon
/// as every socket has its owner, so a table of a few sockets rarely walks all of /proc.
void FindOwners(const std::string& procRoot, const std::vector<std::uint64_t>& inodes,
                std::vector<std::uint32_t>& owners) {
    owners.assign(inodes.size(), 0);
    std::size_t unresolved = inodes.size();
    if (unresolved == 0) return;
    DIR* proc = ::opendir(procRoot.c_str());
    if (proc == nullptr) return;
    std::vector<std::uint32_t> pids;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const unsigned long pid = std::strtoul(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0') pids.push_back(static_cast<std::uint32_t>(pid));
    }
    ::closedir(proc);
    std::sort(pids.begin(), pids.end());

    char link[64];
    for (const std::uint32_t pid : pids) {
        const std::string fdPath = procRoot + "/" + std::to_string(pid) + "/fd";
        const int fdDirFd = ::open(fdPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fdDirFd < 0) continue;  // gone, or not ours to read
        DIR* fdDir = ::fdopendir(fdDirFd);
        if (fdDir == nullptr) {
            ::close(fdDirFd);
            continue;
        }
        while (const dirent* entry = ::readdir(fdDir)) {
            if (entry->d_name[0] == '.') continue;
            const ssize_t length = ::readlinkat(fdDirFd, entry->d_name, link, sizeof(link));
            if (length <= 0) continue;
            const std::uint64_t inode = SocketInode(link, length);
            if (inode == 0) continue;
            for (std::size_t i = 0; i < inodes.size(); ++i) {
                if (inodes[i] == inode && owners[i] == 0) {
                    owners[i] = pid;
                    --unresolved;
                }
            }
            if (unresolved == 0) break;
        }
        ::closedir(fdDir);
        if (unresolved == 0) return;
    }
}

}  // namespace

SockDiagUdpSocketTable::SockDiagUdpSocketTable(Source source, std::string procRoot)
    : source_(source), procRoot_(std::move(procRoot)) {}

std::int32_t SockDiagUdpSocketTable::ReadIpv4Listeners(std::uint16_t localPort, std::vector<UdpListenerRow>& rows) {
    rows.clear();
    std::vector<FoundSocket> found;
    std::int32_t code = -1;
    if (source_ == Source::SockDiag) code = ReadSockDiag(localPort, found);
    if (code == -1) {
        found.clear();
        code = ReadProcNet(procRoot_, localPort, found);
    }
    if (code != 0) return code;

    std::vector<std::uint64_t> inodes;
    inodes.reserve(found.size());
    for (const FoundSocket& socket : found) inodes.push_back(socket.inode);
    std::vector<std::uint32_t> owners;
    FindOwners(procRoot_, inodes, owners);

    rows.reserve(found.size());
    for (std::size_t i = 0; i < found.size(); ++i) rows.push_back({found[i].address, found[i].port, owners[i]});
    return 0;
}

}  // namespace Platform::Linux
