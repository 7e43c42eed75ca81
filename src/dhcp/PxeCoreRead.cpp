// The DHCP core's reading: every scope's boot options, through the policies and outside them.

#include <algorithm>
#include <utility>

#include "dhcp/PxeCore.h"
#include "dhcp/PxeCoreInternals.h"
#include "foundation/TextEncoding.h"
#include "platform/SystemMessages.h"

namespace Dhcp {

using namespace PxeCoreInternals;

namespace {

// Size of one page, not a limit on the total. A server with 2500 subnets can hand them over as
// 1000, 1000 and 500, which ReadAllScopes joins into one list.
constexpr std::uint32_t kSubnetsPerCall = 1000;

// The lines the exception records of these operations name.
enum ExceptionLine : int {
    // Passed to Guarded as labels for the log. They do not follow the position of the code, so
    // moving a function needs no change here.
    kEndReadPassLine = 109,
    kReadAllScopesLine = 457,
    kServerPoliciesLine = 550,
    kSubnetPoliciesLine = 599,
    kSingleBootLine = 649,
};

// The last element decides the value and its type.
void ConvertOptionValue(const Platform::DhcpOptionValue& option, BootOptionValue& value) {
    value.optionId = option.optionId;
    value.optionName = GetOptionIdName(option.optionId);
    // The value and its type are set only inside this loop, so an option without elements leaves
    // both as the caller passed them. Any element that is not an IP address is taken as text.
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
    // An id of 0 together with no elements means the call handed nothing back. Either one being
    // set is enough to release it.
    if (option.optionId != 0 || !option.elements.empty()) api.ReleaseOptionValue(option);
}

// Brackets one read of the server, also when the read ends early.
class ReadPass {
public:
    // Keeps its own copy of the server's name, so that the pass is ended under the name it was
    // begun with. If BeginReadPass throws, the object was never completed, the destructor does not
    // run and EndReadPass is not called.
    ReadPass(Platform::DhcpServerApi& api, std::wstring server) : api_(api), server_(std::move(server)) {
        api_.BeginReadPass(server_);
    }
    // An exception leaving a destructor would end the process, so a failure to end the pass is
    // only logged.
    ~ReadPass() {
        Guarded(kEndReadPassLine, [&] { api_.EndReadPass(server_); });
    }
    // A copy would end the same pass a second time.
    ReadPass(const ReadPass&) = delete;
    ReadPass& operator=(const ReadPass&) = delete;

private:
    // Held by reference: the API object has to outlive the pass, which ReadAllScopes ensures by
    // keeping the pass as a local.
    Platform::DhcpServerApi& api_;
    std::wstring server_;
};

// How one policy read words its failure.
struct PolicyReadFailureTexts {
    const wchar_t* policyNotFound;  // appended for 20111
    bool stopAfterPrefix;           // nothing follows the prefixed line
    bool otherCauseIsError;         // the system's text for other codes goes out at error level
};

// Dashes, the prefixed message, then the message with its cause and closing dashes.
void LogPolicyReadFailure(const wchar_t* prefixFormat, std::uint32_t code, const PolicyReadFailureTexts& texts) {
    PrintLog(kDashes);
    std::wstring message = Format(kPolicyReadFailed, code);
    PrintLog(prefixFormat, message);
    // Leaves before the closing dashes as well, so this record consists of the opening dashes and
    // the prefixed line alone.
    if (texts.stopAfterPrefix) return;
    if (code == Platform::kDhcpPolicyNotFound) {
        message += texts.policyNotFound;
        PrintLog(kMessage, message);
    } else if (code == Platform::kDhcpSubnetNotPresent) {
        message += kScopeMissingCause;
        // A code the system has no text for adds no second message line; the closing dashes still
        // follow.
        PrintLog(kMessage, message);
    } else if (const std::wstring cause = Platform::SystemMessageText(code); !cause.empty()) {
        message += kCause + cause;
        if (texts.otherCauseIsError)
            PrintErrorLog(kMessage, message);
        else
            PrintLog(kMessage, message);
    }
    PrintLog(kDashes);
}

// The single-boot read of one option failed: its own line, and the scope's absence when that is why.
void LogSingleBootReadFailure(const wchar_t* text, std::uint32_t code) {
    PrintLog(kDashes);
    PrintLog(text);
    if (code == Platform::kDhcpSubnetNotPresent) PrintLog(kScopeNotPresent);
    PrintLog(kDashes);
}

}  // namespace

// kDhcpNoMoreItems is what ReadAllScopes returns for a server that has no subnets: the first
// EnumSubnets call gives that code, the list stays empty and the code is passed on. That is an
// empty server and not a failed read, while kOwnFailure and other codes count as failures.
bool CPxeCore::IsReadFailure(std::int32_t readResult) {
    return readResult != 0 && readResult != AsCode(Platform::kDhcpNoMoreItems);
}

// ReadAllScopes turns an exception into kOwnFailure instead of letting it out, so the stored
// result belongs to this read and not to the one before it.
std::int32_t CPxeCore::LoadScopeConfigurations() {
    lastReadResult_ = ReadAllScopes();
    return lastReadResult_;
}

// Lists the subnets first, then reads the server scope, then each subnet. The server scope has to
// come before the subnets because its policy reads find out whether the policy calls can be used
// at all. Results are stored under the server's address or the subnet's dotted address, with the
// policy values ahead of those set outside the policies.
std::int32_t CPxeCore::ReadAllScopes() {
    return Guarded(kReadAllScopesLine, kOwnFailure, [&]() -> std::int32_t {
        // Each read asks the server afresh. Between reads the flag stays as the last read or write
        // left it, and the write path uses it to go straight to single boot.
        policyApiUnavailable_ = false;
        scopeOptions_.clear();
        nextServers_.clear();
        readWarnings_.clear();
        // Checked after the clearing, so a read without an API leaves no results of an earlier
        // read behind.
        if (!api_) return kOwnFailure;
        const std::wstring server = ServerAddress();
        ReadPass pass(*api_, server);
        // Fetched before the listing, so the warnings are kept even when the read returns early
        // for want of subnets.
        readWarnings_ = api_->ReadPassWarnings();

        // Follow the resume handle to the end: one call returns at most kSubnetsPerCall subnets.
        std::vector<std::uint32_t> subnets;
        std::uint32_t resumeHandle = 0;
        std::uint32_t code = 0;
        for (;;) {
            std::vector<std::uint32_t> batch;
            std::uint32_t elementsRead = 0;
            std::uint32_t elementsTotal = 0;
            code = api_->EnumSubnets(server, resumeHandle, kSubnetsPerCall, batch, elementsRead, elementsTotal);
            // kErrorMoreData is a success with further pages to come. Any other non-zero code ends
            // the loop, and the code is kept for the decisions below.
            if (code != 0 && code != Platform::kErrorMoreData) break;
            // The smaller of the two counts is used, so a reported number larger than the batch
            // cannot make the insert run past its end.
            const std::size_t received = std::min<std::size_t>(elementsRead, batch.size());
            subnets.insert(subnets.end(), batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(received));
            // Without this stop, a server that keeps answering success with no elements would hold
            // the loop forever.
            if (received == 0) break;
        }
        PrintLog(kSubnetsRead, server, subnets.size());
        // A failure on a later page does not discard the earlier ones. If 1000 subnets arrive and
        // the next call returns 5, the failure is logged, the 1000 are read and the result is 5.
        const bool enumerationFailed =
            code != 0 && code != Platform::kErrorMoreData && code != Platform::kDhcpNoMoreItems;
        if (enumerationFailed) PrintErrorLog(kListingStopped, subnets.size(), code);
        // With no subnet listed the server scope is not read either, and scopeOptions_ stays
        // empty.
        if (subnets.empty()) return AsCode(code);

        std::vector<BootOptionValue> values;
        for (BootMode mode : {BootMode::Legacy, BootMode::UefiX86, BootMode::UefiX64}) {
            // The result is ignored on purpose of the loop: a mode whose policy cannot be read
            // must not keep the other modes from being read.
            RetrieveConfigurationFromServerPolicies(mode, values);
            // The answer would be the same for the remaining modes. The flag also skips the policy
            // reads of every subnet below.
            if (policyApiUnavailable_) break;
        }
        RetrieveConfigurationFromServerForSingleBoot(true, std::string(), values);
        scopeOptions_[server] = std::move(values);
        ReadNextServers(server, GlobalScope(kOptionTftpServerName));

        for (std::uint32_t subnet : subnets) {
            // The vector was moved from in the previous round; clearing it gives it a known empty
            // state before it is filled again.
            values.clear();
            const std::wstring address = ConvertToIpAddress(subnet);
            if (!policyApiUnavailable_) {
                for (BootMode mode : {BootMode::Legacy, BootMode::UefiX86, BootMode::UefiX64}) {
                    RetrieveConfigurationFromSubnetPolicies(address, mode, values);
                }
            }
            RetrieveConfigurationFromServerForSingleBoot(false, Tessaly::NarrowToBytes(address), values);
            scopeOptions_[address] = std::move(values);
            ReadNextServers(address, SubnetScope(address));
        }
        // A listing cut short is a failure even though the subnets received were read.
        return enumerationFailed ? AsCode(code) : 0;
    });
}

// Stores under the key the next server of each mode that has one. A failed call and an address of
// 0 are both treated as "none set" and leave no log line.
void CPxeCore::ReadNextServers(const std::wstring& key, const Platform::DhcpOptionScope& scope) {
    // Firmware that ignores option 66 asks the siaddr; only the command line's report shows it, so
    // the read takes it where the server keeps one and leaves the boot configuration alone.
    std::map<BootMode, std::wstring> modes;
    for (const BootModeNames& names : AllBootModeNames()) {
        // Without the policy calls the name is empty, so the modes are all asked with the same
        // arguments, for the scope's own value.
        const std::wstring policy = policyApiUnavailable_ ? std::wstring() : std::wstring(names.name);
        std::uint32_t address = 0;
        if (api_->V4GetNextServer(ServerAddress(), policy, scope, address) != 0 || address == 0) continue;
        // The highest byte comes first: 0xC0A80A05 becomes 192.168.10.5.
        modes[names.mode] = std::to_wstring(address >> 24) + L"." + std::to_wstring((address >> 16) & 0xFF) + L"." +
                            std::to_wstring((address >> 8) & 0xFF) + L"." + std::to_wstring(address & 0xFF);
    }
    // A key is present only with at least one mode, so an entry in nextServers_ is never an empty
    // map.
    if (modes.empty())
        nextServers_.erase(key);
    else
        nextServers_[key] = std::move(modes);
}

// Reads one option of one policy and returns the server's code untranslated, so that callers can
// tell a missing policy from a missing call. On failure `value` is left untouched. Callers have to
// check api_ first.
std::uint32_t CPxeCore::ReadPolicyOption(std::uint32_t optionId, const std::wstring& policyName,
                                         const Platform::DhcpOptionScope& scope, BootOptionValue& value) {
    Platform::DhcpOptionValue option;
    // An unbound entry point answers like a server that does not offer the call.
    const std::uint32_t code =
        entryPoints_.getOptionValueV4
            ? api_->V4GetOptionValue(ServerAddress(), 0, optionId, policyName, std::wstring(), scope, option)
            : Platform::kDhcpCallNotOffered;
    if (code == 0) {
        ConvertOptionValue(option, value);
        // Released only after the conversion, which reads the option's elements.
        api_->ReleaseOptionValue(option);
    } else {
        ReleaseIfFilled(*api_, option);
    }
    return code;
}

// Appends the boot file name and then the TFTP server of one mode's policy. When the second read
// fails, the first value stays in the list although the result is kOwnFailure.
std::int32_t CPxeCore::RetrieveConfigurationFromServerPolicies(BootMode mode, std::vector<BootOptionValue>& values) {
    return Guarded(kServerPoliciesLine, kOwnFailure, [&]() -> std::int32_t {
        const BootModeNames* names = FindBootModeNames(mode);
        if (names == nullptr) {
            PrintLog(kUnknownBootName);
            return kOwnFailure;
        }
        BootOptionValue value;
        value.bootMode = mode;
        value.policyName = std::wstring(names->name);
        if (!api_ || !entryPoints_.getOptionValueV4) {
            policyApiUnavailable_ = true;
            return kOwnFailure;
        }

        std::uint32_t code =
            ReadPolicyOption(kOptionBootFileName, value.policyName, GlobalScope(kOptionBootFileName), value);
        if (code == 0) {
            // Appended as a copy, because the same object is filled again for the TFTP server and
            // has to keep its mode and policy name.
            values.push_back(value);
        } else {
            // The server does not offer the policy calls: only the flag follows.
            const bool notOffered = code == Platform::kDhcpCallNotOffered;
            LogPolicyReadFailure(kServerPolicyRead, code, {kNoPoliciesCause, notOffered, true});
            if (notOffered) policyApiUnavailable_ = true;
            return kOwnFailure;
        }

        code = ReadPolicyOption(kOptionTftpServerName, value.policyName, GlobalScope(kOptionTftpServerName), value);
        if (code != 0) {
            LogPolicyReadFailure(kServerPolicyRead, code, {kNoPolicies, false, false});
            return kOwnFailure;
        }
        values.push_back(std::move(value));
        return 0;
    });
}

// The subnet counterpart of the server policy read. It does not set policyApiUnavailable_;
// ReadAllScopes has settled that question at the server scope before it calls this.
std::int32_t CPxeCore::RetrieveConfigurationFromSubnetPolicies(const std::wstring& subnetAddress, BootMode mode,
                                                               std::vector<BootOptionValue>& values) {
    return Guarded(kSubnetPoliciesLine, kOwnFailure, [&]() -> std::int32_t {
        const BootModeNames* names = FindBootModeNames(mode);
        if (names == nullptr) {
            PrintLog(kUnknownBootName);
            return kOwnFailure;
        }
        if (!api_) return kOwnFailure;
        BootOptionValue value;
        value.bootMode = mode;
        value.policyName = std::wstring(names->name);
        // One scope serves both options, since a subnet scope does not carry the option id as a
        // global one does.
        const Platform::DhcpOptionScope scope = SubnetScope(subnetAddress);

        std::uint32_t code = ReadPolicyOption(kOptionBootFileName, value.policyName, scope, value);
        if (code != 0) {
            LogPolicyReadFailure(kSubnetPolicyRead, code, {kNoPoliciesCause, false, false});
            return kOwnFailure;
        }
        values.push_back(value);

        code = ReadPolicyOption(kOptionTftpServerName, value.policyName, scope, value);
        if (code != 0) {
            // Not done by LogPolicyReadFailure because the record differs: the prefixed line comes
            // before the opening dashes, and for other codes the cause replaces the message
            // instead of being appended.
            std::wstring message =
                Format(code == Platform::kDhcpPolicyNotFound ? kPolicyReadFailedBare : kPolicyReadFailed, code);
            PrintLog(kSubnetPolicyRead, message);
            PrintLog(kDashes);
            if (code == Platform::kDhcpPolicyNotFound) {
                message += kNoPoliciesCause;
                PrintLog(kMessage, message);
            } else if (code == Platform::kDhcpSubnetNotPresent) {
                message += kScopeMissingCauseUnspaced;
                PrintLog(kMessage, message);
            } else if (const std::wstring cause = Platform::SystemMessageText(code); !cause.empty()) {
                message = Format(kSpacedCause, cause);
                PrintErrorLog(kMessage, message);
            }
            PrintLog(kDashes);
            return kOwnFailure;
        }
        values.push_back(std::move(value));
        return 0;
    });
}

// Reads the two options set outside any policy. Unlike the policy reads, a failed boot file name
// does not stop the TFTP server read; it is only logged, and the returned code is that of the TFTP
// server.
std::int32_t CPxeCore::RetrieveConfigurationFromServerForSingleBoot(bool serverScope, const std::string& subnetAddress,
                                                                    std::vector<BootOptionValue>& values) {
    std::uint32_t tftpCode = 0;
    return AsCode(Guarded(kSingleBootLine, tftpCode, [&]() -> std::uint32_t {
        // The cast is undone by AsCode outside: -1 becomes 0xFFFFFFFF here and -1 again for the
        // caller.
        if (!api_) return static_cast<std::uint32_t>(kOwnFailure);
        const std::wstring server = ServerAddress();
        const std::wstring subnet = Tessaly::WidenBytes(subnetAddress);
        auto read = [&](std::uint32_t optionId) {
            Platform::DhcpOptionValue option;
            // Built anew for each option, because a global scope names the option it is for.
            const Platform::DhcpOptionScope scope = serverScope ? GlobalScope(optionId) : SubnetScope(subnet);
            const std::uint32_t code = api_->GetOptionValue(server, optionId, scope, option);
            if (code == 0) {
                // The mode and policy name keep their defaults, as this value belongs to no
                // policy.
                BootOptionValue value;
                ConvertOptionValue(option, value);
                values.push_back(std::move(value));
                api_->ReleaseOptionValue(option);
            } else {
                ReleaseIfFilled(*api_, option);
            }
            return code;
        };

        const std::uint32_t bootFileCode = read(kOptionBootFileName);
        if (bootFileCode != 0) LogSingleBootReadFailure(kBootFileUnread, bootFileCode);
        PrintLog(kBootFileReadCode, bootFileCode);

        tftpCode = read(kOptionTftpServerName);
        if (tftpCode != 0) LogSingleBootReadFailure(kTftpServerUnread, tftpCode);
        PrintLog(kTftpServerReadCode, tftpCode);
        return tftpCode;
    }));
}

}  // namespace Dhcp
