#pragma once
// How an nftables ruleset treats the PXE traffic, read from the JSON that
// `nft -j list ruleset` prints, as pure functions: no I/O, the firewall port
// lists the ruleset and hands it over (see docs/firewall-reading.md).

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "platform/FirewallPolicy.h"

namespace Platform::Linux {

/// What a ruleset says about the PXE ports, in the firewall port's terms.
struct NftablesReading {
    /// Some input or output base chain of family ip, ip6 or inet can drop or reject
    /// (a drop policy, or a drop or reject rule reachable from it).
    bool enabled = false;
    /// For each PXE probe packet (a new UDP flow from an ordinary client to local port 69,
    /// to 4011; the server's packets leaving local port 69, 4011), the rule that decides it
    /// as the kernel would, once per rule and direction. A probe decided by a chain policy,
    /// or by an unconditional verdict standing for one, adds nothing. Rules bound to a
    /// socket owner, user, group or cgroup that a probe meets are listed as well, with
    /// their binding as the program.
    std::vector<FirewallRule> rules;

    bool operator==(const NftablesReading&) const = default;
};

/// Reads a `list ruleset` document. Returns 0, or 13 (kErrorInvalidData) when the document
/// does not have the shape of a ruleset listing; reading stays empty then. Never throws.
std::int32_t ReadNftablesRuleset(const nlohmann::json& document, NftablesReading& reading);

/// The same from the JSON text; text that is not JSON gives 13.
std::int32_t ReadNftablesRuleset(std::string_view jsonText, NftablesReading& reading);

}  // namespace Platform::Linux
