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

#include "frontend/DhcpWiring.h"
#include "support/KeaTestServer.h"
#include "ui/IMVPXEConfiguratorDlg.h"
#include "ui/PXETroubleshootDlg.h"

namespace {

using nlohmann::json;

constexpr int kScopes = 4096;

json FourThousandScopes() {
    json subnets = json::array();
    for (int i = 0; i < kScopes; ++i) {
        const std::string network = "10." + std::to_string(i / 256) + "." + std::to_string(i % 256) + ".0";
        json subnet{{"id", i + 1}, {"subnet", network + "/24"}};
        // A third of the scopes hand out a boot file, as a grown installation would.
        if (i % 3 == 0)
            subnet["option-data"] =
                json::array({{{"code", 66}, {"data", "10.0.0.5"}}, {{"code", 67}, {"data", "boot\\pxeboot.n12"}}});
        subnets.push_back(std::move(subnet));
    }
    return {{"subnet4", subnets}};
}

void BM_WindowLogin4096Scopes(benchmark::State& state) {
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
    CIMVPXEConfiguratorDlg window(settings, Frontend::MakeLinuxMachinePorts());
    window.show();
    CPXETroubleshootDlg* page = window.PageHost()->TroubleshootPage();
    auto* server = qobject_cast<QComboBox*>(page->Control(1051));
    auto* user = qobject_cast<QLineEdit*>(page->Control(1053));
    auto* password = qobject_cast<QLineEdit*>(page->Control(1054));

    double longestStallMs = 0;
    double loginMs = 0;
    for (auto _ : state) {
        server->setEditText(QStringLiteral("127.0.0.1"));
        user->setText(QString::fromStdString(kea.user()));
        password->setText(QString::fromStdString(kea.password()));

        QElapsedTimer sinceTick;
        QElapsedTimer login;
        double stall = 0;
        QTimer ticks;
        ticks.setInterval(10);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            stall = std::max(stall, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
            window.update();
        });
        login.start();
        sinceTick.start();
        ticks.start();
        QTest::keyClick(password, Qt::Key_Return);
        const bool shown = QTest::qWaitFor([&] { return window.CurrentPage() == PageIndex::ScopeList; }, 120000);
        const double elapsed = static_cast<double>(login.nsecsElapsed()) / 1e6;
        // The stall still open when the scope list appeared counts too.
        stall = std::max(stall, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
        ticks.stop();
        if (!shown || window.Session().ScopeConfigurations().size() != kScopes + 1) {
            state.SkipWithError("the login did not show every scope");
            break;
        }
        state.SetIterationTime(elapsed / 1000.0);
        longestStallMs = std::max(longestStallMs, stall);
        loginMs = std::max(loginMs, elapsed);

        // Back to the login form for the next round.
        Controls::SendPxeMessage(&window, WM_PXE_SHOW_TROUBLESHOOT, 2);
        QApplication::processEvents();
    }
    state.counters["longest_stall_ms"] = longestStallMs;
    // The same as the other window benchmarks report it: how late the 10 ms tick came.
    state.counters["largest_lateness_ms"] = longestStallMs - 10;
    state.counters["slowest_login_ms"] = loginMs;
}
BENCHMARK(BM_WindowLogin4096Scopes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // Offscreen on a full-HD screen of 96 dots per inch, as the window is designed for.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen:configfile=" IMV_OFFSCREEN_SCREEN, 1);
    // The window opens its pictures relative to the current directory.
    std::filesystem::current_path(IMV_PICTURES_PARENT);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
