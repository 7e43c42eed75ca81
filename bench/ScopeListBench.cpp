// Fills the scope list page with 4,097 scopes (4,096 subnets and the server scope) through
// RefreshScopeList, and, in the same run, a bare QTableWidget with the same texts. The
// page must take at most twice the bare table's time; the "vs_bare_wall" and
// "vs_bare_cpu" counters of the page's run are that ratio by wall and processor time.
// The refresh of a list that shows the same scopes already is measured on its own.
//
// Run from the build folder (the page opens Images relative to it), offscreen:
//   QT_QPA_PLATFORM=offscreen bench/bench_scope_list

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableWidget>
#include <array>
#include <chrono>
#include <ctime>
#include <memory>

#include "CoreDoubles.h"
#include "InMemoryDhcpServer.h"
#include "controls/GridListCtrlEx.h"
#include "dhcp/DhcpSession.h"
#include "ui/PXEScopeListDlg.h"
#include "ui/ScopeListHost.h"

using namespace Dhcp;

namespace {

using DhcpTest::InMemoryDhcpServer;

constexpr std::uint32_t kSubnets = 4096;
constexpr int kColumns = 6;  // the hidden label column and the five shown

// A server whose subnets cycle through fully, partially and not configured.
std::shared_ptr<InMemoryDhcpServer> MakeServer() {
    auto server = std::make_shared<InMemoryDhcpServer>(L"10.0.0.1");
    for (std::uint32_t i = 0; i < kSubnets; ++i) {
        const std::uint32_t subnet = 0x0A000000u + ((i + 1) << 8);
        server->AddSubnet(subnet);
        std::size_t modes = i % 3 == 0 ? 3 : i % 3 == 1 ? 1 : 0;
        for (const BootModeNames& names : AllBootModeNames()) {
            if (modes-- == 0) break;
            server->PutPolicyOption(subnet, std::wstring(names.name), 67,
                                    InMemoryDhcpServer::Text(std::wstring(names.defaultBootFile)));
            server->PutPolicyOption(subnet, std::wstring(names.name), 66, InMemoryDhcpServer::Text(L"10.0.0.5"));
        }
    }
    return server;
}

class BenchHost : public ScopeListHost {
public:
    BenchHost()
        : server_(MakeServer()),
          core_(server_, std::make_shared<DhcpTest::RecordingServerSession>(),
                std::make_shared<TestSupport::FixedAdapterSource>()),
          session_(core_) {
        core_.setDhcpServerIp(L"10.0.0.1");
        core_.SetPxeIpAddress(L"10.0.0.5");
        core_.LoadDhcpApi();
        core_.LoadScopeConfigurations();
        session_.PopulateScopes();
    }
    Dhcp::DhcpSession& Session() override { return session_; }
    // Changing it changes every row's action: the page fills its list anew.
    int serverProductState = 1;
    int ServerProductState() const override { return serverProductState; }
    void ScopesRepopulated() override {}
    bool WorkRunning() const override { return false; }
    bool StartScopeUpdate(const std::wstring&, const std::wstring&, const std::vector<Dhcp::BootMode>&) override {
        return false;  // the benchmark refreshes the list only
    }

private:
    std::shared_ptr<InMemoryDhcpServer> server_;
    CPxeCore core_;
    Dhcp::DhcpSession session_;
};

BenchHost& Host() {
    static BenchHost host;
    return host;
}

// Wall and processor time, so that the ratio can be read both ways on a busy machine.
struct Clocks {
    std::chrono::steady_clock::time_point wall;
    std::clock_t cpu;
    static Clocks Now() { return {std::chrono::steady_clock::now(), std::clock()}; }
    /// Seconds per iteration since start: {wall, processor}.
    std::pair<double, double> Since(const Clocks& start, benchmark::IterationCount iterations) const {
        const double n = static_cast<double>(iterations);
        return {std::chrono::duration<double>(wall - start.wall).count() / n,
                static_cast<double>(cpu - start.cpu) / CLOCKS_PER_SEC / n};
    }
};

// One bare fill of this run, for the page's ratios.
std::pair<double, double> bareFill{0, 0};

void BM_BareTableWidget(benchmark::State& state) {
    // The same texts from the same records: each row's address (twice, as the page has
    // the hidden label column), boot configurations, TFTP servers, status and action.
    const ScopeConfigurationMap& scopes = Host().Session().ScopeConfigurations();
    QTableWidget table(0, kColumns);
    table.resize(752, 360);
    table.show();
    const Clocks start = Clocks::Now();
    for (auto _ : state) {
        table.setRowCount(0);
        table.setRowCount(static_cast<int>(scopes.size()));
        int row = 0;
        for (const auto& [address, scope] : scopes) {
            const QString texts[kColumns] = {QString::fromStdWString(address),
                                             QString::fromStdWString(scope.scopeAddress),
                                             QString::fromStdWString(scope.bootConfigurationsText),
                                             QString::fromStdWString(scope.tftpServerText),
                                             QString::fromStdWString(ConfigurationStatusText(scope.status)),
                                             QStringLiteral("Update")};
            for (int column = 0; column < kColumns; ++column)
                table.setItem(row, column, new QTableWidgetItem(texts[column]));
            ++row;
        }
        QCoreApplication::processEvents();  // the repaint that shows the rows
    }
    bareFill = Clocks::Now().Since(start, state.iterations());
    state.counters["rows"] = static_cast<double>(table.rowCount());
}

void BM_RefreshScopeList(benchmark::State& state) {
    BenchHost& host = Host();
    CPXEScopeListDlg page(nullptr);
    page.show();
    const Clocks start = Clocks::Now();
    for (auto _ : state) {
        // Another action each time, so that each refresh fills the list anew as the bare
        // table is filled.
        host.serverProductState = host.serverProductState != 0 ? 0 : 1;
        page.RefreshScopeList(&host);
        QCoreApplication::processEvents();
    }
    const auto [wall, cpu] = Clocks::Now().Since(start, state.iterations());
    host.serverProductState = 1;
    state.counters["rows"] = static_cast<double>(page.ScopeList()->GetItemCount());
    if (bareFill.first > 0 && bareFill.second > 0) {
        state.counters["vs_bare_wall"] = wall / bareFill.first;
        state.counters["vs_bare_cpu"] = cpu / bareFill.second;
    }
}

// The refresh after an update: the same scopes in the same rows, of which the page sets
// again only those that changed (here none).
void BM_RefreshScopeListOfTheSameScopes(benchmark::State& state) {
    BenchHost& host = Host();
    CPXEScopeListDlg page(nullptr);
    page.show();
    page.RefreshScopeList(&host);
    for (auto _ : state) {
        page.RefreshScopeList(&host);
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = static_cast<double>(page.ScopeList()->GetItemCount());
}

}  // namespace

// The bare table first, so the ratio can be taken from one run's output.
BENCHMARK(BM_BareTableWidget)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshScopeList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshScopeListOfTheSameScopes)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    DhcpTest::LogCapture::Instance();  // the log file goes to a temporary folder
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
