// Classes 100,000 scopes, as the main window does after reading a large server.

#include <benchmark/benchmark.h>

#include "dhcp/BootConfiguration.h"

using namespace Dhcp;

namespace {

ScopeOptionMap MakeScopes(std::size_t count) {
    ScopeOptionMap scopes;
    for (std::size_t i = 0; i < count; ++i) {
        // The index sits above the last octet, so every scope gets its own /24: i = 300 gives
        // 0x0A012C00, keyed 10.1.44.0. From i = 65536 on, the addition carries into the first
        // octet and the keys continue at 11.0.0.0.
        const std::uint32_t subnet = 0x0A000000u + static_cast<std::uint32_t>(i << 8);
        std::wstring key = std::to_wstring((subnet >> 24) & 0xFF) + L"." + std::to_wstring((subnet >> 16) & 0xFF) +
                           L"." + std::to_wstring((subnet >> 8) & 0xFF) + L".0";
        std::vector<BootOptionValue> values;
        // A mix of fully, partially and not configured scopes, each with the non-policy pair.
        for (const BootModeNames& names : AllBootModeNames()) {
            // A scope takes the modes whose numeric value is at most i % 4, so the mix repeats
            // every four scopes.
            if (static_cast<std::size_t>(names.mode) > i % 4) continue;
            values.push_back({kOptionBootFileName, L"Boot File Name", std::wstring(names.defaultBootFile), 0,
                              std::wstring(names.name), names.mode});
            values.push_back(
                {kOptionTftpServerName, L"TFTP Server Name", L"10.0.0.5", 0, std::wstring(names.name), names.mode});
        }
        // Added outside the loop over the modes, with an empty policy name and BootMode::None, so
        // even a scope that got no policy has two values to class.
        values.push_back({kOptionBootFileName, L"Boot File Name", L"boot\\pxeboot.n12", 0, L"", BootMode::None});
        values.push_back({kOptionTftpServerName, L"TFTP Server Name", L"10.0.0.5", 1, L"", BootMode::None});
        scopes.emplace(std::move(key), std::move(values));
    }
    return scopes;
}

void BM_Classify100000Scopes(benchmark::State& state) {
    const ScopeOptionMap scopes = MakeScopes(100000);
    for (auto _ : state) {
        // Made anew in each iteration, so the timing covers filling the map and freeing it, not
        // just the classing.
        ScopeConfigurationMap classed;
        int fully = 0;
        for (const auto& [address, values] : scopes) {
            ScopeConfiguration scope = ClassifyScope(address, values, L"10.0.0.1", false);
            fully += scope.status == ConfigurationStatus::FullyConfigured ? 1 : 0;
            classed.emplace(address, std::move(scope));
        }
        // Without these two the compiler could drop work whose result nobody reads.
        benchmark::DoNotOptimize(fully);
        benchmark::DoNotOptimize(classed);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(scopes.size()));
}
BENCHMARK(BM_Classify100000Scopes)->Unit(benchmark::kMillisecond);

}  // namespace
