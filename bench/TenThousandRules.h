#pragma once
// The nftables ruleset the firewall benchmarks share: 10,000 rules.

#include <string>

namespace Bench {

inline constexpr int kChainsPerHook = 100;
inline constexpr int kRulesPerChain = 49;  // with the jump to each chain: 100 x (49 + 1) x 2 = 10,000 rules

/// Chains reached only by some clients (a source or destination range per chain), so every
/// probe walks through all of them; their rules name other ports until the last chain.
inline std::string TenThousandRules() {
    std::string text = "table inet big {\n";
    for (const char* hook : {"input", "output"}) {
        const bool input = std::string(hook) == "input";
        for (int chain = 0; chain < kChainsPerHook; ++chain) {
            text += " chain " + std::string(hook) + "_" + std::to_string(chain) + " {\n";
            for (int rule = 0; rule < kRulesPerChain; ++rule) {
                const int port = 5000 + chain * kRulesPerChain + rule;
                text += rule % 2 == 0
                            ? "  udp " + std::string(input ? "dport " : "sport ") + std::to_string(port) + " accept\n"
                            : "  tcp dport " + std::to_string(port) + " drop\n";
            }
            text += " }\n";
        }
        text += " chain " + std::string(hook) + " { type filter hook " + hook + " priority 0; policy drop;\n";
        for (int chain = 0; chain < kChainsPerHook; ++chain) {
            text += "  ip " + std::string(input ? "saddr" : "daddr") + " 10." + std::to_string(chain) +
                    ".0.0/16 jump " + hook + "_" + std::to_string(chain) + "\n";
        }
        text += "  udp " + std::string(input ? "dport" : "sport") + " { 69, 4011 } accept\n }\n";
    }
    return text + "}\n";
}

}  // namespace Bench
