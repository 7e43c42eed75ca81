#pragma once
// Port: the host firewall's policy, reduced to what the firewall check reads
// (the active profiles, whether the firewall is on for each, and the rules
// with their properties), numbered the way the Windows firewall numbers them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

/// Network profile bits.
enum FirewallProfile : std::int32_t {
    kFirewallProfileDomain = 1,
    kFirewallProfilePrivate = 2,
    kFirewallProfilePublic = 4,
};

/// Rule actions.
enum FirewallAction : std::int32_t {
    kFirewallActionBlock = 0,
    kFirewallActionAllow = 1,
};

/// Rule directions.
enum FirewallDirection : std::int32_t {
    kFirewallDirectionInbound = 1,
    kFirewallDirectionOutbound = 2,
};

/// IP protocol numbers a rule can carry; 256 means any protocol.
inline constexpr std::int32_t kFirewallProtocolTcp = 6;
inline constexpr std::int32_t kFirewallProtocolUdp = 17;
inline constexpr std::int32_t kFirewallProtocolAny = 256;

/// The properties of one rule. A property that could not be read is empty; for the
/// program and the port texts, empty also stands for "none given" (Windows' null).
/// Port texts: "*" for all ports, else a comma-separated list of ports and ranges
/// ("69,4011", "60-80").
struct FirewallRule {
    std::optional<std::wstring> name;
    std::optional<bool> enabled;
    std::optional<FirewallAction> action;
    std::optional<std::wstring> applicationName;  ///< set when the rule applies to one program only
    std::optional<std::int32_t> protocol;
    std::optional<std::wstring> localPorts;
    std::optional<std::wstring> remotePorts;
    std::optional<std::int32_t> profiles;  ///< FirewallProfile bits
    std::optional<FirewallDirection> direction;

    bool operator==(const FirewallRule&) const = default;
};

/// The policy of this machine's firewall. Load takes a snapshot of the policy as it
/// stands; the queries answer from the last successful Load. Every call returns 0 or
/// a Windows error code.
class FirewallPolicy {
public:
    virtual ~FirewallPolicy() = default;

    /// Reads the current policy; until it succeeds the queries fail.
    virtual std::int32_t Load() = 0;

    /// The mask of the profiles that are active now.
    virtual std::int32_t CurrentProfileTypes(std::int32_t& profiles) const = 0;

    /// Whether the firewall is enabled for one profile.
    virtual std::int32_t FirewallEnabled(FirewallProfile profile, bool& enabled) const = 0;

    /// Every rule of the policy, in the policy's order.
    virtual std::int32_t Rules(std::vector<FirewallRule>& rules) const = 0;
};

}  // namespace Platform
