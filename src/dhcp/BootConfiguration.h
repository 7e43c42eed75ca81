#pragma once
// The vocabulary of a scope's PXE boot configuration: the three boot modes
// and their fixed names, the option values read from a DHCP server, the
// per-scope record the pages show, the write request, the IPv4 text
// conversions and the rule that classes a scope. Plain data and pure
// functions; they only log.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Dhcp {

/// A PXE boot mode; None marks a value read outside any policy.
enum class BootMode : std::int32_t {
    None = 0,
    Legacy = 1,   // BIOS clients, x86 and x64
    UefiX86 = 2,  // 32-bit UEFI clients
    UefiX64 = 3,  // 64-bit UEFI clients
};

/// The fixed names that belong to one real boot mode.
struct BootModeNames {
    BootMode mode;
    /// Vendor class name and policy name (the same text).
    std::wstring_view name;
    /// Option 60 prefix of the mode's PXE clients, as 8-bit bytes (class data, condition value).
    std::string_view classData;
    /// The same prefix as 16-bit text (class comment).
    std::wstring_view classComment;
    std::wstring_view policyDescription;
    std::wstring_view defaultBootFile;
    /// Label appended to the "Boot Configurations" column, with its ", ".
    std::wstring_view label;
    /// The mode as the window names it to the user ("UEFI x86").
    std::wstring_view displayName;
    /// The mode's word in the command line's options and documents ("uefi-x86").
    std::wstring_view word;
    /// The client firmware the mode stands for, as the boot test names it ("Legacy BIOS").
    std::wstring_view firmwareName;
};

/// Names of Legacy, UefiX86 and UefiX64; null for any other mode.
const BootModeNames* FindBootModeNames(BootMode mode);

/// The displayName of a real mode; "--" for any other.
std::wstring_view BootModeDisplayName(BootMode mode);

/// The word of a real mode ("legacy", "uefi-x86", "uefi-x64"); "other" for any other.
std::wstring_view BootModeWord(BootMode mode);

/// The real mode whose word is the text, exactly; nothing for any other text.
std::optional<BootMode> BootModeOfWord(std::wstring_view word);

/// The firmwareName of a real mode ("Legacy BIOS", "UEFI x86", "UEFI x64"); "Other" for any other.
std::wstring_view BootModeFirmwareName(BootMode mode);

/// The three real modes in their fixed order (Legacy, UefiX86, UefiX64).
const std::vector<BootModeNames>& AllBootModeNames();

/// DHCP option numbers of the boot configuration.
inline constexpr std::uint32_t kOptionRouterAddress = 3;
inline constexpr std::uint32_t kOptionVendorClassId = 60;
inline constexpr std::uint32_t kOptionTftpServerName = 66;
inline constexpr std::uint32_t kOptionBootFileName = 67;

/// valueType of a BootOptionValue.
inline constexpr std::uint32_t kValueTypeString = 0;
inline constexpr std::uint32_t kValueTypeIpAddress = 1;

/// One option value as read from, or to be written to, a DHCP server.
struct BootOptionValue {
    std::uint32_t optionId = 0;
    std::wstring optionName;
    /// The TFTP server address or the boot file path.
    std::wstring value;
    /// kValueTypeString or kValueTypeIpAddress (then value is dotted text).
    std::uint32_t valueType = kValueTypeString;
    /// The policy the value was read through or is written to; empty outside policies.
    std::wstring policyName;
    BootMode bootMode = BootMode::None;
};

/// Scope address text (subnet, or the DHCP server's address for the server scope) to
/// the values read for it in reading order. Keys order by plain code-unit comparison.
using ScopeOptionMap = std::map<std::wstring, std::vector<BootOptionValue>>;

/// How much of a scope's PXE boot configuration is in place.
enum class ConfigurationStatus : std::int32_t {
    NotConfigured = 1,
    PartiallyConfigured = 2,
    FullyConfigured = 3,
};

/// The text the pages show for a status ("Not Configured", ...); empty for other values.
std::wstring ConfigurationStatusText(ConfigurationStatus status);

/// One scope's boot configuration as shown to the user.
struct ScopeConfiguration {
    std::wstring scopeAddress;
    /// "TFTP Server Name" column: the TFTP addresses of the configured modes.
    std::wstring tftpServerText;
    /// "Boot Configurations" column: the labels of the configured modes.
    std::wstring bootConfigurationsText;
    std::wstring legacyBootFile;
    std::wstring uefiX86BootFile;
    std::wstring uefiX64BootFile;
    std::wstring legacyTftpServer;
    std::wstring uefiX86TftpServer;
    std::wstring uefiX64TftpServer;
    ConfigurationStatus status = ConfigurationStatus::NotConfigured;
    std::int32_t legacyConfigured = 0;
    std::int32_t uefiX86Configured = 0;
    std::int32_t uefiX64Configured = 0;
    /// 1 when scopeAddress is the DHCP server's address (the server scope).
    std::int32_t isServerScope = 0;
};

/// Scope address text to its classed configuration, ordered like ScopeOptionMap.
using ScopeConfigurationMap = std::map<std::wstring, ScopeConfiguration>;

/// What to write for one scope and one boot mode.
struct UpdateRequest {
    /// 1 writes server-wide (global) settings, 0 the scope's settings. A new request writes
    /// server-wide; whoever writes one scope says 0 (the core says 1 again for the server's own address).
    std::uint8_t isServerScope = 1;
    std::wstring scopeAddress;
    /// Set by the write flow: whether the new policy gets the address range.
    std::uint8_t useRange = 0;
    std::wstring rangeStart;
    std::wstring rangeEnd;
    /// 1 writes the two options directly, without classes and policies.
    std::uint8_t singleBoot = 0;
    BootMode bootMode = BootMode::None;
    /// The boot mode whose new policy gets the range; 0 = none.
    std::uint32_t rangeBootMode = 0;
};

/// Display name of an option id: "Router Address" (3), "TFTP Server Name" (66),
/// "Boot File Name" (67), otherwise " ". Logs the id.
std::wstring GetOptionIdName(std::uint32_t optionId);

/// Dotted text of a host-order IPv4 number (first octet in the top byte). Logs the conversion.
std::wstring ConvertToIpAddress(std::uint32_t address);

/// Host-order number of dotted text; the inverse of ConvertToIpAddress for well-formed
/// text, 0 for the empty text. Malformed text gives some number, never a read outside it.
std::uint32_t ParseIpAddress(const std::wstring& text);

/// Classes one scope from its values: which modes have the default boot file together with
/// a TFTP value, the display texts and the status. With policyApiUnavailable every value
/// counts for all three modes.
ScopeConfiguration ClassifyScope(const std::wstring& scopeAddress, const std::vector<BootOptionValue>& values,
                                 const std::wstring& dhcpServerAddress, bool policyApiUnavailable);

}  // namespace Dhcp
