// The DHCP server ports of the Kea adapter over a channel of the test's own: they reach
// Kea only through KeaCommandChannel, so any channel that speaks Kea's commands serves them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "adapters/kea/KeaCommandChannel.h"
#include "adapters/kea/KeaDhcpServerApi.h"
#include "adapters/kea/KeaErrorCodes.h"
#include "adapters/kea/KeaServerSession.h"

using namespace Platform;
using namespace Platform::Linux;
using nlohmann::json;

namespace {

const std::wstring kServer = L"192.0.2.7";

/// A channel that answers from a configuration it holds, and writes down every call.
class ScriptedChannel final : public KeaCommandChannel {
public:
    struct Call {
        std::string host;
        std::string user;
        std::string command;
        json arguments;
        bool endpoint = false;  // sent for no service, to the endpoint itself
    };

    json dhcp4 = {
        {"subnet4", json::array({{{"id", 1}, {"subnet", "192.168.1.0/24"}}})},
        {"shared-networks",
         json::array({{{"name", "campus"}, {"subnet4", json::array({{{"id", 2}, {"subnet", "10.20.0.0/16"}}})}}})}};
    std::uint32_t failWith = 0;  // the code every call answers with, 0 for none

    // Records the call before it looks at failWith, so calls that fail are listed too. A
    // config-set replaces dhcp4, and a later config-get then answers with what was written. The
    // filter is ignored, so the caller gets the whole configuration even when it asked for a part.
    std::uint32_t Execute(const std::string& host, const KeaCredentials& credentials, const std::string& command,
                          const json& arguments, KeaCommandAnswer& answer, const JsonMemberFilter&) override {
        std::lock_guard lock(mutex_);
        calls_.push_back({host, credentials.user(), command, arguments});
        // Resetting the answer first keeps a reused object from carrying the result or arguments
        // of an earlier command into a failed call.
        answer = KeaCommandAnswer{};
        if (failWith != 0) return failWith;
        answer.result = 0;
        if (command == "config-get") answer.arguments = {{"Dhcp4", dhcp4}};
        if (command == "config-set") dhcp4 = arguments.at("Dhcp4");
        if (command == "version-get") {
            answer.text = "2.2.0";
            answer.arguments = {{"extended", "2.2.0"}};
        }
        return 0;
    }
    std::uint32_t ExecuteOnEndpoint(const std::string& host, const KeaCredentials& credentials,
                                    const std::string& command, KeaCommandAnswer& answer) override {
        // Execute locks the mutex itself and std::mutex is not recursive, so the lock here is
        // taken after Execute has returned. The null filter is harmless because this Execute does
        // not use it.
        const std::uint32_t code = Execute(host, credentials, command, nullptr, answer, nullptr);
        std::lock_guard lock(mutex_);
        calls_.back().endpoint = true;
        return code;
    }
    bool AnswersWithoutCredentials(const std::string&) override { return false; }
    void Disconnect() override { ++disconnects; }
    void Cancel() override { cancelled_ = true; }
    bool Cancelled() const override { return cancelled_; }
    std::string LastFailureDetail() const override { return failWith != 0 ? "scripted failure" : ""; }

    // Returns a copy made under the lock, so a test can walk the list without holding the mutex.
    std::vector<Call> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<std::string> Commands() const {
        std::vector<std::string> commands;
        for (const auto& call : Calls()) commands.push_back(call.command);
        return commands;
    }

    int disconnects = 0;

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    bool cancelled_ = false;
};

// The session and the API share one channel, one credential binding and one set of server facts:
// the test logs on through the session, and the API then works with those credentials. Members are
// initialized in the order they are declared, so the three shared objects must stay above session_
// and api_.
class KeaCommandChannelTest : public ::testing::Test {
protected:
    // The token LogonUser fills in is what ImpersonateLoggedOnUser needs, so the order is fixed. A
    // failing ASSERT leaves this function but not the test that called it; the failure is still
    // recorded.
    void LogOn() {
        ASSERT_EQ(0u, session_.AddConnection(L"\\\\" + kServer, L"secret", L"operator"));
        LogonToken token = 0;
        ASSERT_EQ(0u, session_.LogonUser(L"operator", L"", L"secret", token));
        ASSERT_EQ(0u, session_.ImpersonateLoggedOnUser(token));
    }

    std::shared_ptr<ScriptedChannel> channel_ = std::make_shared<ScriptedChannel>();
    std::shared_ptr<KeaCredentialBinding> binding_ = std::make_shared<KeaCredentialBinding>();
    std::shared_ptr<KeaServerFacts> facts_ = std::make_shared<KeaServerFacts>();
    KeaServerSession session_{channel_, binding_, facts_};
    KeaDhcpServerApi api_{channel_, binding_, facts_};
};

TEST_F(KeaCommandChannelTest, TheSessionProvesTheCredentialsAndTheApiReadsOverTheChannel) {
    LogOn();
    std::uint32_t resume = 0, read = 0, total = 0;
    std::vector<std::uint32_t> subnets;
    EXPECT_EQ(0u, api_.EnumSubnets(kServer, resume, 1000, subnets, read, total));
    EXPECT_EQ((std::vector<std::uint32_t>{0xC0A80100, 0x0A140000}), subnets);

    const auto calls = channel_->Calls();
    // Two calls come from the logon and one from EnumSubnets. An extra round trip in either would
    // show up here.
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ("version-get", calls[0].command);
    EXPECT_FALSE(calls[0].endpoint) << "the DHCPv4 server's version";
    EXPECT_EQ("version-get", calls[1].command);
    EXPECT_TRUE(calls[1].endpoint) << "the endpoint's own version";
    EXPECT_EQ("config-get", calls[2].command);
    for (const auto& call : calls) {
        EXPECT_EQ("192.0.2.7", call.host);
        EXPECT_EQ("operator", call.user);
    }
}

// Counts the commands that reached the channel: however the batch is put together, the server must
// see one config-set and one config-write.
TEST_F(KeaCommandChannelTest, AWriteBatchGoesOutAsOneConfigSetAndIsSaved) {
    LogOn();
    api_.BeginWriteBatch(kServer);
    const DhcpClassInfo vendor{L"PXEClient (UEFI x64)", L"PXEClient:Arch:00007", true, 3, "PXEClient:Arch:00007"};
    EXPECT_EQ(0u, api_.CreateClass(kServer, 0, vendor));
    EXPECT_EQ(0u, api_.CommitWriteBatch(kServer));

    const auto commands = channel_->Commands();
    EXPECT_EQ(1, std::count(commands.begin(), commands.end(), "config-set"));
    EXPECT_EQ(1, std::count(commands.begin(), commands.end(), "config-write"));
    // config-write stores the configuration the server is running, so sent before the config-set
    // it would save the old one.
    EXPECT_LT(std::find(commands.begin(), commands.end(), "config-set"),
              std::find(commands.begin(), commands.end(), "config-write"));
    // The configuration the channel was sent holds the class.
    const json& classes = channel_->dhcp4["client-classes"];
    // dhcp4 changes in this channel through config-set, so finding the class here shows that it
    // was in the configuration sent and not just in the API's own state.
    EXPECT_TRUE(std::any_of(classes.begin(), classes.end(),
                            [](const json& cls) { return cls.value("name", "") == "PXEClient (UEFI x64)"; }));
}

TEST_F(KeaCommandChannelTest, TheChannelsCodesAndWordsReachTheCallerUnchanged) {
    LogOn();
    for (const std::uint32_t code : {kErrorBadNetPath, kErrorLogonFailure, kKeaDhcp4NotRunning}) {
        // Set after LogOn, because failWith makes every command fail and the logon has to succeed
        // first.
        channel_->failWith = code;
        std::uint32_t resume = 0, read = 0, total = 0;
        std::vector<std::uint32_t> subnets;
        EXPECT_EQ(code, api_.EnumSubnets(kServer, resume, 1000, subnets, read, total));
        // The same code must come back through the session as through the API, and the detail text
        // is the channel's own.
        EXPECT_EQ(code, session_.AddConnection(L"\\\\" + kServer, L"secret", L"operator"));
        EXPECT_EQ(L"scripted failure", session_.LastFailureDetail());
    }
}

// Needs no logon: cancelling reaches the channel even before a connection was added.
TEST_F(KeaCommandChannelTest, CancellingTheSessionsCallsCancelsTheChannel) {
    EXPECT_FALSE(channel_->Cancelled());
    session_.CancelCalls();
    EXPECT_TRUE(channel_->Cancelled());
}

}  // namespace
