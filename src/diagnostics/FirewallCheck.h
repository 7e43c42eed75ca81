#pragma once
// The firewall check: is the firewall on, does an enabled rule block the PXE
// ports (UDP 69 and 4011), and do allow rules open both ports both ways.

#include <array>
#include <string>
#include <vector>

#include "diagnostics/DiagnosticStore.h"
#include "platform/FirewallPolicy.h"

namespace Diagnostics {

/// The ports the firewall check looks for, in the order they are matched: TFTP, then the
/// PXE boot server port.
inline const std::vector<std::wstring> kPxeFirewallPorts = {L"69", L"4011"};

/// Code of CollectFirewallRules when the firewall is enabled for none of the active profiles.
inline constexpr std::int32_t kFirewallNotEnabledCode = 100;

/// The verdict of the firewall category (name empty). Fills store.blockingRules and, when
/// nothing blocks, store.allowingRules; each list keeps its previous content when the
/// firewall is off or the policy cannot be read before its rules are enumerated.
/// Block rules: Failure "Firewall Blocked the PXE Server". No allow rule: Warning. Allow
/// rules covering 69 and 4011 inbound and outbound: Success; else Warning "Firewall Rules
/// Missing" naming each missing direction, port 4011 first. The policy is read once per
/// check; both the block and the allow rules come from that one reading.
DiagnosticResult CheckFirewall(DiagnosticStore& store, Platform::FirewallPolicy& policy);

/// Reads the policy and collects into rules every rule with the wanted action that touches
/// one of ports (via MatchFirewallRule), one record per rule: the ports it matched on each
/// side join as "69,4011", "All Ports" standing alone. Returns code 0 with empty texts when the rules were
/// read; code 100, Success, "Firewall Not Enabled for Currently Active Network Profiles"
/// when the firewall is off for every active profile (rules untouched); the policy's error
/// code with Failure "Failed" / "Information could not be retrieved" when it cannot be read.
DiagnosticResult CollectFirewallRules(Platform::FirewallPolicy& policy, const std::vector<std::wstring>& ports,
                                      std::vector<FirewallRuleRecord>& rules, Platform::FirewallAction wantedAction);

/// Appends a record for rule when it is enabled (or unreadable), has the wanted action,
/// belongs to no program, is UDP or another protocol than TCP, 0 and 1, and its local or
/// remote ports are "*" or list port as one complete comma-separated element (exact
/// comparison, no trimming, ranges never match). A rule whose protocol cannot be read is
/// recorded without any port test.
void MatchFirewallRule(const Platform::FirewallRule& rule, const std::wstring& port,
                       std::vector<FirewallRuleRecord>& rules, Platform::FirewallAction wantedAction);

}  // namespace Diagnostics
