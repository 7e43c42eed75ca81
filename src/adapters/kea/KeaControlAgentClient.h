#pragma once
// One HTTP(S) client for the Kea Control Agent: sends a command for the dhcp4
// service with basic authentication and turns every failure (network, TLS,
// HTTP, Kea result) into the Windows-style codes the DHCP core understands.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "adapters/kea/KeaCommandChannel.h"
#include "adapters/kea/KeaSettings.h"

namespace Platform::Linux {

/// Sends commands to the Control Agent named by a host and the settings (port, scheme, TLS).
/// Thread-safe; keeps one connection open between calls.
class KeaControlAgentClient final : public KeaCommandChannel {
public:
    explicit KeaControlAgentClient(KeaSettings settings);
    ~KeaControlAgentClient() override;

    /// Sends {"command": command, "service": ["dhcp4"], "arguments": arguments} (arguments left
    /// out when null). 0 when Kea answered with result 0 or 3 (empty); else 1326 (credentials
    /// refused), 53 (agent not reachable), 121 (timeout), 1214 (host text not usable), or one of
    /// the port's own codes (TLS, dhcp4 not running, plain HTTP refused, bad answer, command failed).
    /// With keep, the answer's members that keep declines are left out of the parse (see
    /// JsonSubsetParser.h): for a caller that reads only part of a large answer.
    std::uint32_t Execute(const std::string& host, const KeaCredentials& credentials, const std::string& command,
                          const nlohmann::json& arguments, KeaCommandAnswer& answer,
                          const JsonMemberFilter& keep = nullptr) override;
    std::uint32_t ExecuteOnEndpoint(const std::string& host, const KeaCredentials& credentials,
                                    const std::string& command, KeaCommandAnswer& answer) override;

    /// Posts a prepared request body and returns the answer body as received (no JSON parse).
    /// The transport codes are those of Execute; an HTTP status other than 200 is mapped too.
    /// Empty credentials send no authentication at all.
    std::uint32_t PostRaw(const std::string& host, const KeaCredentials& credentials, const std::string& body,
                          std::string& responseBody);

    /// Closes the kept connection and forgets everything the HTTP layer holds (credentials included).
    void Disconnect() override;

    /// Ends the call in flight at once and makes every later call fail at once, both with
    /// kErrorOperationAborted; any thread may call it (the window does when it closes). A write
    /// (config-set, config-write) already under way is given 400 ms to finish, so that the agent
    /// gets all of it; past that it is abandoned and the error log says that the server may or
    /// may not have taken it. A config-write that saves a change already sent still goes out.
    void Cancel() override;
    bool Cancelled() const override { return cancelled_.load(); }

    /// The URL a call to host goes to, or the refusal code (1214, plain HTTP refused). Logs the
    /// warning for plain HTTP to a non-loopback agent allowed by the settings.
    std::uint32_t BuildUrl(const std::string& host, std::string& url) const;

    const KeaSettings& Settings() const { return settings_; }

    /// Makes every call fail with the settings code (the settings file could not be used).
    void RefuseAll(std::string reason);

    /// Whether the agent on host answers a command sent without any credentials (an agent
    /// without an "authentication" section accepts any user name and password).
    bool AnswersWithoutCredentials(const std::string& host) override;

    /// What went wrong in the last failed call, in words a person can act on (the seconds
    /// waited, the HTTP status and what the agent said); empty after a call that succeeded.
    std::string LastFailureDetail() const override;

private:
    /// Execute, for the dhcp4 service or (forDhcp4 false) for the endpoint itself.
    std::uint32_t Send(const std::string& host, const KeaCredentials& credentials, const std::string& command,
                       const nlohmann::json& arguments, KeaCommandAnswer& answer, const JsonMemberFilter& keep,
                       bool forDhcp4);
    /// What Perform returns for a transfer ended by Cancel (no CURLcode has this value).
    static constexpr int kCancelled = -1;

    void NoteFailure(std::string detail);
    /// PostRaw for a body whose command the caller names.
    std::uint32_t Post(const std::string& host, const KeaCredentials& credentials, const std::string& command,
                       const std::string& body, std::string& responseBody);
    /// Runs one transfer of the handle (a CURL*) until it ends or, unless it is a write, until
    /// Cancel; the transfer's CURLcode or kCancelled.
    int Perform(void* handle, bool write);

    KeaSettings settings_;
    std::string settingsError_;
    mutable std::mutex detailMutex_;
    std::string lastFailureDetail_;
    std::mutex mutex_;
    void* handle_ = nullptr;  // CURL*, kept for connection reuse
    std::atomic<bool> cancelled_{false};
    std::mutex multiMutex_;  // guards multi_ for Cancel, which runs on another thread
    void* multi_ = nullptr;  // CURLM*, the transfer loop that Cancel wakes
};

/// True for 127.0.0.0/8, ::1 and "localhost".
bool IsLoopbackHost(const std::string& host);

/// True for an IPv4 or IPv6 literal, or a DNS name made of letters, digits, '-' and '.'.
bool IsUsableHost(const std::string& host);

}  // namespace Platform::Linux
