#pragma once
// An HTTP forwarder on an ephemeral port of 127.0.0.1 that stands in front of a real
// Kea Control Agent: every request goes on to the agent as it came (credentials
// included) and its answer comes back, except that requests with a command the test
// names are held back first, as a slow or far server holds them. A thread per
// connection, so a held request holds nobody else.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace TestSupport {

class DelayingAgentForwarder {
public:
    /// Forwards to the agent on 127.0.0.1:agentPort.
    explicit DelayingAgentForwarder(std::uint16_t agentPort);
    ~DelayingAgentForwarder();
    DelayingAgentForwarder(const DelayingAgentForwarder&) = delete;
    DelayingAgentForwarder& operator=(const DelayingAgentForwarder&) = delete;

    std::uint16_t port() const { return port_; }

    /// From now on, each request with this command waits this long before it goes on
    /// (zero: no more holding).
    void Hold(const std::string& command, std::chrono::milliseconds duration);
    /// Lets every request held now go on at once, and stops holding.
    void Release();

    /// How many requests with this command have come (held or not).
    int Received(const std::string& command) const;
    /// How many requests are being held right now.
    int HeldNow() const;
    /// The commands received so far, in order.
    std::vector<std::string> Commands() const;

private:
    void Serve();
    void Handle(int connection);

    std::uint16_t agentPort_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool stopping_ = false;
    std::string heldCommand_;
    std::chrono::milliseconds holdFor_{0};
    int releases_ = 0;
    int heldNow_ = 0;
    std::vector<std::string> commands_;
    std::vector<int> connections_;
    std::vector<std::thread> handlers_;
    std::thread acceptor_;
};

}  // namespace TestSupport
