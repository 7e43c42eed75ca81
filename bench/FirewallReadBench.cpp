// Reading and deciding a large nftables ruleset, and the whole troubleshoot run on it,
// against listing it with the nft program. All run on the same ruleset of 10,000 rules in
// 200 chains, loaded into a network namespace of the benchmark's own; the run asks a fake
// systemd without units. Prints the run's median over nft's median at the end. Needs root.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "TenThousandRules.h"
#include "adapters/net/SockDiagUdpSocketTable.h"
#include "adapters/nftables/NftablesFirewallPolicy.h"
#include "adapters/system/CatalogueSecurityCenter.h"
#include "adapters/system/ProcfsProcessInfo.h"
#include "adapters/system/SdBusServiceManager.h"
#include "diagnostics/TroubleshootRun.h"
#include "support/FakeSystemd.h"
#include "support/NamedNetworkNamespace.h"
#include "support/NftRuleset.h"
#include "support/TempDir.h"

namespace {

/// The namespace with the ruleset, made once for the whole run.
TestSupport::NamedNetworkNamespace& LoadedNamespace() {
    static auto* netns = [] {
        auto* created = new TestSupport::NamedNetworkNamespace();
        if (!TestSupport::LoadNftRuleset(Bench::TenThousandRules()))
            throw std::runtime_error("nft refused the ruleset");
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

/// The troubleshoot run as the command line does it, on a machine without the PXE products.
void BM_TroubleshootRun(benchmark::State& state) {
    LoadedNamespace();
    TestSupport::FakeSystemd systemd;
    TestSupport::TempDir root;
    Platform::Linux::SdBusServiceManager services(systemd.Address());
    Platform::Linux::CatalogueSecurityCenter securityCenter(
        Platform::Linux::DefaultAntivirusCataloguePath(), root.path().string(),
        [&services](const std::string& unit) { return services.IsUnitKnown(unit); });
    Platform::Linux::SockDiagUdpSocketTable sockets;
    Platform::Linux::ProcfsProcessInfo processes;
    for (auto _ : state) {
        Platform::Linux::NftablesFirewallPolicy firewall;
        Diagnostics::DiagnosticStore store;
        const auto rows = Diagnostics::RunTroubleshoot(store, Diagnostics::ServerProductFlags{},
                                                       {services, sockets, processes, securityCenter, firewall});
        // The ruleset allows both ports both ways: anything else means it was not read.
        if (rows[2].remarks != L"Imrova PXE Server is not blocked by the firewall") {
            state.SkipWithError("the firewall verdict is not the expected one");
            return;
        }
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_TroubleshootRun)->Unit(benchmark::kMillisecond);

/// Keeps the median of every benchmark run with repetitions, to print the ratio.
class MedianReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.aggregate_name == "median") medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
    // Medians of five unless the command line says otherwise.
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5";
    args.insert(args.begin() + 1, repetitions.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto nft = reporter.medians.find("BM_NftJsonListRuleset");
    const auto run = reporter.medians.find("BM_TroubleshootRun");
    if (nft != reporter.medians.end() && run != reporter.medians.end() && nft->second > 0) {
        std::printf("troubleshoot run / nft -j list ruleset (medians): %.2f\n", run->second / nft->second);
    }
    benchmark::Shutdown();
    return 0;
}
