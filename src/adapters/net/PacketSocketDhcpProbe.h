#pragma once
// The probe port on Linux: DHCP through an AF_PACKET socket bound to the
// interface (answers addressed to an address this machine does not hold still
// arrive), TFTP through UDP sockets bound to the interface.

#include <poll.h>

#include <map>

#include "platform/DhcpProbe.h"
#include "wire/Ipv4UdpFrame.h"

namespace Platform::Linux {

class PacketSocketDhcpProbe final : public DhcpProbe {
public:
    PacketSocketDhcpProbe() = default;
    ~PacketSocketDhcpProbe() override;
    PacketSocketDhcpProbe(const PacketSocketDhcpProbe&) = delete;
    PacketSocketDhcpProbe& operator=(const PacketSocketDhcpProbe&) = delete;

    std::int32_t Open(const std::wstring& interfaceName, ProbeInterface& info) override;
    std::int32_t BroadcastDhcp(const std::vector<std::uint8_t>& message) override;
    std::int32_t ReceiveDhcp(ProbeClock::time_point deadline, const std::stop_token& stop,
                             ProbeDatagram& datagram) override;
    void ResolveHosts(const std::vector<std::string>& names, ProbeClock::time_point deadline,
                      const std::stop_token& stop, std::vector<HostLookup>& results) override;
    std::int32_t OpenTftpChannel(int& channel) override;
    std::int32_t SendTftp(int channel, std::uint32_t address, std::uint16_t port,
                          const std::vector<std::uint8_t>& message) override;
    std::int32_t ReceiveTftp(ProbeClock::time_point deadline, const std::stop_token& stop,
                             ProbeDatagram& datagram) override;
    void Close() override;

private:
    /// Waits until deadline for a datagram on any TFTP channel (taken into datagram) or, with
    /// withPacketSocket, for the packet socket to be readable (packetReady, nothing taken).
    /// 0 for either; kErrorTimeout, kErrorCancelled once stop is requested, or the socket's
    /// error code otherwise.
    std::int32_t WaitOnChannels(ProbeClock::time_point deadline, const std::stop_token& stop, bool withPacketSocket,
                                std::vector<std::uint8_t>& buffer, ProbeDatagram& datagram, bool& packetReady);
    static bool ReceiveOnChannel(int fd, int channel, std::vector<std::uint8_t>& buffer, ProbeDatagram& datagram);
    /// Polls the sockets until deadline; a stop request wakes it through wakeFd_. The
    /// number of ready sockets, 0 at the deadline, -1 (errno set) on failure, or
    /// kStopped when stop was requested.
    int Wait(std::vector<pollfd>& waiting, ProbeClock::time_point deadline, const std::stop_token& stop);
    static constexpr int kStopped = -2;

    std::string interfaceName_;
    int interfaceIndex_ = 0;
    int packetFd_ = -1;
    int wakeFd_ = -1;             // an eventfd a stop request writes to
    std::map<int, int> tftpFds_;  // channel -> socket
    int nextChannel_ = 0;
    Wire::Ipv4Reassembly reassembly_;  // answers larger than the link's MTU
};

}  // namespace Platform::Linux
