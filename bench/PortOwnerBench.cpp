// The PXE port-owner lookup against `ss -H -u -a -n -p 'sport = :69'`, both in
// the same network namespace with a few hundred extra processes holding UDP
// sockets, so that both walk the same /proc. Needs root (it creates the
// namespace). Compare the two times of one run.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "adapters/net/SockDiagUdpSocketTable.h"
#include "adapters/system/ProcfsProcessInfo.h"
#include "diagnostics/PxeServerCheck.h"
#include "foundation/TextEncoding.h"
#include "support/NamedNetworkNamespace.h"
#include "support/TempDir.h"
#include "support/UdpPortHolder.h"

using namespace Diagnostics;

extern char** environ;

namespace {

constexpr int kExtraProcesses = 300;

/// The machine state both contenders look at, set up once for the whole run.
struct Scene {
    Scene() {
        pxeProgram = root.path() / "Tarnwick Imrova" / "bin" / "pxesrv";
        TestSupport::InstallUdpPortHolder(pxeProgram);
        for (int i = 0; i < kExtraProcesses; ++i)
            extra.push_back(std::make_unique<TestSupport::UdpPortHolder>(
                TestSupport::UdpPortHolderProgram(), std::vector<std::string>{"v4any:0", "v6dual:0"}));
        // Started last, so it has the highest process id: the lookup cannot stop early.
        pxe = std::make_unique<TestSupport::UdpPortHolder>(pxeProgram, std::vector<std::string>{"v4any:69"});
        installDirectory = Tessaly::FromUtf8((root.path() / "Tarnwick Imrova").string() + "/");
    }

    TestSupport::NamedNetworkNamespace netns;
    TestSupport::TempDir root;
    std::filesystem::path pxeProgram;
    std::vector<std::unique_ptr<TestSupport::UdpPortHolder>> extra;
    std::unique_ptr<TestSupport::UdpPortHolder> pxe;
    std::wstring installDirectory;
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

void BM_FindPxePortOwner(benchmark::State& state) {
    Scene& scene = TheScene();
    Platform::Linux::SockDiagUdpSocketTable sockets;
    Platform::Linux::ProcfsProcessInfo processes;
    for (auto _ : state) {
        std::vector<DetailPair> details;
        const DiagnosticResult result = FindPxePortOwner(scene.installDirectory, details, sockets, processes);
        if (result.code != 0 || details.size() != 3) {
            state.SkipWithError("the lookup did not find the PXE service on port 69");
            break;
        }
        benchmark::DoNotOptimize(details);
    }
}

void BM_SsPortOwnerQuery(benchmark::State& state) {
    Scene& scene = TheScene();
    const std::string expectedPid = "pid=" + std::to_string(scene.pxe->Pid()) + ",";
    const char* argv[] = {"ss", "-H", "-u", "-a", "-n", "-p", "sport = :69", nullptr};
    for (auto _ : state) {
        int out[2];
        if (::pipe(out) != 0) {
            state.SkipWithError("pipe failed");
            break;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        pid_t pid = -1;
        const int spawned = posix_spawnp(&pid, "ss", &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        std::string output;
        char buffer[4096];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof(buffer))) > 0;)
            output.append(buffer, static_cast<std::size_t>(n));
        ::close(out[0]);
        int status = 0;
        if (spawned == 0) ::waitpid(pid, &status, 0);
        if (spawned != 0 || output.find(expectedPid) == std::string::npos) {
            state.SkipWithError("ss did not find the PXE service on port 69");
            break;
        }
    }
}

}  // namespace

BENCHMARK(BM_FindPxePortOwner)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SsPortOwnerQuery)->Unit(benchmark::kMicrosecond)->UseRealTime();
