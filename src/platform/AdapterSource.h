#pragma once
// Port: this machine's network adapters with their unicast addresses and the
// DHCPv4 server that leased them, in the vocabulary of the IP helper API
// (interface types, operational states, address flags and DAD states as
// numbers), so the DHCP core and the login page read them as on Windows.

#include <cstdint>

#include <string>
#include <vector>
#include "platform/WindowsErrorCodes.h"

namespace Platform {

/// Answer of QueryAdapters when the listing does not fit the caller's buffer.

/// Interface types (IANA ifType numbers) met on adapters.
inline constexpr std::uint32_t kIfTypeOther = 1;
inline constexpr std::uint32_t kIfTypeEthernet = 6;
inline constexpr std::uint32_t kIfTypePpp = 23;
inline constexpr std::uint32_t kIfTypeSoftwareLoopback = 24;
inline constexpr std::uint32_t kIfTypeWireless = 71;
inline constexpr std::uint32_t kIfTypeTunnel = 131;

/// Operational states of an adapter.
inline constexpr std::uint32_t kOperStatusUp = 1;
inline constexpr std::uint32_t kOperStatusDown = 2;
inline constexpr std::uint32_t kOperStatusTesting = 3;
inline constexpr std::uint32_t kOperStatusUnknown = 4;
inline constexpr std::uint32_t kOperStatusDormant = 5;
inline constexpr std::uint32_t kOperStatusNotPresent = 6;
inline constexpr std::uint32_t kOperStatusLowerLayerDown = 7;

/// Adapter flag bits.
inline constexpr std::uint32_t kAdapterDdnsEnabled = 0x1;
inline constexpr std::uint32_t kAdapterRegisterAdapterSuffix = 0x2;
inline constexpr std::uint32_t kAdapterDhcpv4Enabled = 0x4;
inline constexpr std::uint32_t kAdapterReceiveOnly = 0x8;
inline constexpr std::uint32_t kAdapterNoMulticast = 0x10;
inline constexpr std::uint32_t kAdapterIpv4Enabled = 0x80;
inline constexpr std::uint32_t kAdapterIpv6Enabled = 0x100;

/// Unicast address flag: a primary address (not secondary, tentative or deprecated).
inline constexpr std::uint32_t kAddressDnsEligible = 0x1;

/// Duplicate address detection states.
inline constexpr std::uint32_t kDadStateInvalid = 0;
inline constexpr std::uint32_t kDadStateTentative = 1;
inline constexpr std::uint32_t kDadStateDuplicate = 2;
inline constexpr std::uint32_t kDadStateDeprecated = 3;
inline constexpr std::uint32_t kDadStatePreferred = 4;

/// Where an address's prefix came from.
inline constexpr std::uint32_t kPrefixOriginOther = 0;
inline constexpr std::uint32_t kPrefixOriginManual = 1;
inline constexpr std::uint32_t kPrefixOriginWellKnown = 2;
inline constexpr std::uint32_t kPrefixOriginDhcp = 3;
inline constexpr std::uint32_t kPrefixOriginRouterAdvertisement = 4;

enum class AddressFamily { IPv4, IPv6 };

/// One unicast address of an adapter.
struct AdapterUnicastAddress {
    AddressFamily family = AddressFamily::IPv4;
    /// Dotted IPv4 text or IPv6 text.
    std::wstring address;
    std::uint32_t prefixLength = 0;
    /// Dotted network mask of an IPv4 address; empty for IPv6.
    std::wstring mask;
    /// kAddressDnsEligible for a primary address, else 0.
    std::uint32_t flags = 0;
    std::uint32_t dadState = kDadStatePreferred;
    std::uint32_t prefixOrigin = kPrefixOriginOther;
};

/// One network adapter as the system lists it.
struct NetworkAdapter {
    std::uint32_t index = 0;
    /// The adapter's own name (the kernel's interface name).
    std::wstring name;
    std::wstring friendlyName;
    std::wstring description;
    std::uint32_t operStatus = kOperStatusUnknown;
    std::uint32_t interfaceType = kIfTypeOther;
    /// Metric of the adapter's IPv4 routes (lowest default route metric); 0 when unknown.
    std::uint32_t ipv4Metric = 0;
    /// kAdapter* bits.
    std::uint32_t flags = 0;
    /// 1 = dedicated (the only kind Linux knows).
    std::uint32_t connectionType = 1;
    /// 0 = not a tunnel.
    std::uint32_t tunnelType = 0;
    /// In the system's order; IPv4 addresses first.
    std::vector<AdapterUnicastAddress> unicastAddresses;
    /// True when the adapter's IPv4 address came from a DHCP lease.
    bool dhcpEnabled = false;
    /// Dotted address of the DHCPv4 server of that lease; empty when none.
    std::wstring dhcpServer;
};

/// Lists the machine's network adapters.
class AdapterSource {
public:
    virtual ~AdapterSource() = default;

    /// Fills adapters in the system's order when the listing fits bufferBytes (the size a
    /// Windows caller would have allocated); otherwise answers kErrorBufferOverflow with
    /// bufferBytes raised to the size needed. Other codes are failures; adapters is then empty.
    virtual std::uint32_t QueryAdapters(std::uint32_t& bufferBytes, std::vector<NetworkAdapter>& adapters) = 0;
};

}  // namespace Platform
