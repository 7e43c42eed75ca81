// A PXE boot storm through the watch's decoder and state machine: 1,000 clients
// booting at once (DHCP exchange, then a 64 KiB boot file in 1468-byte blocks
// with the client's acknowledgements), their frames interleaved as a capture on
// the server's link sees them. Frames per second on one core; the target is
// 100,000. The frames are made once, before the timing.
#include <benchmark/benchmark.h>

#include <stdexcept>

#include "diagnostics/BootWatch.h"
#include "support/PxeBootFrames.h"

namespace {

using namespace Diagnostics;

constexpr int kClients = 1000;
constexpr std::size_t kFileSize = 64 * 1024;
constexpr std::uint32_t kServer = 0x0A000001;  // 10.0.0.1

std::vector<Platform::CapturedFrame> StormFrames() {
    std::vector<std::vector<Platform::CapturedFrame>> perClient;
    for (int i = 0; i < kClients; ++i) {
        TestSupport::PxeBootFrames script;
        const Wire::MacAddress mac{
            0x52, 0x54, 0x00, 0x00, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)};
        script.Boot(mac, 0x1000 + i, i % 2 == 0 ? 0 : 7, 0x0A010000 + i, kServer,
                    i % 2 == 0 ? "boot\\pxeboot.n12" : "EFI\\Boot\\bootx64.efi", kFileSize,
                    static_cast<std::uint16_t>(2000 + i % 1000));
        perClient.push_back(std::move(script.frames));
    }
    // Round robin: every client's n-th frame before anyone's n+1-th, 5 µs apart.
    std::vector<Platform::CapturedFrame> frames;
    auto time = Platform::ProbeClock::time_point{};
    for (std::size_t step = 0;; ++step) {
        bool any = false;
        for (auto& client : perClient) {
            if (step >= client.size()) continue;
            any = true;
            client[step].time = time;
            time += std::chrono::microseconds(5);
            frames.push_back(std::move(client[step]));
        }
        if (!any) break;
    }
    return frames;
}

void BM_BootStorm(benchmark::State& state) {
    static const std::vector<Platform::CapturedFrame> frames = StormFrames();
    for (auto _ : state) {
        BootWatch watch(Platform::ProbeClock::time_point{}, {}, nullptr);
        for (const auto& frame : frames) watch.Feed(frame);
        state.PauseTiming();
        const auto clients = watch.Clients();
        std::size_t succeeded = 0;
        for (const auto& c : clients) succeeded += c.kind == VerdictKind::Success && c.bytes == kFileSize;
        if (clients.size() != kClients || succeeded != kClients)
            state.SkipWithError("the storm was not followed: not every client succeeded");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frames.size()));
    state.counters["frames"] = static_cast<double>(frames.size());
}
BENCHMARK(BM_BootStorm)->Unit(benchmark::kMillisecond);

}  // namespace
