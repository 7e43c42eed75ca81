#pragma once
// A private Kea for the benchmarks, with the tool's own Kea ports pointed at it, and the floor
// the read benchmarks share: one bare config-get through the tool's HTTP client.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "adapters/kea/KeaControlAgentClient.h"
#include "adapters/kea/KeaPorts.h"
#include "support/KeaTestServer.h"
#include "support/TempDir.h"

namespace Bench {

struct PrivateKea {
    TestSupport::KeaTestServer kea;
    TestSupport::TempDir dir;
    Platform::Linux::KeaPorts ports;
    bool started = false;

    /// `timeoutSeconds` 0 keeps the tool's default limit per call; `options` choose the server
    /// of the list (the host's Kea through its agent by default).
    explicit PrivateKea(const nlohmann::json& dhcp4, int timeoutSeconds = 0, TestSupport::KeaTestOptions options = {})
        : kea(dhcp4, std::move(options)) {
        std::string error;
        if (!kea.Start(error)) {
            std::fprintf(stderr, "Kea did not start: %s\n", error.c_str());
            return;
        }
        std::string conf = kea.ToolSettings();
        if (timeoutSeconds > 0) conf += "timeout = " + std::to_string(timeoutSeconds) + "\n";
        ports = Platform::Linux::MakeKeaPorts(dir.Write("tool.conf", conf).string());
        started = true;
    }
};

/// One bare config-get per iteration: what any read of the server costs at the least.
inline void MeasureBareConfigGet(benchmark::State& state, PrivateKea& server) {
    const Platform::Linux::KeaCredentials credentials(server.kea.user(), server.kea.password());
    const std::string body = R"({"command": "config-get", "service": ["dhcp4"]})";
    std::string answer;
    for (auto _ : state) {
        if (server.ports.client->PostRaw("127.0.0.1", credentials, body, answer) != 0)
            return state.SkipWithError("config-get failed");
        benchmark::DoNotOptimize(answer.data());
    }
    state.counters["bytes"] = static_cast<double>(answer.size());
}

}  // namespace Bench
