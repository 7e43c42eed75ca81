// The window's login against a Kea with 4,096 scopes: how long the user waits from
// Enter to the scope list, and the longest time the window's event loop did not run
// (no repaint possible) during that login. A 10 ms timer stands for the paint
// requests; the longest gap between two of its ticks is the longest freeze.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "WindowBench.h"
#include "frontend/LinuxMachine.h"
#include "support/KeaTestServer.h"
#include "ui/IMVPXEConfiguratorDlg.h"
#include "ui/PXETroubleshootDlg.h"

namespace {

void BM_WindowLogin4096Scopes(benchmark::State& state) {
    TestSupport::KeaTestServer kea(Bench::FourThousandBootScopes());
    const auto settings = Bench::StartWindowKea(kea, state);
    if (!settings) return;
    CIMVPXEConfiguratorDlg window(Frontend::MakeKeaServerPorts(*settings), Frontend::MakeLinuxMachinePorts());
    window.show();
    CPXETroubleshootDlg* page = window.PageHost()->TroubleshootPage();
    auto* server = qobject_cast<QComboBox*>(page->Control(1051));
    auto* user = qobject_cast<QLineEdit*>(page->Control(1053));
    auto* password = qobject_cast<QLineEdit*>(page->Control(1054));

    double largestLatenessMs = 0;
    double loginMs = 0;
    for (auto _ : state) {
        server->setEditText(QStringLiteral("127.0.0.1"));
        user->setText(QString::fromStdString(kea.user()));
        password->setText(QString::fromStdString(kea.password()));

        QElapsedTimer login;
        login.start();
        const auto lateness = Bench::LargestLatenessMs(
            window, [&] { QTest::keyClick(password, Qt::Key_Return); },
            [&] { return window.CurrentPage() == PageIndex::ScopeList; }, 120000);
        const double elapsed = static_cast<double>(login.nsecsElapsed()) / 1e6;
        if (!lateness || window.Session().ScopeConfigurations().size() != Bench::kWindowScopes + 1) {
            state.SkipWithError("the login did not show every scope");
            break;
        }
        state.SetIterationTime(elapsed / 1000.0);
        largestLatenessMs = std::max(largestLatenessMs, *lateness);
        loginMs = std::max(loginMs, elapsed);

        // Back to the login form for the next round.
        Controls::SendPxeMessage(&window, WM_PXE_SHOW_TROUBLESHOOT, 2);
        QApplication::processEvents();
    }
    state.counters["longest_stall_ms"] = largestLatenessMs + Bench::kTimerMs;
    state.counters["largest_lateness_ms"] = largestLatenessMs;
    state.counters["slowest_login_ms"] = loginMs;
}
BENCHMARK(BM_WindowLogin4096Scopes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return Bench::RunWindowBenchmarks(argc, argv); }
