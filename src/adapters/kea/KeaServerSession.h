#pragma once
// ServerSession on the Kea Control Agent: "connecting" proves that the agent
// accepts the credentials and reaches the dhcp4 service; "impersonating" binds
// the credentials to the DHCP API calls that follow.

#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "adapters/kea/KeaCommandChannel.h"
#include "platform/ServerSession.h"

namespace Platform::Linux {

/// The credentials the DHCP API calls of one core use; set by impersonation, wiped by reverting.
class KeaCredentialBinding {
public:
    /// Binds account and password; domain is the logon's domain (the server address when none was typed).
    void Bind(const std::string& account, const std::string& domain, const std::string& password);
    void Clear();

    /// The credentials for calls to host: the account alone when the domain is empty or is host
    /// itself, else "domain\account" as the user typed it. Empty when nothing is bound.
    KeaCredentials For(const std::string& host) const;

private:
    mutable std::mutex mutex_;
    std::string account_;
    std::string domain_;
    KeaCredentials secret_;  // user unused; holds the password
};

/// The session calls of the DHCP core against a Kea Control Agent.
class KeaServerSession final : public ServerSession {
public:
    KeaServerSession(std::shared_ptr<KeaCommandChannel> client, std::shared_ptr<KeaCredentialBinding> binding);
    ~KeaServerSession() override;

    /// Sends an authenticated version-get for dhcp4 to the agent on the host of remoteName
    /// ("\\host"): 0, or 1326, 53, 121, 1214 and the port's own codes (TLS, dhcp4 not running).
    std::uint32_t AddConnection(const std::wstring& remoteName, const std::wstring& password,
                                const std::wstring& userName) override;
    std::uint32_t CancelConnection(const std::wstring& remoteName, bool force) override;
    /// Keeps the credentials under a token without checking them, as a new-credentials logon does.
    std::uint32_t LogonUser(const std::wstring& account, const std::wstring& domain, const std::wstring& password,
                            LogonToken& token) override;
    std::uint32_t ImpersonateLoggedOnUser(LogonToken token) override;
    void CloseToken(LogonToken token) override;
    std::uint32_t RevertToSelf() override;
    /// True when the last successful AddConnection to the host found that the agent answers a
    /// request without credentials too.
    bool AcceptsUnauthenticated(const std::wstring& remoteName) const override;
    /// The client's words about its last failed call.
    std::wstring LastFailureDetail() const override;
    /// Cancels the shared channel's calls (KeaCommandChannel::Cancel).
    void CancelCalls() override;

private:
    struct TokenData {
        std::string account;
        std::string domain;
        KeaCredentials secret;
    };
    std::shared_ptr<KeaCommandChannel> client_;
    std::shared_ptr<KeaCredentialBinding> binding_;
    mutable std::mutex mutex_;
    std::map<LogonToken, TokenData> tokens_;
    LogonToken nextToken_ = 1;
    std::set<std::string> connectedHosts_;
    std::set<std::string> unauthenticatedHosts_;
};

/// Host part of a remote name "\\host" (leading backslashes removed).
std::string HostOfRemoteName(const std::wstring& remoteName);

}  // namespace Platform::Linux
