// Writing the three boot modes into one scope of a private Kea: as one update (the shared flow:
// one config-get, one config-set, read back after the set and after config-write, then the
// re-read of every scope) against the three modes written one by one (one such change each).
// Then one update of one mode on each server of the test list, with the commands it sent.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

#include "CoreDoubles.h"
#include "PrivateKea.h"
#include "adapters/kea/KeaPorts.h"
#include "dhcp/DhcpSession.h"
#include "dhcp/PxeCore.h"
#include "support/KeaServerMatrix.h"
#include "support/KeaTestServer.h"

using namespace Dhcp;

namespace {

using nlohmann::json;

json SixtyFourScopes() {
    json subnets = json::array();
    for (int i = 0; i < 64; ++i) subnets.push_back({{"id", i + 1}, {"subnet", "10.1." + std::to_string(i) + ".0/24"}});
    return {{"subnet4", subnets}};
}

struct Server : Bench::PrivateKea {
    std::unique_ptr<CPxeCore> core;
    std::unique_ptr<Dhcp::DhcpSession> session;
    bool ok = false;

    explicit Server(TestSupport::KeaTestOptions options = {}) : PrivateKea(SixtyFourScopes(), 0, std::move(options)) {
        if (!started) return;
        core =
            std::make_unique<CPxeCore>(ports.api, ports.session, std::make_shared<TestSupport::FixedAdapterSource>());
        core->Initialize();
        session = std::make_unique<Dhcp::DhcpSession>(*core);
        const std::wstring user(kea.user().begin(), kea.user().end());
        const std::wstring password(kea.password().begin(), kea.password().end());
        ok = session->Login(user, password, L"127.0.0.1", 2, {}).kind == Dhcp::LoginOutcome::Kind::Connected;
    }
};

// Built at the first call and shared by both benchmarks, so Kea's start and the login happen once,
// ahead of the timed loops.
Server& TheServer() {
    static Server server;
    return server;
}

std::wstring PxeAddress(int n) { return L"10.9." + std::to_wstring(n / 250) + L"." + std::to_wstring(n % 250 + 1); }

void BM_UpdateThreeModesAsOneChange(benchmark::State& state) {
    Server& s = TheServer();
    if (!s.ok) return state.SkipWithError("Kea not available");
    // Gives each iteration another address, so an update does not repeat the values of the one
    // before it.
    int n = 0;
    for (auto _ : state) {
        const auto results = s.session->UpdateScope(L"10.1.7.0", PxeAddress(n++),
                                                    {BootMode::Legacy, BootMode::UefiX86, BootMode::UefiX64});
        for (const auto& result : results)
            if (result.code != 0) return state.SkipWithError("update failed");
    }
}

void BM_UpdateThreeModesOneByOne(benchmark::State& state) {
    Server& s = TheServer();
    if (!s.ok) return state.SkipWithError("Kea not available");
    int n = 0;
    for (auto _ : state) {
        // The request below has no address set, so the core must get it before the three updates.
        s.core->SetPxeIpAddress(PxeAddress(n++));
        for (BootMode mode : {BootMode::Legacy, BootMode::UefiX86, BootMode::UefiX64}) {
            UpdateRequest request;
            request.isServerScope = 0;
            request.scopeAddress = L"10.1.8.0";
            request.bootMode = mode;
            if (s.core->UpdateConfiguration(request) != 0) return state.SkipWithError("update failed");
        }
        // One re-read after all three modes, to match the one that the single update includes.
        if (s.core->LoadScopeConfigurations() != 0) return state.SkipWithError("read failed");
    }
}

/// One update of one scope with one mode, as `imv-pxe-cli update --mode legacy` makes it; the
/// counter is the commands kea-dhcp4 received per update.
void BM_UpdateOneMode(benchmark::State& state, const TestSupport::KeaServerKind& kind) {
    static std::map<std::string, std::unique_ptr<Server>> servers;
    auto& server = servers[kind.name];
    if (!server) server = std::make_unique<Server>(TestSupport::OptionsFor(kind));
    if (!server->ok) return state.SkipWithError("Kea not available");
    const std::size_t before = server->kea.CommandsReceived();
    int n = 0;
    for (auto _ : state) {
        const auto results = server->session->UpdateScope(L"10.1.9.0", PxeAddress(n++), {BootMode::Legacy});
        if (results.size() != 1 || results[0].code != 0) return state.SkipWithError("update failed");
    }
    state.counters["round_trips"] =
        static_cast<double>(server->kea.CommandsReceived() - before) / static_cast<double>(state.iterations());
    state.SetLabel("Kea " + server->kea.version());
}

const bool kRegistered = [] {
    for (const auto& kind : TestSupport::KeaServers())
        benchmark::RegisterBenchmark(("BM_UpdateOneMode/" + kind.name).c_str(), BM_UpdateOneMode, kind)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    return true;
}();

BENCHMARK(BM_UpdateThreeModesAsOneChange)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_UpdateThreeModesOneByOne)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
