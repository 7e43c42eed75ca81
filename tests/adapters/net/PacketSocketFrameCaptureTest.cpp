// The watch's capture on a real veth segment: what the kernel filter lets through,
// in which direction, and how fast a stop request ends a wait. The test's threads
// enter the segment's namespaces.
#include "adapters/net/PacketSocketFrameCapture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <set>
#include <thread>

#include "platform/WindowsErrorCodes.h"
#include "support/KeaTestServer.h"
#include "support/PxeSegment.h"
#include "wire/Ipv4UdpFrame.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using Platform::ProbeClock;

void InNetns(const std::string& netns, const std::function<void()>& work) {
    // Each call starts a thread of its own, so calls can be nested: the frame tests send from
    // another namespace while the thread that called them stays in the client's.
    std::thread worker([&] {
        const int ns = ::open(("/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(ns, 0);
        ASSERT_EQ(::setns(ns, CLONE_NEWNET), 0);
        ::close(ns);
        work();
    });
    worker.join();
}

/// Sends payload from port to address:toPort in the calling thread's namespace.
void Send(std::uint16_t port, const char* address, std::uint16_t toPort, const std::string& payload) {
    // The socket is created in the namespace of the calling thread, so this has to run inside
    // InNetns.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // The source port is fixed because the filter test uses it as the label of each datagram.
    local.sin_port = htons(port);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0) << port;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(toPort);
    ::inet_pton(AF_INET, address, &to.sin_addr);
    EXPECT_EQ(::sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(payload.size()));
    ::close(fd);
}

TEST(PacketSocketFrameCaptureTest, LetsThroughOnlyPxeTrafficInBothDirections) {
    TestSupport::PxeSegment segment;
    ASSERT_TRUE(segment.ready()) << segment.error();
    std::vector<Platform::CapturedFrame> frames;
    InNetns(segment.clientNetns(), [&] {
        Platform::Linux::PacketSocketFrameCapture capture;
        // The capture is open before the sender starts, since frames that pass earlier would be
        // missed. This thread then reads while the other one sends.
        ASSERT_EQ(capture.Open(L"c0"), 0);
        std::thread sender([&] {
            InNetns(segment.secondNetns(), [] {
                // Ports 67 and 4011 are let through by number, whatever the payload is; port 53 is
                // not.
                Send(5001, "192.168.50.2", 67, "to the DHCP server port");
                Send(5002, "192.168.50.2", 4011, "to the proxyDHCP port");
                Send(5003, "192.168.50.2", 53, "DNS: not PXE");
                // The s suffix keeps the leading null bytes; as a plain literal this would turn
                // into an empty string. Between other ports the first two bytes, the TFTP opcode,
                // decide: 3 (data) passes here.
                Send(5004, "192.168.50.2", 2070, "\0\3\0\1data of a transfer"s);
                // Opcode 1 is a read request, which counts only when it goes to port 69. The same
                // opcode sent from port 2074 below does pass.
                Send(5005, "192.168.50.2", 2071, "\0\1a request to another port"s);
                Send(5006, "192.168.50.2", 2072, "plain text");
                // Opcode 6 acknowledges options. The literal is split because "\01" would be read
                // as one octal escape instead of a null followed by the digit 1.
                Send(5007, "192.168.50.2", 2073,
                     "\0\6tsize\0"
                     "1\0"s);
            });
            // And the other way: this machine's own packets leaving the interface.
            InNetns(segment.clientNetns(), [] {
                // Here the port that counts is the source: 68 lets the datagram through although
                // 5008 means nothing to the filter.
                Send(68, "192.168.50.3", 5008, "from the DHCP client port");
                Send(2074, "192.168.50.3", 69, "\0\1f\0octet\0"s);
                Send(2075, "192.168.50.3", 5009, "\0\5\0\1nope\0"s);
                // TFTP's opcodes end at 6, so 7 is not taken for a transfer.
                Send(2076, "192.168.50.3", 5010, "\0\7unknown opcode"s);
            });
        });
        // The loop runs until Receive reports something other than a frame, normally the timeout
        // after 3 s. Only waiting that long can show that the unwanted datagrams do not turn up.
        const auto deadline = ProbeClock::now() + 3s;
        Platform::CapturedFrame frame;
        while (capture.Receive(deadline, {}, frame) == 0) frames.push_back(frame);
        sender.join();
    });
    // Frames can arrive in a different order or more than once, for example as both sides send, so
    // only the set of source ports is compared.
    std::set<std::uint16_t> sourcePorts;
    for (const auto& frame : frames) {
        Wire::UdpDatagram d;
        ASSERT_TRUE(Wire::ParseIpv4Udp(frame.packet.data(), frame.packet.size(), d));
        sourcePorts.insert(d.sourcePort);
        EXPECT_TRUE(frame.time.time_since_epoch().count() != 0);
        // The checksums of this machine's own frames may still be pending; every other one is final.
        Wire::Ipv4UdpView view;
        ASSERT_TRUE(Wire::ReadIpv4Udp(frame.packet.data(), frame.packet.size(), view));
        // A sender can leave the UDP checksum to the network hardware, and a frame captured before
        // that step holds an unfinished value. Such frames are marked as pending and skip the
        // comparison.
        EXPECT_TRUE(frame.checksumsPending || Wire::CheckUdpChecksum(view) != Wire::UdpChecksum::Wrong)
            << "from port " << d.sourcePort;
        // This datagram comes from the second machine, so its link address must have been filled
        // in; all zeros would mean that it was not.
        if (d.sourcePort == 5001) {
            EXPECT_NE(frame.linkSource, (std::array<std::uint8_t, 6>{})) << "the sender's hardware address";
        }
    }
    // Missing are 5003 (DNS), 5005 (a request to another port), 5006 (plain text) and 2076 (opcode
    // 7).
    EXPECT_EQ(sourcePorts, (std::set<std::uint16_t>{5001, 5002, 5004, 5007, 68, 2074, 2075}));
}

TEST(PacketSocketFrameCaptureTest, AStopRequestEndsTheWaitAtOnce) {
    TestSupport::PxeSegment segment;
    ASSERT_TRUE(segment.ready()) << segment.error();
    InNetns(segment.clientNetns(), [&] {
        Platform::Linux::PacketSocketFrameCapture capture;
        ASSERT_EQ(capture.Open(L"c0"), 0);
        std::stop_source stop;
        std::thread stopper([&] {
            // The delay lets Receive begin its wait first; the second call below covers a stop
            // that comes before the wait.
            std::this_thread::sleep_for(300ms);
            stop.request_stop();
        });
        Platform::CapturedFrame frame;
        const auto started = ProbeClock::now();
        EXPECT_EQ(capture.Receive(started + 60s, stop.get_token(), frame), Platform::kErrorCancelled);
        EXPECT_LT(ProbeClock::now() - started, 30s) << "not the minute of the deadline";
        stopper.join();
        EXPECT_EQ(capture.Receive(ProbeClock::now() + 60s, stop.get_token(), frame), Platform::kErrorCancelled)
            << "a stop requested before the call";
    });
}

TEST(PacketSocketFrameCaptureTest, FramesCarryTheTimeTheyArrivedNotTheTimeTheyWereRead) {
    TestSupport::PxeSegment segment;
    ASSERT_TRUE(segment.ready()) << segment.error();
    InNetns(segment.clientNetns(), [&] {
        Platform::Linux::PacketSocketFrameCapture capture;
        ASSERT_EQ(capture.Open(L"c0"), 0);
        // Taken before sending, so it is a lower bound for both arrival times.
        const auto sent = ProbeClock::now();
        // InNetns joins its thread, so both datagrams have been sent before the sleep begins.
        InNetns(segment.secondNetns(), [] {
            Send(5001, "192.168.50.2", 67, "first");
            Send(5002, "192.168.50.2", 67, "second");
        });
        std::this_thread::sleep_for(1500ms);  // the watch is held up; the frames wait
        Platform::CapturedFrame first, second;
        ASSERT_EQ(capture.Receive(ProbeClock::now() + 3s, {}, first), 0);
        ASSERT_EQ(capture.Receive(ProbeClock::now() + 3s, {}, second), 0);
        const auto read = ProbeClock::now();
        // Counted from sent, the frames arrive near 0 s and are read after about 1.5 s. A time
        // stamped on reading would be at least 1.5 s and fail the 1 s limit below.
        EXPECT_GE(first.time, sent - 50ms);
        EXPECT_LT(first.time, sent + 1s) << "when it arrived, not 1.5 s later when it was read";
        EXPECT_GE(second.time, first.time) << "in the order they came";
        // The same check from the other end: read is at about 1.5 s, so the second frame must have
        // arrived before about 0.5 s.
        EXPECT_LT(second.time, read - 1s);
    });
}

TEST(PacketSocketFrameCaptureTest, InterfacesItCannotOpen) {
    TestSupport::PxeSegment segment;
    ASSERT_TRUE(segment.ready()) << segment.error();
    // The link is taken down first, so that c0 exists but cannot carry traffic, which has an error
    // code of its own.
    ASSERT_EQ(TestSupport::RunProgram({"ip", "-n", segment.clientNetns(), "link", "set", "c0", "down"}), 0);
    InNetns(segment.clientNetns(), [] {
        Platform::Linux::PacketSocketFrameCapture capture;
        EXPECT_EQ(capture.Open(L"imv-nonesuch0"), Platform::kErrorNotFound);
        EXPECT_EQ(capture.Open(L"lo"), Platform::kErrorNotSupported);
        EXPECT_EQ(capture.Open(L"c0"), Platform::kErrorNetworkUnreachable);
        Platform::CapturedFrame frame;
        // The deadline is already reached, yet the answer is not a timeout: having no open
        // interface comes first. It also shows that the failed calls to Open left nothing open.
        EXPECT_EQ(capture.Receive(ProbeClock::now(), {}, frame), Platform::kErrorNotFound) << "nothing is open";
    });
}

}  // namespace
