#pragma once
// Loads an nftables ruleset with the nft program, in the calling thread's
// network namespace.

#include <cstdio>
#include <string>

namespace TestSupport {

/// Feeds the ruleset text to `nft -f -`; true when nft accepted it.
inline bool LoadNftRuleset(const std::string& ruleset) {
    FILE* nft = ::popen("nft -f -", "w");
    if (nft == nullptr) return false;
    std::fwrite(ruleset.data(), 1, ruleset.size(), nft);
    return ::pclose(nft) == 0;
}

}  // namespace TestSupport
