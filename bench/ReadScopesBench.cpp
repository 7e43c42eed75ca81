// Reads a server of 5,000 subnets, each with all three boot modes configured through
// policies and the two options outside policies, from the in-memory DHCP server. The
// log file is written as in a real run.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "CoreDoubles.h"
#include "InMemoryDhcpServer.h"
#include "dhcp/PxeCore.h"

using namespace Dhcp;

namespace {

using DhcpTest::InMemoryDhcpServer;

constexpr std::uint32_t kSubnets = 5000;

std::shared_ptr<InMemoryDhcpServer> MakeServer() {
    auto server = std::make_shared<InMemoryDhcpServer>(L"10.0.0.1");
    for (std::uint32_t i = 0; i < kSubnets; ++i) {
        const std::uint32_t subnet = 0x0A000000u + ((i + 1) << 8);
        server->AddSubnet(subnet);
        for (const BootModeNames& names : AllBootModeNames()) {
            server->PutPolicyOption(subnet, std::wstring(names.name), 67,
                                    InMemoryDhcpServer::Text(std::wstring(names.defaultBootFile)));
            server->PutPolicyOption(subnet, std::wstring(names.name), 66, InMemoryDhcpServer::Text(L"10.0.0.5"));
        }
        server->PutOption(subnet, 67, InMemoryDhcpServer::Text(L"boot\\pxeboot.n12"));
        server->PutOption(subnet, 66, InMemoryDhcpServer::Address(0x0A000005));
    }
    return server;
}

void BM_Read5000Subnets(benchmark::State& state) {
    DhcpTest::LogCapture::Instance();  // the log file goes to a temporary folder
    const auto server = MakeServer();
    CPxeCore core(server, std::make_shared<DhcpTest::RecordingServerSession>(),
                  std::make_shared<TestSupport::FixedAdapterSource>());
    core.setDhcpServerIp(L"10.0.0.1");
    core.LoadDhcpApi();
    for (auto _ : state) {
        server->calls.clear();  // the double's call record is not part of the measurement's subject
        if (core.LoadScopeConfigurations() != 0) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(core.GetScopeOptionMap().size());
    }
    state.counters["time_per_scope"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSubnets,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Read5000Subnets)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
