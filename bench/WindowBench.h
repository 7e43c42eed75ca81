#pragma once
// What the window benchmarks share: the Kea they log on to, the 10 ms timer whose lateness
// is the longest time the window's thread could not repaint, and their start.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "adapters/kea/KeaSettings.h"
#include "support/KeaTestServer.h"

namespace Bench {

inline constexpr int kWindowScopes = 4096;

/// 4,096 subnets; a third of them hand out a boot file, as a grown installation would.
inline nlohmann::json FourThousandBootScopes() {
    using nlohmann::json;
    json subnets = json::array();
    for (int i = 0; i < kWindowScopes; ++i) {
        const std::string network = "10." + std::to_string(i / 256) + "." + std::to_string(i % 256) + ".0";
        json subnet{{"id", i + 1}, {"subnet", network + "/24"}};
        if (i % 3 == 0)
            subnet["option-data"] =
                json::array({{{"code", 66}, {"data", "10.0.0.5"}}, {{"code", 67}, {"data", "boot\\pxeboot.n12"}}});
        subnets.push_back(std::move(subnet));
    }
    return {{"subnet4", subnets}};
}

/// Starts the benchmark's Kea; the window's settings for it (plain HTTP, a minute per call
/// for the big reads), or nothing with the benchmark skipped.
inline std::optional<Platform::Linux::KeaSettings> StartWindowKea(TestSupport::KeaTestServer& kea,
                                                                  benchmark::State& state) {
    std::string error;
    if (!kea.Start(error)) {
        state.SkipWithError(("Kea did not start: " + error).c_str());
        return std::nullopt;
    }
    Platform::Linux::KeaSettings settings;
    settings.port = kea.port();
    settings.scheme = Platform::Linux::KeaScheme::Http;
    settings.timeoutSeconds = 60;
    return settings;
}

inline constexpr int kTimerMs = 10;

/// Runs start, then the event loop until done (at most `limitMs`); the largest lateness of a
/// 10 ms timer meanwhile (it asks the window to repaint on each tick), counting the gap still
/// open when the work ended. Nothing when the work did not end in time.
inline std::optional<double> LargestLatenessMs(QWidget& window, const std::function<void()>& start,
                                               const std::function<bool()>& done, int limitMs = 300000) {
    QElapsedTimer sinceTick;
    double lateness = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(kTimerMs);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        lateness = std::max(lateness, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6 - kTimerMs);
        sinceTick.restart();
        window.update();
    });
    sinceTick.start();
    ticks.start();
    start();
    const bool ended = QTest::qWaitFor(done, limitMs);
    lateness = std::max(lateness, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6 - kTimerMs);
    ticks.stop();
    if (!ended) return std::nullopt;
    return lateness;
}

/// Offscreen on a full-HD screen of 96 dots per inch, as the window is designed for, in the
/// folder whose Images/ the window opens its pictures from; then the benchmarks.
inline int RunWindowBenchmarks(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen:configfile=" IMV_OFFSCREEN_SCREEN, 1);
    std::filesystem::current_path(IMV_PICTURES_PARENT);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace Bench
