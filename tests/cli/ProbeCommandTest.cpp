// imv-pxe-cli probe on a real segment: Kea configured by the tool's own update, a TFTP
// server holding two of the three boot files, and a proxyDHCP server that answers too.
// Every server runs in a network namespace of the test's own.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "CliProcess.h"
#include "support/KeaTestServer.h"
#include "support/PxeSegment.h"
#include "support/TempDir.h"
#include "wire/DhcpPacket.h"

using CliTest::RunCli;
using CliTest::UpdateSegmentScope;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Neither size is a multiple of the 4096-byte block WriteSized uses, so a size rounded to whole
// blocks would not match: 30832 is seven blocks and 2160 bytes, 1000123 is 244 blocks and 699
// bytes.
constexpr std::uintmax_t kLegacySize = 30832;
constexpr std::uintmax_t kUefiX64Size = 1000123;

// Creates the missing parent folders and writes a file of exactly the given size. The content does
// not matter, as the tests compare only the size the probe reports. Size 0 leaves an empty file.
void WriteSized(const fs::path& file, std::uintmax_t size) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    std::string block(4096, 'p');
    // The step takes off the same amount the body writes, the smaller of the rest and one block,
    // so the unsigned counter lands exactly on 0 and cannot wrap around.
    for (std::uintmax_t left = size; left > 0; left -= std::min<std::uintmax_t>(left, block.size()))
        out.write(block.data(), static_cast<std::streamsize>(std::min<std::uintmax_t>(left, block.size())));
}

using TestSupport::ReadFileText;
using TestSupport::WaitForFileText;

class ProbeOnSegment : public ::testing::Test {
protected:
    // The order matters: the segment must exist before a server can run in its namespaces, and Kea
    // must run before the tool can update its scope. A failed ASSERT ends SetUp, and GoogleTest
    // then skips the test body.
    void SetUp() override {
        ASSERT_TRUE(segment.ready()) << segment.error();
        std::string error;
        kea = TestSupport::SegmentKea(segment);
        ASSERT_TRUE(kea->Start(error)) << error;

        // The boot configuration comes from the tool itself.
        const auto update =
            UpdateSegmentScope(*kea, "192.168.50.1", {"legacy", "uefi-x86", "uefi-x64"}, work.path().string());
        ASSERT_EQ(update.status, 0) << update.err << update.out;

        // TFTP on the server side holds the BIOS and UEFI x64 files, not the UEFI x86 one.
        // dnsmasq reads the backslashes of Windows paths as directory separators.
        const fs::path root = files.path() / "tftp";
        WriteSized(root / "boot" / "pxeboot.n12", kLegacySize);
        WriteSized(root / "EFI" / "Boot" / "bootx64.efi", kUefiX64Size);
        tftpLog = files.path() / "tftp.log";
        // The options cut dnsmasq off from the machine it runs on: an empty configuration file
        // replaces the system's, and port 0 turns its DNS service off. What it logs goes to
        // tftpLog, which SetUp waits on and the tests search.
        tftp = std::make_unique<TestSupport::NetnsDaemon>(
            segment.serverNetns(),
            std::vector<std::string>{
                "dnsmasq", "--keep-in-foreground", "--conf-file=/dev/null", "--port=0", "--user=root",
                "--interface=br0", "--bind-interfaces", "--enable-tftp", "--tftp-root=" + root.string(),
                "--pid-file=" + (files.path() / "tftp.pid").string(), "--log-facility=" + tftpLog.string()},
            (files.path() / "tftp.out").string());
        // A proxyDHCP server on the same segment answers UEFI x64 clients too; it names its boot
        // file only on port 4011, which a probe that sends no REQUEST does not ask.
        proxyLog = files.path() / "proxy.log";
        proxy = TestSupport::StartProxyDhcp(segment, files.path(), error);
        ASSERT_TRUE(proxy) << error;
        // Starting the process does not mean that it listens yet. Waiting for its start message
        // keeps the first TFTP request from arriving too early and being taken for a missing file.
        ASSERT_TRUE(WaitForFileText(tftpLog, "TFTP root is"))
            << ReadFileText(files.path() / "tftp.out") << ReadFileText(tftpLog);
    }

    // Puts the fixed words in front of the test's own, so {"--json"} runs as "probe --interface c0
    // --json". The run goes through ip netns exec because c0 exists in the client's namespace.
    CliTest::CliRun Probe(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {"probe", "--interface", "c0"});
        return RunCli(arguments, "", work.path().string(), {"/usr/sbin/ip", "netns", "exec", segment.clientNetns()});
    }

    /// A Kea statistic's current value (-1 when it cannot be read).
    long long KeaStatistic(const std::string& name) const {
        // Kea answers with a list of samples under the statistic's name, each a pair of value and
        // time with the newest first, so [0][0] is the current value.
        const json answer = kea->Command("statistic-get", {{"name", name}});
        if (!answer.is_object() || !answer.contains("arguments") || !answer["arguments"].contains(name)) return -1;
        const json& samples = answer["arguments"][name];
        // An empty list counts as 0, while an unreadable statistic gives -1 above. The checks for
        // exactly 0 therefore fail, rather than pass, when Kea cannot be asked.
        return samples.empty() ? 0 : samples[0][0].get<long long>();
    }

    // Members are destroyed in reverse order, so the proxy, the TFTP server and Kea go first, then
    // the directories they write to, and the segment with its namespaces last. Keep the servers
    // declared after what they use.
    TestSupport::PxeSegment segment;
    TestSupport::TempDir work;
    TestSupport::TempDir files;
    std::unique_ptr<TestSupport::KeaTestServer> kea;
    std::unique_ptr<TestSupport::NetnsDaemon> tftp;
    std::unique_ptr<TestSupport::NetnsDaemon> proxy;
    fs::path tftpLog, proxyLog;
};

// Returns a pointer into the document, which must outlive it, or null when no record has that
// mode. The document must hold "firmware" and each record "mode", because operator[] on a const
// json does not add a missing key.
const json* FindFirmware(const json& document, const std::string& mode) {
    for (const auto& record : document["firmware"])
        if (record["mode"] == mode) return &record;
    return nullptr;
}

// One run gives three different verdicts: legacy has one server and a file that is there, UEFI x86
// is offered a file the TFTP server lacks, and UEFI x64 has its file but also a second server.
TEST_F(ProbeOnSegment, VerdictPerFirmwareTypeAsJson) {
    const auto run = Probe({"--json", "--timeout", "3"});
    ASSERT_EQ(run.status, 1) << run.err << run.out;  // not every type is Success
    // Parsing the whole of standard output also proves that nothing but the JSON is printed there;
    // a stray message would make the parse throw.
    const json document = json::parse(run.out);
    ASSERT_EQ(document["firmware"].size(), 3u) << run.out;

    const json* legacy = FindFirmware(document, "legacy");
    ASSERT_NE(legacy, nullptr);
    EXPECT_EQ((*legacy)["kind"], "Success") << (*legacy)["remarks"];
    EXPECT_EQ((*legacy)["serverId"], "192.168.50.1");
    EXPECT_EQ((*legacy)["tftpServer"], "192.168.50.1");
    EXPECT_EQ((*legacy)["bootFile"], "boot\\pxeboot.n12");
    EXPECT_EQ((*legacy)["fileSize"], kLegacySize);
    EXPECT_TRUE((*legacy)["tftpError"].is_null());

    const json* x86 = FindFirmware(document, "uefi-x86");
    ASSERT_NE(x86, nullptr);
    EXPECT_EQ((*x86)["kind"], "Failure") << (*x86)["remarks"];
    EXPECT_EQ((*x86)["bootFile"], "EFI\\Boot\\bootia32.efi");
    // A file that was not found has a null size, not 0, so it cannot be mistaken for an empty
    // file.
    EXPECT_TRUE((*x86)["fileSize"].is_null());
    ASSERT_TRUE((*x86)["tftpError"].is_string());
    // rfind with position 0 looks only at the start, so this asks for the prefix and leaves the
    // rest of the error text open.
    EXPECT_EQ((*x86)["tftpError"].get<std::string>().rfind("File not found", 0), 0u) << (*x86)["tftpError"];

    const json* x64 = FindFirmware(document, "uefi-x64");
    ASSERT_NE(x64, nullptr);
    // The file was found and its size read, yet the verdict is only Warning: the second server
    // alone is enough to take Success away.
    EXPECT_EQ((*x64)["kind"], "Warning") << (*x64)["remarks"];
    EXPECT_EQ((*x64)["serverId"], "192.168.50.1") << "the client takes the boot file of the offer with its address";
    EXPECT_EQ((*x64)["bootFile"], "EFI\\Boot\\bootx64.efi");
    EXPECT_EQ((*x64)["fileSize"], kUefiX64Size);
    const std::string remarks = (*x64)["remarks"];
    EXPECT_NE(remarks.find("Servers disagree: 192.168.50.3 also answers as proxyDHCP"), std::string::npos) << remarks;

    // Two servers answered: Kea for every type, the proxy for UEFI x64 only.
    int keaAnswers = 0, proxyAnswers = 0;
    for (const auto& answer : document["answers"]) {
        // An option or field the server left out must still be an empty string and not null, as
        // the proxy's yiaddr shows below.
        for (const char* field : {"mode", "serverId", "yiaddr", "siaddr", "sname", "file", "option66", "option67"})
            EXPECT_TRUE(answer[field].is_string()) << field;
        if (answer["serverId"] == "192.168.50.1") {
            ++keaAnswers;
            EXPECT_FALSE(answer["proxy"].get<bool>());
            // Kea picks the address from its pool, so only the network part is fixed.
            EXPECT_EQ(answer["yiaddr"].get<std::string>().rfind("192.168.50.", 0), 0u) << answer;
            EXPECT_EQ(answer["option66"], "192.168.50.1");
        } else {
            ++proxyAnswers;
            EXPECT_EQ(answer["serverId"], "192.168.50.3");
            EXPECT_TRUE(answer["proxy"].get<bool>());
            EXPECT_EQ(answer["mode"], "uefi-x64");
            EXPECT_EQ(answer["yiaddr"], "");
        }
    }
    // The DISCOVERs go out per firmware type, so Kea counts three times, and the proxy once, for
    // UEFI x64.
    EXPECT_EQ(keaAnswers, 3) << run.out;
    EXPECT_EQ(proxyAnswers, 1) << run.out;

    // Offers were made, but nothing was requested and no address was handed out.
    EXPECT_GE(KeaStatistic("pkt4-offer-sent"), 3);
    // Together with the next check this shows that the probe stops after the offers: no REQUEST
    // reached Kea, and the subnet with id 1 has no address assigned.
    EXPECT_EQ(KeaStatistic("pkt4-request-received"), 0);
    EXPECT_EQ(KeaStatistic("subnet[1].assigned-addresses"), 0);
    // Both transfers that found their file were ended by the probe after the option acknowledgement.
    const std::string log = ReadFileText(tftpLog);
    std::size_t ended = 0;
    // TFTP error 8 is the code a client sends to end a transfer after option negotiation.
    // Searching on from at + 1 finds each later occurrence once.
    for (auto at = log.find("error 8 "); at != std::string::npos; at = log.find("error 8 ", at + 1)) ++ended;
    // The two are legacy and UEFI x64. The UEFI x86 request ended with the server's own error, so
    // it leaves no such line.
    EXPECT_EQ(ended, 2u) << log;
}

// Without the TFTP check a server's offer alone does not earn Success: both types come out as
// Warning, so the exit status is 1 although legacy had just one server.
TEST_F(ProbeOnSegment, TableWithoutTftpCheck) {
    const auto run = Probe({"--mode", "uefi-x64", "--mode", "legacy", "--no-tftp", "--timeout", "2"});
    ASSERT_EQ(run.status, 1) << run.err << run.out;
    std::istringstream lines(run.out);
    std::string line;
    std::vector<std::string> rows;
    while (std::getline(lines, line)) rows.push_back(line);
    // The header line and one row for each of the two modes asked for.
    ASSERT_GE(rows.size(), 3u) << run.out;
    // The header's position is the measure for the rows: finding "Warning" at the same offset
    // checks the verdict and the column alignment in one comparison.
    const std::size_t statusColumn = rows[0].find("Status");
    ASSERT_NE(statusColumn, std::string::npos) << run.out;
    EXPECT_EQ(rows[1].rfind("uefi-x64", 0), 0u) << "in the order asked";
    EXPECT_EQ(rows[1].find("Warning"), statusColumn);
    EXPECT_EQ(rows[2].rfind("legacy", 0), 0u);
    EXPECT_EQ(rows[2].find("Warning"), statusColumn);
    EXPECT_NE(run.out.find("The file was not checked."), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("proxyDHCP"), std::string::npos) << run.out;
    EXPECT_EQ(ReadFileText(tftpLog).find("192.168.50.2"), std::string::npos) << "no TFTP request with --no-tftp";
}

}  // namespace

// Needs no segment or server, since each run must end on its arguments. Exit status 2 stands for
// bad input here, while the tests below expect 3 when the input is fine but the network cannot be
// used.
TEST(ProbeCommand, RefusesBadInputBeforeTouchingTheNetwork) {
    TestSupport::TempDir work;
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // The mode, timeout and MAC cases use lo, which is refused by itself in the third case, and
    // still expect the message about the other argument. For the timeout both 0 and 61 are out of
    // range, and "nan" is listed because a NaN compares false with any limit. The MAC addresses
    // are a multicast one, an all-zero one and one with five octets.
    const std::vector<Case> cases = {
        {{"probe"}, "interface"},
        {{"probe", "--interface", "imv-nonesuch0"}, "no network interface 'imv-nonesuch0'"},
        {{"probe", "--interface", "lo"}, "'lo' is not an Ethernet interface"},
        {{"probe", "--interface", "lo", "--mode", "bios"}, "unknown mode 'bios'"},
        {{"probe", "--interface", "lo", "--mode", ""}, "unknown mode ''"},
        {{"probe", "--interface", "lo", "--timeout", "0"}, "invalid timeout"},
        {{"probe", "--interface", "lo", "--timeout", "61"}, "invalid timeout"},
        {{"probe", "--interface", "lo", "--timeout", "nan"}, "invalid timeout"},
        {{"probe", "--interface", "lo", "--mac", "01:00:5e:00:00:01"}, "invalid MAC address"},
        {{"probe", "--interface", "lo", "--mac", "00:00:00:00:00:00"}, "invalid MAC address"},
        {{"probe", "--interface", "lo", "--mac", "02:00:00:00:00"}, "invalid MAC address"},
    };
    for (const auto& c : cases) {
        const auto run = RunCli(c.arguments, "", work.path().string());
        EXPECT_EQ(run.status, 2) << c.message << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // A refusal goes to standard error alone, so a caller that reads standard output gets no
        // half result.
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
}

TEST(ProbeCommand, WithoutRawNetworkAccessSaysSoAndExitsThree) {
    TestSupport::TempDir work;
    fs::permissions(work.path(), fs::perms::all);  // the unprivileged run writes its log here
    // setpriv runs the tool as uid and gid 65534 without supplementary groups or inheritable
    // capabilities, so it cannot open a raw socket. The missing access must be named even though
    // lo would also be refused for not being Ethernet.
    const auto run =
        RunCli({"probe", "--interface", "lo"}, "", work.path().string(),
               {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all"});
    EXPECT_EQ(run.status, 3) << run.err << run.out;
    EXPECT_NE(run.err.find("raw network access"), std::string::npos) << run.err;
}

TEST(ProbeCommand, AnInterfaceThatIsDownCannotBeProbed) {
    TestSupport::PxeSegment segment;
    ASSERT_TRUE(segment.ready()) << segment.error();
    // The segment is taken to readiness first and only then is the link set down, so the interface
    // exists and its state is the one thing wrong. No server is started, as the run must end
    // without needing an answer.
    ASSERT_EQ(TestSupport::RunProgram({"ip", "-n", segment.clientNetns(), "link", "set", "c0", "down"}), 0);
    TestSupport::TempDir work;
    const auto run = RunCli({"probe", "--interface", "c0"}, "", work.path().string(),
                            {"/usr/sbin/ip", "netns", "exec", segment.clientNetns()});
    EXPECT_EQ(run.status, 3) << run.err << run.out;
    EXPECT_NE(run.err.find("interface 'c0' is down or has no link"), std::string::npos) << run.err;
}

namespace {

/// A segment with a plain DHCP server on the server side: a private Kea handing out addresses,
/// with the options given for its subnet.
class ProbeOnPlainSegment : public ::testing::Test {
protected:
    void StartDhcp(const json& optionData) {
        ASSERT_TRUE(segment.ready()) << segment.error();
        kea = TestSupport::SegmentKea(segment, optionData);
        std::string error;
        ASSERT_TRUE(kea->Start(error)) << error;
    }

    CliTest::CliRun Probe(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {"probe", "--interface", "c0"});
        return RunCli(arguments, "", work.path().string(), {"/usr/sbin/ip", "netns", "exec", segment.clientNetns()});
    }

    // The same rule of order as in the fixture above: Kea is destroyed before the directories and
    // the segment.
    TestSupport::PxeSegment segment;
    TestSupport::TempDir work;
    TestSupport::TempDir files;
    std::unique_ptr<TestSupport::KeaTestServer> kea;
};

// dnsmasq as proxyDHCP with a pxe-service names the boot file only on port 4011: the probe asks
// there as firmware does, then asks the TFTP server for what that answer names.
TEST_F(ProbeOnPlainSegment, AProxyThatNamesItsBootFileOnlyOnPort4011IsAskedThere) {
    // Without options Kea hands out an address but names no boot file, so a file name in the
    // result can only come from the proxy.
    StartDhcp(json::array());
    const fs::path root = files.path() / "tftp";
    WriteSized(root / "ipxe.efi", 4321);
    const fs::path proxyLog = files.path() / "proxy.log";
    // This one dnsmasq is both proxyDHCP and TFTP server in the second namespace, which is why
    // both addresses below are 192.168.50.3. The object is local to the test, so it stops before
    // the fixture removes its files and the segment.
    TestSupport::NetnsDaemon proxy(
        segment.secondNetns(),
        {"dnsmasq", "--keep-in-foreground", "--conf-file=/dev/null", "--port=0", "--user=root", "--interface=p0",
         "--bind-interfaces", "--dhcp-range=192.168.50.0,proxy", "--pxe-service=X86-64_EFI,Network Boot,ipxe.efi",
         "--enable-tftp", "--tftp-root=" + root.string(),
         "--dhcp-leasefile=" + (files.path() / "proxy.leases").string(),
         "--pid-file=" + (files.path() / "proxy.pid").string(), "--log-dhcp", "--log-facility=" + proxyLog.string()},
        (files.path() / "proxy.out").string());
    ASSERT_TRUE(WaitForFileText(proxyLog, "proxy on subnet"))
        << ReadFileText(files.path() / "proxy.out") << ReadFileText(proxyLog);

    const auto run = Probe({"--json", "--mode", "uefi-x64", "--timeout", "3"});
    // Only one mode is asked for and it succeeds, so the status is 0. An ordinary DHCP server next
    // to a proxy is no disagreement when just the proxy names a file.
    ASSERT_EQ(run.status, 0) << run.err << run.out << ReadFileText(proxyLog);
    const json document = json::parse(run.out);
    const json* x64 = FindFirmware(document, "uefi-x64");
    ASSERT_NE(x64, nullptr) << run.out;
    EXPECT_EQ((*x64)["kind"], "Success") << (*x64)["remarks"];
    EXPECT_EQ((*x64)["serverId"], "192.168.50.3");
    EXPECT_EQ((*x64)["bootFile"], "ipxe.efi");
    EXPECT_EQ((*x64)["tftpServer"], "192.168.50.3");
    EXPECT_EQ((*x64)["fileSize"], 4321);
    EXPECT_NE((*x64)["remarks"].get<std::string>().find("(its answer on port 4011)"), std::string::npos)
        << (*x64)["remarks"];
    // The checks inside the loop would pass unseen if no proxy answer were listed; the flag makes
    // sure that there was at least one.
    bool proxyAnswer = false;
    for (const auto& answer : document["answers"])
        if (answer["proxy"].get<bool>()) {
            proxyAnswer = true;
            EXPECT_EQ(answer["port4011"], "answered");
            EXPECT_EQ(answer["port4011File"], "ipxe.efi");
        }
    EXPECT_TRUE(proxyAnswer) << run.out;
    const std::string log = ReadFileText(proxyLog);
    EXPECT_NE(log.find("192.168.50.2"), std::string::npos) << "the REQUEST came from the client's address: " << log;
    EXPECT_NE(log.find("ipxe.efi"), std::string::npos) << "the TFTP server was asked for that file: " << log;
}

// A TFTP server given by a name that DNS never answers: the lookup is given up at the TFTP
// wait's end, so the run stays within the two timeouts it promises.
TEST_F(ProbeOnPlainSegment, ANameTheDnsServerNeverAnswersEndsWithinTheRunsBound) {
    StartDhcp(json::array({{{"name", "tftp-server-name"}, {"data", "tftp.silent.test"}},
                           {{"name", "boot-file-name"}, {"data", "boot.efi"}}}));
    // The DNS server: a socket on port 53 that reads nothing and answers nothing.
    int dns = -1;
    // setns moves only the calling thread, so a short-lived thread enters the server's namespace
    // and the test itself stays where it was. A socket keeps the namespace it was created in and
    // remains usable after the thread has ended. The join also makes dns ready to read.
    std::thread([&] {
        const int ns = ::open(("/run/netns/" + segment.serverNetns()).c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0) return;
        ::close(ns);
        dns = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        // The port must really be bound. With nothing on it the kernel would reject the query with
        // an ICMP error, and the lookup would fail at once and not hang.
        local.sin_port = htons(53);
        ::inet_pton(AF_INET, "192.168.50.1", &local.sin_addr);
        if (::bind(dns, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(dns);
            dns = -1;
        }
    }).join();
    ASSERT_GE(dns, 0);
    // ip netns exec puts /etc/netns/<name>/resolv.conf in place of /etc/resolv.conf.
    const fs::path netnsEtc = fs::path("/etc/netns") / segment.clientNetns();
    fs::create_directories(netnsEtc);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // probe starts. Three attempts of 10 s make a plain lookup far longer than the limit checked
    // below.
    std::ofstream(netnsEtc / "resolv.conf") << "nameserver 192.168.50.1\noptions timeout:10 attempts:3\n";

    const auto start = std::chrono::steady_clock::now();
    const auto run = Probe({"--json", "--mode", "legacy", "--timeout", "2"});
    const auto took = std::chrono::steady_clock::now() - start;
    // Removed before the first assertion, because a failing ASSERT leaves the test at once and the
    // directory under /etc would stay on the machine.
    fs::remove_all(netnsEtc);
    ::close(dns);

    ASSERT_EQ(run.status, 1) << run.err << run.out;
    const json document = json::parse(run.out);
    const json* legacy = FindFirmware(document, "legacy");
    ASSERT_NE(legacy, nullptr) << run.out;
    EXPECT_EQ((*legacy)["kind"], "Failure");
    EXPECT_EQ((*legacy)["tftpServer"], "tftp.silent.test");
    // The 2 s in the text is the --timeout given, and the server is shown by the name from option
    // 66, as no address was found for it.
    EXPECT_EQ((*legacy)["tftpError"], "the name tftp.silent.test could not be resolved in 2 s") << run.out;
    // Two timeouts of 2 s, and a margin for starting the tool on a busy machine; one
    // unanswered lookup alone takes glibc thirty seconds here.
    EXPECT_LT(took, std::chrono::seconds(10));
}

}  // namespace

namespace {

// A hostile responder floods the segment with offers from a thousand distinct server ids:
// the probe keeps the first 256, and the table and the log say how many more came.
TEST(ProbeCommand, AFloodOfOffersStaysWithinTheBound) {
    TestSupport::PxeSegment segment;
    ASSERT_TRUE(segment.ready()) << segment.error();
    TestSupport::TempDir work;
    int responder = -1;
    // As with the DNS socket above, the thread enters the namespace, leaves the socket behind and
    // ends. responder stays -1 or goes back to -1 when a step fails, which the ASSERT after the
    // join catches.
    std::thread([&] {
        const int ns = ::open(("/run/netns/" + segment.serverNetns()).c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0) return;
        ::close(ns);
        responder = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // Without SO_BROADCAST the kernel refuses to send to 255.255.255.255. Binding to br0 sends
        // that broadcast out on the segment; the length 4 counts the closing zero of the name.
        const int on = 1;
        ::setsockopt(responder, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        ::setsockopt(responder, SOL_SOCKET, SO_BINDTODEVICE, "br0", 4);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(67);
        if (::bind(responder, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(responder);
            responder = -1;
        }
    }).join();
    ASSERT_GE(responder, 0);
    // Runs beside the probe, which blocks the test's thread until it exits. It waits for the
    // DISCOVER, since offers must carry that message's transaction id.
    std::thread flood([responder] {
        pollfd waiting{responder, POLLIN, 0};
        // The limit of 10 s lets the join below return even if the probe sends nothing.
        if (::poll(&waiting, 1, 10000) != 1) return;
        std::uint8_t buffer[1500];
        const ssize_t got = ::recv(responder, buffer, sizeof buffer, 0);
        Wire::DhcpMessage discover;
        if (got <= 0 || !Wire::ParseDhcpMessage(buffer, static_cast<std::size_t>(got), discover)) return;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(68);
        to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
        for (std::uint32_t i = 0; i < 1000; ++i) {
            Wire::DhcpMessage offer;
            offer.op = 2;
            // The transaction id and hardware address are copied from the DISCOVER so that the
            // offers count as answers to it.
            offer.xid = discover.xid;
            offer.chaddr = discover.chaddr;
            // 0xC0A83264 is 192.168.50.100. The offers all name this address and differ only in
            // the server id.
            offer.yiaddr = 0xC0A83264;
            const std::uint32_t id = 0x0A000000 + i;
            offer.options[Wire::kOptionMessageType] = std::string(1, '\x02');
            // The four bytes go in with the highest first, as the option is sent: i = 300 gives
            // 0x0A00012C, the bytes 10, 0, 1, 44.
            offer.options[Wire::kOptionServerId] = {static_cast<char>(id >> 24), static_cast<char>(id >> 16),
                                                    static_cast<char>(id >> 8), static_cast<char>(id)};
            offer.options[Wire::kOptionBootFile] = "flood.efi";
            const auto wire = Wire::BuildDhcpMessage(offer);
            ::sendto(responder, wire.data(), wire.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            std::this_thread::sleep_for(std::chrono::microseconds(300));  // paced: the kernel drops none
        }
    });
    const auto run = RunCli({"probe", "--interface", "c0", "--mode", "legacy", "--no-tftp", "--timeout", "2"}, "",
                            work.path().string(), {"/usr/sbin/ip", "netns", "exec", segment.clientNetns()});
    // Joined before the socket is closed, since the thread still uses it, and before the first
    // ASSERT, since leaving the test with a running std::thread object would terminate the
    // program.
    flood.join();
    ::close(responder);
    ASSERT_EQ(run.status, 1) << run.err << run.out;
    std::size_t rows = 0;
    // Counting begins at this heading, so the verdict row for legacy further up is not taken for
    // an answer.
    const std::size_t answers = run.out.find("\nAnswers\n");
    ASSERT_NE(answers, std::string::npos) << run.out;
    for (auto at = run.out.find("\nlegacy    10.", answers); at != std::string::npos;
         at = run.out.find("\nlegacy    10.", at + 1))
        ++rows;
    EXPECT_EQ(rows, 256u) << run.out.substr(0, 2000);
    // 744 unless the kernel dropped some of the flood on a busy machine.
    std::smatch more;
    ASSERT_TRUE(std::regex_search(run.out, more, std::regex("\n(\\d+) more answers not shown\n")))
        << run.out.substr(run.out.size() - 300);
    // The 256 kept answers leave at most 1000 - 256 = 744. If ten offers were lost on the way, 734
    // would be right too, hence a range and not one number.
    const int notShown = std::stoi(more[1]);
    EXPECT_GT(notShown, 0);
    EXPECT_LE(notShown, 744);
    std::string log;
    for (const auto& entry : fs::directory_iterator(work.path() / "Logs/IMV_PXE_Tool"))
        log += ReadFileText(entry.path());
    std::size_t logged = 0;
    // The log is held to the same bound as the table, so a flood cannot fill it, and its closing
    // line must give the same number that the table printed.
    for (auto at = log.find("DHCP answer from 10."); at != std::string::npos;
         at = log.find("DHCP answer from 10.", at + 1))
        ++logged;
    EXPECT_EQ(logged, 256u);
    EXPECT_NE(log.find(std::to_string(notShown) + " more answers not shown"), std::string::npos);
}

}  // namespace
