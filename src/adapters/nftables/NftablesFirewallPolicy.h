#pragma once
// The firewall policy port over nftables: the ruleset is listed through
// libnftables as JSON and read by NftablesRuleReader, which decides the PXE
// traffic as the kernel would (docs/firewall-reading.md).

#include <memory>
#include <string>
#include <vector>

#include "adapters/nftables/NftablesRuleReader.h"
#include "platform/FirewallPolicy.h"

namespace Platform::Linux {

/// Reads the nftables ruleset of the network namespace the calling thread is in. The rules
/// are those that decide the PXE probe packets (NftablesReading); every rule applies to all
/// three profiles and all three are active; the firewall is enabled when the ruleset can
/// drop or reject anything on the input or output hook.
class NftablesFirewallPolicy final : public FirewallPolicy {
public:
    /// Lists and reads the ruleset: 0; 5 when the kernel refuses (no CAP_NET_ADMIN); 13 when
    /// the listing cannot be understood; 31 when libnftables fails otherwise; 50 when
    /// iptables-legacy tables filter too, whose rules nftables cannot see.
    std::int32_t Load() override;
    std::int32_t CurrentProfileTypes(std::int32_t& profiles) const override;
    std::int32_t FirewallEnabled(FirewallProfile profile, bool& enabled) const override;
    std::int32_t Rules(std::vector<FirewallRule>& rules) const override;

private:
    bool loaded_ = false;
    NftablesReading reading_;
};

/// The firewall reader of this system, chosen once at start-up: nftables, the facility
/// every current distribution filters with.
std::unique_ptr<FirewallPolicy> MakeFirewallPolicy();

}  // namespace Platform::Linux
