/*
 * Reads and writes the boot file name and TFTP server name options of a Windows DHCP server, for
 * the whole server and per subnet. Initialization binds the policy calls and takes default
 * addresses from the local adapters; a login then reads all scopes into the option map. An update
 * runs inside a write batch and either creates a vendor class, a policy and options for one boot
 * mode or sets plain options. Reads and writes share one flag saying that the policy calls are
 * missing: it steers both onto the plain path, and a full read resets it.
 */
#include "dhcp/PxeCore.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "foundation/LogWrapper.h"
#include "foundation/SecretText.h"
#include "foundation/TextEncoding.h"
#include "platform/SystemMessages.h"

namespace Dhcp {

namespace {

constexpr wchar_t kUnitName[] = L"PxeCore";
constexpr wchar_t kDashes[] = L"--------------------------------------------------------------------------------";
// Stands for failures that have no system code: a collaborator that was not supplied, an unknown
// boot mode or a caught exception. System codes go through AsCode instead.
constexpr std::int32_t kOwnFailure = -1;
constexpr std::uint32_t kAdapterBufferBytes = 15000;
constexpr int kMaxAdapterQueries = 3;
constexpr std::uint32_t kSubnetsPerCall = 1000;
constexpr std::uint32_t kVendorClassFlags = 3;

// Called from catch (...) blocks, where no exception text is at hand, so the last argument is
// empty and the handler's line number identifies the place.
void LogUnhandledException(int line) { PrintLog(L"[%s:%d] Caught Unhandled exception  %s", kUnitName, line, L""); }

// A format that cannot be applied yields an empty text, so a log line may lose its detail but the
// operation goes on.
template <typename... Args>
std::wstring Format(std::wstring_view format, const Args&... args) {
    return Tessaly::FormatWide(format, args...).value_or(std::wstring());
}

// Changes a system code to the signed type the public methods return. 0 stays 0 and small codes
// keep their value, while codes from 0x80000000 up turn negative.
std::int32_t AsCode(std::uint32_t code) { return static_cast<std::int32_t>(code); }

// One spelling for connecting, cancelling and the unauthenticated check, so a cancel names the
// same resource as the connect did.
std::wstring RemoteNameOf(const std::wstring& serverAddress) { return L"\\\\" + serverAddress; }

std::wstring WithBackslashes(std::wstring userName) {
    std::replace(userName.begin(), userName.end(), L'/', L'\\');
    return userName;
}

// A global scope contains the option id, so a scope built for one option does not fit another;
// callers build one per option.
Platform::DhcpOptionScope GlobalScope(std::uint32_t optionId) {
    Platform::DhcpOptionScope scope;
    scope.type = Platform::DhcpOptionScopeType::Global;
    scope.globalOptionIds = {optionId};
    return scope;
}

// A subnet scope carries the subnet's address as a number and no option id, so one scope serves
// both options of a subnet read.
Platform::DhcpOptionScope SubnetScope(const std::wstring& subnetAddress) {
    Platform::DhcpOptionScope scope;
    scope.type = Platform::DhcpOptionScopeType::Subnet;
    scope.subnetAddress = ParseIpAddress(subnetAddress);
    return scope;
}

// Parses scopeAddress only for a subnet; for the server scope that field may hold the server's own
// address, which is not a subnet.
Platform::DhcpOptionScope RequestScope(std::uint32_t optionId, const UpdateRequest& request) {
    return request.isServerScope ? GlobalScope(optionId) : SubnetScope(request.scopeAddress);
}

// The last element decides the value and its type.
void ConvertOptionValue(const Platform::DhcpOptionValue& option, BootOptionValue& value) {
    // The policy name and boot mode stay as the caller set them, and an option without elements
    // changes neither the value nor its type.
    value.optionId = option.optionId;
    value.optionName = GetOptionIdName(option.optionId);
    for (const Platform::DhcpOptionElement& element : option.elements) {
        if (element.type == Platform::kDhcpIpAddressElement) {
            value.valueType = kValueTypeIpAddress;
            value.value = ConvertToIpAddress(element.ipAddress);
        } else {
            value.valueType = kValueTypeString;
            value.value = element.text;
        }
    }
}

// A failed call may still have handed a buffer back; it goes back to the API too.
void ReleaseIfFilled(Platform::DhcpServerApi& api, Platform::DhcpOptionValue& option) {
    // A nonzero id or at least one element is taken as the sign of a filled buffer; an option with
    // neither is not handed back.
    if (option.optionId != 0 || !option.elements.empty()) api.ReleaseOptionValue(option);
}

// The reverse of ConvertOptionValue, with one element: any value type other than an IP address is
// sent as text.
std::vector<Platform::DhcpOptionElement> OptionData(const BootOptionValue& value) {
    Platform::DhcpOptionElement element;
    if (value.valueType == kValueTypeIpAddress) {
        element.type = Platform::kDhcpIpAddressElement;
        element.ipAddress = ParseIpAddress(value.value);
    } else {
        element.type = Platform::kDhcpStringElement;
        element.text = value.value;
    }
    return {element};
}

std::wstring Ipv4TextOf(const Platform::AdapterUnicastAddress& address) {
    // Other families have no IPv4 form; they read as the unspecified address.
    return address.family == Platform::AddressFamily::IPv4 ? address.address : std::wstring(L"0.0.0.0");
}

// Process-wide counters of the adapter log, as the adapter listing numbers them across runs.
std::atomic<std::int32_t> g_adapterLogIndex{0};
std::atomic<std::int32_t> g_unicastLogIndex{0};

// Brackets one read of the server, also when the read ends early.
class ReadPass {
public:
    // If BeginReadPass throws, the object was never completed and its destructor does not run, so
    // an end is sent only for a pass that began. The name is held by value, so both calls name the
    // same server even if the configured address changes during the read.
    ReadPass(Platform::DhcpServerApi& api, std::wstring server) : api_(api), server_(std::move(server)) {
        api_.BeginReadPass(server_);
    }
    ~ReadPass() {
        // An exception leaving a destructor would terminate the program, so a failing end is
        // logged and dropped.
        try {
            api_.EndReadPass(server_);
        } catch (...) {
            LogUnhandledException(__LINE__);
        }
    }
    // A copy would end the same pass a second time from its own destructor.
    ReadPass(const ReadPass&) = delete;
    ReadPass& operator=(const ReadPass&) = delete;

private:
    // A reference, so the API object must outlive the pass; in ReadAllScopes the member api_ keeps
    // it alive.
    Platform::DhcpServerApi& api_;
    std::wstring server_;
};

}  // namespace

// Shares ownership of the three collaborators. A null one is accepted: the methods that use one
// either test it first or are called after such a test.
CPxeCore::CPxeCore(std::shared_ptr<Platform::DhcpServerApi> dhcpApi, std::shared_ptr<Platform::ServerSession> session,
                   std::shared_ptr<Platform::AdapterSource> adapters)
    : api_(std::move(dhcpApi)), session_(std::move(session)), adapters_(std::move(adapters)) {}

// Undoes a login: reverts the impersonation, then cancels the connection to the server. Without a
// session there is nothing to undo.
CPxeCore::~CPxeCore() {
    try {
        if (session_) {
            // Waits for a login worker still connecting, so the cancel follows its connection.
            std::lock_guard lock(connectionMutex_);
            session_->RevertToSelf();
            session_->CancelConnection(RemoteNameOf(ServerAddress()), true);
        }
    } catch (...) {
        LogUnhandledException(__LINE__);
    }
}

// Returns a copy made under the lock, so callers hold no address lock while they talk to the
// server. It may be called with connectionMutex_ held, as the destructor does; code holding
// addressMutex_ must therefore not take connectionMutex_, or two threads could wait for each
// other.
std::wstring CPxeCore::ServerAddress() const {
    std::lock_guard lock(addressMutex_);
    return dhcpServerAddress_;
}

// ---------------------------------------------------------------------------------------------
// Connection

void CPxeCore::LoadDhcpApi() {
    try {
        // Starts with nothing bound, so a repeated Initialize does not keep results of the earlier
        // one.
        entryPoints_ = {};
        if (!api_) {
            PrintLog(L"Unable to load dhcpsapi.dll.");
            return;
        }
        // One row per policy call: the member that records it as bound, the text logged when it is
        // missing, and whether its absence marks the policy API as unavailable.
        struct Binding {
            Platform::DhcpPolicyCall call;
            bool PolicyEntryPoints::*entryPoint;
            const wchar_t* missingText;
            bool setsUnavailable;
        };
        static const Binding bindings[] = {
            {Platform::DhcpPolicyCall::CreateClass, &PolicyEntryPoints::createClass,
             L"CPxeCore::Unable to find the symbol for DhcpCreateClass in dll. Failed to create the class in dhcp "
             L"server",
             false},
            {Platform::DhcpPolicyCall::CreatePolicy, &PolicyEntryPoints::createPolicy,
             L"CPxeCore::Unable to find the symbol for DhcpV4CreatePolicy in dll. Failed to create the class in dhcp "
             L"server",
             true},
            {Platform::DhcpPolicyCall::SetOptionValueV4, &PolicyEntryPoints::setOptionValueV4,
             L"CPxeCore::Unable to find the symbol for DhcpV4SetOptionValue in dll. Failed to create the class in dhcp "
             L"server",
             true},
            {Platform::DhcpPolicyCall::GetOptionValueV4, &PolicyEntryPoints::getOptionValueV4,
             L"CPxeCore::Unable to find the symbol for DhcpV4GetOptionValue in dll. Failed to create the class in dhcp "
             L"server",
             true},
        };
        // Binding stops at the first missing call, so the rows after it stay unbound too. If
        // CreatePolicy is absent, createClass is bound and the other three are not. If CreateClass
        // is absent, all four are unbound without the flag being set here; the next server policy
        // read finds getOptionValueV4 unbound and sets it.
        for (const Binding& binding : bindings) {
            if (!api_->OffersPolicyCall(binding.call)) {
                PrintLog(binding.missingText);
                if (binding.setsUnavailable) policyApiUnavailable_ = true;
                return;
            }
            entryPoints_.*binding.entryPoint = true;
        }
    } catch (...) {
        LogUnhandledException(__LINE__);
    }
}

// Binds the policy calls before looking at the adapter source, so they are bound even when the
// adapters cannot be listed. Returns 0 once the listing worked, also when no adapter matched and
// both addresses kept their old values.
std::int32_t CPxeCore::Initialize() {
    try {
        LoadDhcpApi();
        if (!adapters_) return kOwnFailure;

        std::vector<Platform::NetworkAdapter> adapters;
        std::uint32_t bufferBytes = kAdapterBufferBytes;
        // Starts as an overflow so that the loop makes its first query. The list can grow between
        // two calls, hence up to three tries; a third overflow is returned as the error.
        std::uint32_t code = Platform::kErrorBufferOverflow;
        for (int query = 0; query < kMaxAdapterQueries && code == Platform::kErrorBufferOverflow; ++query) {
            adapters.clear();
            code = adapters_->QueryAdapters(bufferBytes, adapters);
        }
        if (code != 0) {
            // The code is returned either way; just the log lines depend on the system having a
            // text for it.
            const std::wstring cause = Platform::SystemMessageText(code);
            if (!cause.empty()) {
                PrintLog(kDashes);
                PrintLog(L"CPxeCore::Initialize() %s",
                         Format(L"Unable to get the adapters info. Failed to retrive the configuration settings. "
                                L"Cause : %s",
                                cause));
                PrintLog(kDashes);
            }
            return AsCode(code);
        }

        LogAdapters(adapters);

        // Takes at most one address from each adapter that is up and not a loopback. The break
        // below leaves the address loop alone, so with two matching adapters the later one sets
        // the PXE address last.
        for (const Platform::NetworkAdapter& adapter : adapters) {
            if (adapter.interfaceType == Platform::kIfTypeSoftwareLoopback ||
                adapter.operStatus != Platform::kOperStatusUp) {
                continue;
            }
            for (const Platform::AdapterUnicastAddress& address : adapter.unicastAddresses) {
                const std::wstring text = Ipv4TextOf(address);
                // The flags must equal the DNS-eligible value exactly; an address with a further
                // flag bit set is passed over.
                if (address.flags != Platform::kAddressDnsEligible || text == L"0.0.0.0") continue;
                {
                    // The lock covers the assignment and is released before logging, so a slow log
                    // cannot hold up readers of the address.
                    std::lock_guard lock(addressMutex_);
                    pxeServerAddress_ = text;
                }
                PrintLog(L"CPxeCore::Initialize() Local Ip Address : %s", text);
                // An adapter that reports no DHCP server leaves the current one in place, whether
                // it came from an earlier adapter or from setDhcpServerIp.
                if (!adapter.dhcpServer.empty()) {
                    {
                        std::lock_guard lock(addressMutex_);
                        dhcpServerAddress_ = adapter.dhcpServer;
                    }
                    PrintLog(L"CPxeCore::Initialize() DHCP Server IP Address : %s", adapter.dhcpServer);
                }
                break;
            }
        }
        return 0;
    } catch (...) {
        LogUnhandledException(__LINE__);
    }
    return kOwnFailure;
}

// Logs the properties of each adapter but the addresses only of those that are up and not
// loopback, the same test by which Initialize skips adapters.
void CPxeCore::LogAdapters(const std::vector<Platform::NetworkAdapter>& adapters) {
    for (const Platform::NetworkAdapter& adapter : adapters) {
        // The counter is raised before it is printed: a first listing of three adapters is
        // numbered 1 to 3, and the next listing in the same process continues at 4.
        PrintLog(L"******************************* Adapter Info Index %d ******************************",
                 ++g_adapterLogIndex);
        PrintLog(L"\tFriendly Name: %s", adapter.friendlyName);
        PrintLog(L"CPxeCore::Initialize()\tOperStatus: %ld", adapter.operStatus);
        PrintLog(L"CPxeCore::Initialize()\tAdapter name: %s", adapter.name);
        PrintLog(L"CPxeCore::Initialize()\tDescription: %s", adapter.description);
        PrintLog(L"CPxeCore::Initialize()\tMetric: %ld", adapter.ipv4Metric);
        PrintLog(L"CPxeCore::Initialize()\tFlag: %ld", adapter.flags);
        PrintLog(L"CPxeCore::Initialize()\tRegisterAdapterSuffix:  %ld",
                 (adapter.flags & Platform::kAdapterRegisterAdapterSuffix) ? 1 : 0);
        PrintLog(L"CPxeCore::Initialize()\tConnectionType:  %ld", adapter.connectionType);
        PrintLog(L"CPxeCore::Initialize()\tTunnelType:  %d", adapter.tunnelType);
        PrintLog(L"CPxeCore::Initialize()\tReceiveOnly: %ld", (adapter.flags & Platform::kAdapterReceiveOnly) ? 1 : 0);
        PrintLog(L"CPxeCore::Initialize()\tIftype %ld", adapter.interfaceType);
        if (adapter.operStatus != Platform::kOperStatusUp ||
            adapter.interfaceType == Platform::kIfTypeSoftwareLoopback) {
            continue;
        }
        for (const Platform::AdapterUnicastAddress& address : adapter.unicastAddresses) {
            PrintLog(L"CPxeCore::Initialize()\t-------------------Unicast Index  %d ----------------------------------",
                     ++g_unicastLogIndex);
            PrintLog(L"CPxeCore::Initialize()\tUnicast Address: %s", address.address);
            PrintLog(L"CPxeCore::Initialize()\tUnicast Flag: %d", address.flags);
            PrintLog(L"CPxeCore::Initialize()\tDad State: %ld", address.dadState);
            PrintLog(L"CPxeCore::Initialize()\tPrefix Origin: %ld", address.prefixOrigin);
        }
    }
}

// Connects to the server's remote name with the given account and returns 0, the system's code or
// -1. The mutex covers the cancel and the add together, so two logins cannot interleave and the
// destructor waits for one in progress.
std::int32_t CPxeCore::ConnectToServer(std::wstring userName, std::wstring password) {
    const Tessaly::WipeOnExit wipe(password);  // this copy of the password goes with the call
    try {
        if (!session_) return kOwnFailure;
        const std::wstring remoteName = RemoteNameOf(ServerAddress());
        std::lock_guard lock(connectionMutex_);
        // Windows refuses a second connection to the same server under another user name, so an
        // earlier one is dropped first. The result is ignored because there may be nothing to
        // cancel.
        session_->CancelConnection(remoteName, true);
        userName = WithBackslashes(std::move(userName));
        PrintLog(L"CPxeCore::ConnectToServer() User: %s, Path: %s", userName, remoteName);
        const std::uint32_t code = session_->AddConnection(remoteName, password, userName);
        if (code != 0) {
            PrintLog(L"CPxeCore::ConnectToServer() Add Connection Error: %d", code);
            return AsCode(code);
        }
        PrintLog(L"CPxeCore::ConnectToServer() Success, Last Error (%d)", 0);
        return 0;
    } catch (...) {
        LogUnhandledException(__LINE__);
    }
    return kOwnFailure;
}

// Logs the user on, impersonates the account and then reads all scopes. The returned code covers
// logon and impersonation; how the read went is kept in lastReadResult_.
std::int32_t CPxeCore::Server(std::wstring userName, std::wstring password) {
    const Tessaly::WipeOnExit wipe(password);  // this copy of the password goes with the call
    try {
        if (!session_) return kOwnFailure;
        userName = WithBackslashes(std::move(userName));
        std::wstring domain;
        std::wstring account = userName;
        // Splits at the first backslash: CORP\admin gives domain CORP and account admin. A name
        // without a backslash, or one that begins with it, has no domain part and takes the server
        // address instead.
        if (const auto separator = userName.find(L'\\'); separator != std::wstring::npos) {
            domain = userName.substr(0, separator);
            account = userName.substr(separator + 1);
        }
        if (domain.empty()) domain = ServerAddress();

        Platform::LogonToken token = 0;
        const std::uint32_t logonCode = session_->LogonUser(account, domain, password, token);
        // The member holds a token just from here to the close below; a failed logon stores 0,
        // whatever the call left in the local variable.
        logonToken_ = logonCode == 0 ? token : 0;
        PrintLog(L"CPxeCore::Server Username: %s , LastError (%d)", userName, logonCode);
        if (logonCode != 0) {
            PrintLog(L"CPxeCore::Server User Error: %d", logonCode);
            return AsCode(logonCode);
        }

        const std::uint32_t impersonationCode = session_->ImpersonateLoggedOnUser(logonToken_);
        PrintLog(L"IsSuccess %d, Retval(%d)", impersonationCode == 0 ? 1 : 0, impersonationCode);
        // The token is not needed after the impersonation call, and zeroing the member keeps a
        // closed handle from staying behind. The impersonation itself is ended by RevertToSelf in
        // the destructor.
        session_->CloseToken(logonToken_);
        logonToken_ = 0;
        // Must follow the impersonation call, so that the server sees the requests as coming from
        // the account that logged on.
        LoadScopeConfigurations();
        // Success is told by the impersonation's own result, not by a later, unrelated code.
        return AsCode(impersonationCode);
    } catch (...) {
        LogUnhandledException(__LINE__);
    }
    return kOwnFailure;
}

// Stores a new address and logs the old and the new one. The slot must be one of the two address
// members guarded by addressMutex_, and the format needs two %s, old address first.
std::int32_t CPxeCore::ReplaceAddress(std::wstring& slot, std::wstring address, std::wstring_view logFormat) {
    try {
        std::wstring previous;
        {
            // Swaps under the lock and logs after it. The address is copied into the slot, not
            // moved, because the log line still needs it.
            std::lock_guard lock(addressMutex_);
            previous = std::exchange(slot, address);
        }
        PrintLog(logFormat, previous, address);
        return 0;
    } catch (...) {
        LogUnhandledException(__LINE__);
    }
    return kOwnFailure;
}

std::int32_t CPxeCore::setDhcpServerIp(std::wstring address) {
    return ReplaceAddress(dhcpServerAddress_, std::move(address),
                          L"CPxeCore::setDhcpServerIp() Current DHCP Server IP %s Changing DHCP Server IP %s");
}

std::int32_t CPxeCore::SetPxeIpAddress(std::wstring address) {
    return ReplaceAddress(pxeServerAddress_, std::move(address),
                          L"CPxeCore::SetPxeIpAddress() Current PXE IP %s Changing PXE IP %s");
}

std::wstring CPxeCore::GetDhcpServerIp() const { return ServerAddress(); }

std::wstring CPxeCore::GetPxeIpAddress() const {
    std::lock_guard lock(addressMutex_);
    return pxeServerAddress_;
}

// Returns a copy, so a caller's map does not change when a later read refills the member.
ScopeOptionMap CPxeCore::GetScopeOptionMap() const { return scopeOptions_; }

bool CPxeCore::IsPolicyApiUnavailable() const { return policyApiUnavailable_; }

// Without a session, or after an exception, the answer is the same as for a server that refuses.
bool CPxeCore::ServerAcceptsUnauthenticated() const {
    try {
        return session_ && session_->AcceptsUnauthenticated(RemoteNameOf(ServerAddress()));
    } catch (...) {
        LogUnhandledException(__LINE__);
    }
    return false;
}

std::wstring CPxeCore::LastFailureDetail() const {
    try {
        if (session_) return session_->LastFailureDetail();
    } catch (...) {
        LogUnhandledException(__LINE__);
    }
    return {};
}

// Reaching the end of the subnet list is no failure: for a server without subnets ReadAllScopes
// may return the no-more-items code as it is, and that must not be reported as an error.
bool CPxeCore::IsReadFailure(std::int32_t readResult) {
    return readResult != 0 && readResult != AsCode(Platform::kDhcpNoMoreItems);
}

// ---------------------------------------------------------------------------------------------
// Reading

std::int32_t CPxeCore::LoadScopeConfigurations() {
    // The result is also stored because Server calls this method without passing its result on.
    lastReadResult_ = ReadAllScopes();
    return lastReadResult_;
}

// Rebuilds what is known of the server: first the subnet list, then the server-wide options under
// the server's address, then each subnet under its own. Old results are cleared before the first
// request, so a failed read leaves empty or partial maps, not a mixture of two reads.
std::int32_t CPxeCore::ReadAllScopes() {
    try {
        // Cleared so that a server changed since the last read is judged afresh. The server policy
        // read sets it again when the call is unbound or the server does not offer it.
        policyApiUnavailable_ = false;
        scopeOptions_.clear();
        nextServers_.clear();
        readWarnings_.clear();
        if (!api_) return kOwnFailure;
        const std::wstring server = ServerAddress();
        // A named object, so the pass stays open until the method returns or throws. The warnings
        // are fetched after it has begun.
        ReadPass pass(*api_, server);
        readWarnings_ = api_->ReadPassWarnings();

        // Follow the resume handle to the end: one call returns at most kSubnetsPerCall subnets.
        std::vector<std::uint32_t> subnets;
        std::uint32_t resumeHandle = 0;
        std::uint32_t code = 0;
        // Success and more-data both lead to another call; any other code, or a batch without
        // entries, ends the loop. With 1500 subnets, two full-as-possible calls bring 1000 and
        // 500, and a third finds nothing more.
        for (;;) {
            std::vector<std::uint32_t> batch;
            std::uint32_t elementsRead = 0;
            std::uint32_t elementsTotal = 0;
            code = api_->EnumSubnets(server, resumeHandle, kSubnetsPerCall, batch, elementsRead, elementsTotal);
            if (code != 0 && code != Platform::kErrorMoreData) break;
            // Uses the smaller of the reported count and the entries delivered, so a count larger
            // than the batch cannot lead past its end.
            const std::size_t received = std::min<std::size_t>(elementsRead, batch.size());
            subnets.insert(subnets.end(), batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(received));
            // An answer without entries makes no progress; without this exit, a server repeating
            // it would keep the loop running.
            if (received == 0) break;
        }
        PrintLog(L"DHCP IP Address %s, Elements read %d ", server, subnets.size());
        // More-data can be the last code when an empty batch ended the loop, and no-more-items is
        // the normal end, so neither counts as a failure.
        const bool enumerationFailed =
            code != 0 && code != Platform::kErrorMoreData && code != Platform::kDhcpNoMoreItems;
        if (enumerationFailed) {
            PrintErrorLog(L"CPxeCore::LoadScopeConfigurations() Listing the subnets stopped after %d subnets. Code: %d",
                          subnets.size(), code);
        }
        // Without subnets nothing further is read, the server-wide options included, and the
        // caller gets the code of the listing.
        if (subnets.empty()) return AsCode(code);

        std::vector<BootOptionValue> values;
        // The modes append to one shared list. Their results are not looked at, since a mode may
        // simply have no policy; but once the flag is set the remaining modes would meet the same
        // obstacle, so the loop stops.
        for (BootMode mode : {BootMode::Legacy, BootMode::UefiX86, BootMode::UefiX64}) {
            RetrieveConfigurationFromServerPolicies(mode, values);
            if (policyApiUnavailable_) break;
        }
        // Plain options follow the policy ones in the same list. The address argument plays no
        // part in a server-wide read.
        RetrieveConfigurationFromServerForSingleBoot(true, std::string(), values);
        scopeOptions_[server] = std::move(values);
        ReadNextServers(server, GlobalScope(kOptionTftpServerName));

        for (std::uint32_t subnet : subnets) {
            // The list was moved into the map, which leaves its contents unspecified, so it is
            // emptied before being filled again.
            values.clear();
            const std::wstring address = ConvertToIpAddress(subnet);
            if (!policyApiUnavailable_) {
                for (BootMode mode : {BootMode::Legacy, BootMode::UefiX86, BootMode::UefiX64}) {
                    RetrieveConfigurationFromSubnetPolicies(address, mode, values);
                }
            }
            // Done whether or not policies were read, since a scope can hold plain options beside
            // those of its policies.
            RetrieveConfigurationFromServerForSingleBoot(false, Tessaly::NarrowToBytes(address), values);
            scopeOptions_[address] = std::move(values);
            ReadNextServers(address, SubnetScope(address));
        }
        // A listing cut short is a failure even though the subnets received were read.
        return enumerationFailed ? AsCode(code) : 0;
    } catch (...) {
        LogUnhandledException(__LINE__);
    }
    return kOwnFailure;
}

// Asks for the next-server address of each boot mode and files those found under the key. Needs
// api_ to be set, which ReadAllScopes has checked before calling.
void CPxeCore::ReadNextServers(const std::wstring& key, const Platform::DhcpOptionScope& scope) {
    // Firmware that ignores option 66 asks the siaddr; only the command line's report shows it, so
    // the read takes it where the server keeps one and leaves the boot configuration alone.
    std::map<BootMode, std::wstring> modes;
    // Without the policy calls the policy name is empty, so each mode puts the same question to
    // the server. An error and an address of 0 are treated alike: the mode gets no entry.
    for (const BootModeNames& names : AllBootModeNames()) {
        const std::wstring policy = policyApiUnavailable_ ? std::wstring() : std::wstring(names.name);
        std::uint32_t address = 0;
        if (api_->V4GetNextServer(ServerAddress(), policy, scope, address) != 0 || address == 0) continue;
        // The first octet sits in the top byte: 0x0A000205 gives 10, 0, 2 and 5, joined by dots.
        modes[names.mode] = std::to_wstring(address >> 24) + L"." + std::to_wstring((address >> 16) & 0xFF) + L"." +
                            std::to_wstring((address >> 8) & 0xFF) + L"." + std::to_wstring(address & 0xFF);
    }
    // A key is present just when at least one mode has an address, so readers do not meet empty
    // inner maps.
    if (modes.empty())
        nextServers_.erase(key);
    else
        nextServers_[key] = std::move(modes);
}

// Reads one option of one policy into value, which is filled only on success. The caller must have
// checked api_, because the release calls use it without a test.
std::uint32_t CPxeCore::ReadPolicyOption(std::uint32_t optionId, const std::wstring& policyName,
                                         const Platform::DhcpOptionScope& scope, BootOptionValue& value) {
    Platform::DhcpOptionValue option;
    // An unbound entry point answers like a server that does not offer the call.
    const std::uint32_t code =
        entryPoints_.getOptionValueV4
            ? api_->V4GetOptionValue(ServerAddress(), 0, optionId, policyName, std::wstring(), scope, option)
            : Platform::kDhcpCallNotOffered;
    if (code == 0) {
        // The conversion has to come first: once the option is released, its contents can no
        // longer be relied on.
        ConvertOptionValue(option, value);
        api_->ReleaseOptionValue(option);
    } else {
        ReleaseIfFilled(*api_, option);
    }
    return code;
}

namespace {

constexpr wchar_t kServerPolicyRead[] = L"CPxeCore::RetrieveConfigurationFromServerPolicies() %s";
constexpr wchar_t kSubnetPolicyRead[] = L"CPxeCore::RetrieveConfigurationFromSubnetPolicies() %s";

// How one policy read words its failure.
struct PolicyReadFailureTexts {
    const wchar_t* policyNotFound;  // appended for 20111
    bool stopAfterPrefix;           // nothing follows the prefixed line
    bool otherCauseIsError;         // the system's text for other codes goes out at error level
};

// Dashes, the prefixed message, then the message with its cause and closing dashes.
void LogPolicyReadFailure(const wchar_t* prefixFormat, std::uint32_t code, const PolicyReadFailureTexts& texts) {
    PrintLog(kDashes);
    std::wstring message = Format(L"Failed to retrieve the configuration details. Code: %d ", code);
    PrintLog(prefixFormat, message);
    if (texts.stopAfterPrefix) return;
    // Two DHCP codes get a wording of their own; the others take the system's text, and a code
    // without one adds nothing but the closing dashes.
    if (code == Platform::kDhcpPolicyNotFound) {
        message += texts.policyNotFound;
        PrintLog(L"%s", message);
    } else if (code == Platform::kDhcpSubnetNotPresent) {
        message += L"Cause: Specified Scope does not exist on the DHCP server";
        PrintLog(L"%s", message);
    } else if (const std::wstring cause = Platform::SystemMessageText(code); !cause.empty()) {
        message += L"Cause: " + cause;
        if (texts.otherCauseIsError)
            PrintErrorLog(L"%s", message);
        else
            PrintLog(L"%s", message);
    }
    PrintLog(kDashes);
}

}  // namespace

// Appends the boot file name and then the TFTP server name of one mode's server-wide policy. When
// the second read fails, the first entry stays in the list. Each failure returns -1; ReadAllScopes
// goes by policyApiUnavailable_ instead.
std::int32_t CPxeCore::RetrieveConfigurationFromServerPolicies(BootMode mode, std::vector<BootOptionValue>& values) {
    try {
        const BootModeNames* names = FindBootModeNames(mode);
        if (names == nullptr) {
            PrintLog(L"Unknown boot name");
            return kOwnFailure;
        }
        BootOptionValue value;
        value.bootMode = mode;
        value.policyName = std::wstring(names->name);
        // An unbound call is noticed before any request is sent. The flag then sends the rest of
        // the read, and later updates, to the plain options.
        if (!api_ || !entryPoints_.getOptionValueV4) {
            policyApiUnavailable_ = true;
            return kOwnFailure;
        }

        std::uint32_t code =
            ReadPolicyOption(kOptionBootFileName, value.policyName, GlobalScope(kOptionBootFileName), value);
        if (code == 0) {
            values.push_back(value);
        } else {
            // The server does not offer the policy calls: only the flag follows.
            const bool notOffered = code == Platform::kDhcpCallNotOffered;
            LogPolicyReadFailure(kServerPolicyRead, code, {L"Cause: No Policies configured ", notOffered, true});
            if (notOffered) policyApiUnavailable_ = true;
            return kOwnFailure;
        }

        // The same object is filled again, so mode and policy name carry over to the second entry.
        // The first read has just shown that the server offers the call, so the flag is not
        // considered again.
        code = ReadPolicyOption(kOptionTftpServerName, value.policyName, GlobalScope(kOptionTftpServerName), value);
        if (code != 0) {
            LogPolicyReadFailure(kServerPolicyRead, code, {L"No Policies configured ", false, false});
            return kOwnFailure;
        }
        values.push_back(value);
        return 0;
    } catch (...) {
        LogUnhandledException(__LINE__);
    }
    return kOwnFailure;
}

// The subnet counterpart of the server-wide policy read. It does not touch policyApiUnavailable_:
// ReadAllScopes calls it only while that flag is clear, after the server-wide read has tried the
// calls. Here too the boot file entry stays when the TFTP read fails.
std::int32_t CPxeCore::RetrieveConfigurationFromSubnetPolicies(const std::wstring& subnetAddress, BootMode mode,
                                                               std::vector<BootOptionValue>& values) {
    try {
        const BootModeNames* names = FindBootModeNames(mode);
        if (names == nullptr) {
            PrintLog(L"Unknown boot name");
            return kOwnFailure;
        }
        if (!api_) return kOwnFailure;
        BootOptionValue value;
        value.bootMode = mode;
        value.policyName = std::wstring(names->name);
        const Platform::DhcpOptionScope scope = SubnetScope(subnetAddress);

        std::uint32_t code = ReadPolicyOption(kOptionBootFileName, value.policyName, scope, value);
        if (code != 0) {
            LogPolicyReadFailure(kSubnetPolicyRead, code, {L"Cause: No Policies configured ", false, false});
            return kOwnFailure;
        }
        values.push_back(value);

        code = ReadPolicyOption(kOptionTftpServerName, value.policyName, scope, value);
        if (code != 0) {
            std::wstring message = code == Platform::kDhcpPolicyNotFound
                                       ? Format(L"Failed to retrieve the configuration details. Code: %d", code)
                                       : Format(L"Failed to retrieve the configuration details. Code: %d ", code);
            PrintLog(L"CPxeCore::RetrieveConfigurationFromSubnetPolicies() %s", message);
            PrintLog(kDashes);
            if (code == Platform::kDhcpPolicyNotFound) {
                message += L"Cause: No Policies configured ";
                PrintLog(L"%s", message);
            } else if (code == Platform::kDhcpSubnetNotPresent) {
                message += L"Cause:Specified Scope does not exist on the DHCP server ";
                PrintLog(L"%s", message);
            } else if (const std::wstring cause = Platform::SystemMessageText(code); !cause.empty()) {
                // The line with the code has already gone out above, so the system's cause
                // replaces the message here instead of being appended to it.
                message = Format(L"Cause : %s", cause);
                PrintErrorLog(L"%s", message);
            }
            PrintLog(kDashes);
            return kOwnFailure;
        }
        values.push_back(value);
        return 0;
    } catch (...) {
        LogUnhandledException(__LINE__);
    }
    return kOwnFailure;
}

// Reads the two options that lie outside any policy. The reads are independent: a missing boot
// file name is logged but does not stop the TFTP read, and the returned code is that of the TFTP
// read alone.
std::int32_t CPxeCore::RetrieveConfigurationFromServerForSingleBoot(bool serverScope, const std::string& subnetAddress,
                                                                    std::vector<BootOptionValue>& values) {
    std::uint32_t tftpCode = 0;
    try {
        if (!api_) return kOwnFailure;
        const std::wstring server = ServerAddress();
        const std::wstring subnet = Tessaly::WidenBytes(subnetAddress);
        // Reads one option and appends it only on success, so the list grows by none, one or two
        // entries. The scope is built per call because the global form depends on the option id.
        auto read = [&](std::uint32_t optionId) {
            Platform::DhcpOptionValue option;
            const Platform::DhcpOptionScope scope = serverScope ? GlobalScope(optionId) : SubnetScope(subnet);
            const std::uint32_t code = api_->GetOptionValue(server, optionId, scope, option);
            if (code == 0) {
                BootOptionValue value;
                ConvertOptionValue(option, value);
                values.push_back(value);
                api_->ReleaseOptionValue(option);
            } else {
                ReleaseIfFilled(*api_, option);
            }
            return code;
        };

        const std::uint32_t bootFileCode = read(kOptionBootFileName);
        if (bootFileCode != 0) {
            PrintLog(kDashes);
            PrintLog(L"Failed to retrieve the Boot Filename value from the DHCP server");
            if (bootFileCode == Platform::kDhcpSubnetNotPresent) PrintLog(L"\nGiven Scope not Present in the server");
            PrintLog(kDashes);
        }
        PrintLog(L"CPxeCore::RetrieveConfigurationFromServerForSingleBoot() retrieving boot file name Return Code(%d)",
                 bootFileCode);

        tftpCode = read(kOptionTftpServerName);
        if (tftpCode != 0) {
            PrintLog(kDashes);
            PrintLog(L"Failed to retrieve the TFTP Server's value from the DHCP server");
            if (tftpCode == Platform::kDhcpSubnetNotPresent) PrintLog(L"\nGiven Scope not Present in the server");
            PrintLog(kDashes);
        }
        PrintLog(
            L"CPxeCore::RetrieveConfigurationFromServerForSingleBoot() retrieveing tftp server value Return "
            L"Code(%d)",
            tftpCode);
        return AsCode(tftpCode);
    } catch (...) {
        LogUnhandledException(__LINE__);
    }
    return AsCode(tftpCode);
}

// ---------------------------------------------------------------------------------------------
// Writing

std::int32_t CPxeCore::UpdateConfiguration(UpdateRequest request) {
    // The batch is closed even when a step failed, which keeps the depth count balanced. If the
    // caller has opened a batch of its own, the commit here just lowers the depth, and the
    // caller's commit puts the changes in place.
    BeginUpdateBatch();
    std::int32_t result = UpdateConfigurationOnPath(std::move(request), true);
    const std::int32_t committed = CommitUpdateBatch();
    // A step that failed keeps its own code; otherwise the mode is written only once it is in
    // place on the server.
    if (result == 0 && committed != 0) {
        PrintLog(L"Failed to update the configuration in DHCP server");
        PrintLog(L"CPxeCore::UpdateConfiguration() RetCode(%d)", committed);
        result = committed;
    }
    return result;
}

// Batches nest by count, and only the outermost one reaches the API. The depth goes up before the
// call, so it is counted even when no API is set or BeginWriteBatch throws, and the matching
// commit still balances it.
void CPxeCore::BeginUpdateBatch() {
    try {
        if (updateBatchDepth_++ == 0 && api_) api_->BeginWriteBatch(ServerAddress());
    } catch (...) {
        LogUnhandledException(__LINE__);
    }
}

// For an update inside a caller's batch, the two begins take the depth from 0 to 1 to 2. The
// update's commit lowers it to 1 and returns 0 without sending anything, so that 0 does not yet
// mean the changes are in place; the caller's commit reaches 0 and sends. A commit at depth 0 does
// nothing, so the count cannot wrap.
std::int32_t CPxeCore::CommitUpdateBatch() {
    try {
        if (updateBatchDepth_ == 0 || --updateBatchDepth_ != 0 || !api_) return 0;
        const std::int32_t code = AsCode(api_->CommitWriteBatch(ServerAddress()));
        if (code != 0) {
            const std::wstring cause = Platform::SystemMessageText(code);
            PrintLog(
                L"CPxeCore::CommitUpdateBatch() The changes could not be put in place on the DHCP server. "
                L"Code: %d Cause: %s",
                code, cause);
        }
        return code;
    } catch (...) {
        LogUnhandledException(__LINE__);
    }
    return kOwnFailure;
}

// Picks the policy or the single-boot path, runs it and logs the result. UpdateConfiguration
// passes mayChangePath as true and the retry passes false, which limits the recursion to one
// level.
std::int32_t CPxeCore::UpdateConfigurationOnPath(UpdateRequest request, bool mayChangePath) {
    std::int32_t result = 0;
    try {
        // The server's own address as scope means the whole server, matching the key under which
        // ReadAllScopes files the server-wide options.
        if (request.scopeAddress == ServerAddress()) request.isServerScope = 1;
        if (policyApiUnavailable_) request.singleBoot = 1;
        const bool singleBootPath = request.singleBoot == 1;
        result = singleBootPath ? UpdateSingleBootConfiguration(request) : UpdateMultipleBootConfiguration(request);
        // The server lacks the policy calls: take the single-boot path, once. A 1745 from that
        // path itself is returned, since trying again could not change the answer.
        if (result == AsCode(Platform::kDhcpCallNotOffered) && !singleBootPath && mayChangePath) {
            // The flag must be set before the retry: the request still asks for the policy path,
            // and it is the flag that makes the second call force singleBoot to 1. Later updates
            // then start on that path until a full read clears the flag. The inner call logs its
            // own result, so none is logged here.
            policyApiUnavailable_ = true;
            return UpdateConfigurationOnPath(request, false);
        }
        if (result != 0) PrintLog(L"Failed to update the configuration in DHCP server");
        PrintLog(L"CPxeCore::UpdateConfiguration() RetCode(%d)", result);
        return result;
    } catch (...) {
        LogUnhandledException(__LINE__);
    }
    return result;
}

// Chooses the writer for the boot mode together with its failure text and calls it through the
// member pointer. A not-offered code is passed back unchanged, since UpdateConfigurationOnPath
// needs it to switch paths.
std::int32_t CPxeCore::UpdateMultipleBootConfiguration(UpdateRequest request) {
    std::int32_t result = 0;
    try {
        std::int32_t (CPxeCore::*update)(UpdateRequest) = nullptr;
        const wchar_t* failure = nullptr;
        switch (request.bootMode) {
            case BootMode::Legacy:
                update = &CPxeCore::UpdateConfigurationForLegacy;
                failure =
                    L"CPxeCore::UpdateMultipleBootConfiguration() UpdateConfigurationForLegacy() Failed Error "
                    L"Code(%d)";
                break;
            case BootMode::UefiX86:
                update = &CPxeCore::UpdateConfigurationForUefiX86;
                failure =
                    L"CPxeCore::UpdateMultipleBootConfiguration() UpdateConfigurationForUefiX86() Failed Error "
                    L"Code(%d)";
                break;
            case BootMode::UefiX64:
                update = &CPxeCore::UpdateConfigurationForUefiX64;
                failure =
                    L"CPxeCore::UpdateMultipleBootConfiguration() UpdateConfigurationForUefiX64() Failed Error "
                    L"Code(%d)";
                break;
            default:
                // Not a mode of the policy path: nothing to write.
                return 0;
        }
        result = (this->*update)(request);
        if (result != 0) PrintLog(failure, result);
        return result;
    } catch (...) {
        LogUnhandledException(__LINE__);
    }
    return result;
}

namespace {

// Log texts of the four steps of one mode's policy write.
struct ModeWriteTexts {
    const wchar_t* classFailed;
    const wchar_t* policyFailed;
    const wchar_t* bootFileFailed;
    const wchar_t* tftpFailed;
    const wchar_t* success;  // null: no success line
};

// The tables are function-local statics, so the returned reference stays valid after the call. A
// mode other than the two UEFI ones gets the legacy texts.
const ModeWriteTexts& WriteTextsOf(BootMode mode) {
    static const ModeWriteTexts legacy = {
        L"CPxeCore::UpdateConfigurationForLegacy() Failed to create vendor class for legacy in dhcp configuration. "
        L"Code: %d Cause: %s",
        L"CPxeCore::UpdateConfigurationForLegacy() Failed to create policy for legacy in dhcp configuration. Code: %d "
        L"Cause: %s",
        L"CPxeCore::UpdateConfigurationForLegacy() Failed to update boot file name for legacy in dhcp configuration. "
        L"Code: %d Cause: %s",
        L"CPxeCore::UpdateConfigurationForLegacy() Failed to update tftp server name for legacy in dhcp configuration. "
        L"Code: %d Cause: %s",
        nullptr};
    static const ModeWriteTexts x86 = {
        L"CPxeCore::UpdateConfigurationForUefiX86() Failed to create vendor class for uefi 32 bit in dhcp "
        L"configuration. Code: %d Cause: %s",
        L"CPxeCore::UpdateConfigurationForUefiX86() Failed to create policy for uefi 32 bit in dhcp configuration. "
        L"Code: %d Cause: %s",
        L"CPxeCore::UpdateConfigurationForUefiX86() Failed to update bootfile name for uefi 32 bit in dhcp "
        L"configuration. Code: %d Cause: %s",
        L"CPxeCore::UpdateConfigurationForUefiX86() Failed to update tftp server for uefi 32 bit in dhcp "
        L"configuration. Code: %d Cause: %s",
        nullptr};
    static const ModeWriteTexts x64 = {
        L"CPxeCore::UpdateConfigurationForUefiX64() Failed to create vendor class for uefi 64 bit in dhcp "
        L"configuration. Code: %d Cause: %s",
        L"CPxeCore::UpdateConfigurationForUefiX64() Failed to create policy for uefi 64 bit in dhcp configuration. "
        L"Code: %d Cause: %s",
        L"CPxeCore::UpdateConfigurationForUefiX64() Failed to update boot file name for uefi 64 bit in dhcp "
        L"configuration. Code: %d Cause: %s",
        L"CPxeCore::UpdateConfigurationForUefiX64() Failed to update tftp server for uefi 64 bit in dhcp "
        L"configuration. Code: %d Cause: %s",
        L"CPxeCore::UpdateConfigurationForUefiX64() Success."};
    switch (mode) {
        case BootMode::UefiX86:
            return x86;
        case BootMode::UefiX64:
            return x64;
        default:
            return legacy;
    }
}

// The operation's line, then the bare message between two lines of dashes.
void LogCreationFailure(const wchar_t* prefixFormat, const std::wstring& message) {
    PrintLog(prefixFormat, message);
    PrintLog(kDashes);
    PrintLog(L"%s", message);
    PrintLog(kDashes);
}

// Logs a failed step with the system's text for its code, when the system has one.
void LogStepFailure(const wchar_t* format, std::int32_t code) {
    // A code without a system text is not logged here; the number itself still appears in the
    // result line of UpdateConfigurationOnPath.
    const std::wstring cause = Platform::SystemMessageText(code);
    if (!cause.empty()) PrintLog(format, code, cause);
}

}  // namespace

// The mode must be present in the boot mode table, because the lookup's result is dereferenced
// without a test. The same holds for the two UEFI writers below.
std::int32_t CPxeCore::UpdateConfigurationForLegacy(UpdateRequest request) {
    return UpdateConfigurationForMode(*FindBootModeNames(BootMode::Legacy), std::move(request));
}

std::int32_t CPxeCore::UpdateConfigurationForUefiX86(UpdateRequest request) {
    return UpdateConfigurationForMode(*FindBootModeNames(BootMode::UefiX86), std::move(request));
}

std::int32_t CPxeCore::UpdateConfigurationForUefiX64(UpdateRequest request) {
    return UpdateConfigurationForMode(*FindBootModeNames(BootMode::UefiX64), std::move(request));
}

// Writes one mode in four steps that build on each other: the vendor class, the policy that
// matches on the class data, then the two options stored under that policy's name. The first
// failing step ends the sequence and its code is returned; nothing here takes back the steps
// before it. An existing class or policy counts as success, so a repeated update goes on to set
// the options again.
std::int32_t CPxeCore::UpdateConfigurationForMode(const BootModeNames& names, UpdateRequest request) {
    std::int32_t result = 0;
    try {
        const ModeWriteTexts& texts = WriteTextsOf(names.mode);
        const VendorClassDescriptor vendorClass{std::wstring(names.name), std::wstring(names.classComment),
                                                std::string(names.classData)};
        const PolicyDescriptor policy{std::wstring(names.name), std::wstring(names.policyDescription), 0};

        result = CreateVendorClass(vendorClass);
        if (result != 0) {
            LogStepFailure(texts.classFailed, result);
            return result;
        }
        // The caller's useRange is overwritten: the range belongs to the one mode named by
        // rangeBootMode, and the policies of the other modes are created without it.
        request.useRange = request.rangeBootMode == static_cast<std::uint32_t>(names.mode) ? 1 : 0;
        result = CreatePolicy(policy, vendorClass, request);
        if (result != 0) {
            LogStepFailure(texts.policyFailed, result);
            return result;
        }
        // The policy name in the fifth field is what SetOptionValue passes on to tie the value to
        // this mode's policy.
        const BootOptionValue bootFile{
            kOptionBootFileName, L"Boot File Name",        std::wstring(names.defaultBootFile),
            kValueTypeString,    std::wstring(names.name), BootMode::None};
        result = SetOptionValue(bootFile, request);
        if (result != 0) {
            LogStepFailure(texts.bootFileFailed, result);
            return result;
        }
        // The server address goes out as text here, whereas the single-boot path sends the same
        // address as an IP address element.
        const BootOptionValue tftp{kOptionTftpServerName, L"TFTP Server Name",      GetPxeIpAddress(),
                                   kValueTypeString,      std::wstring(names.name), BootMode::None};
        result = SetOptionValue(tftp, request);
        if (result != 0) {
            LogStepFailure(texts.tftpFailed, result);
            return result;
        }
        if (texts.success != nullptr) PrintLog(texts.success);
        return 0;
    } catch (...) {
        LogUnhandledException(__LINE__);
    }
    return result;
}

// Creates the class that identifies the clients of one boot mode. Returns 0 when it was created or
// already existed, otherwise the system's code.
std::int32_t CPxeCore::CreateVendorClass(const VendorClassDescriptor& vendorClass) {
    std::int32_t result = 0;
    try {
        Platform::DhcpClassInfo info;
        info.name = vendorClass.name;
        info.comment = vendorClass.comment;
        info.isVendor = true;
        info.flags = kVendorClassFlags;
        info.data = vendorClass.data;
        // An unbound entry point answers like a server without the call, so the write
        // falls back to the single-boot path.
        const std::uint32_t code = api_ && entryPoints_.createClass ? api_->CreateClass(ServerAddress(), 0, info)
                                                                    : Platform::kDhcpCallNotOffered;
        // A class that exists already is as good as a new one, so updates can be repeated; nothing
        // here changes its stored data.
        result = code == Platform::kDhcpClassExists ? 0 : AsCode(code);
        if (result != 0) {
            const std::wstring cause = Platform::SystemMessageText(result);
            if (!cause.empty()) {
                LogCreationFailure(
                    L"CPxeCore::CreateVendorClass() %s ",
                    Format(L"Failed to create the %s class in DHCP server. Cause : %s", vendorClass.name, cause));
            }
        }
        PrintLog(L"CPxeCore::CreateVendorClass() Success Ret Code(%d)", result);
        return result;
    } catch (...) {
        LogUnhandledException(__LINE__);
    }
    return result;
}

// Creates the policy that selects clients by their vendor class, for the whole server or for one
// subnet. It uses the descriptor's raw class data rather than the class name, so it must be given
// the same descriptor as CreateVendorClass.
std::int32_t CPxeCore::CreatePolicy(const PolicyDescriptor& policy, const VendorClassDescriptor& vendorClass,
                                    const UpdateRequest& request) {
    std::int32_t result = 0;
    try {
        Platform::DhcpPolicy record;
        record.name = policy.name;
        record.isGlobalPolicy = request.isServerScope != 0;
        // A server-wide policy belongs to no subnet and gets 0; scopeAddress is parsed for a
        // subnet policy only.
        record.subnet = record.isGlobalPolicy ? 0 : ParseIpAddress(request.scopeAddress);
        // Single boot asks for position 1; otherwise the descriptor decides, which
        // UpdateConfigurationForMode sets to 0.
        record.processingOrder = request.singleBoot == 1 ? 1 : policy.processingOrder;
        // A client matches when its vendor class option begins with the class data. Comparing the
        // beginning still matches clients that add further text after it.
        Platform::DhcpPolicyCondition condition;
        condition.parentExpression = 0;
        condition.attributeType = Platform::kDhcpAttributeOption;
        condition.optionId = kOptionVendorClassId;
        condition.subOptionId = 0;
        condition.comparison = Platform::kDhcpCompareBeginsWith;
        condition.value = vendorClass.data;
        record.conditions = {condition};
        // The condition names expression 0 as its parent, which is this single entry. With one
        // condition under it, OR gives the same outcome as that condition alone.
        record.expressions = {Platform::DhcpPolicyExpression{0, Platform::kDhcpLogicOr}};
        // A range applies within a subnet, so it is left out of a server-wide policy even when the
        // mode asks for one.
        if (!request.isServerScope && request.useRange == 1) {
            record.ranges = {
                Platform::DhcpIpRange{ParseIpAddress(request.rangeStart), ParseIpAddress(request.rangeEnd)}};
        }
        record.description = policy.description;
        record.enabled = true;

        const std::uint32_t code = api_ && entryPoints_.createPolicy ? api_->V4CreatePolicy(ServerAddress(), record)
                                                                     : Platform::kDhcpCallNotOffered;
        // An existing policy is accepted as it stands: a changed range or description in the
        // request does not reach it, because no call here updates a policy.
        result = code == Platform::kDhcpPolicyExists ? 0 : AsCode(code);
        if (result != 0) {
            const std::wstring cause = Platform::SystemMessageText(result);
            if (!cause.empty()) {
                LogCreationFailure(L"CPxeCore::CreatePolicy() %s ",
                                   Format(L"Failed to create %s policy in DHCP server. Cause: %s", policy.name, cause));
            }
        }
        PrintLog(L"CPxeCore::CreatePolicy() Success Ret Code(%d)", result);
        return result;
    } catch (...) {
        LogUnhandledException(__LINE__);
    }
    return result;
}

// Writes one option in the scope the request names. Both update paths end here, and singleBoot
// decides whether the value becomes a plain option or part of the policy named in the value.
std::int32_t CPxeCore::SetOptionValue(const BootOptionValue& value, const UpdateRequest& request) {
    std::int32_t result = 0;
    try {
        if (!api_) return kOwnFailure;
        const std::vector<Platform::DhcpOptionElement> data = OptionData(value);
        const Platform::DhcpOptionScope scope = RequestScope(value.optionId, request);
        std::uint32_t code;
        if (request.singleBoot) {
            code = api_->SetOptionValue(ServerAddress(), value.optionId, scope, data);
        } else {
            // An unbound call gives the same code as a server that does not offer it, so the
            // update falls back to plain options in either case.
            code = entryPoints_.setOptionValueV4 ? api_->V4SetOptionValue(ServerAddress(), 0, value.optionId,
                                                                          value.policyName, std::wstring(), scope, data)
                                                 : Platform::kDhcpCallNotOffered;
        }
        result = AsCode(code);
        if (result != 0) {
            const std::wstring cause = Platform::SystemMessageText(result);
            if (!cause.empty())
                PrintLog(L"CPxeCore::SetOptionValue() Failed to update the option value. Code: %d  Cause: %s", result,
                         cause);
        } else {
            PrintLog(L"CPxeCore::SetOptionValue() Success RetCode(%d).", result);
        }
        return result;
    } catch (...) {
        LogUnhandledException(__LINE__);
    }
    return result;
}

// Writes the TFTP server and the boot file as plain options, without class or policy. A scope
// holds one plain value per option, so the mode updated last decides the boot file for its
// clients.
std::int32_t CPxeCore::UpdateSingleBootConfiguration(UpdateRequest request) {
    std::int32_t result = 0;
    try {
        // The policy name stays empty because the plain call does not use one. The value type
        // makes OptionData send the address as an IP address element.
        const BootOptionValue tftp{kOptionTftpServerName, L"TFTP Server Name", GetPxeIpAddress(),
                                   kValueTypeIpAddress,   std::wstring(),      BootMode::None};
        result = SetOptionValue(tftp, request);
        if (result != 0) {
            LogStepFailure(
                L"CPxeCore::UpdateSingleBootConfiguration() Failed to update tftp server name in dhcp "
                L"configuration. Code: %d Cause: %s",
                result);
            return result;
        }
        // Each known mode brings its default boot file from the table; a mode that is not in the
        // table ends the update with -1.
        const BootModeNames* names = FindBootModeNames(request.bootMode);
        if (names == nullptr) {
            PrintLog(L"\nERROR: Invalid configuration. Failed to update the configuration in dhcp server");
            PrintLog(
                L"CPxeCore::UpdateSingleBootConfiguration() ERROR: Invalid configuration. Failed to update the "
                L"configuration in dhcp server");
            return kOwnFailure;
        }
        const BootOptionValue bootFile{kOptionBootFileName, L"Boot File Name", std::wstring(names->defaultBootFile),
                                       kValueTypeString,    std::wstring(),    BootMode::None};
        result = SetOptionValue(bootFile, request);
        if (result != 0) {
            // Only the log text depends on the mode here: anything that is neither legacy nor
            // 32-bit UEFI is worded as 64-bit UEFI.
            const wchar_t* format =
                request.bootMode == BootMode::Legacy
                    ? L"CPxeCore::UpdateSingleBootConfiguration() Failed to update bootfile name for legacy in dhcp "
                      L"configuration. Code: %d Cause: %s"
                : request.bootMode == BootMode::UefiX86
                    ? L"CPxeCore::UpdateSingleBootConfiguration() Failed to update bootfile name for uefi 32 bit in "
                      L"dhcp configuration. Code: %d Cause: %s"
                    : L"CPxeCore::UpdateSingleBootConfiguration() Failed to update bootfile name for uefi 64 bit in "
                      L"dhcp configuration. Code: %d Cause: %s";
            LogStepFailure(format, result);
            return result;
        }
        return 0;
    } catch (...) {
        LogUnhandledException(__LINE__);
    }
    return result;
}

}  // namespace Dhcp
