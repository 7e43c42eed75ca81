// Real firmware against a scope the tool configured. Kea serves the segment from the
// server's namespace and is configured by imv-pxe-cli update; the PXE server is another
// machine of the segment (192.168.50.3) with its own TFTP server. QEMU clients on the
// same bridge boot from the network: each must ask that server for the file the tool
// wrote for its firmware, and fetch it. Each Kea of the server list that has an agent serves
// the segment in turn (the server's own HTTP socket would listen in the namespace, out of
// the tool's reach).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "CliProcess.h"
#include "support/FirmwareClient.h"
#include "support/KeaServerMatrix.h"
#include "support/KeaTestServer.h"
#include "support/PxeSegment.h"
#include "support/TempDir.h"

using CliTest::RunCli;
using CliTest::UpdateSegmentScope;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr const char* kPxeServer = "192.168.50.3";
// Under software emulation on a busy machine a boot to the TFTP request takes 20-60 s.
constexpr std::chrono::seconds kBootDeadline{240};

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Waits up to timeout for text to appear in a daemon's log.
bool WaitForLog(const fs::path& log, const std::string& text, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (ReadAll(log).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

class FirmwareBoot : public ::testing::TestWithParam<TestSupport::KeaServerKind> {};

INSTANTIATE_TEST_SUITE_P(Kea, FirmwareBoot, ::testing::ValuesIn(TestSupport::KeaAgentServers()),
                         [](const auto& info) { return info.param.name; });

TEST_P(FirmwareBoot, EachFirmwareAsksThePxeServerForTheFileTheToolWrote) {
    std::string error;
    ASSERT_TRUE(TestSupport::FirmwareClient::Installed(error)) << error;
    TestSupport::PxeSegment segment;
    ASSERT_TRUE(segment.ready()) << segment.error();
    TestSupport::TempDir work, files;

    const auto kea = TestSupport::SegmentKea(segment, json::array(), &GetParam());
    ASSERT_TRUE(kea->Start(error)) << error;
    const auto update = UpdateSegmentScope(*kea, kPxeServer, {"legacy", "uefi-x64"}, work.path().string());
    ASSERT_EQ(update.status, 0) << update.err << update.out;

    // The PXE server's TFTP server; dnsmasq reads the backslashes as directory separators.
    const fs::path root = files.path() / "tftp";
    for (const char* file : {"boot/pxeboot.n12", "EFI/Boot/bootx64.efi"}) {
        fs::create_directories((root / file).parent_path());
        std::ofstream(root / file, std::ios::binary) << std::string(20000, 'n');
    }
    const fs::path tftpLog = files.path() / "tftp.log";
    TestSupport::NetnsDaemon tftp(
        segment.secondNetns(),
        {"dnsmasq", "--keep-in-foreground", "--conf-file=/dev/null", "--port=0", "--user=root", "--interface=p0",
         "--bind-interfaces", "--enable-tftp", "--tftp-root=" + root.string(),
         "--pid-file=" + (files.path() / "tftp.pid").string(), "--log-facility=" + tftpLog.string()},
        (files.path() / "tftp.out").string());
    ASSERT_TRUE(WaitForLog(tftpLog, "TFTP root is", std::chrono::seconds(10))) << ReadAll(files.path() / "tftp.out");

    struct Case {
        TestSupport::Firmware firmware;
        const char* name;
        std::string bootFile;  // as the tool wrote it
        std::string served;    // the file the TFTP server sends for it
    };
    const std::vector<Case> cases = {
        {TestSupport::Firmware::BiosIpxe, "SeaBIOS with iPXE", "boot\\pxeboot.n12", "boot/pxeboot.n12"},
        {TestSupport::Firmware::UefiX64, "OVMF (UEFI x64)", "EFI\\Boot\\bootx64.efi", "EFI/Boot/bootx64.efi"},
    };
    // Both boot at once: the slower one bounds the run.
    std::vector<std::unique_ptr<TestSupport::FirmwareClient>> clients;
    for (const auto& c : cases) {
        clients.push_back(std::make_unique<TestSupport::FirmwareClient>(segment.serverNetns(), "br0", c.firmware));
        ASSERT_TRUE(clients.back()->Start(error)) << c.name << ": " << error;
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto request = clients[i]->WaitForReadRequest(kBootDeadline);
        if (!request) {
            ADD_FAILURE() << "no TFTP read request; the console:\n" << clients[i]->Console();
            continue;  // the other client still says what it did
        }
        EXPECT_EQ(request->server, kPxeServer) << clients[i]->Console();
        EXPECT_EQ(request->file, cases[i].bootFile);
        EXPECT_EQ(request->client.rfind("192.168.50.", 0), 0u) << request->client;
        // And the file arrives: the server sends it whole to the client's leased address.
        EXPECT_TRUE(WaitForLog(tftpLog, "sent " + (root / cases[i].served).string() + " to " + request->client,
                               std::chrono::seconds(60)))
            << ReadAll(tftpLog) << clients[i]->Console();
    }
}

}  // namespace
