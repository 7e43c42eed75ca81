// The probe's link on a real veth segment: what a DHCP client without an address sends
// and sees. The test's threads enter the segment's namespaces.
#include "adapters/net/PacketSocketDhcpProbe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include "support/KeaTestServer.h"
#include "support/PxeSegment.h"

namespace {

using namespace std::chrono_literals;

/// Runs work on a thread of its own inside the network namespace.
void InNetns(const std::string& netns, const std::function<void()>& work) {
    // setns moves only the calling thread, so the work gets a thread of its own and the test's
    // thread stays where it was. The join keeps everything captured by reference alive while the
    // work runs. An ASSERT that fails in here ends only the lambda: the work is skipped, and the
    // caller goes on with the failure recorded.
    std::thread worker([&] {
        const int ns = ::open(("/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(ns, 0);
        ASSERT_EQ(::setns(ns, CLONE_NEWNET), 0);
        ::close(ns);
        work();
    });
    worker.join();
}

// The caller owns the returned descriptor and closes it. The length given for the device name
// includes its terminating null, hence the + 1.
int UdpSocket(const char* device, std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, device, static_cast<socklen_t>(std::strlen(device) + 1));
    // The address stays zero, which is INADDR_ANY, so the socket hears broadcasts as well as
    // datagrams sent to the device's own address.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    return fd;
}

void SendTo(int fd, const char* address, std::uint16_t port, const std::string& payload) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &to.sin_addr);
    // UDP sends a datagram whole or not at all, so a failure shows as -1 against the payload's
    // size.
    EXPECT_EQ(::sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(payload.size()));
}

TEST(PacketSocketDhcpProbeTest, SendsFromNoAddressAndHearsAnswersToAnAddressItDoesNotHold) {
    TestSupport::PxeSegment segment;
    ASSERT_TRUE(segment.ready()) << segment.error();
    Platform::Linux::PacketSocketDhcpProbe probe;
    Platform::ProbeInterface info;
    // A socket belongs to the namespace it was created in, not to the thread that uses it. That is
    // why the probe is opened in the client's namespace and can then be called from threads in
    // other ones.
    InNetns(segment.clientNetns(), [&] { ASSERT_EQ(probe.Open(L"c0", info), 0); });
    EXPECT_EQ(info.address, 0xC0A83202u);
    // Six pairs of hex digits, five colons and the terminating null make 18.
    char mac[18];
    std::snprintf(mac, sizeof mac, "%02x:%02x:%02x:%02x:%02x:%02x", info.mac[0], info.mac[1], info.mac[2], info.mac[3],
                  info.mac[4], info.mac[5]);

    // A broadcast DISCOVER reaches a server's port 67 from 0.0.0.0:68.
    const std::vector<std::uint8_t> discover = {1, 1, 6, 0, 'd', 'i', 's', 'c'};
    InNetns(segment.serverNetns(), [&] {
        // The server must be bound before the probe broadcasts, or the datagram finds no receiver
        // and is lost.
        const int server = UdpSocket("br0", 67);
        ASSERT_EQ(probe.BroadcastDhcp(discover), 0);
        pollfd waiting{server, POLLIN, 0};
        ASSERT_EQ(::poll(&waiting, 1, 3000), 1);
        std::uint8_t buffer[64];
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const ssize_t got = ::recvfrom(server, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
        // A failed recvfrom returns -1; the max turns that into an empty vector, which fails the
        // comparison instead of building a range that ends before it starts.
        EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + std::max<ssize_t>(got, 0)), discover);
        EXPECT_EQ(from.sin_addr.s_addr, 0u);
        EXPECT_EQ(ntohs(from.sin_port), 68);
        ::close(server);
    });

    // An answer unicast to the offered address, which the client does not hold yet, still
    // arrives; datagrams to other ports do not.
    ASSERT_EQ(TestSupport::RunProgram(
                  {"ip", "-n", segment.serverNetns(), "neigh", "add", "192.168.50.150", "lladdr", mac, "dev", "br0"}),
              0);
    InNetns(segment.serverNetns(), [&] {
        const int server = UdpSocket("br0", 67);
        // Port 69 goes first: if the probe let it through, the first receive below would return
        // "to-69" instead of "to-68".
        SendTo(server, "192.168.50.150", 69, "to-69");
        SendTo(server, "192.168.50.150", 68, "to-68");
        ::close(server);
    });
    Platform::ProbeDatagram datagram;
    ASSERT_EQ(probe.ReceiveDhcp(Platform::ProbeClock::now() + 3s, {}, datagram), 0);
    EXPECT_EQ(std::string(datagram.payload.begin(), datagram.payload.end()), "to-68");
    EXPECT_EQ(datagram.source, 0xC0A83201u);
    EXPECT_EQ(datagram.sourcePort, 67);
    // Both datagrams were sent before the first receive, so a short wait is enough to show that
    // nothing else was queued.
    EXPECT_EQ(probe.ReceiveDhcp(Platform::ProbeClock::now() + 300ms, {}, datagram), Platform::kErrorTimeout);
}

// An answer larger than the link's MTU arrives in IP fragments: the probe reads it whole, and
// a TFTP-style channel's datagrams come through the same wait.
TEST(PacketSocketDhcpProbeTest, ReassemblesAFragmentedAnswerAndHearsItsChannels) {
    TestSupport::PxeSegment segment;
    ASSERT_TRUE(segment.ready()) << segment.error();
    Platform::Linux::PacketSocketDhcpProbe probe;
    Platform::ProbeInterface info;
    InNetns(segment.clientNetns(), [&] { ASSERT_EQ(probe.Open(L"c0", info), 0); });
    std::string large(3000, 'f');
    // A repeating alphabet makes a misplaced fragment visible. With an MTU of 1500 the second
    // fragment starts at payload byte 1472, and 1472 % 26 is 16, so it begins with 'q' and not
    // with 'a' as the first one does.
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + i % 26);
    InNetns(segment.serverNetns(), [&] {
        const int server = UdpSocket("br0", 67);
        const int dont = IP_PMTUDISC_DONT;  // let the kernel fragment it
        ::setsockopt(server, IPPROTO_IP, IP_MTU_DISCOVER, &dont, sizeof dont);
        SendTo(server, "192.168.50.2", 68, large);
        ::close(server);
    });
    Platform::ProbeDatagram datagram;
    ASSERT_EQ(probe.ReceiveDhcp(Platform::ProbeClock::now() + 3s, {}, datagram), 0);
    // -1 marks a datagram that came in as DHCP traffic and not through a channel.
    EXPECT_EQ(datagram.channel, -1);
    EXPECT_EQ(datagram.payload.size(), large.size());
    EXPECT_EQ(std::string(datagram.payload.begin(), datagram.payload.end()), large);

    int channel = -1;
    InNetns(segment.clientNetns(), [&] { ASSERT_EQ(probe.OpenTftpChannel(channel), 0); });
    InNetns(segment.serverNetns(), [&] {
        const int server = UdpSocket("br0", 4011);
        ASSERT_EQ(probe.SendTftp(channel, 0xC0A83201, 4011, {'r', 'e', 'q'}), 0);
        pollfd waiting{server, POLLIN, 0};
        ASSERT_EQ(::poll(&waiting, 1, 3000), 1);
        std::uint8_t buffer[16];
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        // The answer goes back to the address recvfrom fills in here, so the test does not need to
        // know which port the channel sends from.
        ASSERT_EQ(::recvfrom(server, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromSize), 3);
        ::sendto(server, "ack", 3, 0, reinterpret_cast<sockaddr*>(&from), fromSize);
        ::close(server);
    });
    ASSERT_EQ(probe.ReceiveDhcp(Platform::ProbeClock::now() + 3s, {}, datagram), 0);
    EXPECT_EQ(datagram.channel, channel);
    EXPECT_EQ(datagram.source, 0xC0A83201u);
    EXPECT_EQ(datagram.sourcePort, 4011);
    EXPECT_EQ(std::string(datagram.payload.begin(), datagram.payload.end()), "ack");
}

TEST(PacketSocketDhcpProbeTest, LooksUpNamesWithinTheDeadline) {
    Platform::Linux::PacketSocketDhcpProbe probe;
    std::vector<Platform::HostLookup> found;
    const auto before = Platform::ProbeClock::now();
    // Results come back in the order of the names. The last name is built with an explicit length
    // of 3, because a plain literal would end at the embedded null and ask for "a" instead.
    probe.ResolveHosts({"192.168.77.1", "localhost", "", std::string("a\0b", 3)}, before + 5s, {}, found);
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0].code, 0);
    EXPECT_EQ(found[0].address, 0xC0A84D01u);
    EXPECT_EQ(found[1].code, 0) << "names in /etc/hosts";
    EXPECT_EQ(found[1].address, 0x7F000001u);
    EXPECT_EQ(found[2].code, Platform::kErrorHostNotFound);
    EXPECT_EQ(found[3].code, Platform::kErrorHostNotFound);
    // A deadline already past: nothing waits on a name, which comes back unanswered or answered.
    probe.ResolveHosts({"localhost"}, before, {}, found);
    // The vector held four results before this call, so a size of 1 shows that they were replaced
    // and not added to.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].code == Platform::kErrorTimeout || found[0].code == 0);
}

TEST(PacketSocketDhcpProbeTest, NamesWhyAnInterfaceCannotBeUsed) {
    Platform::Linux::PacketSocketDhcpProbe probe;
    Platform::ProbeInterface info;
    EXPECT_EQ(probe.Open(L"imv-nonesuch0", info), Platform::kErrorNotFound);
    EXPECT_EQ(probe.Open(L"", info), Platform::kErrorNotFound);
    // The loopback interface exists, so it is refused for its kind and not as missing.
    EXPECT_EQ(probe.Open(L"lo", info), Platform::kErrorNotSupported);
}

}  // namespace

// A stop request from another thread wakes a wait on the real sockets at once.
TEST(PacketSocketDhcpProbeTest, StopWakesAWaitOnTheSockets) {
    TestSupport::PxeSegment segment;
    ASSERT_TRUE(segment.ready()) << segment.error();
    Platform::Linux::PacketSocketDhcpProbe probe;
    Platform::ProbeInterface info;
    int channel = -1;
    InNetns(segment.clientNetns(), [&] {
        ASSERT_EQ(probe.Open(L"c0", info), 0);
        ASSERT_EQ(probe.OpenTftpChannel(channel), 0);
    });
    for (const bool tftp : {false, true}) {
        SCOPED_TRACE(tftp ? "ReceiveTftp" : "ReceiveDhcp");
        // A stop source cannot be reset once it has been triggered, so each pass needs a new one.
        std::stop_source stop;
        std::thread stopper([&] {
            // The pause gives the call below time to start waiting, so the stop has to wake it and
            // is not merely noticed on entry.
            std::this_thread::sleep_for(200ms);
            stop.request_stop();
        });
        const auto started = Platform::ProbeClock::now();
        Platform::ProbeDatagram datagram;
        const std::int32_t code = tftp ? probe.ReceiveTftp(started + 30s, stop.get_token(), datagram)
                                       : probe.ReceiveDhcp(started + 30s, stop.get_token(), datagram);
        stopper.join();
        EXPECT_EQ(code, Platform::kErrorCancelled);
        // The bound lies well under the 30 s deadline, so a wait that slept through the stop fails
        // here even if it reports the right code.
        EXPECT_LT(Platform::ProbeClock::now() - started, 5s);
        // Asked again after the stop, it answers at once.
        EXPECT_EQ(probe.ReceiveDhcp(Platform::ProbeClock::now() + 30s, stop.get_token(), datagram),
                  Platform::kErrorCancelled);
    }
}
