// Reading and deciding a large nftables ruleset, against listing it with the nft program.
// Both run on the same ruleset of 10,000 rules in 200 chains, loaded into a network
// namespace of the benchmark's own. Needs root.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "linux/NftablesFirewallPolicy.h"
#include "support/NamedNetworkNamespace.h"
#include "support/NftRuleset.h"

namespace {

constexpr int kChainsPerHook = 100;
constexpr int kRulesPerChain = 49;  // with the jump to each chain: 100 x (49 + 1) x 2 = 10,000 rules

/// Chains reached only by some clients (a source or destination range per chain), so every
/// probe walks through all of them; their rules name other ports until the last chain.
std::string LargeRuleset() {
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

/// The namespace with the ruleset, made once for the whole run.
TestSupport::NamedNetworkNamespace& LoadedNamespace() {
    static auto* netns = [] {
        auto* created = new TestSupport::NamedNetworkNamespace();
        if (!TestSupport::LoadNftRuleset(LargeRuleset())) throw std::runtime_error("nft refused the ruleset");
        return created;
    }();
    return *netns;
}

void BM_NftJsonListRuleset(benchmark::State& state) {
    LoadedNamespace();
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) {
        FILE* nft = ::popen("nft -j list ruleset", "r");
        if (nft == nullptr) {
            state.SkipWithError("nft could not be started");
            return;
        }
        std::size_t bytes = 0;
        while (const auto read = std::fread(buffer.data(), 1, buffer.size(), nft)) bytes += read;
        if (::pclose(nft) != 0 || bytes == 0) {
            state.SkipWithError("nft failed");
            return;
        }
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_NftJsonListRuleset)->Unit(benchmark::kMillisecond);

void BM_ReadAndDecideRuleset(benchmark::State& state) {
    LoadedNamespace();
    for (auto _ : state) {
        Platform::Linux::NftablesFirewallPolicy policy;
        std::vector<Platform::FirewallRule> rules;
        if (policy.Load() != 0 || policy.Rules(rules) != 0 || rules.size() != 2) {
            state.SkipWithError("the ruleset was not read as expected");
            return;
        }
        benchmark::DoNotOptimize(rules);
    }
}
BENCHMARK(BM_ReadAndDecideRuleset)->Unit(benchmark::kMillisecond);

}  // namespace
