#pragma once
// DHCPv4 messages as a PXE client sends and receives them: the DISCOVER of each
// firmware type, and the reading of any BOOTP/DHCP message off the wire. Pure
// code: sockets and interfaces belong to the DhcpProbe port.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Wire {

using MacAddress = std::array<std::uint8_t, 6>;
using ClientGuid = std::array<std::uint8_t, 16>;

inline constexpr std::uint16_t kDhcpServerPort = 67;
inline constexpr std::uint16_t kDhcpClientPort = 68;

/// DHCP message types (option 53) the probe meets.
enum class DhcpMessageType : std::uint8_t { Discover = 1, Offer = 2, Request = 3, Ack = 5, Nak = 6 };

/// Option numbers the probe sends or reads.
enum DhcpOptionCode : std::uint8_t {
    kOptionPad = 0,
    kOptionRequestedAddress = 50,
    kOptionOverload = 52,
    kOptionMessageType = 53,
    kOptionServerId = 54,
    kOptionParameterList = 55,
    kOptionVendorClass = 60,
    kOptionVendorSpecific = 43,
    kOptionTftpServer = 66,
    kOptionBootFile = 67,
    kOptionClientArchitecture = 93,
    kOptionNetworkInterfaceId = 94,
    kOptionClientGuid = 97,
    kOptionEnd = 255,
};

/// The vendor class a PXE client of the given architecture (RFC 4578 numbers: 0 BIOS,
/// 6 UEFI x86, 7 UEFI x64) sends: "PXEClient:Arch:0000a:UNDI:002001" with UNDI 2.1.
std::string PxeVendorClass(std::uint16_t architecture);

/// What goes into a PXE client's DISCOVER.
struct PxeDiscover {
    std::uint32_t xid = 0;
    MacAddress mac{};
    std::uint16_t architecture = 0;  ///< option 93
    std::string vendorClass;         ///< option 60; PxeVendorClass(architecture) when empty
    ClientGuid guid{};               ///< option 97, type 0 followed by these 16 bytes
};

/// A DHCPDISCOVER with the broadcast flag set, options 53, 55 (1, 3, 43, 60, 66, 67), 60,
/// 93, 94 (UNDI 2.1) and 97, as PXE firmware sends it.
std::vector<std::uint8_t> BuildPxeDiscover(const PxeDiscover& discover);

/// The port a PXE boot server (often the proxyDHCP server itself) answers REQUESTs on.
inline constexpr std::uint16_t kPxeBootServerPort = 4011;

/// PXE sub-options of option 43 the probe reads or sends.
enum PxeSubOption : std::uint8_t { kPxeBootMenu = 9, kPxeBootItem = 71 };

/// What goes into the DHCPREQUEST a PXE client sends to a boot server's port 4011 after a
/// proxyDHCP answer without a boot file.
struct PxeBootRequest {
    std::uint32_t xid = 0;
    MacAddress mac{};
    std::uint32_t ciaddr = 0;  ///< the client's own address, where the boot server answers
    std::uint16_t architecture = 0;
    std::string vendorClass;  ///< PxeVendorClass(architecture) when empty
    ClientGuid guid{};
    /// Option 43 sub-option 71, the menu item chosen; none when the server offered no menu.
    std::optional<std::uint16_t> bootItemType;
    std::uint16_t bootItemLayer = 0;
};

/// A unicast DHCPREQUEST with the options of the DISCOVER (53, 55, 60, 93, 94, 97) and, when
/// a menu item was chosen, option 43 naming it, as PXE firmware sends it to port 4011.
std::vector<std::uint8_t> BuildPxeBootRequest(const PxeBootRequest& request);

/// The type of the first item of the PXE boot menu in an option 43 (sub-option 9): the item
/// firmware takes when nobody chooses. nullopt without a readable menu.
std::optional<std::uint16_t> FirstPxeBootMenuItem(const std::string& option43);

/// A BOOTP/DHCP message as read off the wire. Addresses are in host order.
struct DhcpMessage {
    std::uint8_t op = 0;  ///< 1 request, 2 reply
    std::uint32_t xid = 0;
    std::uint16_t flags = 0;
    std::uint32_t ciaddr = 0;
    std::uint32_t yiaddr = 0;
    std::uint32_t siaddr = 0;
    std::uint32_t giaddr = 0;
    MacAddress chaddr{};  ///< the first six bytes of the client hardware address
    std::string sname;    ///< up to its first NUL; empty when the field carries options
    std::string file;     ///< up to its first NUL; empty when the field carries options
    /// Option code -> data; an option that appears several times is joined (RFC 3396).
    std::map<std::uint8_t, std::string> options;

    /// The data of an option, empty when absent.
    std::string Option(std::uint8_t code) const;
    bool HasOption(std::uint8_t code) const { return options.count(code) != 0; }
    /// The data of an option up to its first NUL: servers often send names with one.
    std::string OptionText(std::uint8_t code) const;
    /// An option that carries one IPv4 address (50, 54), in host order; nullopt when absent
    /// or not four bytes long.
    std::optional<std::uint32_t> OptionAddress(std::uint8_t code) const;
    /// Option 53, 0 when absent or malformed.
    std::uint8_t MessageType() const;
};

/// Reads a BOOTP/DHCP message, including options moved into the file and sname fields
/// (option 52). False, with message unspecified, when the data is not a well-formed message:
/// shorter than the fixed part, no magic cookie, or an option running past its end.
bool ParseDhcpMessage(const std::uint8_t* data, std::size_t size, DhcpMessage& message);

/// Builds a reply for tests and tools that stand in for a server: the fixed part from
/// message, then its options in code order. The inverse of ParseDhcpMessage for messages
/// without overloaded fields; options longer than 255 bytes are split.
std::vector<std::uint8_t> BuildDhcpMessage(const DhcpMessage& message);

/// Reads "a.b.c.d" (four decimal numbers up to 255) into a host-order address; false for
/// anything else, host names included.
bool ParseDottedQuad(const std::string& text, std::uint32_t& address);

/// "a.b.c.d" of a host-order address.
std::string DottedQuad(std::uint32_t address);

/// "aa:bb:cc:dd:ee:ff".
std::string FormatMac(const MacAddress& mac);

/// Reads "aa:bb:cc:dd:ee:ff" (or '-' separated); false when the text is anything else.
bool ParseMac(const std::string& text, MacAddress& mac);

}  // namespace Wire
