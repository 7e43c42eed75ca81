#pragma once
// An HTTP server on an ephemeral port of 127.0.0.1 that stands where a Kea Control
// Agent would: for each request it asks the test what to do with the command, and
// either answers as told (any status, body or silence) or passes the request on to
// a real agent. One request per connection ("Connection: close").

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace TestSupport {

class FakeControlAgent {
public:
    /// What to do with one request.
    struct Reply {
        bool forward = false;  ///< pass the request on (see Forwarder); the rest is ignored
        int status = 200;
        std::string body;
        std::vector<std::string> headers;  ///< extra header lines, e.g. "Location: http://x/"
        bool silent = false;               ///< accept, read, never answer (until the agent is destroyed)
    };

    /// command: the request's "command"; nth: how many requests with that command came before;
    /// body: the request as received.
    using Decide = std::function<Reply(const std::string& command, int nth, const std::string& body)>;
    /// Sends a request body on to a real agent and returns its answer body ("" on failure).
    using Forwarder = std::function<std::string(const std::string& body)>;

    explicit FakeControlAgent(Decide decide, Forwarder forwarder = {});
    ~FakeControlAgent();
    FakeControlAgent(const FakeControlAgent&) = delete;
    FakeControlAgent& operator=(const FakeControlAgent&) = delete;

    std::uint16_t port() const { return port_; }
    /// The commands received so far, in order.
    std::vector<std::string> Commands() const;

private:
    void Serve();
    void Handle(int connection);

    Decide decide_;
    Forwarder forwarder_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> commands_;
    std::vector<int> silentConnections_;
    std::thread thread_;
};

/// A Kea answer body: [{"result": result, "text": text}].
std::string KeaAnswer(int result, const std::string& text);

}  // namespace TestSupport
