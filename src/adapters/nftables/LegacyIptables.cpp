#include "adapters/nftables/LegacyIptables.h"

// glibc's socket headers first: the kernel's then leave out what glibc defines.
#include <netinet/in.h>
#include <sys/socket.h>

#include <linux/netfilter_ipv4/ip_tables.h>
#include <linux/netfilter_ipv6/ip6_tables.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <vector>

#include "foundation/UniqueFd.h"

namespace Platform::Linux {
namespace {

constexpr int kAcceptVerdict = -NF_ACCEPT - 1;  // how the kernel stores a standard ACCEPT

/// The standard verdict of the entry at offset, or ACCEPT when it has another target.
template <typename Entry>
int EntryVerdict(const std::vector<unsigned char>& table, unsigned int offset) {
    if (offset + sizeof(Entry) > table.size()) return kAcceptVerdict;
    Entry entry;
    std::memcpy(&entry, table.data() + offset, sizeof(entry));
    const std::size_t target = offset + entry.target_offset;
    if (target + sizeof(xt_standard_target) > table.size()) return kAcceptVerdict;
    xt_standard_target standard;
    std::memcpy(&standard, table.data() + target, sizeof(standard));
    if (standard.target.u.user.name[0] != '\0') return kAcceptVerdict;  // not the standard target
    return standard.verdict;
}

/// Whether one legacy table holds more than its built-in chains with ACCEPT policies.
template <typename Info, typename Entries, typename Entry>
bool TableInUse(int fd, int level, int getInfo, int getEntries, const std::string& name) {
    Info info{};
    if (name.size() >= sizeof(info.name)) return false;
    std::memcpy(info.name, name.c_str(), name.size() + 1);
    socklen_t length = sizeof(info);
    if (::getsockopt(fd, level, getInfo, &info, &length) != 0) return false;
    const auto builtIn = static_cast<unsigned int>(std::popcount(info.valid_hooks));
    // One entry per built-in chain's policy, and the closing error entry.
    if (info.num_entries > builtIn + 1) return true;

    std::vector<unsigned char> buffer(sizeof(Entries) + info.size);
    Entries request{};
    std::memcpy(request.name, info.name, sizeof(request.name));
    request.size = info.size;
    std::memcpy(buffer.data(), &request, sizeof(request));
    length = static_cast<socklen_t>(buffer.size());
    if (::getsockopt(fd, level, getEntries, buffer.data(), &length) != 0) return false;
    const std::vector<unsigned char> table(buffer.begin() + sizeof(Entries), buffer.end());
    for (unsigned int hook = 0; hook < NF_INET_NUMHOOKS; ++hook) {
        if ((info.valid_hooks & (1u << hook)) == 0) continue;
        if (EntryVerdict<Entry>(table, info.underflow[hook]) != kAcceptVerdict) return true;
    }
    return false;
}

std::vector<std::string> TableNames(const char* file) {
    std::vector<std::string> names;
    std::ifstream list(file);
    for (std::string name; std::getline(list, name);) {
        if (!name.empty()) names.push_back(name);
    }
    return names;
}

/// Adds "<family> <table>" for each table of one family that is in use.
template <typename Info, typename Entries, typename Entry>
void AddTablesInUse(const char* namesFile, int domain, int level, int getInfo, int getEntries, const char* family,
                    std::vector<std::string>& inUse) {
    // Only tables that already exist in this namespace are asked about: asking for another
    // would make the kernel load it.
    const auto names = TableNames(namesFile);
    if (names.empty()) return;
    const Tessaly::UniqueFd fd(::socket(domain, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW));
    if (fd.get() < 0) return;
    for (const auto& name : names) {
        if (TableInUse<Info, Entries, Entry>(fd.get(), level, getInfo, getEntries, name))
            inUse.push_back(std::string(family) + " " + name);
    }
}

}  // namespace

std::vector<std::string> LegacyTablesInUse() {
    std::vector<std::string> inUse;
    AddTablesInUse<ipt_getinfo, ipt_get_entries, ipt_entry>(
        "/proc/thread-self/net/ip_tables_names", AF_INET, IPPROTO_IP, IPT_SO_GET_INFO, IPT_SO_GET_ENTRIES, "ip", inUse);
    AddTablesInUse<ip6t_getinfo, ip6t_get_entries, ip6t_entry>("/proc/thread-self/net/ip6_tables_names", AF_INET6,
                                                               IPPROTO_IPV6, IP6T_SO_GET_INFO, IP6T_SO_GET_ENTRIES,
                                                               "ip6", inUse);
    return inUse;
}

}  // namespace Platform::Linux
