#pragma once
// The DHCP side of one run of the tool as both front ends drive it: the login
// (addresses, connection, logon and read), the classed scopes with their
// counts, and the update of one scope's boot modes.

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dhcp/BootConfiguration.h"
#include "dhcp/LocalAdapters.h"
#include "dhcp/PxeCore.h"

namespace Dhcp {

/// Texts the front ends show for the outcomes of a login.
inline constexpr const wchar_t* kInputMissingText = L"Input Missing. Enter details on all fields.";
inline constexpr const wchar_t* kConnectFailedFormat = L"Failed to connect to DHCP server. %s";
inline constexpr const wchar_t* kConnectedText = L"DHCP Server Connected Successfully!";
/// The logon worked but the server's configuration could not be read; %s is the cause.
inline constexpr const wchar_t* kReadFailedFormat = L"Failed to read the configuration of the DHCP server. %s";
/// The writes are done but the scopes could not be read again; %s is the cause.
inline constexpr const wchar_t* kReadBackFailedFormat = L"The result could not be read back from the DHCP server. %s";
/// Shown as a warning when the server answers without credentials.
inline constexpr const wchar_t* kNoAuthenticationWarningText =
    L"The DHCP server accepts requests without any user name or password: anyone who can reach its Kea Control "
    L"Agent, or its own HTTP control socket, can change the DHCP configuration. Set up the authentication of the "
    L"agent or of the socket as described in the \"authentication\" section of "
    L"/usr/share/doc/imv-pxe-tool/kea-mapping.md.";

/// True for an IPv4 or IPv6 loopback address and for the unspecified address ("0.0.0.0",
/// "::"): addresses no PXE client can reach this machine by.
bool IsLoopbackOrUnspecified(const std::wstring& address);

/// A failing code as the documentation lists it: the tool's own codes (customer bit set) in
/// hexadecimal as 0x20004B07, all others in decimal.
std::wstring FormatErrorCode(std::int32_t code);

/// The system's text for a failing code, followed by the detail when there is one (such as
/// what the server answered); "Error 0x%08X" with the code when there is neither, so that
/// no failure is shown without a cause.
std::wstring DescribeFailure(std::int32_t code, const std::wstring& detail);

/// What a front end shows after a login step.
struct LoginOutcome {
    enum class Kind {
        Started,        ///< the inputs were taken; run LogOn, then PopulateScopes when Connected
        Ignored,        ///< a login is already running: nothing happened
        InputMissing,   ///< a field was empty: show kInputMissingText as an error
        ConnectFailed,  ///< show message as an error: kConnectFailedFormat with the cause and its detail;
                        ///< code is the connection's
        Connected,      ///< show kConnectedText as a success; the scopes are read (Login classed them too)
        ReadFailed,     ///< logged on, but the server could not be read: show message as an error
        LogonFailed,    ///< connected, but the logon failed: show message as an error
    };
    Kind kind = Kind::Ignored;
    std::int32_t code = 0;
    std::wstring message;
    /// The server answered without credentials, so the ones typed were never checked: show
    /// kNoAuthenticationWarningText (it is also in warnings) as a warning.
    bool serverWithoutAuthentication = false;
    /// Texts to show as warnings beside the outcome (unchecked credentials, scopes that the
    /// read could not show).
    std::vector<std::wstring> warnings;
};

/// Result of writing one boot mode.
struct ModeUpdateResult {
    BootMode mode = BootMode::None;
    std::int32_t code = 0;
    std::wstring message;  // the system's text for a failing code; empty on success
};

/// Owns the DHCP core's results for the whole run: the classed scopes, the three counts
/// and the credentials of the running login (the password only while it runs).
class DhcpSession {
public:
    explicit DhcpSession(CPxeCore& core);

    /// The PXE server address a login uses: "--" when no server product is installed
    /// (state 0), else the address of the local adapter whose DHCP server is the typed
    /// server, else the typed server itself. A loopback or unspecified address found so is
    /// replaced (and the replacement logged) by the first adapter address of the table in
    /// key order, when there is one.
    static std::wstring ChoosePxeServerAddress(const std::wstring& dhcpServer, int serverProductState,
                                               const LocalAdapterTable& adapters);

    // A login is three steps, and both front ends take them in this order: BeginLogin on the
    // owner's thread, LogOn (on a worker when the owner must stay responsive), then, when
    // LogOn answers Connected, PopulateScopes. Login takes all three on the calling thread.

    /// Takes the inputs of a login: ignored while one runs, InputMissing if any field is
    /// empty; otherwise sets both addresses in the core, keeps the user name and marks the
    /// login as running. The password is not kept: whoever runs the login holds its own copy.
    LoginOutcome BeginLogin(const std::wstring& userName, const std::wstring& password, const std::wstring& dhcpServer,
                            int serverProductState, const LocalAdapterTable& adapters);

    /// Opens the connection with the credentials (those BeginLogin took), logs on and reads
    /// every scope; the scopes are not classed yet. Any thread, while no other thread touches
    /// the session (see CPxeCore). A failure ends the login; the caller wipes its copy
    /// of the password.
    LoginOutcome LogOn(const std::wstring& userName, const std::wstring& password);

    /// BeginLogin, LogOn and, when connected, PopulateScopes in a row on the calling thread.
    LoginOutcome Login(const std::wstring& userName, const std::wstring& password, const std::wstring& dhcpServer,
                       int serverProductState, const LocalAdapterTable& adapters);

    /// Classes every scope of the core's last read and counts the statuses.
    void PopulateScopes();

    /// Writes the given modes (in the order Legacy, UEFI x86, UEFI x64) into one scope
    /// with pxeServerAddress as option 66 as one change, reads the server again, classes the
    /// scopes, and restores the core's PXE server address. One result per written mode; a mode
    /// counts as written only when the change is in place on the server. When the read after
    /// the writes fails, the scopes of the earlier read stay and LastReadFailed() tells.
    std::vector<ModeUpdateResult> UpdateScope(const std::wstring& scopeAddress, const std::wstring& pxeServerAddress,
                                              const std::vector<BootMode>& modes);

    /// The user returned to the login form: a new login may start.
    void EndLogin() { loginInProgress_ = false; }

    /// Ends the server calls in flight at once and fails every later one (CPxeCore::CancelCalls);
    /// any thread, any time. For a program that is closing.
    void Cancel() { core_.CancelCalls(); }

    bool LoginInProgress() const { return loginInProgress_; }
    /// True when the last read of the server (at login or after an update) failed; then
    /// LastReadFailure() holds the text to show and LastReadCode() the code.
    bool LastReadFailed() const { return CPxeCore::IsReadFailure(lastReadCode_); }
    std::int32_t LastReadCode() const { return lastReadCode_; }
    const std::wstring& LastReadFailure() const { return lastReadFailure_; }
    const ScopeConfigurationMap& ScopeConfigurations() const { return scopeConfigurations_; }
    int FullyConfiguredCount() const { return fullyConfiguredCount_; }
    int PartiallyConfiguredCount() const { return partiallyConfiguredCount_; }
    int NotConfiguredCount() const { return notConfiguredCount_; }
    const std::wstring& UserName() const { return userName_; }
    CPxeCore& Core() { return core_; }

private:
    /// Takes the core's last read result; on a failure keeps its text (from failureFormat) and
    /// returns true.
    bool NoteReadResult(const wchar_t* failureFormat);

    CPxeCore& core_;
    ScopeConfigurationMap scopeConfigurations_;
    int fullyConfiguredCount_ = 0;
    int partiallyConfiguredCount_ = 0;
    int notConfiguredCount_ = 0;
    std::int32_t lastReadCode_ = 0;
    std::wstring lastReadFailure_;
    std::wstring userName_;
    std::atomic<bool> loginInProgress_{false};
};

}  // namespace Dhcp
