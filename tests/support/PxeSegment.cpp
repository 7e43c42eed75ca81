/*
 * Lays out a small Ethernet segment from network namespaces by running ip and tc, then runs DHCP
 * and TFTP daemons inside it. Setup does not throw when a command fails: the object keeps the
 * failing command in its error text, so callers check ready() before using it. The helpers take a
 * PxeSegment only for its namespace names, and the segment has to exist before a daemon or mirror
 * is attached to it. Daemon starters poll for a sign of service before handing over the object
 * that stops the daemon.
 */
#include "support/PxeSegment.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "support/ChildDaemon.h"
#include "support/KeaTestServer.h"
#include "support/NamedNetworkNamespace.h"
#include "support/RunLeftovers.h"

namespace TestSupport {
PxeSegment::PxeSegment() {
    // One id serves all three names. Its owner word, together with the "imvpxe-" prefix, is what
    // lets a later sweep recognise them.
    const std::string id = UniqueNamespaceId();
    server_ = "imvpxe-s-" + id;
    second_ = "imvpxe-p-" + id;
    client_ = "imvpxe-c-" + id;
    // Order matters: a namespace must exist before a veth peer can be placed in it, and br0 before
    // s0 and s1 can join it. The ports carry no address, only br0 does, so a client's broadcast
    // reaches both the server side and p0.
    const std::vector<std::vector<std::string>> steps = {
        {"ip", "netns", "add", server_},
        {"ip", "netns", "add", second_},
        {"ip", "netns", "add", client_},
        {"ip", "-n", server_, "link", "set", "lo", "up"},
        {"ip", "-n", second_, "link", "set", "lo", "up"},
        {"ip", "-n", client_, "link", "set", "lo", "up"},
        {"ip", "-n", server_, "link", "add", "br0", "type", "bridge"},
        {"ip", "-n", server_, "link", "add", "s0", "type", "veth", "peer", "name", "c0", "netns", client_},
        {"ip", "-n", server_, "link", "add", "s1", "type", "veth", "peer", "name", "p0", "netns", second_},
        {"ip", "-n", server_, "link", "set", "s0", "master", "br0"},
        {"ip", "-n", server_, "link", "set", "s1", "master", "br0"},
        {"ip", "-n", server_, "addr", "add", "192.168.50.1/24", "dev", "br0"},
        {"ip", "-n", second_, "addr", "add", "192.168.50.3/24", "dev", "p0"},
        {"ip", "-n", client_, "addr", "add", "192.168.50.2/24", "dev", "c0"},
        {"ip", "-n", server_, "link", "set", "s0", "up"},
        {"ip", "-n", server_, "link", "set", "s1", "up"},
        {"ip", "-n", server_, "link", "set", "br0", "up"},
        {"ip", "-n", second_, "link", "set", "p0", "up"},
        {"ip", "-n", client_, "link", "set", "c0", "up"},
    };
    // Stops at the first failure. Returning instead of throwing leaves a constructed object, so
    // the destructor still runs and removes what the earlier steps made.
    for (const auto& step : steps) {
        if (RunProgram(step) != 0) {
            error_ = "failed:";
            for (const auto& word : step) error_ += " " + word;
            return;
        }
    }
}

// Tries all three names even after a partial setup; deleting one that was never created just
// fails, and the result is ignored.
PxeSegment::~PxeSegment() {
    for (const auto& netns : {server_, second_, client_}) RunProgram({"ip", "netns", "del", netns});
}

// ip netns exec replaces itself with the command rather than forking, so a signal to its process
// reaches the daemon itself.
NetnsDaemon::NetnsDaemon(const std::string& netns, const std::vector<std::string>& argv, const std::string& logFile) {
    std::vector<std::string> words = {"ip", "netns", "exec", netns};
    words.insert(words.end(), argv.begin(), argv.end());
    pid_ = StartChildDaemon(std::move(words), logFile);
}

NetnsDaemon::~NetnsDaemon() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Gives the daemon about 2 seconds (100 waits of 20 ms) to end after SIGTERM before SIGKILL;
    // waitpid also reaps it, so no zombie stays.
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

bool NetnsDaemon::Running() {
    if (pid_ <= 0) return false;
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        // The process has just been reaped and its id may be reused, so forgetting it keeps the
        // destructor from signalling a stranger.
        pid_ = -1;
        return false;
    }
    return true;
}

std::unique_ptr<KeaTestServer> SegmentKea(const PxeSegment& segment, const nlohmann::json& optionData,
                                          const KeaServerKind* server) {
    KeaTestOptions options;
    options.netns = segment.serverNetns();
    options.interfaces = {"br0"};
    // The namespace and interface are filled in first because OptionsFor takes them as its
    // starting point.
    if (server != nullptr) options = OptionsFor(*server, options);
    // The pool starts at .100, clear of the fixed addresses .1, .2 and .3 on the segment.
    nlohmann::json subnet = {{"id", 1},
                             {"subnet", "192.168.50.0/24"},
                             {"pools", nlohmann::json::array({{{"pool", "192.168.50.100 - 192.168.50.200"}}})}};
    if (!optionData.empty()) subnet["option-data"] = optionData;
    return std::make_unique<KeaTestServer>(nlohmann::json{{"subnet4", nlohmann::json::array({subnet})}}, options);
}

SegmentMirror::SegmentMirror(const PxeSegment& segment, const std::string& device) {
    netns_ = "imvpxe-m-" + UniqueNamespaceId();
    const std::string& server = segment.serverNetns();
    // IPv6 is turned off before w0 exists and again on w0 before it comes up, so the kernel sends
    // no traffic of its own that would count as sent. The clsact qdisc provides the ingress and
    // egress hooks the two filters need; "match u32 0 0" fits every packet, and mirred sends the
    // copy out of m0, which arrives at w0.
    const std::vector<std::vector<std::string>> steps = {
        {"ip", "netns", "add", netns_},
        {"ip", "netns", "exec", netns_, "sysctl", "-qw", "net.ipv6.conf.all.disable_ipv6=1"},
        {"ip", "netns", "exec", netns_, "sysctl", "-qw", "net.ipv6.conf.default.disable_ipv6=1"},
        {"ip", "-n", server, "link", "add", "m0", "type", "veth", "peer", "name", "w0", "netns", netns_},
        {"ip", "netns", "exec", netns_, "sysctl", "-qw", "net.ipv6.conf.w0.disable_ipv6=1"},
        {"ip", "-n", server, "link", "set", "m0", "up"},
        {"ip", "-n", netns_, "link", "set", "w0", "up"},
        {"ip", "netns", "exec", server, "tc", "qdisc", "add", "dev", device, "clsact"},
        {"ip",  "netns", "exec", server, "tc", "filter", "add",    "dev",    device,   "ingress", "protocol", "all",
         "u32", "match", "u32",  "0",    "0",  "action", "mirred", "egress", "mirror", "dev",     "m0"},
        {"ip",  "netns", "exec", server, "tc", "filter", "add",    "dev",    device,   "egress", "protocol", "all",
         "u32", "match", "u32",  "0",    "0",  "action", "mirred", "egress", "mirror", "dev",    "m0"},
    };
    for (const auto& step : steps) {
        if (RunProgram(step) != 0) {
            for (const auto& word : step) error_ += (error_.empty() ? "" : " ") + word;
            error_ += " failed";
            return;
        }
    }
}

// Deleting the namespace destroys w0, and a veth end takes its peer m0 with it.
SegmentMirror::~SegmentMirror() { RunProgram({"ip", "netns", "del", netns_}); }

std::pair<long long, long long> SegmentMirror::Counters() const {
    // The namespace's own sysfs shows its w0 only under ip netns exec.
    std::string counterFile =
        (std::filesystem::temp_directory_path() / ("imv-counter-" + RunOwnerTag() + "-XXXXXX")).string();
    // mkstemp replaces the X's in place, so path points into counterFile and shows the final name.
    char* path = counterFile.data();
    const int fd = ::mkstemp(path);
    if (fd < 0) return {-1, -1};
    ::close(fd);
    // The outer shell does the redirection, truncating the file each time, so one file serves both
    // reads. If cat fails the file stays empty and the result is -1; otherwise stoll stops at the
    // trailing newline.
    auto read = [&](const std::string& name) {
        RunProgram(
            {"sh", "-c", "ip netns exec " + netns_ + " cat /sys/class/net/w0/statistics/" + name + " > " + path});
        const std::string text = ReadFileText(path);
        return text.empty() ? -1LL : std::stoll(text);
    };
    // Braces evaluate left to right, so the two reads never share the file at the same moment.
    const std::pair<long long, long long> counters{read("tx_packets"), read("rx_packets")};
    ::unlink(path);
    return counters;
}

std::string ReadFileText(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WaitForFileText(const std::filesystem::path& file, const std::string& text, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // The file is read before the clock is checked, so even a zero timeout looks once, and text
    // that arrives during the last pause is still found.
    while (ReadFileText(file).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::unique_ptr<NetnsDaemon> StartProxyDhcp(const PxeSegment& segment, const std::filesystem::path& dir,
                                            std::string& error) {
    const std::filesystem::path log = dir / "proxy.log";
    // Staying in the foreground keeps the daemon under the process id that NetnsDaemon holds. The
    // match tags clients whose architecture option is 7, and the ignore rule drops those without
    // the tag.
    auto proxy = std::make_unique<NetnsDaemon>(
        segment.secondNetns(),
        std::vector<std::string>{
            "dnsmasq", "--keep-in-foreground", "--conf-file=/dev/null", "--port=0", "--user=root", "--interface=p0",
            "--bind-interfaces", "--dhcp-range=192.168.50.0,proxy", "--dhcp-match=set:efi64,option:client-arch,7",
            "--dhcp-ignore=tag:!efi64", "--pxe-service=X86-64_EFI,Network Boot,ipxe.efi",
            "--dhcp-leasefile=" + (dir / "proxy.leases").string(), "--pid-file=" + (dir / "proxy.pid").string(),
            "--log-dhcp", "--log-facility=" + log.string()},
        (dir / "proxy.out").string());
    // dir must not hold a proxy.log from an earlier start, since its text would end this wait at
    // once. On failure, returning null also destroys proxy and so stops the daemon.
    if (!WaitForFileText(log, "proxy on subnet")) {
        error = "dnsmasq (proxyDHCP) did not start: " + ReadFileText(dir / "proxy.out") + ReadFileText(log);
        return nullptr;
    }
    return proxy;
}

std::unique_ptr<NetnsDaemon> StartTftpdHpa(const PxeSegment& segment, const std::filesystem::path& root,
                                           const std::filesystem::path& dir, std::string& error,
                                           const std::vector<std::string>& extra) {
    {
        // The inner scope closes the stream, so the map is fully written before the daemon starts.
        std::ofstream map(dir / "tftp.map");
        map << "rg \\\\ /\n";
    }
    std::vector<std::string> argv = {"in.tftpd", "--foreground", "--address", "192.168.50.1:69",
                                     "--user",   "root",         "--secure"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    // The root folder is a positional argument, so it goes last, after any extra options.
    argv.insert(argv.end(), {"--map-file", (dir / "tftp.map").string(), root.string()});
    auto tftp = std::make_unique<NetnsDaemon>(segment.serverNetns(), argv, (dir / "tftp.out").string());
    // ss succeeds even when it lists nothing, so grep supplies the exit status that tells whether
    // the port is bound.
    const std::string listening = "ip netns exec " + segment.serverNetns() + " ss -Hlun 'sport = :69' | grep -q 69";
    for (int i = 0; i < 100; ++i) {
        if (RunProgram({"sh", "-c", listening}) == 0) return tftp;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    error = "tftpd-hpa did not start: " + ReadFileText(dir / "tftp.out");
    return nullptr;
}

}  // namespace TestSupport
