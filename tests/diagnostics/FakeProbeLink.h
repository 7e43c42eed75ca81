#pragma once
// A stand-in for the probe's link: DHCP servers and TFTP servers as functions of
// what the probe sends, answering at once (PXE boot servers on port 4011 too), and
// a resolver that may be slow. Records everything sent and looked up.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "platform/DhcpProbe.h"
#include "wire/DhcpPacket.h"
#include "wire/TftpPacket.h"

namespace TestDoubles {

/// How a TFTP server answers a read request for one file.
struct TftpBehaviour {
    enum Kind { OptionAck, OptionAckWithoutSize, EmptyOptionAck, Error, DataOnly, Raw, Silent };
    TftpBehaviour(Kind k = Silent, std::uint64_t n = 0, std::uint16_t code = 0, std::string message = {})
        : kind(k), size(n), errorCode(code), errorMessage(std::move(message)) {}
    Kind kind;
    std::uint64_t size;  ///< OptionAck: tsize; DataOnly: bytes in the first block
    std::uint16_t errorCode;
    std::string errorMessage;  ///< Raw: the whole answer, byte for byte
};

class FakeProbeLink final : public Platform::DhcpProbe {
public:
    using DhcpServer = std::function<std::optional<Wire::DhcpMessage>(const Wire::DhcpMessage& discover)>;

    /// A DHCP server at address answering each DISCOVER through answer (nullopt: silence).
    void AddDhcpServer(std::uint32_t address, DhcpServer answer) {
        dhcpServers.push_back({address, std::move(answer)});
    }
    /// A datagram that arrives on port 68 before any answer (noise on the link).
    void InjectDhcp(std::uint32_t source, std::vector<std::uint8_t> payload) {
        dhcpQueue.push_back({-1, source, 67, std::move(payload)});
    }
    void SetTftp(std::uint32_t server, const std::string& file, TftpBehaviour behaviour) {
        tftpFiles[{server, file}] = std::move(behaviour);
    }
    /// A PXE boot server at address answering each REQUEST sent to its port 4011.
    void AddBootServer(std::uint32_t address, DhcpServer answer) { bootServers[address] = std::move(answer); }

    std::int32_t Open(const std::wstring& interfaceName, Platform::ProbeInterface& info) override {
        openedName = interfaceName;
        info = interface;
        calls.push_back("open");
        return openCode;
    }
    std::int32_t BroadcastDhcp(const std::vector<std::uint8_t>& message) override {
        calls.push_back("broadcast");
        if (sendCode != 0) return sendCode;
        Wire::DhcpMessage discover;
        if (!Wire::ParseDhcpMessage(message.data(), message.size(), discover)) return 13;
        discovers.push_back(discover);
        for (const auto& server : dhcpServers)
            if (auto reply = server.answer(discover))
                dhcpQueue.push_back({-1, server.address, 67, Wire::BuildDhcpMessage(*reply)});
        return 0;
    }
    std::int32_t ReceiveDhcp(Platform::ProbeClock::time_point deadline, const std::stop_token& stop,
                             Platform::ProbeDatagram& datagram) override {
        calls.push_back("receive");
        return Pop(dhcpQueue.empty() ? bootServerQueue : dhcpQueue, deadline, stop, datagram);
    }
    /// Names in hosts answer at once, names in slowHosts after their delay (then as hosts
    /// says), dotted addresses at once; every lookup runs at the same time, as the port
    /// promises, and none past the deadline.
    void ResolveHosts(const std::vector<std::string>& names, Platform::ProbeClock::time_point deadline,
                      const std::stop_token& stop, std::vector<Platform::HostLookup>& results) override {
        lookedUp.insert(lookedUp.end(), names.begin(), names.end());
        lookupDeadlines.push_back(deadline);
        const auto start = Platform::ProbeClock::now();
        auto until = start;
        results.clear();
        for (const auto& name : names) {
            Platform::HostLookup lookup{Platform::kErrorHostNotFound, 0};
            if (const auto slow = slowHosts.find(name); slow != slowHosts.end()) {
                until = std::max(until, std::min(deadline, start + slow->second));
                if (start + slow->second > deadline) {
                    results.push_back({Platform::kErrorTimeout, 0});
                    continue;
                }
            }
            unsigned a, b, c, d;
            char rest;
            if (const auto it = hosts.find(name); it != hosts.end())
                lookup = {0, it->second};
            else if (std::sscanf(name.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &rest) == 4)
                lookup = {0, (a << 24) | (b << 16) | (c << 8) | d};
            results.push_back(lookup);
        }
        SleepUntil(until, stop);
    }
    std::int32_t OpenTftpChannel(int& channel) override {
        channel = nextChannel++;
        return 0;
    }
    std::int32_t SendTftp(int channel, std::uint32_t address, std::uint16_t port,
                          const std::vector<std::uint8_t>& message) override {
        tftpSent.push_back({channel, address, port, message});
        if (port == Wire::kPxeBootServerPort) {
            Wire::DhcpMessage request;
            const auto server = bootServers.find(address);
            if (server == bootServers.end() || !Wire::ParseDhcpMessage(message.data(), message.size(), request))
                return 0;
            bootRequests.push_back(request);
            if (auto reply = server->second(request))
                bootServerQueue.push_back({channel, address, port, Wire::BuildDhcpMessage(*reply)});
            return 0;
        }
        if (port == Wire::kTftpServerPort && tftpSendCode != 0) return tftpSendCode;
        if (port != Wire::kTftpServerPort || message.size() < 2 || message[1] != 1) return 0;
        const std::string file(reinterpret_cast<const char*>(message.data() + 2));
        const auto it = tftpFiles.find({address, file});
        TftpBehaviour behaviour = it != tftpFiles.end() ? it->second : TftpBehaviour{TftpBehaviour::Silent};
        const std::uint16_t transferPort = static_cast<std::uint16_t>(40000 + channel);
        std::vector<std::uint8_t> reply;
        switch (behaviour.kind) {
            case TftpBehaviour::OptionAck:
                reply = Wire::BuildTftpOptionAck({{"tsize", std::to_string(behaviour.size)}, {"blksize", "1468"}});
                break;
            case TftpBehaviour::OptionAckWithoutSize:
                reply = Wire::BuildTftpOptionAck({{"blksize", "1468"}});
                break;
            case TftpBehaviour::EmptyOptionAck:
                reply = {0, 6};
                break;
            case TftpBehaviour::Raw:
                reply.assign(behaviour.errorMessage.begin(), behaviour.errorMessage.end());
                break;
            case TftpBehaviour::Error:
                reply = Wire::BuildTftpError(behaviour.errorCode, behaviour.errorMessage);
                break;
            case TftpBehaviour::DataOnly:
                reply = {0, 3, 0, 1};
                reply.resize(4 + behaviour.size, 'x');
                break;
            case TftpBehaviour::Silent:
                return 0;
        }
        tftpQueue.push_back({channel, address, transferPort, std::move(reply)});
        return 0;
    }
    std::int32_t ReceiveTftp(Platform::ProbeClock::time_point deadline, const std::stop_token& stop,
                             Platform::ProbeDatagram& datagram) override {
        calls.push_back("receive-tftp");
        return Pop(tftpQueue, deadline, stop, datagram);
    }
    void Close() override { calls.push_back("close"); }

    /// The TFTP packets sent to a port other than 69: what the probe said to a transfer.
    std::vector<Platform::ProbeDatagram> SentToTransfers() const {
        std::vector<Platform::ProbeDatagram> sent;
        for (const auto& d : tftpSent)
            if (d.sourcePort != Wire::kTftpServerPort) sent.push_back(d);
        return sent;
    }

    Platform::ProbeInterface interface { {0x02, 0, 0, 0, 0, 0x42}, 0xC0A83202 };
    std::int32_t openCode = 0;
    std::int32_t sendCode = 0;      ///< what BroadcastDhcp answers when not 0
    std::int32_t tftpSendCode = 0;  ///< what SendTftp to port 69 answers when not 0
    std::wstring openedName;
    std::vector<std::string> calls;
    std::vector<Wire::DhcpMessage> discovers;
    std::vector<Platform::ProbeDatagram> tftpSent;  ///< sourcePort holds the port sent to
    std::map<std::string, std::uint32_t> hosts;
    std::map<std::string, std::chrono::milliseconds> slowHosts;
    std::vector<std::string> lookedUp;
    std::vector<Platform::ProbeClock::time_point> lookupDeadlines;
    std::vector<Wire::DhcpMessage> bootRequests;  ///< what reached a boot server's port 4011
    std::deque<Platform::ProbeDatagram> tftpQueue;

private:
    /// Sleeps until the time, or until stop is requested (true then).
    static bool SleepUntil(Platform::ProbeClock::time_point until, const std::stop_token& stop) {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock<std::mutex> lock(mutex);
        return wake.wait_until(lock, stop, until, [] { return false; }) || stop.stop_requested();
    }

    static std::int32_t Pop(std::deque<Platform::ProbeDatagram>& queue, Platform::ProbeClock::time_point deadline,
                            const std::stop_token& stop, Platform::ProbeDatagram& datagram) {
        if (stop.stop_requested()) return Platform::kErrorCancelled;
        if (queue.empty()) return SleepUntil(deadline, stop) ? Platform::kErrorCancelled : Platform::kErrorTimeout;
        datagram = std::move(queue.front());
        queue.pop_front();
        return 0;
    }

    struct Server {
        std::uint32_t address;
        DhcpServer answer;
    };
    std::vector<Server> dhcpServers;
    std::map<std::uint32_t, DhcpServer> bootServers;
    std::deque<Platform::ProbeDatagram> dhcpQueue;
    std::deque<Platform::ProbeDatagram> bootServerQueue;
    std::map<std::pair<std::uint32_t, std::string>, TftpBehaviour> tftpFiles;
    int nextChannel = 0;
};

}  // namespace TestDoubles
