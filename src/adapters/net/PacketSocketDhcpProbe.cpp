/*
 * Exchanges DHCP and TFTP messages with servers on one network interface and looks up host names.
 * Open comes first: it sets up the packet socket for DHCP and the eventfd for stop requests, and
 * OpenTftpChannel then adds one UDP socket per channel. Both receive calls wait through
 * WaitOnChannels and Wait; TFTP answers are read by ReceiveOnChannel, while ReceiveDhcp reads the
 * packet socket itself and joins fragments in reassembly_. ResolveHosts uses none of these
 * sockets, but shares a process-wide list of unfinished lookups, under a mutex, with other calls.
 * Failures come back as Windows error codes.
 */
#include "adapters/net/PacketSocketDhcpProbe.h"

#include <arpa/inet.h>
#include <linux/filter.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "adapters/net/PacketSocketErrors.h"
#include "adapters/net/PacketSocketLink.h"
#include "foundation/TextEncoding.h"
#include "platform/WindowsErrorCodes.h"
#include "wire/DhcpPacket.h"
#include "wire/Ipv4UdpFrame.h"

namespace Platform::Linux {
namespace {

/// Lets through only IPv4 UDP to port 68, and the later fragments of UDP datagrams (they
/// carry no port; an answer larger than the link's MTU arrives in pieces); the kernel drops
/// the rest before it reaches this process. The socket hands over packets from the IPv4
/// header on.
bool AttachDhcpClientFilter(int fd) {
    // Jump offsets count from the following instruction, so adding or removing a line means
    // recounting them: another protocol skips 6 to the final drop, a later fragment skips 3 to the
    // accept. The header length is four times the low half of the first byte: 0x45 gives X = 20,
    // and the destination port is read at 20 + 2 = 22.
    static sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_B | BPF_ABS, 9),  // protocol
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, IPPROTO_UDP, 0, 6),
        BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 6),               // flags and fragment offset
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, 0x1FFF, 3, 0),  // a later fragment
        BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),              // X = header length
        BPF_STMT(BPF_LD | BPF_H | BPF_IND, 2),               // UDP destination port
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, Wire::kDhcpClientPort, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, 0xFFFF),
        BPF_STMT(BPF_RET | BPF_K, 0),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    return ::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0;
}

int RemainingMs(ProbeClock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - ProbeClock::now()).count();
    // A deadline already past gives 0, since poll takes a negative timeout as a wait without end.
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

/// Names looked up together by getaddrinfo_a. glibc writes into the requests until each
/// lookup ends, which a silent DNS server puts well past any deadline, and a lookup under
/// way cannot be cancelled: a batch outlives the call that started it and is freed by a
/// later call once every lookup in it has ended.
struct LookupBatch {
    // The requests point at hints and into names, so both have to live as long as the lookups do.
    addrinfo hints{};
    std::vector<std::string> names;
    std::vector<gaicb> requests;
    std::vector<gaicb*> list;

    bool Ended() {
        return std::none_of(requests.begin(), requests.end(),
                            [](gaicb& r) { return ::gai_error(&r) == EAI_INPROGRESS; });
    }
    // Must run only once Ended() is true; before that glibc still writes into the requests.
    ~LookupBatch() {
        for (auto& r : requests)
            if (r.ar_result != nullptr) ::freeaddrinfo(r.ar_result);
    }
};

/// Batches whose lookups were still under way when their caller's deadline came. Never
/// destroyed: at exit glibc may still be writing into them.
std::vector<std::unique_ptr<LookupBatch>>& UnfinishedLookups() {
    // Shared by every probe in the process; hold UnfinishedLookupsMutex while using it.
    static auto* batches = new std::vector<std::unique_ptr<LookupBatch>>;
    return *batches;
}

std::mutex& UnfinishedLookupsMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

PacketSocketDhcpProbe::~PacketSocketDhcpProbe() { Close(); }

std::int32_t PacketSocketDhcpProbe::Open(const std::wstring& interfaceName, ProbeInterface& info) {
    // Reopening drops the previous interface, with its channels and half-assembled fragments.
    Close();
    const std::string name = Tessaly::ToUtf8(interfaceName);
    PacketSocketLink link;
    if (const std::int32_t code = OpenPacketSocketLink(name, ETH_P_IP, link); code != 0) return code;
    // Stored before the checks below, so that fail, through Close, also closes this socket.
    packetFd_ = link.fd;
    interfaceName_ = name;
    interfaceIndex_ = link.index;
    // The code is passed in ready-made because Close may change errno.
    auto fail = [this](std::int32_t code) {
        Close();
        return code;
    };
    // A client's exchange needs a link that carries frames, not only one that is up.
    if (!(link.flags & IFF_UP) || !(link.flags & IFF_RUNNING)) return fail(kErrorNetworkUnreachable);
    info.mac = link.mac;
    info.address = link.address;

    // The filter goes on before the bind, so packets arriving once the socket is bound have to
    // pass it.
    if (!AttachDhcpClientFilter(link.fd)) return fail(PacketSocketErrorCode(errno));
    if (const std::int32_t code = BindPacketSocketLink(link, ETH_P_IP); code != 0) return fail(code);
    // Non-blocking, so reading or writing the counter can never hang the probe or the thread that
    // requests the stop.
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) return fail(PacketSocketErrorCode(errno));
    return 0;
}

// Adds the wake descriptor to the end of waiting and takes it off again before returning, except
// with kStopped, after which the caller must not reuse the list. The result may count the wake
// descriptor too: one ready socket plus a wake gives 2, so callers should test only its sign.
int PacketSocketDhcpProbe::Wait(std::vector<pollfd>& waiting, ProbeClock::time_point deadline,
                                const std::stop_token& stop) {
    const int wake = wakeFd_;
    // A stop request from any thread wakes the poll below at once.
    std::stop_callback onStop(stop, [wake] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake, &one, sizeof one);
    });
    waiting.push_back({wakeFd_, POLLIN, 0});
    while (true) {
        if (stop.stop_requested()) return kStopped;
        for (auto& w : waiting) w.revents = 0;
        const int ready = ::poll(waiting.data(), waiting.size(), RemainingMs(deadline));
        // A signal only interrupts the poll; the time left is worked out afresh from the fixed
        // deadline.
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            // The caller reads errno after a -1, so nothing that could change it belongs between
            // the poll and this return.
            waiting.pop_back();
            return ready;
        }
        if (waiting.back().revents & POLLIN) {
            std::uint64_t count = 0;
            // Reading resets the counter; otherwise each later poll would return at once.
            [[maybe_unused]] const ssize_t got = ::read(wakeFd_, &count, sizeof count);
            if (stop.stop_requested()) return kStopped;
            // Only the wake descriptor was ready, and no stop is requested now: a signal left from
            // an earlier call whose stop was seen before the counter was read.
            if (ready == 1) continue;
        }
        waiting.pop_back();
        return ready;
    }
}

std::int32_t PacketSocketDhcpProbe::BroadcastDhcp(const std::vector<std::uint8_t>& message) {
    if (packetFd_ < 0) return kErrorNotFound;
    Wire::UdpDatagram datagram;
    datagram.source = 0;
    datagram.destination = 0xFFFFFFFF;
    datagram.sourcePort = Wire::kDhcpClientPort;
    datagram.destinationPort = Wire::kDhcpServerPort;
    datagram.payload = message;
    const std::vector<std::uint8_t> packet = Wire::BuildIpv4Udp(datagram);
    // The packet starts at its IPv4 header; the kernel builds the link header from this address,
    // here the Ethernet broadcast.
    sockaddr_ll link{};
    link.sll_family = AF_PACKET;
    link.sll_protocol = htons(ETH_P_IP);
    link.sll_ifindex = interfaceIndex_;
    link.sll_halen = ETH_ALEN;
    std::memset(link.sll_addr, 0xFF, ETH_ALEN);
    if (::sendto(packetFd_, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&link), sizeof link) < 0)
        return PacketSocketErrorCode(errno);
    return 0;
}

std::int32_t PacketSocketDhcpProbe::WaitOnChannels(ProbeClock::time_point deadline, const std::stop_token& stop,
                                                   bool withPacketSocket, std::vector<std::uint8_t>& buffer,
                                                   ProbeDatagram& datagram, bool& packetReady) {
    std::vector<pollfd> waiting;
    // Runs parallel to waiting: channels[i] is the channel of waiting[i], with -1 for the packet
    // socket. That socket has to stay at index 0, where the check after the loop looks for it.
    std::vector<int> channels;
    if (withPacketSocket) {
        waiting.push_back({packetFd_, POLLIN, 0});
        channels.push_back(-1);
    }
    for (const auto& [channel, fd] : tftpFds_) {
        waiting.push_back({fd, POLLIN, 0});
        channels.push_back(channel);
    }
    packetReady = false;
    while (true) {
        const int ready = Wait(waiting, deadline, stop);
        if (ready == kStopped) return kErrorCancelled;
        if (ready < 0) return PacketSocketErrorCode(errno);
        if (ready == 0) return kErrorTimeout;
        // TFTP answers first: they are few, and a boot storm on the packet socket must not starve them.
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            // POLLERR counts as well, because reading the socket clears its pending error; left
            // there, it would make every later poll return at once.
            if (channels[i] < 0 || !(waiting[i].revents & (POLLIN | POLLERR))) continue;
            // One datagram per call, lowest ready channel first; others stay queued in their
            // sockets for the next call. A failed read goes on to the next channel.
            if (ReceiveOnChannel(waiting[i].fd, channels[i], buffer, datagram)) return 0;
        }
        if (withPacketSocket && (waiting[0].revents & POLLIN)) {
            packetReady = true;
            return 0;
        }
    }
}

std::int32_t PacketSocketDhcpProbe::ReceiveDhcp(ProbeClock::time_point deadline, const std::stop_token& stop,
                                                ProbeDatagram& datagram) {
    if (packetFd_ < 0) return kErrorNotFound;
    // Larger than the biggest IPv4 packet (65535 bytes), so nothing is cut short.
    std::vector<std::uint8_t> buffer(65536);
    // Each packet passed over leads back to a wait with the same deadline, so unrelated traffic
    // cannot prolong the call.
    while (true) {
        bool packetReady = false;
        if (const std::int32_t code = WaitOnChannels(deadline, stop, true, buffer, datagram, packetReady); code != 0)
            return code;
        if (!packetReady) return 0;  // a TFTP answer
        sockaddr_ll from{};
        socklen_t fromSize = sizeof from;
        // MSG_DONTWAIT because a packet reported as ready may be gone by now; the read must then
        // not block past the deadline or a stop request.
        const ssize_t got = ::recvfrom(packetFd_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return PacketSocketErrorCode(errno);
        }
        if (from.sll_pkttype == PACKET_OUTGOING) continue;  // our own, or another local client's
        Wire::UdpDatagram udp;
        std::vector<std::uint8_t> whole;
        // reassembly_ is a member, so the pieces of one answer may arrive over several calls.
        switch (reassembly_.Add(buffer.data(), static_cast<std::size_t>(got), whole)) {
            case Wire::Ipv4Reassembly::Outcome::NotAFragment:
                if (!Wire::ParseIpv4Udp(buffer.data(), static_cast<std::size_t>(got), udp)) continue;
                break;
            case Wire::Ipv4Reassembly::Outcome::Complete:
                if (!Wire::ParseIpv4Udp(whole.data(), whole.size(), udp)) continue;
                break;
            default:
                continue;
        }
        // The filter lets later fragments through without seeing a port, so the port is checked
        // again on the parsed datagram.
        if (udp.destinationPort != Wire::kDhcpClientPort) continue;
        datagram.channel = -1;
        datagram.source = udp.source;
        datagram.sourcePort = udp.sourcePort;
        datagram.payload = std::move(udp.payload);
        return 0;
    }
}

// Fills results in the order of names. Dotted addresses are answered directly, the rest go to DNS
// together, and a name without an answer by the deadline or a stop request keeps its default
// entry.
void PacketSocketDhcpProbe::ResolveHosts(const std::vector<std::string>& names, ProbeClock::time_point deadline,
                                         const std::stop_token& stop, std::vector<HostLookup>& results) {
    results.assign(names.size(), HostLookup{});
    {
        std::lock_guard<std::mutex> lock(UnfinishedLookupsMutex());
        auto& unfinished = UnfinishedLookups();
        // Frees batches from earlier calls whose lookups have all ended since.
        unfinished.erase(std::remove_if(unfinished.begin(), unfinished.end(), [](auto& b) { return b->Ended(); }),
                         unfinished.end());
    }
    auto batch = std::make_unique<LookupBatch>();
    std::vector<std::size_t> asked;  // the index in names of each request
    for (std::size_t i = 0; i < names.size(); ++i) {
        in_addr parsed{};
        if (::inet_pton(AF_INET, names[i].c_str(), &parsed) == 1 && names[i].find('\0') == std::string::npos) {
            results[i] = {0, ntohl(parsed.s_addr)};
        } else if (names[i].empty() || names[i].find('\0') != std::string::npos) {
            results[i].code = kErrorHostNotFound;
        } else {
            // Copied, because the batch may outlive the caller's strings.
            batch->names.push_back(names[i]);
            asked.push_back(i);
        }
    }
    if (asked.empty()) return;
    batch->hints.ai_family = AF_INET;
    // One socket type, so that getaddrinfo does not list each address once per type.
    batch->hints.ai_socktype = SOCK_DGRAM;
    batch->requests.resize(asked.size());
    // Pointers into names and requests are taken only now that both have their final size; growing
    // either afterwards would leave them dangling.
    for (std::size_t j = 0; j < asked.size(); ++j) {
        batch->requests[j].ar_name = batch->names[j].c_str();
        batch->requests[j].ar_request = &batch->hints;
        batch->list.push_back(&batch->requests[j]);
    }
    // All names at once; a request glibc could not queue ends at once with its error.
    ::getaddrinfo_a(GAI_NOWAIT, batch->list.data(), static_cast<int>(batch->list.size()), nullptr);
    // gai_suspend cannot be woken by a stop request: it waits in short slices instead.
    constexpr auto kStopSlice = std::chrono::milliseconds(50);
    while (!batch->Ended() && !stop.stop_requested()) {
        // With 2 s left this waits 50 ms, with 30 ms left only 30 ms; a stop request is thus
        // noticed within about one slice.
        const auto left = std::min<ProbeClock::duration>(deadline - ProbeClock::now(), kStopSlice);
        if (left <= ProbeClock::duration::zero()) break;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec wait{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
        // Rebuilt on each pass to hold just the lookups still running.
        std::vector<const gaicb*> open;
        for (auto& r : batch->requests)
            if (::gai_error(&r) == EAI_INPROGRESS) open.push_back(&r);
        if (open.empty()) break;
        ::gai_suspend(open.data(), static_cast<int>(open.size()), &wait);
    }
    for (std::size_t j = 0; j < asked.size(); ++j) {
        gaicb& r = batch->requests[j];
        // Read once, since a lookup may end at any moment and two reads could disagree.
        const int status = ::gai_error(&r);
        if (status == EAI_INPROGRESS) continue;  // stays kErrorTimeout
        const addrinfo* found = status == 0 ? r.ar_result : nullptr;
        while (found != nullptr && found->ai_family != AF_INET) found = found->ai_next;
        if (found == nullptr)
            results[asked[j]].code = kErrorHostNotFound;
        else
            results[asked[j]] = {0, ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr)};
    }
    if (!batch->Ended()) {
        std::lock_guard<std::mutex> lock(UnfinishedLookupsMutex());
        // Moving the unique_ptr leaves the batch itself in place, so the pointers glibc holds stay
        // valid.
        UnfinishedLookups().push_back(std::move(batch));
    }
}

std::int32_t PacketSocketDhcpProbe::OpenTftpChannel(int& channel) {
    if (packetFd_ < 0) return kErrorNotFound;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return PacketSocketErrorCode(errno);
    // Only the named interface: a TFTP server reachable elsewhere is not what the client sees.
    if (::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, interfaceName_.c_str(),
                     static_cast<socklen_t>(interfaceName_.size() + 1)) != 0) {
        // Saved first, since close may overwrite errno.
        const int error = errno;
        ::close(fd);
        return PacketSocketErrorCode(error);
    }
    // Address and port stay zero: the kernel picks a free port, so each channel has its own.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        const int error = errno;
        ::close(fd);
        return PacketSocketErrorCode(error);
    }
    // Close does not reset the counter, so a channel number from before a reopen is refused
    // instead of naming a new socket.
    channel = nextChannel_++;
    tftpFds_[channel] = fd;
    return 0;
}

// Takes address and port in host byte order, the same form ReceiveOnChannel reports, so an
// answer's source can be passed straight back. The port is given per message because a TFTP server
// answers from a new one.
std::int32_t PacketSocketDhcpProbe::SendTftp(int channel, std::uint32_t address, std::uint16_t port,
                                             const std::vector<std::uint8_t>& message) {
    const auto it = tftpFds_.find(channel);
    if (it == tftpFds_.end()) return kErrorInvalidParameter;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    if (::sendto(it->second, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
        return PacketSocketErrorCode(errno);
    return 0;
}

// Takes one datagram without blocking. On false datagram is untouched; an empty datagram still
// counts as an answer, with an empty payload.
bool PacketSocketDhcpProbe::ReceiveOnChannel(int fd, int channel, std::vector<std::uint8_t>& buffer,
                                             ProbeDatagram& datagram) {
    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    const ssize_t got =
        ::recvfrom(fd, buffer.data(), buffer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromSize);
    // An ICMP port-unreachable shows up as an error on the socket: no server there; wait on.
    if (got < 0) return false;
    datagram.channel = channel;
    datagram.source = ntohl(from.sin_addr.s_addr);
    datagram.sourcePort = ntohs(from.sin_port);
    datagram.payload.assign(buffer.begin(), buffer.begin() + got);
    return true;
}

// Leaves the packet socket out of the wait, so DHCP packets arriving meanwhile stay queued for
// ReceiveDhcp. With no channel open it just waits for the deadline or a stop request.
std::int32_t PacketSocketDhcpProbe::ReceiveTftp(ProbeClock::time_point deadline, const std::stop_token& stop,
                                                ProbeDatagram& datagram) {
    if (packetFd_ < 0) return kErrorNotFound;
    std::vector<std::uint8_t> buffer(65536);
    bool packetReady = false;
    return WaitOnChannels(deadline, stop, false, buffer, datagram, packetReady);
}

// Can be called repeatedly, as Open and the destructor do: the descriptors go back to -1, so a
// second call closes nothing.
void PacketSocketDhcpProbe::Close() {
    for (const auto& [channel, fd] : tftpFds_) ::close(fd);
    tftpFds_.clear();
    if (packetFd_ >= 0) ::close(packetFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
    packetFd_ = -1;
    wakeFd_ = -1;
    interfaceIndex_ = 0;
    interfaceName_.clear();
    // Fragments from this interface must not be joined with those of the next one opened.
    reassembly_ = Wire::Ipv4Reassembly();
}

}  // namespace Platform::Linux
