// Reading a Kea server with 4,096 scopes: the DHCP core's whole read (one config-get, one
// parse, every enumeration and option read served from it) against one bare config-get round
// trip of the same configuration, in the same run against the same private Kea.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "CoreDoubles.h"
#include "FourThousandScopes.h"
#include "PrivateKea.h"
#include "adapters/kea/KeaDhcpServerApi.h"
#include "adapters/kea/KeaPorts.h"
#include "dhcp/PxeCore.h"
#include "support/KeaTestServer.h"

using namespace Dhcp;

namespace {

using nlohmann::json;

struct Server : Bench::PrivateKea {
    std::unique_ptr<CPxeCore> core;
    bool ok = false;

    Server() : PrivateKea(Bench::FourThousandScopes(), 60) {
        if (!started) return;
        core =
            std::make_unique<CPxeCore>(ports.api, ports.session, std::make_shared<TestSupport::FixedAdapterSource>());
        core->Initialize();
        core->setDhcpServerIp(L"127.0.0.1");
        const std::wstring user(kea.user().begin(), kea.user().end());
        const std::wstring password(kea.password().begin(), kea.password().end());
        ok = core->ConnectToServer(user, password) == 0 && core->Server(user, password) == 0;
    }
};

Server& TheServer() {
    static Server server;
    return server;
}

void BM_BareConfigGet(benchmark::State& state) {
    Server& s = TheServer();
    if (!s.ok) return state.SkipWithError("Kea not available");
    Bench::MeasureBareConfigGet(state, s);
}

void BM_CoreReadsEveryScope(benchmark::State& state) {
    Server& s = TheServer();
    if (!s.ok) return state.SkipWithError("Kea not available");
    for (auto _ : state) {
        if (s.core->LoadScopeConfigurations() != 0) return state.SkipWithError("read failed");
    }
    state.counters["scopes"] = static_cast<double>(s.core->GetScopeOptionMap().size() - 1);
}

BENCHMARK(BM_BareConfigGet)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CoreReadsEveryScope)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
