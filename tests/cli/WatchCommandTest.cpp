// imv-pxe-cli watch on a real segment: Kea configured by the tool's own update, a
// tftpd-hpa that holds the BIOS boot file but not the UEFI x64 one, a proxyDHCP
// server that answers UEFI x64 clients too, and scripted PXE clients that go
// through whole boots. The watch listens from a namespace of its own on a
// mirror port: every frame in and out of the clients' bridge port is copied to it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "CliProcess.h"
#include "support/DhcpTestClient.h"
#include "support/KeaTestServer.h"
#include "support/PxeSegment.h"
#include "support/TempDir.h"

using CliTest::RunCli;
using CliTest::UpdateSegmentScope;
using nlohmann::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The size decides the block count expected below: any block size from 1402 to 1468 bytes cuts
// 30832 bytes into 22 blocks. With 1456, for example, 21 full blocks carry 30576 bytes and the
// last one 256.
constexpr std::uintmax_t kLegacySize = 30832;
// These bytes come back in the watch's output as lower-case text, 52:54:00:0b:10:01 and
// 52:54:00:0b:10:07, so a change here must be repeated in the strings the tests search for.
constexpr std::array<std::uint8_t, 6> kLegacyMac{0x52, 0x54, 0x00, 0x0B, 0x10, 0x01};
constexpr std::array<std::uint8_t, 6> kUefiMac{0x52, 0x54, 0x00, 0x0B, 0x10, 0x07};

// Each test gets a fresh segment, servers and temporary folders. The servers run before the watch
// starts, so the frames it sees belong to the scripted boots and not to the set-up.
class WatchOnSegment : public ::testing::Test {
protected:
    // The steps depend on each other: the mirror and the servers need a ready segment, and Kea
    // must be running before the update can configure it. Each step ends in a fatal assertion, so
    // a broken environment shows up here and not as a puzzling timeline later.
    void SetUp() override {
        ASSERT_TRUE(segment.ready()) << segment.error();
        // The watcher's namespace: one interface fed by a mirror of the server's side.
        mirror = std::make_unique<TestSupport::SegmentMirror>(segment, "s0");
        ASSERT_TRUE(mirror->ready()) << mirror->error();
        watcher = mirror->netns();
        const std::string server = segment.serverNetns();

        std::string error;
        kea = TestSupport::SegmentKea(segment);
        ASSERT_TRUE(kea->Start(error)) << error;
        // The boot file names and the server address that the tests expect in the timeline come
        // from this update. A failure of the update command therefore stops the watch tests before
        // any client boots.
        const auto update = UpdateSegmentScope(*kea, "192.168.50.1", {"legacy", "uefi-x64"}, work.path().string());
        ASSERT_EQ(update.status, 0) << update.err << update.out;

        // tftpd-hpa holds the BIOS file only.
        const fs::path root = files.path() / "tftp";
        // Only boot/pxeboot.n12 is created under the root. The UEFI client is sent to
        // EFI\Boot\bootx64.efi, which does not exist here, and that produces the TFTP error 1 the
        // first test looks for.
        fs::create_directories(root / "boot");
        std::ofstream(root / "boot" / "pxeboot.n12", std::ios::binary) << std::string(kLegacySize, 'p');
        tftp = TestSupport::StartTftpdHpa(segment, root, files.path(), error);
        ASSERT_TRUE(tftp) << error;
        proxyLog = files.path() / "proxy.log";
        proxy = TestSupport::StartProxyDhcp(segment, files.path(), error);
        ASSERT_TRUE(proxy) << error;
    }

    /// Starts the watch in the watcher's namespace; the run's result comes when it ends.
    std::future<CliTest::CliRun> StartWatch(std::vector<std::string> arguments) {
        // The fixed part goes in front, so a caller passes only what differs: {"--duration", "12"}
        // becomes watch --interface w0 --duration 12.
        arguments.insert(arguments.begin(), {"watch", "--interface", "w0"});
        const std::vector<std::string> launcher = {"/usr/sbin/ip", "netns", "exec", watcher};
        // The lambda holds its own copies of the arguments and the launcher, because both locals
        // are gone once this method returns. It still uses the fixture's work folder through this.
        // The future of std::async waits in its destructor, so even a test that stops early does
        // not leave the run behind with a destroyed fixture.
        auto run = std::async(std::launch::async, [this, arguments, launcher] {
            return RunCli(arguments, "", work.path().string(), launcher);
        });
        // Frames that pass before the socket is open are lost to the watch, so no boot may start
        // earlier. The pause also puts the first event more than a second into the watch, which
        // the timeline check relies on.
        std::this_thread::sleep_for(1500ms);  // the socket is open well before this
        return run;
    }

    /// Packets w0 sent and received, from the kernel's counters.
    std::pair<long long, long long> WatcherCounters() const { return mirror->Counters(); }

    // Architecture 0 is a BIOS client and 7 a UEFI x64 one. The check is EXPECT and not ASSERT
    // because a fatal assertion cannot be used in a function that returns a value; after a failure
    // the caller gets the outcome as far as it was filled.
    TestSupport::PxeBootOutcome Boot(const std::array<std::uint8_t, 6>& mac, std::uint16_t architecture) {
        TestSupport::PxeBootOutcome outcome;
        std::string error;
        EXPECT_TRUE(TestSupport::RunPxeBoot(segment.clientNetns(), "c0", mac, architecture, outcome, error)) << error;
        return outcome;
    }

    // Members are destroyed in reverse order: the daemons and Kea go first, then the temporary
    // folders they use, then the mirror and last the segment that everything runs on. Keep that
    // order when adding a member.
    TestSupport::PxeSegment segment;
    std::unique_ptr<TestSupport::SegmentMirror> mirror;
    std::string watcher;
    TestSupport::TempDir work;
    TestSupport::TempDir files;
    std::unique_ptr<TestSupport::KeaTestServer> kea;
    std::unique_ptr<TestSupport::NetnsDaemon> tftp;
    std::unique_ptr<TestSupport::NetnsDaemon> proxy;
    fs::path proxyLog;
};

// The result points into the document, which must outlive it, and is null when no client has that
// address. The comparison is exact, so the address must be written in lower case with colons.
const json* FindClient(const json& document, const std::string& mac) {
    for (const auto& client : document["clients"])
        if (client["mac"] == mac) return &client;
    return nullptr;
}

std::vector<std::string> Whats(const json& client) {
    std::vector<std::string> whats;
    for (const auto& event : client["events"]) whats.push_back(event["what"]);
    return whats;
}

// Two boots run inside one timed watch, one that succeeds and one that fails. The test then
// compares the JSON report with what the clients themselves saw, and the interface counters with
// their values from before.
TEST_F(WatchOnSegment, JudgesRealBootsWithoutSendingAnything) {
    const auto before = WatcherCounters();
    const auto started = std::chrono::steady_clock::now();
    // The 12 seconds must hold the pause in StartWatch and both boots. If the boots became slower,
    // the second client could be cut off and its verdict would change.
    auto watch = StartWatch({"--duration", "12", "--json"});

    const auto legacy = Boot(kLegacyMac, 0);
    EXPECT_TRUE(legacy.complete);
    EXPECT_EQ(legacy.bytes, kLegacySize);
    const auto uefi = Boot(kUefiMac, 7);
    EXPECT_EQ(uefi.tftpErrorCode, 1) << "the UEFI x64 file is missing";

    // Waits for the process to end by itself. The clock is read after this, so the measured time
    // covers the whole run, including its start; that is why the upper bound is far above 12
    // seconds.
    const auto run = watch.get();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, 12s) << "--duration ends it, not before";
    EXPECT_LT(took, 25s) << "--duration ends it";
    // The exit status sums up all clients: the failed UEFI boot makes it 1 although the BIOS boot
    // succeeded. The timeline test, whose one client succeeds, expects 0.
    ASSERT_EQ(run.status, 1) << run.err << run.out;  // one client failed
    const json document = json::parse(run.out);
    ASSERT_EQ(document.size(), 1u);
    ASSERT_EQ(document["clients"].size(), 2u) << run.out;

    const json* bios = FindClient(document, "52:54:00:0b:10:01");
    ASSERT_NE(bios, nullptr) << run.out;
    EXPECT_EQ((*bios)["kind"], "Success") << (*bios)["remarks"];
    EXPECT_EQ((*bios)["arch"], 0);
    EXPECT_EQ((*bios)["mode"], "legacy");
    EXPECT_EQ((*bios)["bytes"], kLegacySize);
    EXPECT_EQ((*bios)["bootFile"], "boot\\pxeboot.n12");
    EXPECT_EQ((*bios)["tftpServer"], "192.168.50.1");
    // Only Kea's address may appear, since the proxyDHCP server must not count as a server of the
    // BIOS client. The UEFI client below lists both.
    EXPECT_EQ((*bios)["servers"], json::array({"192.168.50.1"}));
    EXPECT_TRUE((*bios)["tftpError"].is_null());
    // Data packets are folded into one DATA event: 22 blocks were sent, yet the list has eight
    // entries. The block count appears only in the detail of END.
    EXPECT_EQ(Whats(*bios),
              (std::vector<std::string>{"DISCOVER", "OFFER", "REQUEST", "ACK", "RRQ", "OACK", "DATA", "END"}));
    for (const auto& event : (*bios)["events"]) {
        EXPECT_GT(event["t"].get<double>(), 1.0) << "seconds from the start of the watch";
        EXPECT_LT(event["t"].get<double>(), 12.0);
        for (const char* field : {"from", "to", "detail"}) EXPECT_TRUE(event[field].is_string()) << field;
    }
    EXPECT_EQ((*bios)["events"].back()["detail"], "30832 bytes in 22 blocks, 0 retransmissions, last block 22");

    const json* efi = FindClient(document, "52:54:00:0b:10:07");
    ASSERT_NE(efi, nullptr) << run.out;
    EXPECT_EQ((*efi)["kind"], "Failure") << (*efi)["remarks"];
    EXPECT_EQ((*efi)["mode"], "uefi-x64");
    EXPECT_EQ((*efi)["bootFile"], "EFI\\Boot\\bootx64.efi");
    EXPECT_EQ((*efi)["bytes"], 0);
    ASSERT_TRUE((*efi)["tftpError"].is_string());
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix. Whatever follows the error text may vary.
    EXPECT_EQ((*efi)["tftpError"].get<std::string>().rfind("File not found (error 1)", 0), 0u) << (*efi)["tftpError"];
    EXPECT_NE((*efi)["remarks"].get<std::string>().find("TFTP error from 192.168.50.1"), std::string::npos);
    // Kea and the proxyDHCP server both answered it, in the order their answers came.
    std::vector<std::string> servers = (*efi)["servers"];
    // Which server answers first is not fixed, so the addresses are sorted before they are
    // compared.
    std::sort(servers.begin(), servers.end());
    EXPECT_EQ(servers, (std::vector<std::string>{"192.168.50.1", "192.168.50.3"})) << (*efi)["servers"];

    const auto after = WatcherCounters();
    // A negative reading would make the equality below meaningless, so it is ruled out first.
    ASSERT_GE(before.first, 0);
    EXPECT_EQ(after.first, before.first) << "the watch sent nothing";
    // The 22 data blocks of the BIOS boot alone exceed this margin, so a mirror that delivered
    // nothing or only the DHCP exchange would be noticed.
    EXPECT_GT(after.second, before.second + 20) << "it saw the boots";
}

// Without --duration the watch runs until it is interrupted. The callback runs while the watch is
// active, and its return is the moment for the interrupt.
TEST_F(WatchOnSegment, TimelineAsItHappensUntilInterrupted) {
    // Ctrl-C once the client has booted.
    const auto run = CliTest::RunCliUntil({"watch", "--interface", "w0"}, work.path().string(),
                                          {"/usr/sbin/ip", "netns", "exec", watcher}, [this] {
                                              std::this_thread::sleep_for(1500ms);  // the socket opens well before
                                              EXPECT_TRUE(Boot(kLegacyMac, 0).complete);
                                              // Leaves the watch time to read the last frames and
                                              // print the END event before it is stopped.
                                              std::this_thread::sleep_for(500ms);
                                          });
    EXPECT_EQ(run.status, 0) << run.err << run.out;  // the one client succeeded
    std::istringstream lines(run.out);
    std::string line;
    std::vector<std::string> timeline;
    while (std::getline(lines, line) && !line.empty()) timeline.push_back(line);
    // Reading stopped at the first empty line, which separates the timeline from the summary
    // table. The table is therefore checked in the whole output further down.
    ASSERT_EQ(timeline.size(), 9u) << run.out;  // eight events and the verdict
    EXPECT_NE(timeline[0].find("52:54:00:0b:10:01  DISCOVER 192.168.50.2 -> 255.255.255.255  xid 0x"),
              std::string::npos)
        << timeline[0];
    EXPECT_NE(timeline[7].find("END      192.168.50.1:"), std::string::npos) << timeline[7];
    EXPECT_NE(timeline[8].find("52:54:00:0b:10:01  Success  boot\\pxeboot.n12 (30832 bytes) was transferred from "
                               "192.168.50.1."),
              std::string::npos)
        << timeline[8];
    EXPECT_NE(run.out.find("Client             Firmware  Status   TFTP Server   Boot File         Bytes"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("52:54:00:0b:10:01  legacy    Success  192.168.50.1  boot\\pxeboot.n12  30832"),
              std::string::npos)
        << run.out;
}

}  // namespace

// Two kinds of refusal are kept apart: status 2 for arguments that make no sense and 3 for an
// interface that cannot be watched. The bad durations are tried on lo, which would itself give 3,
// so they also prove that arguments are checked before the interface is opened.
TEST(WatchCommand, RefusesBadInputAndInterfacesItCannotOpen) {
    TestSupport::TempDir work;
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"watch"}, 2, "interface"},
        {{"watch", "--interface", "lo", "--duration", "0"}, 2, "invalid duration"},
        {{"watch", "--interface", "lo", "--duration", "-3"}, 2, "invalid duration"},
        {{"watch", "--interface", "lo", "--duration", "inf"}, 2, "invalid duration"},
        {{"watch", "--interface", "lo", "--mac", "52:54:00:12:34"}, 2, "invalid MAC address '52:54:00:12:34'"},
        {{"watch", "--interface", "imv-nonesuch0", "--duration", "1"}, 3, "no network interface 'imv-nonesuch0'"},
        {{"watch", "--interface", "lo", "--duration", "1"}, 3, "'lo' is not an Ethernet interface"},
    };
    for (const auto& c : cases) {
        const auto run = RunCli(c.arguments, "", work.path().string());
        EXPECT_EQ(run.status, c.status) << c.message << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
}

TEST(WatchCommand, AnInterfaceThatIsDownCannotBeWatched) {
    TestSupport::PxeSegment segment;
    ASSERT_TRUE(segment.ready()) << segment.error();
    // The test has a segment of its own because it takes the client's interface down. The
    // interface exists only in the client's namespace, so both this command and the watch must run
    // there.
    ASSERT_EQ(TestSupport::RunProgram({"ip", "-n", segment.clientNetns(), "link", "set", "c0", "down"}), 0);
    TestSupport::TempDir work;
    const auto run = RunCli({"watch", "--interface", "c0", "--duration", "1"}, "", work.path().string(),
                            {"/usr/sbin/ip", "netns", "exec", segment.clientNetns()});
    EXPECT_EQ(run.status, 3) << run.err << run.out;
    EXPECT_NE(run.err.find("cannot watch: interface 'c0' is down"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
}

TEST(WatchCommand, WithoutRawNetworkAccessSaysSoAndExitsThree) {
    TestSupport::TempDir work;
    fs::permissions(work.path(), fs::perms::all);  // the unprivileged run writes its log here
    // The command gives up the root user, its groups and the inheritable capabilities, so the case
    // also works when the tests run as root. lo would be refused as not Ethernet, so the message
    // expected here shows that missing access is reported first.
    const auto run =
        RunCli({"watch", "--interface", "lo", "--duration", "1"}, "", work.path().string(),
               {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all"});
    EXPECT_EQ(run.status, 3) << run.err << run.out;
    EXPECT_NE(run.err.find("the watch needs raw network access: run it as root (or with CAP_NET_RAW)"),
              std::string::npos)
        << run.err;
}
