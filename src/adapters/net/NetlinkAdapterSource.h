#pragma once
// The machine's network adapters from rtnetlink (links, addresses, default
// routes), with each adapter's DHCPv4 server taken from the lease that
// systemd-networkd, NetworkManager or dhclient keeps for it.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/AdapterSource.h"

namespace Platform::Linux {

/// Folders where DHCP clients keep their leases.
struct LeaseFolders {
    /// systemd-networkd: one file per interface index, KEY=VALUE lines (SERVER_ADDRESS=).
    std::filesystem::path networkd = "/run/systemd/netif/leases";
    /// NetworkManager: "*-<interface>.lease", in networkd's format or dhclient's.
    std::filesystem::path networkManager = "/var/lib/NetworkManager";
    /// dhclient: "dhclient*.leases" with "lease { ... }" blocks.
    std::filesystem::path dhclient = "/var/lib/dhcp";
};

/// Lists the adapters of the calling thread's network namespace. An adapter counts as DHCP
/// enabled when a lease for it names one of its current IPv4 addresses (or no address); the
/// leases are consulted in the order networkd, NetworkManager, dhclient.
class NetlinkAdapterSource final : public AdapterSource {
public:
    explicit NetlinkAdapterSource(LeaseFolders folders = {});

    std::uint32_t QueryAdapters(std::uint32_t& bufferBytes, std::vector<NetworkAdapter>& adapters) override;

private:
    LeaseFolders folders_;
};

/// What a DHCP client's lease says about one interface.
struct DhcpLease {
    /// The leased address; empty when the lease does not name it.
    std::wstring address;
    std::wstring serverAddress;
};

/// The lease file formats of the DHCP clients.
enum class LeaseFileFormat {
    Networkd,        ///< KEY=VALUE lines
    NetworkManager,  ///< networkd's format or dhclient's; the file's name says which interface it is for
    Dhclient,        ///< "lease { ... }" blocks of every interface
};

/// What the text of one lease file says about the interface: for dhclient's format the newest
/// block of that interface. Nothing when the text names no DHCP server.
std::optional<DhcpLease> ParseLeaseFile(LeaseFileFormat format, const std::string& content,
                                        const std::string& interfaceName);

/// The lease of the interface (index and name) from the folders, if any; stale leases (whose
/// address the interface no longer has) are the caller's to judge.
std::vector<DhcpLease> FindDhcpLeases(const LeaseFolders& folders, std::uint32_t interfaceIndex,
                                      const std::string& interfaceName);

}  // namespace Platform::Linux
