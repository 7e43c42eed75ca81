/*
 * Boots a QEMU machine from the network inside a namespace and watches its TFTP traffic from
 * outside. Start makes a tap on the bridge, opens a packet socket on it and only then forks QEMU,
 * so the first frames are already being captured. Both waits pull UDP datagrams from that one
 * socket through NextDatagram, so a frame consumed by one wait is not seen by a later one.
 * NextDatagram also reaps QEMU when it ends, which makes pid_ the shared sign that the machine
 * still runs. Stop undoes the steps of Start and copes with a start that failed half-way.
 */
#include "support/FirmwareClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "support/KeaTestServer.h"
#include "wire/Ipv4UdpFrame.h"
#include "wire/TftpPacket.h"

namespace TestSupport {
namespace {

constexpr const char* kQemu = "/usr/bin/qemu-system-x86_64";
// SeaBIOS is built into QEMU; its network boot comes from the iPXE ROMs of ipxe-qemu.
constexpr const char* kIpxeRom = "/usr/lib/ipxe/qemu/pxe-e1000.rom";
constexpr const char* kOvmf = "/usr/share/ovmf/OVMF.fd";

std::atomic<int> g_clientCounter{0};

std::string Dotted(std::uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

/// A packet socket on one interface of a named network namespace: the calling thread enters
/// the namespace for the socket() and bind() only, the socket stays there.
int PacketSocketIn(const std::string& netns, const std::string& interface, std::string& error) {
    // Namespaces belong to a thread, so this opens the calling thread's own one, needed to get
    // back after setns. Without it the switch is not tried at all.
    const int original = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int target = ::open(("/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
    int fd = -1;
    if (original < 0 || target < 0 || ::setns(target, CLONE_NEWNET) != 0) {
        error = "cannot enter network namespace " + netns;
    } else {
        // All protocols: on a bridge port only these sockets see a frame before the bridge takes it.
        fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, htons(ETH_P_ALL));
        sockaddr_ll link{};
        link.sll_family = AF_PACKET;
        link.sll_protocol = htons(ETH_P_ALL);
        // The name is looked up in the namespace the thread is in now, so this has to happen
        // between the two setns calls. An unknown name gives 0, which bind would take as every
        // interface; the check below turns it into an error.
        link.sll_ifindex = static_cast<int>(::if_nametoindex(interface.c_str()));
        if (fd < 0 || link.sll_ifindex == 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&link), sizeof(link)) != 0) {
            error = "cannot listen on " + interface + " in " + netns;
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
        if (::setns(original, CLONE_NEWNET) != 0) std::abort();  // the test thread must not stay there
    }
    if (original >= 0) ::close(original);
    if (target >= 0) ::close(target);
    return fd;
}

/// The file name of a TFTP read request (opcode 1, name, NUL, mode, NUL ...); nullopt for others.
std::optional<std::string> ReadRequestFile(const std::vector<std::uint8_t>& payload) {
    // Needs the two opcode bytes and at least two more. The bytes 0, 1, 'a', 0 give "a"; without a
    // NUL after the name there is no result. The mode that follows is not looked at.
    if (payload.size() < 4 || payload[0] != 0 || payload[1] != 1) return std::nullopt;
    const auto end = std::find(payload.begin() + 2, payload.end(), std::uint8_t{0});
    if (end == payload.end()) return std::nullopt;
    return std::string(payload.begin() + 2, end);
}

}  // namespace

FirmwareClient::FirmwareClient(std::string netns, std::string bridge, Firmware firmware)
    : netns_(std::move(netns)), bridge_(std::move(bridge)), firmware_(firmware) {
    // The counter sets clients of one process apart, and the pid in the MAC sets processes apart.
    // With pid 4660 (0x1234) and id 2 the tap is "fwtap2" and the MAC 52:54:00:12:34:02, which
    // with its NUL fills the 18 bytes. Only the low byte of id goes into the MAC, so it repeats
    // after 256 clients.
    const int id = g_clientCounter++;
    tap_ = "fwtap" + std::to_string(id);
    char mac[18];
    const unsigned pid = static_cast<unsigned>(::getpid());
    std::snprintf(mac, sizeof(mac), "52:54:%02x:%02x:%02x:%02x", (pid >> 16) & 0xFF, (pid >> 8) & 0xFF, pid & 0xFF,
                  id & 0xFF);
    mac_ = mac;
}

// The body runs before dir_ is destroyed, so QEMU has ended before the folder with its logs goes.
FirmwareClient::~FirmwareClient() { Stop(); }

bool FirmwareClient::Installed(std::string& why) {
    // All three files are required whichever firmware was chosen; why names the first one that
    // can't be read.
    for (const char* file : {kQemu, kIpxeRom, kOvmf}) {
        if (::access(file, R_OK) != 0) {
            why = std::string(file) + " is missing (scripts/install-deps.sh --tests installs it)";
            return false;
        }
    }
    return true;
}

bool FirmwareClient::Start(std::string& error) {
    if (!Installed(error)) return false;
    // The order matters: the tap must exist before it can join the bridge or be set up.
    const std::vector<std::vector<std::string>> steps = {
        {"ip", "-n", netns_, "tuntap", "add", tap_, "mode", "tap"},
        {"ip", "-n", netns_, "link", "set", tap_, "master", bridge_},
        {"ip", "-n", netns_, "link", "set", tap_, "up"},
    };
    for (const auto& step : steps) {
        if (RunProgram(step) != 0) {
            error = "failed: ip -n " + netns_ + " ... " + tap_;
            return false;
        }
        // Set as soon as the first command has made the tap, so that Stop still deletes it when a
        // later step fails.
        tapMade_ = true;
    }
    socket_ = PacketSocketIn(netns_, tap_, error);
    if (socket_ < 0) return false;

    std::vector<std::string> argv = {"ip", "netns", "exec", netns_, kQemu,
                                     // Software emulation always: a machine may offer /dev/kvm whose
                                     // (nested) KVM stops iPXE with an emulation failure, and no test
                                     // can tell beforehand; TCG boots both firmwares everywhere.
                                     "-machine", "accel=tcg", "-nodefaults", "-nographic", "-monitor", "none",
                                     "-no-reboot", "-serial", "file:" + (dir_.path() / "console.log").string(),
                                     "-netdev", "tap,id=net0,ifname=" + tap_ + ",script=no,downscript=no"};
    if (firmware_ == Firmware::BiosIpxe) {
        argv.insert(argv.end(), {"-m", "128", "-boot", "n", "-device",
                                 "e1000,netdev=net0,mac=" + mac_ + ",romfile=" + std::string(kIpxeRom)});
    } else {
        // No option ROM: OVMF's own virtio-net driver and PXE client do the whole boot.
        argv.insert(argv.end(), {"-m", "256", "-bios", kOvmf, "-device",
                                 "virtio-net-pci,netdev=net0,mac=" + mac_ + ",romfile=,bootindex=1"});
    }
    const std::string log = (dir_.path() / "qemu.log").string();
    // The command line and log path are built before the fork, so the child has its own copy of
    // both. "ip netns exec" replaces itself with the command, so pid_ is the process id of QEMU
    // itself and signals reach it directly.
    pid_ = ::fork();
    if (pid_ < 0) {
        error = "fork failed";
        return false;
    }
    if (pid_ == 0) {
        // QEMU must not outlive a test that dies.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        if (in >= 0) ::dup2(in, 0);
        // The pointers refer to the strings in argv, which must stay unchanged until execvp; the
        // list ends with a null pointer as execvp requires.
        std::vector<char*> args;
        for (auto& word : argv) args.push_back(word.data());
        args.push_back(nullptr);
        ::setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    return true;
}

struct FirmwareClient::Datagram {
    Wire::UdpDatagram udp;
    bool towardsClient = false;  ///< the tap sent it to QEMU
};

std::optional<FirmwareClient::Datagram> FirmwareClient::NextDatagram(std::chrono::steady_clock::time_point deadline) {
    std::vector<std::uint8_t> buffer(65536);
    // Each round checks the deadline, then QEMU, then the socket. Frames that are not IPv4 UDP
    // just start another round and do not extend the deadline.
    while (socket_ >= 0 && pid_ > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        // A successful waitpid reaps the process, after which its number may be reused. Clearing
        // pid_ keeps StopMachine from killing a stranger.
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;  // QEMU ended (no boot device left, or it failed to start)
            break;
        }
        pollfd p{socket_, POLLIN, 0};
        // Waits at most 500 ms at a time, so that the end of QEMU is noticed even when the link is
        // silent.
        if (::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 500))) <= 0) continue;
        sockaddr_ll from{};
        socklen_t length = sizeof(from);
        const ssize_t size =
            ::recvfrom(socket_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
        // A SOCK_DGRAM packet socket delivers frames without their Ethernet header: the buffer
        // starts at the IP header, and the protocol is known only from the link address.
        if (size <= 0 || from.sll_protocol != htons(ETH_P_IP)) continue;
        Datagram datagram;
        // Frames towards the client show as outgoing on the tap.
        datagram.towardsClient = from.sll_pkttype == PACKET_OUTGOING;
        if (Wire::ParseIpv4Udp(buffer.data(), static_cast<std::size_t>(size), datagram.udp)) return datagram;
    }
    return std::nullopt;
}

std::optional<TftpReadRequest> FirmwareClient::WaitForReadRequest(std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (const auto datagram = NextDatagram(deadline)) {
        const auto& udp = datagram->udp;
        // Only the request itself goes to port 69; the later packets of a transfer use other
        // ports.
        if (datagram->towardsClient || udp.destinationPort != 69) continue;
        if (const auto file = ReadRequestFile(udp.payload))
            return TftpReadRequest{Dotted(udp.source), Dotted(udp.destination), *file};
    }
    return std::nullopt;
}

// Follows one read at a time, from its request to its end. The request must arrive during this
// call: if an earlier wait already took it, the packets that follow are ignored until the client
// sends a new one. When time runs out part-way, the counts so far are dropped and nullopt is
// returned.
std::optional<TftpTransferSeen> FirmwareClient::WaitForTransfer(std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::optional<TftpTransferSeen> seen;
    std::uint32_t clientAddress = 0;
    std::uint16_t clientPort = 0;
    // TFTP's block size unless the server's option acknowledgement names another; each new request
    // goes back to it.
    std::uint32_t blockSize = 512;
    std::uint16_t nextBlock = 1;
    constexpr std::uint32_t kNoBlock = 0x10000;  // no block carries this number
    std::uint32_t lastBlock = kNoBlock;
    while (const auto datagram = NextDatagram(deadline)) {
        const auto& udp = datagram->udp;
        if (!datagram->towardsClient && udp.destinationPort == 69) {
            if (const auto file = ReadRequestFile(udp.payload)) {  // a new read starts
                seen = TftpTransferSeen{};
                seen->request = TftpReadRequest{Dotted(udp.source), Dotted(udp.destination), *file};
                // The client's address and port identify the transfer. The server's port is not
                // compared, since a TFTP server answers from a port it picks for the transfer.
                clientAddress = udp.source;
                clientPort = udp.sourcePort;
                blockSize = 512;
                nextBlock = 1;
                lastBlock = kNoBlock;
            }
            continue;
        }
        if (!seen) continue;
        const bool toClient =
            datagram->towardsClient && udp.destination == clientAddress && udp.destinationPort == clientPort;
        const bool fromClient = !datagram->towardsClient && udp.source == clientAddress && udp.sourcePort == clientPort;
        Wire::TftpPacket packet;
        if ((!toClient && !fromClient) || !Wire::ParseTftpPacket(udp.payload.data(), udp.payload.size(), packet))
            continue;
        if (toClient && packet.opcode == Wire::TftpOpcode::OptionAck) {
            // At most five digits and nothing else, so stoul cannot throw; any other value leaves
            // the block size as it was.
            const std::string* blksize = packet.Option("blksize");
            if (blksize != nullptr && !blksize->empty() && blksize->size() < 6 &&
                blksize->find_first_not_of("0123456789") == std::string::npos)
                blockSize = static_cast<std::uint32_t>(std::stoul(*blksize));
        } else if (toClient && packet.opcode == Wire::TftpOpcode::Data && packet.block == nextBlock) {
            // Only the next expected block counts, so a block sent again is not added twice. A
            // file of 1000 bytes at block size 512 comes as 512 and 488 bytes: block 2 is short
            // and becomes lastBlock, and its acknowledgement ends the wait. A file of 1024 bytes
            // ends with an empty block 3.
            seen->bytes += packet.dataSize;
            ++seen->blocks;
            ++nextBlock;
            if (packet.dataSize < blockSize) lastBlock = packet.block;
        } else if (toClient && packet.opcode == Wire::TftpOpcode::Error) {
            seen->serverError = true;
            seen->errorCode = packet.errorCode;
            seen->errorMessage = packet.errorMessage;
            return seen;
        } else if (fromClient && packet.opcode == Wire::TftpOpcode::Ack && packet.block == lastBlock) {
            seen->lastBlockAcknowledged = true;
            return seen;
        } else if (fromClient && packet.opcode == Wire::TftpOpcode::Error) {
            // Such a result has both lastBlockAcknowledged and serverError false, which tells it
            // from a finished read and from a server error.
            if (seen->blocks > 0) return seen;  // the client gave up part-way
            seen.reset();                       // it asked for the size only: the read comes next
        }
    }
    return std::nullopt;
}

void FirmwareClient::StopMachine() {
    // SIGKILL cannot be held off, so the blocking waitpid returns soon; after it QEMU has let go
    // of the tap and left no zombie.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

std::string FirmwareClient::Console() const {
    std::string text;
    // A log that does not exist yet reads as empty, so this can be called at any time, also after
    // a failed start.
    for (const char* name : {"console.log", "qemu.log"}) {
        std::ifstream in(dir_.path() / name, std::ios::binary);
        text += std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Firmware redraws its screen with escape sequences and backspaces; keep what reads.
    std::string readable;
    // Only the control bytes go; the printable rest of an escape sequence stays, so ESC "[2J"
    // leaves "[2J". Carriage returns and tabs are dropped too.
    for (char c : text)
        if (c == '\n' || (c >= 0x20 && c < 0x7f)) readable += c;
    return readable;
}

// QEMU goes first, as it holds the tap open. Each part is guarded by its own field and resets it,
// so a second call does nothing.
void FirmwareClient::Stop() {
    StopMachine();
    if (socket_ >= 0) {
        ::close(socket_);
        socket_ = -1;
    }
    if (tapMade_) {
        RunProgram({"ip", "-n", netns_, "link", "del", tap_});
        tapMade_ = false;
    }
}

}  // namespace TestSupport
