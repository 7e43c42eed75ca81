#include "adapters/net/PacketSocketFrameCapture.h"

#include <linux/filter.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "adapters/net/PacketSocketErrors.h"
#include "adapters/net/PacketSocketLink.h"
#include "foundation/TextEncoding.h"
#include "platform/WindowsErrorCodes.h"

namespace Platform::Linux {
namespace {

constexpr std::size_t kLargestFrame = 65536;

/// Unfragmented IPv4 UDP (or a datagram's first fragment) from or to ports 67, 68, 69 or
/// 4011, or whose payload starts as a TFTP DATA, ACK, ERROR or OACK packet does: a transfer
/// runs between ports neither side knew before. The kernel drops everything else before it
/// reaches this process. The socket takes every protocol, since only such a socket also sees
/// the frames this machine sends (a PXE server's own answers); the filter keeps IPv4, from
/// its header on.
bool AttachPxeFilter(int fd) {
    static sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_H | BPF_ABS, static_cast<std::uint32_t>(SKF_AD_OFF + SKF_AD_PROTOCOL)),  // 0
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ETH_P_IP, 0, 18),
        BPF_STMT(BPF_LD | BPF_B | BPF_ABS, 9),  // 2: protocol
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, IPPROTO_UDP, 0, 16),
        BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 6),  // 4: fragment offset
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, 0x1FFF, 14, 0),
        BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),  // 6: X = header length
        BPF_STMT(BPF_LD | BPF_H | BPF_IND, 0),   // 7: source port
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 67, 10, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 68, 9, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 4011, 8, 0),
        BPF_STMT(BPF_LD | BPF_H | BPF_IND, 2),  // 11: destination port
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 67, 6, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 68, 5, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 69, 4, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 4011, 3, 0),
        BPF_STMT(BPF_LD | BPF_H | BPF_IND, 8),  // 16: the payload's first two bytes, a TFTP opcode
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 3, 0, 2),
        BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, 6, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, kLargestFrame),  // 19: keep
        BPF_STMT(BPF_RET | BPF_K, 0),              // 20: drop
    };
    sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    return ::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0;
}

/// When the kernel took the frame in, on the watch's clock: its wall-clock stamp, taken back
/// from now by its age. The read time when there is no stamp or it cannot be right (after the
/// read, or more than an hour before it: the wall clock was set in between).
ProbeClock::time_point ArrivalTimeOf(const msghdr& message) {
    const auto readAt = ProbeClock::now();
    for (const cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr;
         c = CMSG_NXTHDR(const_cast<msghdr*>(&message), const_cast<cmsghdr*>(c))) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS || c->cmsg_len < CMSG_LEN(sizeof(timespec)))
            continue;
        timespec stamp{};
        std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
        const auto arrived =
            std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
        const auto age = std::chrono::system_clock::now() - arrived;
        if (age < std::chrono::system_clock::duration::zero() || age > std::chrono::hours(1)) return readAt;
        return readAt - std::chrono::duration_cast<ProbeClock::duration>(age);
    }
    return readAt;
}

/// Whether the kernel handed the frame over before its checksums were filled in: a frame
/// this machine sends, whose checksums the network card computes on the way out.
bool ChecksumsPending(const msghdr& message) {
    for (const cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr;
         c = CMSG_NXTHDR(const_cast<msghdr*>(&message), const_cast<cmsghdr*>(c))) {
        if (c->cmsg_level != SOL_PACKET || c->cmsg_type != PACKET_AUXDATA ||
            c->cmsg_len < CMSG_LEN(sizeof(tpacket_auxdata)))
            continue;
        tpacket_auxdata aux{};
        std::memcpy(&aux, CMSG_DATA(c), sizeof aux);
        return (aux.tp_status & TP_STATUS_CSUMNOTREADY) != 0;
    }
    return false;
}

int RemainingMs(ProbeClock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - ProbeClock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

}  // namespace

PacketSocketFrameCapture::~PacketSocketFrameCapture() { Close(); }

std::int32_t PacketSocketFrameCapture::Open(const std::wstring& interfaceName) {
    Close();
    PacketSocketLink link;
    if (const std::int32_t code = OpenPacketSocketLink(Tessaly::ToUtf8(interfaceName), ETH_P_ALL, link); code != 0)
        return code;
    const int fd = link.fd;
    packetFd_ = fd;
    auto fail = [this](std::int32_t code) {
        Close();
        return code;
    };
    if (!(link.flags & IFF_UP)) return fail(kErrorNetworkUnreachable);

    if (!AttachPxeFilter(fd)) return fail(PacketSocketErrorCode(errno));
    if (const std::int32_t code = BindPacketSocketLink(link, ETH_P_ALL); code != 0) return fail(code);
    // Room for a boot storm's bursts while the watch prints; the kernel caps it at rmem_max.
    const int bufferSize = 8 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize);
    packet_mreq promiscuous{};
    promiscuous.mr_ifindex = link.index;
    promiscuous.mr_type = PACKET_MR_PROMISC;
    // Without it the watch still sees this machine's own traffic and every broadcast.
    ::setsockopt(fd, SOL_PACKET, PACKET_ADD_MEMBERSHIP, &promiscuous, sizeof promiscuous);
    // The time each frame arrived, not when the watch got round to reading it: a watch that
    // falls behind (a slow terminal, a burst) must still see the link's own timing, or a
    // transfer whose frames wait in the queue looks idle. Without it, the read time serves.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    // Whether each frame's checksums are final: those of this machine's own frames may not be
    // yet, and the watch must not take them for wrong ones.
    if (::setsockopt(fd, SOL_PACKET, PACKET_AUXDATA, &on, sizeof on) != 0) return fail(PacketSocketErrorCode(errno));
    lastTime_ = {};
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) return fail(PacketSocketErrorCode(errno));
    return 0;
}

std::int32_t PacketSocketFrameCapture::Receive(ProbeClock::time_point deadline, const std::stop_token& stop,
                                               CapturedFrame& frame) {
    if (packetFd_ < 0) return kErrorNotFound;
    const int wake = wakeFd_;
    // A stop request from any thread wakes the poll below at once.
    std::stop_callback onStop(stop, [wake] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake, &one, sizeof one);
    });
    frame.packet.resize(kLargestFrame);
    while (true) {
        if (stop.stop_requested()) return kErrorCancelled;
        pollfd waiting[2] = {{packetFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const int ready = ::poll(waiting, 2, RemainingMs(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return PacketSocketErrorCode(errno);
        if (waiting[1].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = ::read(wakeFd_, &count, sizeof count);
            if (stop.stop_requested()) return kErrorCancelled;
        }
        if (ready == 0) return kErrorTimeout;
        if (!(waiting[0].revents & POLLIN)) {
            if (ProbeClock::now() >= deadline) return kErrorTimeout;
            continue;
        }
        sockaddr_ll from{};
        iovec data{frame.packet.data(), frame.packet.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec)) + CMSG_SPACE(sizeof(tpacket_auxdata))];
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(packetFd_, &message, MSG_DONTWAIT);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return PacketSocketErrorCode(errno);
        }
        // In the order read, even if the wall clock steps between two frames.
        frame.time = std::max(ArrivalTimeOf(message), lastTime_);
        lastTime_ = frame.time;
        frame.packet.resize(static_cast<std::size_t>(got));
        frame.checksumsPending = ChecksumsPending(message);
        frame.linkSource.fill(0);
        if (from.sll_halen == frame.linkSource.size())
            std::memcpy(frame.linkSource.data(), from.sll_addr, frame.linkSource.size());
        return 0;
    }
}

void PacketSocketFrameCapture::Close() {
    if (packetFd_ >= 0) ::close(packetFd_);  // closing drops the promiscuous membership too
    if (wakeFd_ >= 0) ::close(wakeFd_);
    packetFd_ = -1;
    wakeFd_ = -1;
}

}  // namespace Platform::Linux
