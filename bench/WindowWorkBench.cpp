// How long the window's thread stalls while the window's long work runs: an update of
// one scope of a Kea with 4,096 scopes (writes, read-back, re-read, the list refilled),
// and a troubleshoot run on a host whose nftables ruleset has 10,000 rules (in a network
// namespace of the benchmark's own, as root). A 10 ms timer stands for the paint requests;
// its largest lateness is the longest time the window could not repaint.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "controls/GridListCtrlEx.h"
#include "diagnostics/ServerProducts.h"
#include "frontend/DhcpWiring.h"
#include "linux/SdBusServiceManager.h"
#include "support/FakeSystemd.h"
#include "support/KeaTestServer.h"
#include "support/NamedNetworkNamespace.h"
#include "support/NftRuleset.h"
#include "ui/IMVPXEConfiguratorDlg.h"
#include "ui/PXEScopeListDlg.h"
#include "ui/PXETroubleshootDlg.h"

namespace {

using nlohmann::json;

constexpr int kScopes = 4096;
constexpr int kTimerMs = 10;

json FourThousandScopes() {
    json subnets = json::array();
    for (int i = 0; i < kScopes; ++i) {
        const std::string network = "10." + std::to_string(i / 256) + "." + std::to_string(i % 256) + ".0";
        json subnet{{"id", i + 1}, {"subnet", network + "/24"}};
        if (i % 3 == 0)
            subnet["option-data"] =
                json::array({{{"code", 66}, {"data", "10.0.0.5"}}, {{"code", 67}, {"data", "boot\\pxeboot.n12"}}});
        subnets.push_back(std::move(subnet));
    }
    return {{"subnet4", subnets}};
}

/// Runs start, then the event loop until done; the 10 ms timer's largest lateness meanwhile.
double LargestLatenessMs(CIMVPXEConfiguratorDlg& window, const std::function<void()>& start,
                         const std::function<bool()>& done) {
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
    if (!QTest::qWaitFor(done, 300000)) throw std::runtime_error("the work did not end");
    lateness = std::max(lateness, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6 - kTimerMs);
    ticks.stop();
    return lateness;
}

void BM_WindowUpdateOneScopeOf4096(benchmark::State& state) {
    TestSupport::KeaTestServer kea(FourThousandScopes());
    std::string error;
    if (!kea.Start(error)) {
        state.SkipWithError(("Kea did not start: " + error).c_str());
        return;
    }
    Platform::Linux::KeaSettings settings;
    settings.port = kea.port();
    settings.scheme = Platform::Linux::KeaScheme::Http;
    settings.timeoutSeconds = 60;
    TestSupport::FakeSystemd systemd;
    systemd.SetUnit(Platform::Linux::SystemdUnitNameForService(Diagnostics::kDeploymentServerServiceName),
                    TestSupport::FakeSystemd::RunningService("/opt/Imrova/bin/server"));
    CIMVPXEConfiguratorDlg window(settings, Frontend::MakeLinuxMachinePorts(systemd.Address()));
    window.show();
    CPXETroubleshootDlg* page = window.PageHost()->TroubleshootPage();
    qobject_cast<QComboBox*>(page->Control(1051))->setEditText(QStringLiteral("127.0.0.1"));
    qobject_cast<QLineEdit*>(page->Control(1053))->setText(QString::fromStdString(kea.user()));
    qobject_cast<QLineEdit*>(page->Control(1054))->setText(QString::fromStdString(kea.password()));
    QTest::keyClick(page->Control(1054), Qt::Key_Return);
    if (!QTest::qWaitFor([&] { return window.CurrentPage() == PageIndex::ScopeList && !window.WorkRunning(); },
                         120000)) {
        state.SkipWithError("the logon did not show the scope list");
        return;
    }

    double worst = 0;
    int round = 0;
    for (auto _ : state) {
        // Each round writes another mode into the same scope, so every round changes it.
        const Dhcp::BootMode mode = round++ % 2 == 0 ? Dhcp::BootMode::Legacy : Dhcp::BootMode::UefiX64;
        QElapsedTimer clock;
        clock.start();
        const double lateness = LargestLatenessMs(
            window, [&] { window.StartScopeUpdate(L"10.0.1.0", L"10.0.0.5", {mode}); },
            [&] { return !window.WorkRunning(); });
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        worst = std::max(worst, lateness);
    }
    if (window.PageHost()->ScopeListPage()->ScopeList()->GetItemCount() != kScopes + 1)
        state.SkipWithError("the list does not show every scope after the update");
    state.counters["largest_lateness_ms"] = worst;
}
BENCHMARK(BM_WindowUpdateOneScopeOf4096)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr int kChainsPerHook = 100;
constexpr int kRulesPerChain = 49;  // with the jump to each chain: 100 x (49 + 1) x 2 = 10,000 rules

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

void BM_WindowTroubleshoot10000Rules(benchmark::State& state) {
    // The window's thread enters the namespace; the worker it starts lives there too.
    TestSupport::NamedNetworkNamespace netns;
    if (!TestSupport::LoadNftRuleset(LargeRuleset())) {
        state.SkipWithError("nft refused the ruleset");
        return;
    }
    TestSupport::FakeSystemd systemd;
    systemd.SetUnit(Platform::Linux::SystemdUnitNameForService(Diagnostics::kDeploymentServerServiceName),
                    TestSupport::FakeSystemd::RunningService("/opt/Imrova/bin/server"));
    Platform::Linux::KeaSettings settings;
    CIMVPXEConfiguratorDlg window(settings, Frontend::MakeLinuxMachinePorts(systemd.Address()));
    window.show();
    CPXETroubleshootDlg* page = window.PageHost()->TroubleshootPage();
    double worst = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const double lateness = LargestLatenessMs(
            window, [&] { page->RunTroubleshoot(); }, [&] { return !window.WorkRunning(); });
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        worst = std::max(worst, lateness);
    }
    if (page->VerdictRows().size() != 4) state.SkipWithError("the run did not show its four verdicts");
    state.counters["largest_lateness_ms"] = worst;
}
BENCHMARK(BM_WindowTroubleshoot10000Rules)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen:configfile=" IMV_OFFSCREEN_SCREEN, 1);
    std::filesystem::current_path(IMV_PICTURES_PARENT);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
