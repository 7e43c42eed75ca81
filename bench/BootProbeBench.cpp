// A probe of all three firmware types against a local answering server (dnsmasq
// serving DHCP and TFTP on a veth segment): one timeout plus the TFTP round trips,
// against the same three types probed one after another. Needs root (it creates
// network namespaces and opens a packet socket). Compare the two times of one run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

#include "adapters/net/PacketSocketDhcpProbe.h"
#include "diagnostics/BootProbe.h"
#include "support/PxeSegment.h"
#include "support/TempDir.h"

using namespace Dhcp;

using namespace Diagnostics;

namespace {

namespace fs = std::filesystem;
constexpr auto kTimeout = std::chrono::milliseconds(1000);

/// The segment, the server (answering at once: no ping before an offer) and the benchmark
/// thread inside the client's namespace, set up once.
struct Scene {
    Scene() {
        if (!segment.ready()) throw std::runtime_error(segment.error());
        const fs::path root = files.path() / "tftp";
        for (const char* name : {"bios.0", "efi32.efi", "efi64.efi"}) {
            fs::create_directories(root);
            std::ofstream(root / name) << std::string(50000, 'b');
        }
        const fs::path log = files.path() / "dnsmasq.log";
        server = std::make_unique<TestSupport::NetnsDaemon>(
            segment.serverNetns(),
            std::vector<std::string>{
                "dnsmasq", "--keep-in-foreground", "--conf-file=/dev/null", "--port=0", "--user=root",
                "--interface=br0", "--bind-interfaces", "--no-ping", "--dhcp-range=192.168.50.100,192.168.50.200",
                "--dhcp-leasefile=" + (files.path() / "leases").string(), "--dhcp-match=set:efi32,option:client-arch,6",
                "--dhcp-match=set:efi64,option:client-arch,7", "--dhcp-boot=tag:efi32,efi32.efi,,192.168.50.1",
                "--dhcp-boot=tag:efi64,efi64.efi,,192.168.50.1",
                "--dhcp-boot=tag:!efi32,tag:!efi64,bios.0,,192.168.50.1", "--enable-tftp",
                "--tftp-root=" + root.string(), "--pid-file=" + (files.path() / "pid").string(),
                "--log-facility=" + log.string()},
            (files.path() / "dnsmasq.out").string());
        // Ready once it has said where its TFTP root is (after the DHCP sockets are open).
        auto ready = [&log] {
            std::ifstream in(log);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            return text.find("TFTP root is") != std::string::npos;
        };
        for (int i = 0; i < 200 && !ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const int ns = ::open(("/run/netns/" + segment.clientNetns()).c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0) throw std::runtime_error("cannot enter the client namespace");
        ::close(ns);
    }

    TestSupport::PxeSegment segment;
    TestSupport::TempDir files;
    std::unique_ptr<TestSupport::NetnsDaemon> server;
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

BootProbeRequest Request(std::vector<BootMode> modes) {
    BootProbeRequest request;
    request.interfaceName = L"c0";
    request.modes = std::move(modes);
    request.timeout = kTimeout;
    return request;
}

void CheckAllSuccess(benchmark::State& state, const BootProbeReport& report) {
    for (const auto& verdict : report.firmware)
        if (verdict.kind != VerdictKind::Success || !verdict.fileSize)
            state.SkipWithError("a firmware type was not served");
}

void BM_ProbeAllTypesAtOnce(benchmark::State& state) {
    TheScene();
    for (auto _ : state) {
        Platform::Linux::PacketSocketDhcpProbe link;
        const BootProbeReport report =
            RunBootProbe(link, Request({BootMode::Legacy, BootMode::UefiX86, BootMode::UefiX64}));
        CheckAllSuccess(state, report);
    }
    state.counters["timeout_s"] = std::chrono::duration<double>(kTimeout).count();
}
BENCHMARK(BM_ProbeAllTypesAtOnce)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_ProbeTypesOneByOne(benchmark::State& state) {
    TheScene();
    for (auto _ : state) {
        for (BootMode mode : {BootMode::Legacy, BootMode::UefiX86, BootMode::UefiX64}) {
            Platform::Linux::PacketSocketDhcpProbe link;
            CheckAllSuccess(state, RunBootProbe(link, Request({mode})));
        }
    }
    state.counters["timeout_s"] = std::chrono::duration<double>(kTimeout).count();
}
BENCHMARK(BM_ProbeTypesOneByOne)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
