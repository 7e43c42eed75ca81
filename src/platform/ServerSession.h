#pragma once
// Port: reaching the DHCP server's host with the administrator's credentials:
// a network connection under a remote name, a logon, and the impersonation
// of the calling thread. Codes are Windows error codes (0 = success).

#include <cstdint>
#include <string>

namespace Platform {

using LogonToken = std::uintptr_t;  // 0 = none

/// AddConnection and CancelConnection may run on a login worker thread, the other calls
/// on the caller's thread; the DHCP core never makes two calls at the same time.
class ServerSession {
public:
    virtual ~ServerSession() = default;

    /// Adds a connection to remoteName ("\\<server address>") with the credentials.
    virtual std::uint32_t AddConnection(const std::wstring& remoteName, const std::wstring& password,
                                        const std::wstring& userName) = 0;

    /// Cancels the connection under remoteName; force drops it even if in use.
    virtual std::uint32_t CancelConnection(const std::wstring& remoteName, bool force) = 0;

    /// Logs on account@domain with new-credentials semantics; token receives the result.
    virtual std::uint32_t LogonUser(const std::wstring& account, const std::wstring& domain,
                                    const std::wstring& password, LogonToken& token) = 0;

    /// Makes the calling thread act with the token's credentials.
    virtual std::uint32_t ImpersonateLoggedOnUser(LogonToken token) = 0;

    virtual void CloseToken(LogonToken token) = 0;

    /// Ends the calling thread's impersonation.
    virtual std::uint32_t RevertToSelf() = 0;
};

}  // namespace Platform
