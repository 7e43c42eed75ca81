#include "adapters/net/NetlinkAdapterSource.h"
#include "foundation/UniqueFd.h"

#include <arpa/inet.h>
#include <linux/if.h>
#include <linux/if_addr.h>
#include <linux/if_arp.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>

#include "adapters/net/NetlinkDump.h"
#include "foundation/TextEncoding.h"
#include "platform/ErrnoCodes.h"
#include "platform/WindowsErrorCodes.h"

namespace Platform::Linux {
namespace {

// Sizes a Windows caller's buffer would need per adapter and per address; they make the
// buffer-size protocol of QueryAdapters behave as the caller expects.
constexpr std::uint32_t kAdapterRecordBytes = 448;
constexpr std::uint32_t kAddressRecordBytes = 48 + 28;

std::uint32_t CodeForErrno(int error) {
    return static_cast<std::uint32_t>(WindowsCodeForErrno(error, kErrorGenFailure));
}

using Fd = Tessaly::UniqueFd;

struct LinkInfo {
    std::uint32_t index = 0;
    std::string name;
    std::string kind;
    std::uint16_t arpType = 0;
    std::uint32_t flags = 0;
    std::uint8_t operState = IF_OPER_UNKNOWN;
};

struct AddressInfo {
    std::uint32_t index = 0;
    int family = AF_INET;
    std::string text;
    std::uint8_t prefixLength = 0;
    std::uint32_t flags = 0;
    std::uint8_t scope = 0;
};

template <typename Header>
std::map<int, const rtattr*> AttributesOf(const nlmsghdr& reply) {
    std::map<int, const rtattr*> attributes;
    int length = static_cast<int>(reply.nlmsg_len) - static_cast<int>(NLMSG_LENGTH(sizeof(Header)));
    auto* attribute = reinterpret_cast<const rtattr*>(reinterpret_cast<const char*>(NLMSG_DATA(&reply)) +
                                                      NLMSG_ALIGN(sizeof(Header)));
    for (; RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length))
        attributes[attribute->rta_type] = attribute;
    return attributes;
}

std::string TextOf(const rtattr* attribute) {
    const char* data = static_cast<const char*>(RTA_DATA(attribute));
    return std::string(data, strnlen(data, RTA_PAYLOAD(attribute)));
}

template <typename T>
T ValueOf(const rtattr* attribute) {
    T value{};
    if (RTA_PAYLOAD(attribute) >= sizeof(T)) std::memcpy(&value, RTA_DATA(attribute), sizeof(T));
    return value;
}

// Dumps the objects a request asks for and hands each reply of the object's type to the
// handler, with its attributes. Returns 0 or a Windows code.
template <typename Message, typename Handler>
std::uint32_t DumpEach(int netlink, std::uint16_t requestType, std::uint16_t replyType, const Message& request,
                       Handler handler) {
    // The request type doubles as the sequence number: each dump has a type of its own.
    const NetlinkDumpEnd end =
        NetlinkDump(netlink, requestType, requestType, &request, sizeof(request), [&](const nlmsghdr& reply) {
            if (reply.nlmsg_type != replyType) return;
            handler(*static_cast<const Message*>(NLMSG_DATA(&reply)), AttributesOf<Message>(reply));
        });
    switch (end.kind) {
        case NetlinkDumpEnd::Kind::Done:
            return 0;
        case NetlinkDumpEnd::Kind::Closed:
            return kErrorGenFailure;
        case NetlinkDumpEnd::Kind::KernelError:
            return end.error == 0 ? 0 : CodeForErrno(end.error);  // 0: an acknowledgement
        case NetlinkDumpEnd::Kind::SocketError:
            return CodeForErrno(end.error);
    }
    return kErrorGenFailure;
}

std::uint32_t ReadLinks(int netlink, std::vector<LinkInfo>& links) {
    // AF_UNSPEC (0): the links of every family.
    return DumpEach(netlink, RTM_GETLINK, RTM_NEWLINK, ifinfomsg{}, [&](const ifinfomsg& info, const auto& attributes) {
        LinkInfo link;
        link.index = static_cast<std::uint32_t>(info.ifi_index);
        link.arpType = info.ifi_type;
        link.flags = info.ifi_flags;
        if (auto it = attributes.find(IFLA_IFNAME); it != attributes.end()) link.name = TextOf(it->second);
        if (auto it = attributes.find(IFLA_OPERSTATE); it != attributes.end())
            link.operState = ValueOf<std::uint8_t>(it->second);
        if (auto it = attributes.find(IFLA_LINKINFO); it != attributes.end()) {
            int length = static_cast<int>(RTA_PAYLOAD(it->second));
            for (auto* nested = static_cast<const rtattr*>(RTA_DATA(it->second)); RTA_OK(nested, length);
                 nested = RTA_NEXT(nested, length)) {
                if (nested->rta_type == IFLA_INFO_KIND) link.kind = TextOf(nested);
            }
        }
        links.push_back(link);
    });
}

std::uint32_t ReadAddresses(int netlink, std::vector<AddressInfo>& addresses) {
    // AF_UNSPEC (0): the addresses of every family.
    return DumpEach(netlink, RTM_GETADDR, RTM_NEWADDR, ifaddrmsg{}, [&](const ifaddrmsg& info, const auto& attributes) {
        if (info.ifa_family != AF_INET && info.ifa_family != AF_INET6) return;
        // IFA_LOCAL is the interface's own address; IFA_ADDRESS is the peer on point-to-point links.
        auto source = attributes.find(info.ifa_family == AF_INET ? IFA_LOCAL : IFA_ADDRESS);
        if (source == attributes.end()) source = attributes.find(IFA_ADDRESS);
        if (source == attributes.end()) return;
        const std::size_t length = info.ifa_family == AF_INET ? 4 : 16;
        if (RTA_PAYLOAD(source->second) < length) return;
        char text[INET6_ADDRSTRLEN] = {};
        if (::inet_ntop(info.ifa_family, RTA_DATA(source->second), text, sizeof(text)) == nullptr) return;

        AddressInfo address;
        address.index = info.ifa_index;
        address.family = info.ifa_family;
        address.text = text;
        address.prefixLength = info.ifa_prefixlen;
        address.flags = info.ifa_flags;
        address.scope = info.ifa_scope;
        if (auto it = attributes.find(IFA_FLAGS); it != attributes.end())
            address.flags = ValueOf<std::uint32_t>(it->second);
        addresses.push_back(address);
    });
}

// Lowest metric of each interface's IPv4 default routes in the main table.
std::uint32_t ReadDefaultRouteMetrics(int netlink, std::map<std::uint32_t, std::uint32_t>& metrics) {
    rtmsg request{};
    request.rtm_family = AF_INET;
    return DumpEach(netlink, RTM_GETROUTE, RTM_NEWROUTE, request, [&](const rtmsg& route, const auto& attributes) {
        if (route.rtm_dst_len != 0 || route.rtm_table != RT_TABLE_MAIN) return;
        const auto oif = attributes.find(RTA_OIF);
        if (oif == attributes.end()) return;
        const std::uint32_t index = ValueOf<std::uint32_t>(oif->second);
        std::uint32_t metric = 0;
        if (auto it = attributes.find(RTA_PRIORITY); it != attributes.end())
            metric = ValueOf<std::uint32_t>(it->second);
        auto [entry, inserted] = metrics.emplace(index, metric);
        if (!inserted) entry->second = std::min(entry->second, metric);
    });
}

std::wstring MaskText(std::uint8_t prefixLength) {
    const std::uint32_t mask =
        prefixLength == 0 ? 0 : ~std::uint32_t{0} << (32 - std::min<std::uint8_t>(prefixLength, 32));
    in_addr value{htonl(mask)};
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &value, text, sizeof(text));
    return Tessaly::FromUtf8(text);
}

std::uint32_t InterfaceTypeOf(const LinkInfo& link) {
    switch (link.arpType) {
        case ARPHRD_ETHER: {
            std::error_code ignored;
            if (std::filesystem::exists(std::filesystem::path("/sys/class/net") / link.name / "wireless", ignored))
                return kIfTypeWireless;
            return kIfTypeEthernet;
        }
        case ARPHRD_LOOPBACK:
            return kIfTypeSoftwareLoopback;
        case ARPHRD_PPP:
            return kIfTypePpp;
        case ARPHRD_TUNNEL:
        case ARPHRD_TUNNEL6:
        case ARPHRD_SIT:
        case ARPHRD_IPGRE:
        case ARPHRD_NONE:
            return kIfTypeTunnel;
        default:
            return kIfTypeOther;
    }
}

std::uint32_t OperStatusOf(const LinkInfo& link) {
    switch (link.operState) {
        case IF_OPER_UP:
            return kOperStatusUp;
        case IF_OPER_DOWN:
            return kOperStatusDown;
        case IF_OPER_LOWERLAYERDOWN:
            return kOperStatusLowerLayerDown;
        case IF_OPER_TESTING:
            return kOperStatusTesting;
        case IF_OPER_DORMANT:
            return kOperStatusDormant;
        case IF_OPER_NOTPRESENT:
            return kOperStatusNotPresent;
        default:
            // Loopback and many virtual links never report a state; up with carrier is up.
            return (link.flags & IFF_UP) && (link.flags & IFF_RUNNING) ? kOperStatusUp : kOperStatusUnknown;
    }
}

std::string DescriptionOf(const LinkInfo& link) {
    if (!link.kind.empty()) return link.kind;
    std::error_code error;
    const auto driver =
        std::filesystem::read_symlink(std::filesystem::path("/sys/class/net") / link.name / "device" / "driver", error);
    if (!error) return driver.filename().string();
    return link.name;
}

// ---------------------------------------------------------------------------------------------
// Leases

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool ReadFile(const std::filesystem::path& path, std::string& content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    content = text.str();
    return true;
}

bool IsDottedIpv4(const std::string& text) {
    in_addr ignored{};
    return ::inet_pton(AF_INET, text.c_str(), &ignored) == 1;
}

// networkd's (and NetworkManager's internal client's) KEY=VALUE lease.
std::optional<DhcpLease> ParseKeyValueLease(const std::string& content) {
    std::istringstream lines(content);
    std::string line;
    std::string address;
    std::string server;
    while (std::getline(lines, line)) {
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = Trim(line.substr(0, equals));
        const std::string value = Trim(line.substr(equals + 1));
        if (key == "ADDRESS") address = value;
        if (key == "SERVER_ADDRESS") server = value;
    }
    if (!IsDottedIpv4(server)) return std::nullopt;
    return DhcpLease{IsDottedIpv4(address) ? Tessaly::FromUtf8(address) : std::wstring(), Tessaly::FromUtf8(server)};
}

// A dhclient lease block with the key that orders blocks by their expiry.
struct DhclientBlock {
    std::string interfaceName;
    std::string expiry;  // "YYYY/MM/DD HH:MM:SS" (UTC), or "~" for never; sorts by time
    DhcpLease lease;
};

std::string ExpiryKey(const std::string& value) {
    std::istringstream words(value);
    std::string first;
    words >> first;
    if (first == "never") return "~";
    if (first == "epoch") {
        long long seconds = 0;
        words >> seconds;
        const std::time_t time = static_cast<std::time_t>(seconds);
        std::tm utc{};
        if (::gmtime_r(&time, &utc) == nullptr) return {};
        char text[32];
        std::strftime(text, sizeof(text), "%Y/%m/%d %H:%M:%S", &utc);
        return text;
    }
    // "<weekday> YYYY/MM/DD HH:MM:SS"
    std::string date;
    std::string time;
    words >> date >> time;
    return date + " " + time;
}

std::vector<DhclientBlock> ParseDhclientLeases(const std::string& content) {
    std::vector<DhclientBlock> blocks;
    std::istringstream lines(content);
    std::string line;
    bool inside = false;
    DhclientBlock block;
    std::string address;
    std::string server;
    while (std::getline(lines, line)) {
        line = Trim(line);
        if (!inside) {
            if (line.rfind("lease {", 0) == 0 || line == "lease{") {
                inside = true;
                block = {};
                address.clear();
                server.clear();
            }
            continue;
        }
        if (line == "}") {
            inside = false;
            if (IsDottedIpv4(server)) {
                block.lease = {IsDottedIpv4(address) ? Tessaly::FromUtf8(address) : std::wstring(),
                               Tessaly::FromUtf8(server)};
                blocks.push_back(block);
            }
            continue;
        }
        if (!line.empty() && line.back() == ';') line.pop_back();
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        std::string rest;
        std::getline(words, rest);
        rest = Trim(rest);
        if (keyword == "interface") {
            rest.erase(std::remove(rest.begin(), rest.end(), '"'), rest.end());
            block.interfaceName = rest;
        } else if (keyword == "fixed-address") {
            address = rest;
        } else if (keyword == "expire") {
            block.expiry = ExpiryKey(rest);
        } else if (keyword == "option") {
            std::istringstream option(rest);
            std::string name;
            std::string value;
            option >> name >> value;
            if (name == "dhcp-server-identifier") server = value;
        }
    }
    return blocks;
}

// The newest block for the interface among the blocks; later blocks win ties (dhclient appends).
std::optional<DhcpLease> NewestBlockFor(const std::vector<DhclientBlock>& blocks, const std::string& interfaceName,
                                        bool anyInterface) {
    const DhclientBlock* newest = nullptr;
    for (const DhclientBlock& block : blocks) {
        if (!anyInterface && block.interfaceName != interfaceName) continue;
        if (newest == nullptr || block.expiry >= newest->expiry) newest = &block;
    }
    if (newest == nullptr) return std::nullopt;
    return newest->lease;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder,
                                           const std::function<bool(const std::string&)>& wanted) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (it->is_regular_file(error) && wanted(name)) files.push_back(it->path());
    }
    // Newest first, so the current lease is preferred over an old one of the same interface.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        std::error_code ignored;
        return std::filesystem::last_write_time(a, ignored) > std::filesystem::last_write_time(b, ignored);
    });
    return files;
}

}  // namespace

std::optional<DhcpLease> ParseLeaseFile(LeaseFileFormat format, const std::string& content,
                                        const std::string& interfaceName) {
    switch (format) {
        case LeaseFileFormat::Networkd:
            return ParseKeyValueLease(content);
        case LeaseFileFormat::NetworkManager:
            // NetworkManager's dhclient plugin: the file belongs to this interface by its name.
            if (content.find("lease {") != std::string::npos)
                return NewestBlockFor(ParseDhclientLeases(content), interfaceName, true);
            return ParseKeyValueLease(content);
        case LeaseFileFormat::Dhclient:
            return NewestBlockFor(ParseDhclientLeases(content), interfaceName, false);
    }
    return std::nullopt;
}

std::vector<DhcpLease> FindDhcpLeases(const LeaseFolders& folders, std::uint32_t interfaceIndex,
                                      const std::string& interfaceName) {
    std::vector<DhcpLease> leases;
    std::string content;
    if (ReadFile(folders.networkd / std::to_string(interfaceIndex), content)) {
        if (auto lease = ParseLeaseFile(LeaseFileFormat::Networkd, content, interfaceName)) leases.push_back(*lease);
    }
    const std::string managerSuffix = "-" + interfaceName + ".lease";
    for (const auto& file :
         FilesIn(folders.networkManager, [&](const std::string& name) { return EndsWith(name, managerSuffix); })) {
        if (!ReadFile(file, content)) continue;
        if (auto lease = ParseLeaseFile(LeaseFileFormat::NetworkManager, content, interfaceName))
            leases.push_back(*lease);
    }
    std::vector<DhclientBlock> blocks;
    for (const auto& file : FilesIn(folders.dhclient, [](const std::string& name) {
             return name.rfind("dhclient", 0) == 0 && name.rfind("dhclient6", 0) != 0 && EndsWith(name, ".leases");
         })) {
        if (!ReadFile(file, content)) continue;
        const auto parsed = ParseDhclientLeases(content);
        blocks.insert(blocks.end(), parsed.begin(), parsed.end());
    }
    if (auto lease = NewestBlockFor(blocks, interfaceName, false)) leases.push_back(*lease);
    return leases;
}

NetlinkAdapterSource::NetlinkAdapterSource(LeaseFolders folders) : folders_(std::move(folders)) {}

std::uint32_t NetlinkAdapterSource::QueryAdapters(std::uint32_t& bufferBytes, std::vector<NetworkAdapter>& adapters) {
    adapters.clear();
    try {
        Fd netlink(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
        if (netlink.get() < 0) return CodeForErrno(errno);

        std::vector<LinkInfo> links;
        std::vector<AddressInfo> addresses;
        std::map<std::uint32_t, std::uint32_t> metrics;
        if (const std::uint32_t code = ReadLinks(netlink.get(), links)) return code;
        if (const std::uint32_t code = ReadAddresses(netlink.get(), addresses)) return code;
        if (const std::uint32_t code = ReadDefaultRouteMetrics(netlink.get(), metrics)) return code;

        std::vector<NetworkAdapter> listed;
        std::uint32_t bytesNeeded = 0;
        for (const LinkInfo& link : links) {
            NetworkAdapter adapter;
            adapter.index = link.index;
            adapter.name = adapter.friendlyName = Tessaly::FromUtf8(link.name);
            adapter.description = Tessaly::FromUtf8(DescriptionOf(link));
            adapter.interfaceType = InterfaceTypeOf(link);
            adapter.operStatus = OperStatusOf(link);
            adapter.tunnelType = adapter.interfaceType == kIfTypeTunnel ? 1 : 0;
            if (auto it = metrics.find(link.index); it != metrics.end()) adapter.ipv4Metric = it->second;
            if (!(link.flags & IFF_MULTICAST)) adapter.flags |= kAdapterNoMulticast;

            std::vector<std::wstring> ipv4Addresses;
            for (const AddressInfo& found : addresses) {
                if (found.index != link.index) continue;
                AdapterUnicastAddress address;
                address.family = found.family == AF_INET ? AddressFamily::IPv4 : AddressFamily::IPv6;
                address.address = Tessaly::FromUtf8(found.text);
                address.prefixLength = found.prefixLength;
                if (found.family == AF_INET) {
                    address.mask = MaskText(found.prefixLength);
                    ipv4Addresses.push_back(address.address);
                    adapter.flags |= kAdapterIpv4Enabled;
                } else {
                    adapter.flags |= kAdapterIpv6Enabled;
                }
                const bool primary =
                    (found.flags & (IFA_F_SECONDARY | IFA_F_TENTATIVE | IFA_F_DEPRECATED | IFA_F_DADFAILED)) == 0;
                address.flags = primary ? kAddressDnsEligible : 0;
                address.dadState = (found.flags & IFA_F_DADFAILED)    ? kDadStateDuplicate
                                   : (found.flags & IFA_F_TENTATIVE)  ? kDadStateTentative
                                   : (found.flags & IFA_F_DEPRECATED) ? kDadStateDeprecated
                                                                      : kDadStatePreferred;
                address.prefixOrigin = adapter.interfaceType == kIfTypeSoftwareLoopback ? kPrefixOriginWellKnown
                                       : (found.flags & IFA_F_PERMANENT)                ? kPrefixOriginManual
                                       : found.family == AF_INET                        ? kPrefixOriginDhcp
                                                                 : kPrefixOriginRouterAdvertisement;
                adapter.unicastAddresses.push_back(address);
            }

            // A lease counts only while the interface still holds its address: leases on disk
            // outlive the networks they came from.
            for (const DhcpLease& lease : FindDhcpLeases(folders_, link.index, link.name)) {
                const bool current = lease.address.empty() || std::find(ipv4Addresses.begin(), ipv4Addresses.end(),
                                                                        lease.address) != ipv4Addresses.end();
                if (!current) continue;
                adapter.dhcpEnabled = true;
                adapter.dhcpServer = lease.serverAddress;
                adapter.flags |= kAdapterDhcpv4Enabled;
                for (AdapterUnicastAddress& address : adapter.unicastAddresses) {
                    if (address.address == lease.address) address.prefixOrigin = kPrefixOriginDhcp;
                }
                break;
            }

            bytesNeeded += kAdapterRecordBytes +
                           static_cast<std::uint32_t>(2 * (adapter.name.size() + adapter.friendlyName.size() +
                                                           adapter.description.size() + 3)) +
                           kAddressRecordBytes * static_cast<std::uint32_t>(adapter.unicastAddresses.size());
            listed.push_back(std::move(adapter));
        }
        if (bufferBytes < bytesNeeded) {
            bufferBytes = bytesNeeded;
            return kErrorBufferOverflow;
        }
        adapters = std::move(listed);
        return 0;
    } catch (const std::bad_alloc&) {
        return kErrorNotEnoughMemory;
    } catch (...) {
        return kErrorGenFailure;
    }
}

}  // namespace Platform::Linux
