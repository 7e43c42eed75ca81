#pragma once
// The firewall policy port over nftables: the ruleset is read through
// libnftables as JSON and every rule that decides a packet's fate on its way
// into or out of this host is described in the firewall port's terms.

#include <string>
#include <vector>

#include "platform/FirewallPolicy.h"

namespace Platform::Linux {

/// Reads the nftables ruleset of the network namespace the calling thread is in.
///
/// Mapping: base chains of families ip, ip6 and inet on the input hook are inbound, on
/// the output hook outbound; a regular chain takes the directions of every base chain
/// that reaches it through jumps and gotos (a rule of a chain reached both ways is
/// listed once per direction). Only rules that end in accept (allow), drop or reject
/// (block) are rules of the policy, and of those only the ones that can see a client's
/// request: a rule that matches nothing, only the loopback interface, or only conntrack
/// states other than "new" (the usual `ct state established,related accept` and
/// `ct state invalid drop`) or connections with a conntrack status (`ct status dnat`) is
/// left out. An unconditional rule ends its chain: the rules after it are never reached,
/// and an unconditional drop or reject (a chain's closing `reject`, as firewalld writes
/// it) is the chain's default action like a policy, not a block rule. Protocol from udp/tcp/... header matches,
/// `meta l4proto`, `ip protocol` and `ip6 nexthdr` (no protocol match: any, 256).
/// Ports: inbound, the destination port is local and the source port remote; outbound
/// the reverse. Values, sets, named sets, ranges, negations and comparisons become a
/// port text of single ports and hyphenated ranges joined by "," without blanks; no
/// port match is "*". A socket owner, user, group or cgroup match binds the rule to a
/// program. The name is the rule's comment, else "<family> <table> <chain> handle <n>".
/// Every rule applies to all three profiles, and all three are active; the firewall is
/// enabled when a filter base chain of family ip or inet hooks input or output.
class NftablesFirewallPolicy final : public FirewallPolicy {
public:
    /// Lists the ruleset: 0, 5 when the kernel refuses (no CAP_NET_ADMIN), 13 when the
    /// listing cannot be understood, 31 when libnftables fails otherwise.
    std::int32_t Load() override;
    std::int32_t CurrentProfileTypes(std::int32_t& profiles) const override;
    std::int32_t FirewallEnabled(FirewallProfile profile, bool& enabled) const override;
    std::int32_t Rules(std::vector<FirewallRule>& rules) const override;

private:
    bool loaded_ = false;
    bool enabled_ = false;
    std::vector<FirewallRule> rules_;
};

}  // namespace Platform::Linux
