#pragma once
// Port: reaching the DHCP server's host with the administrator's credentials:
// a network connection under a remote name, a logon, and the impersonation
// of the calling thread. Codes are Windows error codes (0 = success).

#include <cstdint>
#include <string>

namespace Platform {

using LogonToken = std::uintptr_t;  // 0 = none

/// The DHCP core makes one call at a time, from whichever thread owns it at that moment;
/// CancelCalls alone may come from any thread at any time.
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

    /// True when the last AddConnection to remoteName found that the server also answers
    /// requests made without any credentials, so the credentials given were never checked.
    virtual bool AcceptsUnauthenticated(const std::wstring& remoteName) const {
        (void)remoteName;
        return false;
    }

    /// What went wrong in the last failed call of this session or of the DHCP calls that share
    /// its connection, in words a person can act on (what was waited for, what the server
    /// answered); empty when there is nothing beyond the code's own text.
    virtual std::wstring LastFailureDetail() const { return {}; }

    /// Ends the calls in flight of this session and of the DHCP calls that share its connection
    /// as soon as it can, and makes later ones fail at once (kErrorOperationAborted). The one
    /// call any thread may make at any time: the program is closing and must not wait.
    virtual void CancelCalls() {}
};

}  // namespace Platform
