#pragma once
// ServerSession on Kea's HTTP control endpoint (the Control Agent or the DHCPv4
// server's own socket): "connecting" proves that it accepts the credentials and
// reaches the dhcp4 service; "impersonating" binds the credentials to the DHCP
// API calls that follow.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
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

/// The versions of the Kea that answers on one host: the DHCPv4 server's (version-get for the
/// service dhcp4) and the endpoint's (version-get for no service: the Control Agent, or the
/// DHCPv4 server itself on its own HTTP control socket). Either text may be empty (not read).
struct KeaServerVersions {
    std::string server;
    std::string endpoint;
};

/// "Kea 3.0.3", or "Kea 3.0.3 behind a Control Agent 2.6.3" when the endpoint differs, or
/// "a Kea whose version could not be read".
std::string DescribeKeaVersions(const KeaServerVersions& versions);

/// What the session and the DHCP API learn about the servers they talk to, shared by both: the
/// versions per host, and the words of the last write the API refused itself (replacing the
/// client's detail until the next call).
class KeaServerFacts {
public:
    void NoteVersions(const std::string& host, KeaServerVersions versions);
    std::optional<KeaServerVersions> Versions(const std::string& host) const;
    void Forget(const std::string& host);

    void NoteRefusal(std::string detail);
    void ClearRefusal();
    std::string Refusal() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, KeaServerVersions> versions_;
    std::string refusal_;
};

/// The session calls of the DHCP core against a Kea HTTP control endpoint: the Control Agent, or
/// the DHCPv4 server's own HTTP(S) control socket (Kea 2.7.2 and later).
class KeaServerSession final : public ServerSession {
public:
    KeaServerSession(std::shared_ptr<KeaCommandChannel> client, std::shared_ptr<KeaCredentialBinding> binding,
                     std::shared_ptr<KeaServerFacts> facts);
    ~KeaServerSession() override;

    /// Sends an authenticated version-get for dhcp4 to the endpoint on the host of remoteName
    /// ("\\host"): 0, or 1326, 53, 121, 1214 and the port's own codes (TLS, dhcp4 not running).
    /// Notes the versions of the server and of the endpoint in the facts.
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
    /// The client's words about its last failed call, or the DHCP API's about a write it refused.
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
    std::shared_ptr<KeaServerFacts> facts_;
    mutable std::mutex mutex_;
    std::map<LogonToken, TokenData> tokens_;
    LogonToken nextToken_ = 1;
    std::set<std::string> connectedHosts_;
    std::set<std::string> unauthenticatedHosts_;
};

/// Host part of a remote name "\\host" (leading backslashes removed).
std::string HostOfRemoteName(const std::wstring& remoteName);

}  // namespace Platform::Linux
