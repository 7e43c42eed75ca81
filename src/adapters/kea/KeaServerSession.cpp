/*
 * Logs in to Kea servers and keeps the credentials and server facts that later calls rely on.
 * AddConnection tries the given credentials with version-get, notes the versions found and probes
 * whether the server answers without credentials. Separately, LogonUser files credentials under a
 * token, ImpersonateLoggedOnUser puts them in the shared binding and RevertToSelf empties it; none
 * of these three asks the server whether the credentials are right. The binding and the facts
 * carry their own mutexes because they are shared beyond the session.
 */
#include "adapters/kea/KeaServerSession.h"

#include "adapters/kea/KeaErrorCodes.h"
#include "adapters/kea/KeaLogTexts.h"
#include "foundation/LogWrapper.h"
#include "foundation/TextEncoding.h"

namespace Platform::Linux {

// Replaces an earlier binding under one lock, so For cannot pair an old name with a new password.
// The secret is stored with an empty user name, since the name to send depends on the host and is
// put together in For.
void KeaCredentialBinding::Bind(const std::string& account, const std::string& domain, const std::string& password) {
    std::lock_guard lock(mutex_);
    account_ = account;
    domain_ = domain;
    secret_ = KeaCredentials(std::string(), password);
}

void KeaCredentialBinding::Clear() {
    std::lock_guard lock(mutex_);
    account_.clear();
    domain_.clear();
    secret_.Clear();
}

// Returns empty credentials while nothing is bound. The domain is dropped when it names the host
// itself: account admin with domain srv1 is sent as admin to srv1, but as srv1\admin to srv2.
KeaCredentials KeaCredentialBinding::For(const std::string& host) const {
    std::lock_guard lock(mutex_);
    if (account_.empty()) return {};
    const std::string user = domain_.empty() || domain_ == host ? account_ : domain_ + "\\" + account_;
    return KeaCredentials(user, secret_.password());
}

std::string DescribeKeaVersions(const KeaServerVersions& versions) {
    if (versions.server.empty()) return "a Kea whose version could not be read";
    std::string words = "Kea " + versions.server;
    // The agent is mentioned only when its version is known and differs from the server's.
    if (!versions.endpoint.empty() && versions.endpoint != versions.server)
        words += " behind a Control Agent " + versions.endpoint;
    return words;
}

void KeaServerFacts::NoteVersions(const std::string& host, KeaServerVersions versions) {
    std::lock_guard lock(mutex_);
    versions_[host] = std::move(versions);
}

// No value means nothing is noted for the host; a value with an empty server version means a login
// happened but gave no version text. The result is a copy, so it stays valid after the lock is
// released.
std::optional<KeaServerVersions> KeaServerFacts::Versions(const std::string& host) const {
    std::lock_guard lock(mutex_);
    const auto it = versions_.find(host);
    if (it == versions_.end()) return std::nullopt;
    return it->second;
}

void KeaServerFacts::Forget(const std::string& host) {
    std::lock_guard lock(mutex_);
    versions_.erase(host);
}

// There is one refusal for all hosts, and a new one replaces the last. It takes precedence in
// LastFailureDetail until ClearRefusal is called, so a stale one would hide later failures.
void KeaServerFacts::NoteRefusal(std::string detail) {
    std::lock_guard lock(mutex_);
    refusal_ = std::move(detail);
}

void KeaServerFacts::ClearRefusal() {
    std::lock_guard lock(mutex_);
    refusal_.clear();
}

std::string KeaServerFacts::Refusal() const {
    std::lock_guard lock(mutex_);
    return refusal_;
}

// Drops leading slashes and backslashes of either kind, so \\srv1 and srv1 give the same key for
// the host sets and facts. A name made only of separators gives an empty string.
std::string HostOfRemoteName(const std::wstring& remoteName) {
    std::size_t start = 0;
    while (start < remoteName.size() && (remoteName[start] == L'\\' || remoteName[start] == L'/')) ++start;
    return Tessaly::ToUtf8(remoteName.substr(start));
}

KeaServerSession::KeaServerSession(std::shared_ptr<KeaCommandChannel> client,
                                   std::shared_ptr<KeaCredentialBinding> binding, std::shared_ptr<KeaServerFacts> facts)
    : client_(std::move(client)), binding_(std::move(binding)), facts_(std::move(facts)) {}

KeaServerSession::~KeaServerSession() {
    std::lock_guard lock(mutex_);
    tokens_.clear();
}

std::uint32_t KeaServerSession::AddConnection(const std::wstring& remoteName, const std::wstring& password,
                                              const std::wstring& userName) {
    const std::string host = HostOfRemoteName(remoteName);
    const KeaCredentials credentials(Tessaly::ToUtf8(userName), Tessaly::ToUtf8(password));
    KeaCommandAnswer answer;
    // What an earlier login left behind goes first, so that after a failed attempt neither an old
    // refusal nor old versions are taken for current.
    facts_->ClearRefusal();
    facts_->Forget(host);
    const std::uint32_t code = client_->Execute(host, credentials, "version-get", nullptr, answer);
    if (code != 0) {
        PrintErrorLog(KeaLogTexts::kConnectFailed, host, static_cast<std::int32_t>(code));
        std::lock_guard lock(mutex_);
        unauthenticatedHosts_.erase(host);
        return code;
    }
    // Which key names a write uses follows the DHCPv4 server's version; the endpoint's own (asked
    // for no service) tells an agent of another version in front of it.
    KeaServerVersions versions;
    versions.server = answer.text;
    KeaCommandAnswer endpoint;
    // A failure here does not fail the login: the endpoint version stays empty and the comparison
    // below is skipped.
    if (client_->ExecuteOnEndpoint(host, credentials, "version-get", endpoint) == 0 && endpoint.result == 0)
        versions.endpoint = endpoint.text;
    if (!versions.endpoint.empty() && versions.endpoint != versions.server) {
        PrintErrorLog(KeaLogTexts::kAgentAndServerVersionsDiffer, host, versions.endpoint, versions.server);
    }
    facts_->NoteVersions(host, versions);
    // An agent without an "authentication" section takes any user name and password: the
    // success above would then prove nothing about them.
    const bool open = client_->AnswersWithoutCredentials(host);
    {
        // Locked only after the requests are done, so a slow server does not hold up other users
        // of the session's state.
        std::lock_guard lock(mutex_);
        connectedHosts_.insert(host);
        // Both branches write, so that a repeated login corrects the finding of an earlier one.
        if (open) {
            unauthenticatedHosts_.insert(host);
        } else {
            unauthenticatedHosts_.erase(host);
        }
    }
    if (open) {
        if (auto* logger = Tessaly::GetLoggerInstance()) {
            logger->LogWarning(L"KeaServerSession::AddConnection() " + Tessaly::FromUtf8(host) +
                               L": Kea's HTTP control endpoint (the Control Agent or the DHCPv4 server's own control "
                               L"socket) answers requests without any user name or password, so the credentials "
                               L"were not checked; anyone who can reach it can change the DHCP configuration (see "
                               L"the authentication section of /usr/share/doc/imv-pxe-tool/kea-mapping.md)");
        }
    } else {
        PrintLog(KeaLogTexts::kCredentialsAccepted, host, answer.text);
    }
    return 0;
}

// False is also the answer for a host that was never connected, so it does not by itself show that
// credentials were checked.
bool KeaServerSession::AcceptsUnauthenticated(const std::wstring& remoteName) const {
    std::lock_guard lock(mutex_);
    return unauthenticatedHosts_.count(HostOfRemoteName(remoteName)) != 0;
}

std::wstring KeaServerSession::LastFailureDetail() const {
    std::string refusal = facts_->Refusal();
    return Tessaly::FromUtf8(refusal.empty() ? client_->LastFailureDetail() : refusal);
}

void KeaServerSession::CancelCalls() { client_->Cancel(); }

// Hosts are kept in a set, so one call undoes any number of logins to the same host and a second
// returns kErrorNotConnected. The bound credentials and noted versions stay as they are.
std::uint32_t KeaServerSession::CancelConnection(const std::wstring& remoteName, bool) {
    const std::string host = HostOfRemoteName(remoteName);
    std::lock_guard lock(mutex_);
    if (connectedHosts_.erase(host) == 0) return kErrorNotConnected;
    client_->Disconnect();
    return 0;
}

// Only an empty account is refused here; a wrong password shows up when a request is made with it.
// The token is zeroed first, so a failed call leaves 0 in it.
std::uint32_t KeaServerSession::LogonUser(const std::wstring& account, const std::wstring& domain,
                                          const std::wstring& password, LogonToken& token) {
    token = 0;
    if (account.empty()) return kErrorLogonFailure;
    std::lock_guard lock(mutex_);
    token = nextToken_++;
    tokens_[token] = TokenData{Tessaly::ToUtf8(account), Tessaly::ToUtf8(domain),
                               KeaCredentials(std::string(), Tessaly::ToUtf8(password))};
    return 0;
}

std::uint32_t KeaServerSession::ImpersonateLoggedOnUser(LogonToken token) {
    std::lock_guard lock(mutex_);
    const auto it = tokens_.find(token);
    if (it == tokens_.end()) return kErrorInvalidHandle;
    // The binding holds its own values, so closing the token later does not end the impersonation;
    // RevertToSelf does. The binding's lock is taken inside this one, and the binding never calls
    // back into the session, so the two cannot deadlock.
    binding_->Bind(it->second.account, it->second.domain, it->second.secret.password());
    return 0;
}

void KeaServerSession::CloseToken(LogonToken token) {
    std::lock_guard lock(mutex_);
    tokens_.erase(token);  // the token's credentials wipe themselves
}

// Tokens survive this and can be impersonated again. Until then For hands out empty credentials.
std::uint32_t KeaServerSession::RevertToSelf() {
    binding_->Clear();
    client_->Disconnect();
    return 0;
}

}  // namespace Platform::Linux
