/*
 * Builds the rules that the nftables tests expect and prints rules in readable form when a
 * comparison fails. Tests describe a rule with the short constants and Rule, and wrap it in Bound
 * when it applies to one socket owner or group. The printer sits in the namespace of the rule
 * type, where GoogleTest looks it up by argument.
 */
#pragma once
// Expected firewall rules for the nftables tests, and their printing in failure messages.

#include <optional>
#include <ostream>
#include <string>

#include "foundation/TextEncoding.h"
#include "platform/FirewallPolicy.h"

namespace Platform {
inline void PrintTo(const FirewallRule& rule, std::ostream* out) {
    // An unset value prints as a bare dash and an empty string as a pair of quotes, so the two can
    // be told apart in a failure message.
    const auto text = [](const std::optional<std::wstring>& value) {
        return value ? '"' + Tessaly::ToUtf8(*value) + '"' : std::string("-");
    };
    // The cast lets one helper print flags, numbers and enums alike; enabled shows as 1 or 0.
    const auto number = [](const auto& value) {
        return value ? std::to_string(static_cast<long long>(*value)) : std::string("-");
    };
    *out << '{' << text(rule.name) << ' ' << number(rule.enabled) << ' ' << number(rule.action) << ' '
         << text(rule.applicationName) << ' ' << number(rule.protocol) << ' ' << text(rule.localPorts) << ' '
         << text(rule.remotePorts) << ' ' << number(rule.profiles) << ' ' << number(rule.direction) << '}';
}
}  // namespace Platform

namespace TestSupport {

inline constexpr std::int32_t kAllProfiles = 7;
inline constexpr auto kIn = Platform::kFirewallDirectionInbound;
inline constexpr auto kOut = Platform::kFirewallDirectionOutbound;
inline constexpr auto kAllow = Platform::kFirewallActionAllow;
inline constexpr auto kBlock = Platform::kFirewallActionBlock;

/// A rule as the nftables reader reports it: enabled, in every profile.
inline Platform::FirewallRule Rule(std::wstring name, Platform::FirewallAction action,
                                   std::optional<std::int32_t> protocol, std::wstring local, std::wstring remote,
                                   Platform::FirewallDirection direction) {
    // applicationName is left unset, which stands for a rule that is not tied to a program. A rule
    // with an empty name there would not compare equal.
    Platform::FirewallRule rule;
    rule.name = std::move(name);
    rule.enabled = true;
    rule.action = action;
    rule.protocol = protocol;
    rule.localPorts = std::move(local);
    rule.remotePorts = std::move(remote);
    rule.profiles = kAllProfiles;
    rule.direction = direction;
    return rule;
}

/// The same rule bound to one program.
inline Platform::FirewallRule Bound(Platform::FirewallRule rule, std::wstring program) {
    // The rule is taken by value, so the caller's own copy stays unbound.
    rule.applicationName = std::move(program);
    return rule;
}

}  // namespace TestSupport
