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

#include "TenThousandRules.h"
#include "WindowBench.h"
#include "adapters/system/SdBusServiceManager.h"
#include "controls/GridListCtrlEx.h"
#include "diagnostics/ServerProducts.h"
#include "frontend/LinuxMachine.h"
#include "support/FakeSystemd.h"
#include "support/KeaTestServer.h"
#include "support/NamedNetworkNamespace.h"
#include "support/NftRuleset.h"
#include "ui/IMVPXEConfiguratorDlg.h"
#include "ui/PXEScopeListDlg.h"
#include "ui/PXETroubleshootDlg.h"

namespace {

void BM_WindowUpdateOneScopeOf4096(benchmark::State& state) {
    TestSupport::KeaTestServer kea(Bench::FourThousandBootScopes());
    const auto settings = Bench::StartWindowKea(kea, state);
    if (!settings) return;
    TestSupport::FakeSystemd systemd;
    systemd.SetUnit(Platform::Linux::SystemdUnitNameForService(Diagnostics::kDeploymentServerServiceName),
                    TestSupport::FakeSystemd::RunningService("/opt/Imrova/bin/server"));
    CIMVPXEConfiguratorDlg window(Frontend::MakeKeaServerPorts(*settings),
                                  Frontend::MakeLinuxMachinePorts(systemd.Address()));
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
        const auto lateness = Bench::LargestLatenessMs(
            window, [&] { window.StartScopeUpdate(L"10.0.1.0", L"10.0.0.5", {mode}); },
            [&] { return !window.WorkRunning(); });
        if (!lateness) return state.SkipWithError("the update did not end");
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        worst = std::max(worst, *lateness);
    }
    if (window.PageHost()->ScopeListPage()->ScopeList()->GetItemCount() != Bench::kWindowScopes + 1)
        state.SkipWithError("the list does not show every scope after the update");
    state.counters["largest_lateness_ms"] = worst;
}
BENCHMARK(BM_WindowUpdateOneScopeOf4096)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WindowTroubleshoot10000Rules(benchmark::State& state) {
    // The window's thread enters the namespace; the worker it starts lives there too.
    TestSupport::NamedNetworkNamespace netns;
    if (!TestSupport::LoadNftRuleset(Bench::TenThousandRules())) {
        state.SkipWithError("nft refused the ruleset");
        return;
    }
    TestSupport::FakeSystemd systemd;
    systemd.SetUnit(Platform::Linux::SystemdUnitNameForService(Diagnostics::kDeploymentServerServiceName),
                    TestSupport::FakeSystemd::RunningService("/opt/Imrova/bin/server"));
    Platform::Linux::KeaSettings settings;
    CIMVPXEConfiguratorDlg window(Frontend::MakeKeaServerPorts(settings),
                                  Frontend::MakeLinuxMachinePorts(systemd.Address()));
    window.show();
    CPXETroubleshootDlg* page = window.PageHost()->TroubleshootPage();
    double worst = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const auto lateness = Bench::LargestLatenessMs(
            window, [&] { page->RunTroubleshoot(); }, [&] { return !window.WorkRunning(); });
        if (!lateness) return state.SkipWithError("the run did not end");
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        worst = std::max(worst, *lateness);
    }
    if (page->VerdictRows().size() != 4) state.SkipWithError("the run did not show its four verdicts");
    state.counters["largest_lateness_ms"] = worst;
}
BENCHMARK(BM_WindowTroubleshoot10000Rules)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return Bench::RunWindowBenchmarks(argc, argv); }
