// The DHCP core's connection: start-up, this machine's addresses, the network connection
// and the logon to the DHCP server.

#include <algorithm>
#include <atomic>
#include <utility>

#include "dhcp/PxeCore.h"
#include "dhcp/PxeCoreInternals.h"
#include "foundation/SecretText.h"
#include "platform/SystemMessages.h"

namespace Dhcp {

using namespace PxeCoreInternals;

namespace {

// First size offered to the adapter query; Initialize passes it in a variable of its own.
constexpr std::uint32_t kAdapterBufferBytes = 15000;
// Bounds the retries on a buffer overflow, so an adapter list that keeps outgrowing the buffer
// cannot loop forever. After the third overflow the overflow code itself becomes the result of
// Initialize.
constexpr int kMaxAdapterQueries = 3;

// The lines the exception records of these operations name.
enum ExceptionLine : int {
    // Each value is passed to Guarded to identify the operation; nothing here branches on it.
    kDestructorLine = 135,
    kLoadDhcpApiLine = 187,
    kInitializeLine = 243,
    kConnectToServerLine = 296,
    kServerLine = 331,
    kReplaceAddressLine = 346,
    kAcceptsUnauthenticatedLine = 376,
    kLastFailureDetailLine = 385,
    kCancelCallsLine = 392,
};

// Puts two backslashes before the address: "dhcp1" becomes "\\dhcp1". Connecting, cancelling and
// the unauthenticated check all build the name here, so they mean the same connection as long as
// the address has not changed in between.
std::wstring RemoteNameOf(const std::wstring& serverAddress) { return L"\\\\" + serverAddress; }

// Lets the administrator type either slash: "corp/admin" becomes "corp\admin". Server relies on
// this, because it looks only for a backslash when it splits off the domain.
std::wstring WithBackslashes(std::wstring userName) {
    std::replace(userName.begin(), userName.end(), L'/', L'\\');
    return userName;
}

std::wstring Ipv4TextOf(const Platform::AdapterUnicastAddress& address) {
    // Other families have no IPv4 form; they read as the unspecified address.
    return address.family == Platform::AddressFamily::IPv4 ? address.address : std::wstring(L"0.0.0.0");
}

// Process-wide counters of the adapter log, as the adapter listing numbers them across runs.
std::atomic<std::int32_t> g_adapterLogIndex{0};
// Runs on from one adapter to the next: if the first adapter logs addresses 1 and 2, the next
// adapter's first address is 3.
std::atomic<std::int32_t> g_unicastLogIndex{0};

}  // namespace

// Only stores the ports. Both addresses stay empty and no policy call counts as bound until
// Initialize runs or, for the addresses, a setter is called.
CPxeCore::CPxeCore(std::shared_ptr<Platform::DhcpServerApi> dhcpApi, std::shared_ptr<Platform::ServerSession> session,
                   std::shared_ptr<Platform::AdapterSource> adapters)
    : api_(std::move(dhcpApi)), session_(std::move(session)), adapters_(std::move(adapters)) {}

CPxeCore::~CPxeCore() {
    // An exception must not leave a destructor, so the whole tear-down runs inside the guard.
    Guarded(kDestructorLine, [&] {
        if (session_) {
            // Waits for a login worker still connecting, so the cancel follows its connection.
            std::lock_guard lock(connectionMutex_);
            // Impersonation belongs to a thread, so this ends it only for the thread that destroys
            // the core.
            session_->RevertToSelf();
            // Uses the address held at this moment. ServerAddress takes addressMutex_ while
            // connectionMutex_ is held; code that took the two in the opposite order could
            // deadlock.
            session_->CancelConnection(RemoteNameOf(ServerAddress()), true);
        }
    });
}

// Returns a copy, so callers can go on using the text after the lock is released. It must not be
// called with addressMutex_ already held, since std::mutex is not recursive.
std::wstring CPxeCore::ServerAddress() const {
    std::lock_guard lock(addressMutex_);
    return dhcpServerAddress_;
}

void CPxeCore::LoadDhcpApi() {
    Guarded(kLoadDhcpApiLine, [&] {
        // Forgets the bindings of an earlier call, so that a null API or an early stop leaves the
        // unreached entries false.
        entryPoints_ = {};
        if (!api_) {
            PrintLog(kNoDhcpApi);
            return;
        }
        // One row per policy call. The member pointer names the flag to set without tying the row
        // to one core, which is why the static table can serve every instance.
        struct Binding {
            Platform::DhcpPolicyCall call;
            bool PolicyEntryPoints::*entryPoint;
            const wchar_t* missingText;
            bool setsUnavailable;
        };
        static const Binding bindings[] = {
            {Platform::DhcpPolicyCall::CreateClass, &PolicyEntryPoints::createClass, kNoCreateClass, false},
            {Platform::DhcpPolicyCall::CreatePolicy, &PolicyEntryPoints::createPolicy, kNoCreatePolicy, true},
            {Platform::DhcpPolicyCall::SetOptionValueV4, &PolicyEntryPoints::setOptionValueV4, kNoSetOptionValueV4,
             true},
            {Platform::DhcpPolicyCall::GetOptionValueV4, &PolicyEntryPoints::getOptionValueV4, kNoGetOptionValueV4,
             true},
        };
        // The order of the table decides the outcome, because the first missing call ends the
        // loop. If SetOptionValueV4 is missing, createClass and createPolicy are true, the other
        // two flags stay false, GetOptionValueV4 is not asked for, and policyApiUnavailable_ is
        // set.
        for (const Binding& binding : bindings) {
            if (!api_->OffersPolicyCall(binding.call)) {
                PrintLog(binding.missingText);
                if (binding.setsUnavailable) policyApiUnavailable_ = true;
                return;
            }
            entryPoints_.*binding.entryPoint = true;
        }
    });
}

std::int32_t CPxeCore::Initialize() {
    return Guarded(kInitializeLine, kOwnFailure, [&]() -> std::int32_t {
        // Missing policy calls do not stop start-up; the addresses are still looked up.
        LoadDhcpApi();
        if (!adapters_) return kOwnFailure;

        std::vector<Platform::NetworkAdapter> adapters;
        std::uint32_t bufferBytes = kAdapterBufferBytes;
        // Starting with the overflow code lets the loop make its first query without a separate
        // call before it.
        std::uint32_t code = Platform::kErrorBufferOverflow;
        for (int query = 0; query < kMaxAdapterQueries && code == Platform::kErrorBufferOverflow; ++query) {
            // Drops whatever an overflowing query may have left, so entries cannot appear twice.
            adapters.clear();
            code = adapters_->QueryAdapters(bufferBytes, adapters);
        }
        if (code != 0) {
            const std::wstring cause = Platform::SystemMessageText(code);
            // A code without a system text is not logged here, but the caller still receives it.
            if (!cause.empty()) {
                PrintLog(kDashes);
                PrintLog(kInitializeFailed, Format(kAdaptersUnreadable, cause));
                PrintLog(kDashes);
            }
            return AsCode(code);
        }

        // Logged before the selection, so the log also shows the adapters that are passed over
        // below.
        LogAdapters(adapters);

        for (const Platform::NetworkAdapter& adapter : adapters) {
            if (adapter.interfaceType == Platform::kIfTypeSoftwareLoopback ||
                adapter.operStatus != Platform::kOperStatusUp) {
                continue;
            }
            for (const Platform::AdapterUnicastAddress& address : adapter.unicastAddresses) {
                const std::wstring text = Ipv4TextOf(address);
                if (address.flags != Platform::kAddressDnsEligible || text == L"0.0.0.0") continue;
                {
                    // The lock covers only the assignment; logging happens after it is released.
                    std::lock_guard lock(addressMutex_);
                    pxeServerAddress_ = text;
                }
                PrintLog(kLocalAddress, text);
                // An adapter that names no DHCP server leaves the stored server address as it was.
                if (!adapter.dhcpServer.empty()) {
                    {
                        std::lock_guard lock(addressMutex_);
                        dhcpServerAddress_ = adapter.dhcpServer;
                    }
                    PrintLog(kDhcpServerAddress, adapter.dhcpServer);
                }
                // Ends only the address loop: one address is taken per adapter, and a later
                // adapter that qualifies replaces the values of an earlier one.
                break;
            }
        }
        // Tells that the query worked; when no adapter qualified, both addresses keep their
        // earlier values.
        return 0;
    });
}

void CPxeCore::LogAdapters(const std::vector<Platform::NetworkAdapter>& adapters) {
    for (const Platform::NetworkAdapter& adapter : adapters) {
        PrintLog(kAdapterHeader, ++g_adapterLogIndex);
        PrintLog(kAdapterFriendlyName, adapter.friendlyName);
        PrintLog(kAdapterOperStatus, adapter.operStatus);
        PrintLog(kAdapterName, adapter.name);
        PrintLog(kAdapterDescription, adapter.description);
        PrintLog(kAdapterMetric, adapter.ipv4Metric);
        PrintLog(kAdapterFlag, adapter.flags);
        PrintLog(kAdapterRegisterSuffix, (adapter.flags & Platform::kAdapterRegisterAdapterSuffix) ? 1 : 0);
        PrintLog(kAdapterConnectionType, adapter.connectionType);
        PrintLog(kAdapterTunnelType, adapter.tunnelType);
        PrintLog(kAdapterReceiveOnly, (adapter.flags & Platform::kAdapterReceiveOnly) ? 1 : 0);
        PrintLog(kAdapterIfType, adapter.interfaceType);
        // The same test as in Initialize, so addresses are listed just for the adapters the
        // selection considers.
        if (adapter.operStatus != Platform::kOperStatusUp ||
            adapter.interfaceType == Platform::kIfTypeSoftwareLoopback) {
            continue;
        }
        for (const Platform::AdapterUnicastAddress& address : adapter.unicastAddresses) {
            PrintLog(kUnicastHeader, ++g_unicastLogIndex);
            // Logged as the adapter source gave it, without the IPv4 conversion used for the
            // selection.
            PrintLog(kUnicastAddress, address.address);
            PrintLog(kUnicastFlag, address.flags);
            PrintLog(kUnicastDadState, address.dadState);
            PrintLog(kUnicastPrefixOrigin, address.prefixOrigin);
        }
    }
}

std::int32_t CPxeCore::ConnectToServer(std::wstring userName, std::wstring password) {
    const Tessaly::WipeOnExit wipe(password);  // this copy of the password goes with the call
    return Guarded(kConnectToServerLine, kOwnFailure, [&]() -> std::int32_t {
        if (!session_) return kOwnFailure;
        // Taken once, so the cancel and the new connection name the same server even if the
        // address is replaced meanwhile.
        const std::wstring remoteName = RemoteNameOf(ServerAddress());
        // Held until the connection attempt has ended, which makes the destructor wait and then
        // cancel the finished connection.
        std::lock_guard lock(connectionMutex_);
        // Windows refuses a second set of credentials for a server that is already connected, so
        // the old connection goes first. The result is ignored because having none to cancel is
        // normal.
        session_->CancelConnection(remoteName, true);
        userName = WithBackslashes(std::move(userName));
        PrintLog(kConnecting, userName, remoteName);
        const std::uint32_t code = session_->AddConnection(remoteName, password, userName);
        if (code != 0) {
            PrintLog(kConnectionFailed, code);
            return AsCode(code);
        }
        PrintLog(kConnected, 0);
        return 0;
    });
}

std::int32_t CPxeCore::Server(std::wstring userName, std::wstring password) {
    const Tessaly::WipeOnExit wipe(password);  // this copy of the password goes with the call
    return Guarded(kServerLine, kOwnFailure, [&]() -> std::int32_t {
        if (!session_) return kOwnFailure;
        userName = WithBackslashes(std::move(userName));
        std::wstring domain;
        std::wstring account = userName;
        // Splits at the first backslash: "corp\admin" gives domain "corp" and account "admin".
        // Without a backslash the whole name is the account.
        if (const auto separator = userName.find(L'\\'); separator != std::wstring::npos) {
            domain = userName.substr(0, separator);
            account = userName.substr(separator + 1);
        }
        // Covers both "admin" and "\admin": with no domain given, the account is looked up on the
        // DHCP server itself.
        if (domain.empty()) domain = ServerAddress();

        Platform::LogonToken token = 0;
        const std::uint32_t logonCode = session_->LogonUser(account, domain, password, token);
        // Keeps zero after a failed logon, so the member never holds a token that was not granted.
        logonToken_ = logonCode == 0 ? token : 0;
        PrintLog(kLogon, userName, logonCode);
        if (logonCode != 0) {
            PrintLog(kLogonFailed, logonCode);
            return AsCode(logonCode);
        }

        // Takes effect on the calling thread alone, so the read below has to run on this same
        // thread to use the credentials.
        const std::uint32_t impersonationCode = session_->ImpersonateLoggedOnUser(logonToken_);
        PrintLog(kImpersonation, impersonationCode == 0 ? 1 : 0, impersonationCode);
        // The thread keeps its impersonation after the handle is closed, so the token is not
        // needed for the read.
        session_->CloseToken(logonToken_);
        logonToken_ = 0;
        // Runs whatever the impersonation returned. Its own result is not passed on here; callers
        // get it from LastReadResult.
        LoadScopeConfigurations();
        // Success is told by the impersonation's own result, not by a later, unrelated code.
        return AsCode(impersonationCode);
    });
}

// The slot must be one of the two members guarded by addressMutex_. The old value is swapped out
// under the lock, and the log line is written from local copies afterwards.
std::int32_t CPxeCore::ReplaceAddress(std::wstring& slot, std::wstring address, std::wstring_view logFormat) {
    return Guarded(kReplaceAddressLine, kOwnFailure, [&]() -> std::int32_t {
        std::wstring previous;
        {
            std::lock_guard lock(addressMutex_);
            previous = std::exchange(slot, address);
        }
        PrintLog(logFormat, previous, address);
        return 0;
    });
}

// Changes only the stored text. An open connection stays with the former server until
// ConnectToServer is called again for the new one.
std::int32_t CPxeCore::setDhcpServerIp(std::wstring address) {
    return ReplaceAddress(dhcpServerAddress_, std::move(address), kDhcpServerChange);
}

std::int32_t CPxeCore::SetPxeIpAddress(std::wstring address) {
    return ReplaceAddress(pxeServerAddress_, std::move(address), kPxeAddressChange);
}

std::wstring CPxeCore::GetDhcpServerIp() const { return ServerAddress(); }

// Locks for the copy, because another thread may be replacing the address.
std::wstring CPxeCore::GetPxeIpAddress() const {
    std::lock_guard lock(addressMutex_);
    return pxeServerAddress_;
}

// Takes no lock and relies on the rule that one thread owns the core at a time. The caller gets a
// copy that a later read does not change.
ScopeOptionMap CPxeCore::GetScopeOptionMap() const { return scopeOptions_; }

bool CPxeCore::IsPolicyApiUnavailable() const { return policyApiUnavailable_; }

bool CPxeCore::ServerAcceptsUnauthenticated() const {
    // Answers false without a session. The question is asked by remote name, so it fits the last
    // connection only while the server address is unchanged.
    return Guarded(kAcceptsUnauthenticatedLine, false,
                   [&] { return session_ && session_->AcceptsUnauthenticated(RemoteNameOf(ServerAddress())); });
}

void CPxeCore::CancelCalls() {
    // session_ is set once at construction; the port's cancel is safe from any thread.
    Guarded(kCancelCallsLine, [&] {
        // Must not take connectionMutex_: ConnectToServer holds it during the network call, so
        // waiting for it would delay the cancel until the very call it should end had finished.
        if (session_) session_->CancelCalls();
    });
}

std::wstring CPxeCore::LastFailureDetail() const {
    return Guarded(kLastFailureDetailLine, std::wstring(), [&]() -> std::wstring {
        if (session_) return session_->LastFailureDetail();
        return {};
    });
}

}  // namespace Dhcp
