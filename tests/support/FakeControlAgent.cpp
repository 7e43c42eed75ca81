/*
 * Serves HTTP on a loopback port from a single thread, so requests are handled strictly one after
 * another. Serve accepts a connection and Handle reads the request, records its command, asks
 * decide_ what to do and then answers, forwards or stays silent. decide_ and the forwarder run on
 * that thread, and a slow one delays later requests. The mutex guards the command list, which
 * tests read while the server runs.
 */
#include "support/FakeControlAgent.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <nlohmann/json.hpp>

#include "support/SendAll.h"

namespace TestSupport {
namespace {

/// Reads one request (headers and a Content-Length body); empty on failure.
std::string ReadRequestBody(int fd) {
    std::string data;
    char buffer[4096];
    std::size_t headerEnd = std::string::npos;
    std::size_t length = 0;
    for (;;) {
        // Done once the header, its 4-byte blank line and the body are there: a header end at 120
        // and a length of 50 need 174 bytes. Without a Content-Length the body counts as empty.
        if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + length) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) return {};
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0) return {};
        data.append(buffer, static_cast<std::size_t>(n));
        if (static_cast<unsigned char>(data[0]) == 0x16) return {};  // a TLS handshake: no HTTP request comes
        if (headerEnd == std::string::npos) {
            headerEnd = data.find("\r\n\r\n");
            if (headerEnd != std::string::npos) {
                std::string headers = data.substr(0, headerEnd);
                for (auto& c : headers) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                const auto at = headers.find("content-length:");
                // 15 is the length of "content-length:"; stoul skips the blank after it.
                if (at != std::string::npos) length = std::stoul(headers.substr(at + 15));
                // Such a client holds its body back until it gets this interim answer.
                if (headers.find("expect: 100-continue") != std::string::npos)
                    SendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");
            }
        }
    }
    return data.substr(headerEnd + 4, length);
}

const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 302:
            return "Found";
        case 401:
            return "Unauthorized";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

}  // namespace

std::string KeaAnswer(int result, const std::string& text) {
    return nlohmann::json::array({{{"result", result}, {"text", text}}}).dump();
}

FakeControlAgent::FakeControlAgent(Decide decide, Forwarder forwarder)
    : decide_(std::move(decide)), forwarder_(std::move(forwarder)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::listen(listener_, 16);
    socklen_t size = sizeof(address);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    // The port was bound as 0, so the kernel chose it. It must be known before the thread starts
    // and the constructor returns.
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

FakeControlAgent::~FakeControlAgent() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    // Waits for a request still in progress. Only after the join may the listener be closed and
    // silentConnections_ be read without the lock.
    thread_.join();
    ::close(listener_);
    for (int fd : silentConnections_) ::close(fd);
}

std::vector<std::string> FakeControlAgent::Commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

void FakeControlAgent::Serve() {
    while (!stopping_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        Handle(connection);
    }
}

void FakeControlAgent::Handle(int connection) {
    const std::string body = ReadRequestBody(connection);
    // With exceptions off, a broken or empty body gives a value that is no object, and the command
    // becomes "".
    const nlohmann::json request = nlohmann::json::parse(body, nullptr, false);
    const std::string command =
        request.is_object() && request.contains("command") && request["command"].is_string() ? request["command"] : "";
    int nth = 0;
    {
        // The lock ends before decide_ is called, so that callback may itself call Commands(). For
        // a third "config-get", nth is 2.
        std::lock_guard lock(mutex_);
        for (const auto& seen : commands_) nth += seen == command ? 1 : 0;
        commands_.push_back(command);
    }
    Reply reply = decide_(command, nth, body);
    if (reply.silent) {
        std::lock_guard lock(mutex_);
        // Kept open so that the client sees a server that never answers, not a closed connection.
        silentConnections_.push_back(connection);
        return;
    }
    if (reply.forward) {
        reply.status = 200;
        reply.body = forwarder_ ? forwarder_(body) : std::string();
    }
    std::string response = "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) + "\r\n";
    response += "Content-Type: application/json\r\nConnection: close\r\n";
    for (const auto& header : reply.headers) response += header + "\r\n";
    response += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n\r\n" + reply.body;
    SendAll(connection, response);
    ::close(connection);
}

}  // namespace TestSupport
