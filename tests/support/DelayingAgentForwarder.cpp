/*
 * Relays HTTP requests to a local agent and can delay those that carry a chosen command. Serve
 * accepts connections on one thread and gives each its own Handle thread, which reads a request,
 * records its command, perhaps waits, asks the agent over a new connection and sends the answer
 * back. One mutex guards the hold settings, the counters and the lists of commands and
 * connections, and a condition variable ends waits early on Release or destruction.
 */
#include "support/DelayingAgentForwarder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "support/SendAll.h"

namespace TestSupport {
namespace {

/// Reads one HTTP message (head and a Content-Length body) whole; empty when the peer
/// closed or nothing came within the wait.
std::string ReadMessage(int fd, std::string& pending, int waitMs) {
    char buffer[65536];
    for (;;) {
        // Looks at the bytes already buffered before reading more, because one recv may have
        // brought in the start of the next message, which stays in pending for the next call.
        const std::size_t headEnd = pending.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
            std::string head = pending.substr(0, headEnd);
            // Header names are case-insensitive, so the search runs on a lowercase copy while the
            // message itself is returned unchanged.
            std::transform(head.begin(), head.end(), head.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            std::size_t length = 0;
            if (const auto at = head.find("content-length:"); at != std::string::npos)
                length = std::stoul(head.substr(at + 15));
            // The 4 is the blank line's "\r\n\r\n". With headEnd 100 and a body of 20 bytes, the
            // message is complete at 124 bytes.
            if (pending.size() >= headEnd + 4 + length) {
                std::string message = pending.substr(0, headEnd + 4 + length);
                pending.erase(0, headEnd + 4 + length);
                return message;
            }
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0) return {};
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return {};
        pending.append(buffer, static_cast<std::size_t>(n));
    }
}

std::string CommandOf(const std::string& message) {
    const std::size_t headEnd = message.find("\r\n\r\n");
    if (headEnd == std::string::npos) return {};
    // With exceptions turned off, malformed JSON gives a discarded value, which fails is_object
    // and so yields an empty command; the request is still forwarded.
    const nlohmann::json request = nlohmann::json::parse(message.substr(headEnd + 4), nullptr, false);
    if (!request.is_object() || !request.contains("command") || !request["command"].is_string()) return {};
    return request["command"].get<std::string>();
}

/// Sends a request to the agent on its own connection and returns the agent's answer.
std::string AskAgent(std::uint16_t agentPort, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(agentPort);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && SendAll(fd, request)) {
        std::string pending;
        answer = ReadMessage(fd, pending, 30000);
    }
    ::close(fd);
    return answer;
}

}  // namespace

DelayingAgentForwarder::DelayingAgentForwarder(std::uint16_t agentPort) : agentPort_(agentPort) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 16);
    // The port was left at zero for the kernel to choose, so the real number has to be read back
    // from the socket.
    socklen_t size = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    // Started last, since Serve uses the listener straight away.
    acceptor_ = std::thread([this] { Serve(); });
}

DelayingAgentForwarder::~DelayingAgentForwarder() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Only shuts the sockets down, which wakes handlers blocked in a read; each handler closes
        // its own descriptor.
        for (int fd : connections_) ::shutdown(fd, SHUT_RDWR);
    }
    released_.notify_all();
    ::shutdown(listener_, SHUT_RDWR);
    // The acceptor goes first because it alone adds to handlers_; after that the list can be
    // walked without the lock, which the handlers need in order to finish.
    acceptor_.join();
    for (std::thread& handler : handlers_) handler.join();
    ::close(listener_);
}

void DelayingAgentForwarder::Hold(const std::string& command, std::chrono::milliseconds duration) {
    std::lock_guard lock(mutex_);
    heldCommand_ = command;
    holdFor_ = duration;
}

void DelayingAgentForwarder::Release() {
    {
        std::lock_guard lock(mutex_);
        holdFor_ = std::chrono::milliseconds(0);
        // Requests already waiting keep their old duration, so it is the changed count that frees
        // them: one that saved 0 sees 1 and goes on.
        ++releases_;
    }
    released_.notify_all();
}

int DelayingAgentForwarder::Received(const std::string& command) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(commands_.begin(), commands_.end(), command));
}

int DelayingAgentForwarder::HeldNow() const {
    std::lock_guard lock(mutex_);
    return heldNow_;
}

std::vector<std::string> DelayingAgentForwarder::Commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

void DelayingAgentForwarder::Serve() {
    for (;;) {
        pollfd p{listener_, POLLIN, 0};
        // The timeout makes the loop look at stopping_ at least every 100 ms while no client
        // connects.
        if (::poll(&p, 1, 100) <= 0) {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            continue;
        }
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        // Checking stopping_ and registering the connection under one lock means the destructor
        // either finds the connection in the list or it is closed here.
        std::lock_guard lock(mutex_);
        if (stopping_) {
            if (connection >= 0) ::close(connection);
            return;
        }
        if (connection < 0) continue;
        connections_.push_back(connection);
        handlers_.emplace_back([this, connection] { Handle(connection); });
    }
}

void DelayingAgentForwarder::Handle(int connection) {
    std::string pending;
    for (;;) {
        const std::string request = ReadMessage(connection, pending, 60000);
        if (request.empty()) break;
        const std::string command = CommandOf(request);
        {
            std::unique_lock lock(mutex_);
            // Recorded before any wait, so a test can see through Received that a request has come
            // while it is still held.
            commands_.push_back(command);
            if (command == heldCommand_ && holdFor_.count() > 0) {
                ++heldNow_;
                const int releases = releases_;
                // The wait gives up the mutex, so other connections, Hold and Release can go on
                // meanwhile.
                released_.wait_for(lock, holdFor_, [&] { return stopping_ || releases_ != releases; });
                --heldNow_;
            }
            if (stopping_) break;
        }
        // Done without the lock, so a slow agent doesn't stall the other connections.
        const std::string answer = AskAgent(agentPort_, request);
        if (answer.empty() || !SendAll(connection, answer)) break;
    }
    // The lock is kept until after the close, so the destructor can't shut down a descriptor
    // number that has been closed and reused.
    std::lock_guard lock(mutex_);
    connections_.erase(std::remove(connections_.begin(), connections_.end(), connection), connections_.end());
    ::close(connection);
}

}  // namespace TestSupport
