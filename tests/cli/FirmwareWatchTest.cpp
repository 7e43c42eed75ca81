// imv-pxe-cli watch while real firmware boots. Kea (configured by imv-pxe-cli update)
// and tftpd-hpa serve the segment from the PXE server's bridge; the TFTP server holds
// the BIOS boot file but not the UEFI x64 one. QEMU boots SeaBIOS with iPXE and OVMF
// from the network on that bridge while the watch listens from a namespace of its own,
// on a port that mirrors everything the server's bridge interface sends and receives.
// The firmware's own link says what it really did; the watch must tell the same story.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "CliProcess.h"
#include "support/FirmwareClient.h"
#include "support/KeaTestServer.h"
#include "support/PxeSegment.h"
#include "support/TempDir.h"

using CliTest::RunCli;
using CliTest::UpdateSegmentScope;
using nlohmann::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* kPxeServer = "192.168.50.1";
constexpr std::uintmax_t kLegacySize = 30832;  // not a whole number of blocks
// QEMU under software emulation takes 20-60 s to its TFTP request on a busy machine, and more
// on a slow one; the watch runs long enough for both boots with room to spare, and the test
// waits for it (the watch prints nothing before its end, and RunCli gives up on a tool silent
// for 300 s).
constexpr auto kWatchDuration = 200s;
constexpr auto kBootDeadline = kWatchDuration - 15s;

const json* FindClient(const json& document, const std::string& mac) {
    for (const auto& client : document["clients"])
        if (client["mac"] == mac) return &client;
    return nullptr;
}

/// Where each of whats first appears in the client's timeline, -1 when it does not.
std::vector<long> FirstPositions(const json& client, const std::vector<std::string>& whats) {
    std::vector<long> positions;
    for (const auto& what : whats) {
        long position = -1;
        for (std::size_t i = 0; i < client["events"].size() && position < 0; ++i)
            if (client["events"][i]["what"] == what) position = static_cast<long>(i);
        positions.push_back(position);
    }
    return positions;
}

const json* FindEvent(const json& client, const std::string& what) {
    for (const auto& event : client["events"])
        if (event["what"] == what) return &event;
    return nullptr;
}

class FirmwareWatch : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(TestSupport::FirmwareClient::Installed(error)) << error;
        ASSERT_TRUE(segment.ready()) << segment.error();
        // The watcher's namespace: one interface fed by a mirror of the bridge. The clients' taps
        // join the bridge later, so the bridge interface itself is mirrored: every frame the
        // server takes in or sends out passes its ingress or egress.
        mirror = std::make_unique<TestSupport::SegmentMirror>(segment, "br0");
        ASSERT_TRUE(mirror->ready()) << mirror->error();
        watcher = mirror->netns();
        const std::string server = segment.serverNetns();

        kea = TestSupport::SegmentKea(segment);
        ASSERT_TRUE(kea->Start(error)) << error;
        const auto update = UpdateSegmentScope(*kea, kPxeServer, {"legacy", "uefi-x64"}, work.path().string());
        ASSERT_EQ(update.status, 0) << update.err << update.out;

        // tftpd-hpa holds the BIOS file only. Retransmissions only after 5 s: emulated firmware
        // on a busy machine may be slow to acknowledge, and a resent block would (rightly) turn
        // the verdict into a warning.
        const fs::path root = files.path() / "tftp";
        fs::create_directories(root / "boot");
        std::ofstream(root / "boot" / "pxeboot.n12", std::ios::binary) << std::string(kLegacySize, 'p');
        tftp = TestSupport::StartTftpdHpa(segment, root, files.path(), error, {"--retransmit", "5000000"});
        ASSERT_TRUE(tftp) << error;
    }

    /// Packets w0 sent and received, from the kernel's counters.
    std::pair<long long, long long> WatcherCounters() const { return mirror->Counters(); }

    TestSupport::PxeSegment segment;
    std::unique_ptr<TestSupport::SegmentMirror> mirror;
    std::string watcher;
    TestSupport::TempDir work;
    TestSupport::TempDir files;
    std::unique_ptr<TestSupport::KeaTestServer> kea;
    std::unique_ptr<TestSupport::NetnsDaemon> tftp;
};

TEST_F(FirmwareWatch, ReportsTheTransferOfBiosAndTheTftpErrorOfUefi) {
    const auto before = WatcherCounters();
    ASSERT_GE(before.first, 0);
    const auto started = std::chrono::steady_clock::now();
    auto watch = std::async(std::launch::async, [this] {
        return RunCli({"watch", "--interface", "w0", "--duration", std::to_string(kWatchDuration.count()), "--json"},
                      "", work.path().string(), {"/usr/sbin/ip", "netns", "exec", watcher});
    });
    std::this_thread::sleep_for(1500ms);  // the socket is open well before this

    // Both boot at once; each machine is stopped as soon as its link shows how its read ended.
    TestSupport::FirmwareClient bios(segment.serverNetns(), "br0", TestSupport::Firmware::BiosIpxe);
    TestSupport::FirmwareClient uefi(segment.serverNetns(), "br0", TestSupport::Firmware::UefiX64);
    std::string error;
    ASSERT_TRUE(bios.Start(error)) << "SeaBIOS with iPXE: " << error;
    ASSERT_TRUE(uefi.Start(error)) << "OVMF: " << error;
    const auto deadline =
        std::chrono::duration_cast<std::chrono::seconds>(kBootDeadline - (std::chrono::steady_clock::now() - started));
    auto waitAndStop = [deadline](TestSupport::FirmwareClient& client) {
        auto seen = client.WaitForTransfer(deadline);
        client.StopMachine();
        return seen;
    };
    auto biosRead = std::async(std::launch::async, waitAndStop, std::ref(bios));
    auto uefiRead = std::async(std::launch::async, waitAndStop, std::ref(uefi));
    const auto biosSeen = biosRead.get();
    const auto uefiSeen = uefiRead.get();

    // What the firmware did, on its own link: iPXE read the whole file and acknowledged its last
    // block; OVMF asked for its file and got the server's error.
    ASSERT_TRUE(biosSeen) << "no TFTP read by iPXE ended; the console:\n" << bios.Console();
    EXPECT_EQ(biosSeen->request.server, kPxeServer);
    EXPECT_EQ(biosSeen->request.file, "boot\\pxeboot.n12");
    EXPECT_FALSE(biosSeen->serverError) << biosSeen->errorMessage;
    EXPECT_EQ(biosSeen->bytes, kLegacySize);
    EXPECT_TRUE(biosSeen->lastBlockAcknowledged);
    ASSERT_TRUE(uefiSeen) << "no TFTP read by OVMF ended; the console:\n" << uefi.Console();
    EXPECT_EQ(uefiSeen->request.server, kPxeServer);
    EXPECT_EQ(uefiSeen->request.file, "EFI\\Boot\\bootx64.efi");
    EXPECT_TRUE(uefiSeen->serverError);
    EXPECT_EQ(uefiSeen->errorCode, 1) << uefiSeen->errorMessage;

    const auto run = watch.get();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, kWatchDuration) << "--duration ends it, not before";
    EXPECT_LT(took, kWatchDuration + 20s) << "--duration ends it";
    ASSERT_EQ(run.status, 1) << "a watched client failed\n" << run.err << run.out;
    const json document = json::parse(run.out);
    ASSERT_EQ(document["clients"].size(), 2u) << run.out;

    const json* legacy = FindClient(document, bios.mac());
    ASSERT_NE(legacy, nullptr) << run.out;
    EXPECT_EQ((*legacy)["kind"], "Success") << (*legacy)["remarks"];
    EXPECT_EQ((*legacy)["arch"], 0);
    EXPECT_EQ((*legacy)["mode"], "legacy");
    EXPECT_EQ((*legacy)["bytes"], kLegacySize);
    EXPECT_EQ((*legacy)["bootFile"], "boot\\pxeboot.n12");
    EXPECT_EQ((*legacy)["tftpServer"], kPxeServer);
    EXPECT_EQ((*legacy)["servers"], json::array({kPxeServer}));
    EXPECT_TRUE((*legacy)["tftpError"].is_null());
    EXPECT_EQ((*legacy)["remarks"], "boot\\pxeboot.n12 (30832 bytes) was transferred from 192.168.50.1.");
    // The whole boot in its order; the transfer's end counts the blocks the firmware received.
    const auto positions = FirstPositions(*legacy, {"DISCOVER", "OFFER", "REQUEST", "ACK", "RRQ", "DATA", "END"});
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()) && positions.front() >= 0) << run.out;
    EXPECT_EQ((*legacy)["events"].back()["what"], "END") << run.out;
    EXPECT_EQ((*legacy)["events"].back()["detail"], "30832 bytes in " + std::to_string(biosSeen->blocks) +
                                                        " blocks, 0 retransmissions, last block " +
                                                        std::to_string(biosSeen->blocks));
    if (const json* rrq = FindEvent(*legacy, "RRQ")) {
        EXPECT_EQ((*rrq)["from"].get<std::string>().rfind(biosSeen->request.client + ":", 0), 0u) << *rrq;
        EXPECT_EQ((*rrq)["to"], std::string(kPxeServer) + ":69");
    }

    const json* efi = FindClient(document, uefi.mac());
    ASSERT_NE(efi, nullptr) << run.out;
    EXPECT_EQ((*efi)["kind"], "Failure") << (*efi)["remarks"];
    EXPECT_EQ((*efi)["arch"], 7);
    EXPECT_EQ((*efi)["mode"], "uefi-x64");
    EXPECT_EQ((*efi)["bootFile"], "EFI\\Boot\\bootx64.efi");
    EXPECT_EQ((*efi)["tftpServer"], kPxeServer);
    EXPECT_EQ((*efi)["servers"], json::array({kPxeServer}));
    EXPECT_EQ((*efi)["bytes"], 0);
    ASSERT_TRUE((*efi)["tftpError"].is_string()) << run.out;
    EXPECT_EQ((*efi)["tftpError"].get<std::string>().rfind("File not found (error 1)", 0), 0u) << (*efi)["tftpError"];
    EXPECT_EQ((*efi)["remarks"].get<std::string>().rfind(
                  "TFTP error from 192.168.50.1 for EFI\\Boot\\bootx64.efi: File not found (error 1)", 0),
              0u)
        << (*efi)["remarks"];
    const auto efiPositions = FirstPositions(*efi, {"DISCOVER", "OFFER", "REQUEST", "ACK", "RRQ", "ERROR"});
    EXPECT_TRUE(std::is_sorted(efiPositions.begin(), efiPositions.end()) && efiPositions.front() >= 0) << run.out;
    if (const json* rrq = FindEvent(*efi, "RRQ")) {
        EXPECT_EQ((*rrq)["from"].get<std::string>().rfind(uefiSeen->request.client + ":", 0), 0u) << *rrq;
        EXPECT_EQ((*rrq)["to"], std::string(kPxeServer) + ":69");
    }

    const auto after = WatcherCounters();
    EXPECT_EQ(after.first, before.first) << "the watch sent nothing";
    EXPECT_GT(after.second, before.second + 30) << "it saw the boots";
}

}  // namespace
