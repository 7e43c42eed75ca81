// The Control Agent client against agents that answer too much or too slowly.
#include "adapters/kea/KeaControlAgentClient.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "adapters/kea/KeaErrorCodes.h"
#include "support/SendAll.h"

using namespace Platform;
using namespace Platform::Linux;

namespace {

// An agent on an ephemeral loopback port that answers one request by handing the
// connection to a test's sender, which writes whatever it likes.
class StreamingAgent {
public:
    using Sender = std::function<void(int connection, const std::atomic<bool>& stopping)>;

    explicit StreamingAgent(Sender sender) : sender_(std::move(sender)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on loopback");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~StreamingAgent() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }

    std::uint16_t port() const { return port_; }

private:
    void Serve() {
        const int connection = ::accept(listener_, nullptr, nullptr);
        if (connection < 0) return;
        // Read the request up to its body's announced end.
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        sender_(connection, stopping_);
        ::close(connection);
    }

    Sender sender_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

using TestSupport::SendAll;

std::string Header(std::uint64_t contentLength) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(contentLength) +
           "\r\n\r\n";
}

// A well-formed Kea answer of about the given size: one long text.
std::string LargeAnswer(std::size_t bytes) {
    return R"([{"result": 0, "text": ")" + std::string(bytes, 'x') + R"("}])";
}

KeaSettings Settings(std::uint16_t port, std::uint64_t maxAnswerBytes, std::uint32_t timeoutSeconds = 10) {
    KeaSettings settings;
    settings.port = port;
    settings.maxAnswerBytes = maxAnswerBytes;
    settings.timeoutSeconds = timeoutSeconds;
    return settings;
}

}  // namespace

TEST(KeaControlAgentClientTest, RefusesAnAnswerLargerThanTheCap) {
    constexpr std::uint64_t kCap = 1024 * 1024;
    struct Case {
        const char* what;
        bool announced;  // with Content-Length, or streamed until the connection ends
        std::size_t bytes;
        std::uint32_t code;
    };
    const Case cases[] = {
        {"announced, under the cap", true, kCap - 100, 0},
        {"announced, over the cap", true, 8 * kCap, kKeaBadResponse},
        {"unannounced, over the cap", false, 8 * kCap, kKeaBadResponse},
    };
    for (const auto& c : cases) {
        const std::string answer = LargeAnswer(c.bytes);
        StreamingAgent agent([&](int connection, const std::atomic<bool>&) {
            SendAll(connection, c.announced
                                    ? Header(answer.size())
                                    : "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
            SendAll(connection, answer);
        });
        KeaControlAgentClient client(Settings(agent.port(), kCap));
        KeaCommandAnswer parsed;
        EXPECT_EQ(client.Execute("127.0.0.1", KeaCredentials("admin", "pw"), "config-get", nullptr, parsed), c.code)
            << c.what;
        if (c.code == 0) {
            EXPECT_EQ(parsed.text.size(), c.bytes) << c.what;
        }
    }
}

TEST(KeaControlAgentClientTest, TheTimeoutCoversTheWholeAnswer) {
    // Headers at once, then the body a byte at a time: each byte comes in good time, the
    // whole answer never does.
    StreamingAgent agent([](int connection, const std::atomic<bool>& stopping) {
        const std::string answer = LargeAnswer(1000);
        SendAll(connection, Header(answer.size()));
        for (char c : answer) {
            if (stopping || !SendAll(connection, std::string(1, c))) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    KeaControlAgentClient client(Settings(agent.port(), 64 * 1024 * 1024, 1));
    KeaCommandAnswer parsed;
    EXPECT_EQ(client.Execute("127.0.0.1", KeaCredentials("admin", "pw"), "config-get", nullptr, parsed),
              kErrorSemaphoreTimeout);
}

TEST(KeaControlAgentClientTest, ACancelEndsAReadAtOnceButGivesAWriteUnderWayItsGrace) {
    // An agent that reads the request and never answers (until the test ends).
    const auto silent = [](int, const std::atomic<bool>& stopping) {
        while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    struct Case {
        const char* command;
        long atLeastMs;  // how long the call still runs after the cancel
        long atMostMs;
    };
    // A read ends at once; a write gets its 400 ms to finish, then is abandoned.
    const Case cases[] = {{"config-get", 0, 200}, {"config-set", 350, 800}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        StreamingAgent agent(silent);
        KeaControlAgentClient client(Settings(agent.port(), 1024 * 1024, 30));
        std::uint32_t code = 0;
        std::thread call([&] {
            KeaCommandAnswer answer;
            code = client.Execute("127.0.0.1", KeaCredentials("admin", "pw"), c.command, nullptr, answer);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the request is under way
        const auto cancelled = std::chrono::steady_clock::now();
        client.Cancel();
        call.join();
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - cancelled);
        EXPECT_EQ(code, static_cast<std::uint32_t>(Platform::kErrorOperationAborted));
        EXPECT_GE(took.count(), c.atLeastMs);
        EXPECT_LE(took.count(), c.atMostMs);
        EXPECT_NE(client.LastFailureDetail().find("cancelled"), std::string::npos) << client.LastFailureDetail();
    }
}

TEST(KeaControlAgentClientTest, AfterACancelNothingNewStartsButTheSaveOfASentChange) {
    struct Case {
        const char* command;
        bool sent;
    };
    const Case cases[] = {{"config-get", false}, {"version-get", false}, {"config-set", false}, {"config-write", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        std::atomic<bool> asked{false};
        StreamingAgent agent([&](int connection, const std::atomic<bool>&) {
            asked = true;
            const std::string answer = R"([{"result": 0, "text": "done"}])";
            SendAll(connection, Header(answer.size()) + answer);
        });
        KeaControlAgentClient client(Settings(agent.port(), 1024 * 1024));
        client.Cancel();
        KeaCommandAnswer answer;
        const std::uint32_t code = client.Execute("127.0.0.1", KeaCredentials("admin", "pw"), c.command,
                                                  c.sent ? nlohmann::json::object() : nlohmann::json(), answer);
        EXPECT_EQ(code, c.sent ? 0u : static_cast<std::uint32_t>(Platform::kErrorOperationAborted));
        EXPECT_EQ(asked.load(), c.sent);
    }
}
