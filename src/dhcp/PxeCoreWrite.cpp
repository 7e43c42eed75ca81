// The DHCP core's writing: one boot mode into a scope or the server scope, through a vendor
// class, its policy and the policy's options, or straight into the scope (single boot).

#include <utility>

#include "dhcp/PxeCore.h"
#include "dhcp/PxeCoreInternals.h"
#include "platform/SystemMessages.h"

namespace Dhcp {

using namespace PxeCoreInternals;

namespace {

constexpr std::uint32_t kVendorClassFlags = 3;

// The lines the exception records of these operations name.
enum ExceptionLine : int {
    kBeginBatchLine = 675,
    kCommitBatchLine = 692,
    kUpdateOnPathLine = 714,
    kMultipleBootLine = 751,
    kModeLine = 873,
    kVendorClassLine = 903,
    kPolicyLine = 946,
    kSetOptionLine = 976,
    // The reading file has a kSingleBootLine and a kMessage of its own. Both files keep them in
    // unnamed namespaces, so they do not clash as long as the two are compiled separately.
    kSingleBootLine = 1020,
};

const ModeWriteTexts& WriteTextsOf(BootMode mode) {
    switch (mode) {
        case BootMode::UefiX86:
            return kUefiX86WriteTexts;
        case BootMode::UefiX64:
            return kUefiX64WriteTexts;
        default:
            return kLegacyWriteTexts;
    }
}

// The option id matters only for the server scope. For a subnet the scope is its parsed address,
// whichever option is written.
Platform::DhcpOptionScope RequestScope(std::uint32_t optionId, const UpdateRequest& request) {
    return request.isServerScope ? GlobalScope(optionId) : SubnetScope(request.scopeAddress);
}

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

// The operation's line, then the bare message between two lines of dashes.
void LogCreationFailure(const wchar_t* prefixFormat, const std::wstring& message) {
    PrintLog(prefixFormat, message);
    PrintLog(kDashes);
    PrintLog(kMessage, message);
    PrintLog(kDashes);
}

// Logs a failed step with the system's text for its code, when the system has one.
void LogStepFailure(const wchar_t* format, std::int32_t code) {
    const std::wstring cause = Platform::SystemMessageText(code);
    if (!cause.empty()) PrintLog(format, code, cause);
}

}  // namespace

// Writes one request as a batch of its own. The commit also runs after a failed step, so that the
// batch depth returns to where it was. Inside a batch the caller has opened, the commit here sends
// nothing and returns 0; a result of 0 then means only that the steps were accepted, and the outer
// commit decides the rest.
std::int32_t CPxeCore::UpdateConfiguration(UpdateRequest request) {
    BeginUpdateBatch();
    std::int32_t result = UpdateConfigurationOnPath(std::move(request), true);
    const std::int32_t committed = CommitUpdateBatch();
    // A step that failed keeps its own code; otherwise the mode is written only once it is in
    // place on the server.
    if (result == 0 && committed != 0) {
        PrintLog(kUpdateFailed);
        PrintLog(kUpdateResult, committed);
        result = committed;
    }
    return result;
}

// Batches nest by counting, and only the outermost one reaches the API. With an outer batch around
// one UpdateConfiguration the depth goes 0, 1, 2, then 1 at the inner commit and 0 at the outer
// one, which is the commit that is sent. Each call needs a matching CommitUpdateBatch.
void CPxeCore::BeginUpdateBatch() {
    Guarded(kBeginBatchLine, [&] {
        // The depth is raised before api_ is tested, so it counts the same with and without an
        // API, as the commit expects.
        if (updateBatchDepth_++ == 0 && api_) api_->BeginWriteBatch(ServerAddress());
    });
}

std::int32_t CPxeCore::CommitUpdateBatch() {
    return Guarded(kCommitBatchLine, kOwnFailure, [&]() -> std::int32_t {
        // The order of the tests matters. A commit without a begin stops at the first one and
        // cannot push the depth below 0; the second lowers the depth; and only then is api_ looked
        // at, so the count stays right without one.
        if (updateBatchDepth_ == 0 || --updateBatchDepth_ != 0 || !api_) return 0;
        const std::int32_t code = AsCode(api_->CommitWriteBatch(ServerAddress()));
        if (code != 0) PrintLog(kCommitFailed, code, Platform::SystemMessageText(code));
        return code;
    });
}

// Settles scope and path on its own copy of the request, runs the chosen write and logs the
// outcome. mayChangePath limits the fallback from the policy path to the single-boot path to one
// attempt.
std::int32_t CPxeCore::UpdateConfigurationOnPath(UpdateRequest request, bool mayChangePath) {
    std::int32_t result = 0;
    return Guarded(kUpdateOnPathLine, result, [&]() -> std::int32_t {
        // A scope address equal to the server's means the server scope, whatever the caller set.
        // Otherwise the server's own address would be used as a subnet.
        if (request.scopeAddress == ServerAddress()) request.isServerScope = 1;
        // Once a read or an earlier write has found the policy calls missing, the policy path is
        // not tried again until a new read resets the flag.
        if (policyApiUnavailable_) request.singleBoot = 1;
        const bool singleBootPath = request.singleBoot == 1;
        result = singleBootPath ? UpdateSingleBootConfiguration(request) : UpdateMultipleBootConfiguration(request);
        // The server lacks the policy calls: take the single-boot path, once. A 1745 from that
        // path itself is returned, since trying again could not change the answer.
        if (result == AsCode(Platform::kDhcpCallNotOffered) && !singleBootPath && mayChangePath) {
            // Set before the call below, which relies on it to switch the request to single boot.
            // Later writes then skip the policy path as well.
            policyApiUnavailable_ = true;
            // Returns without logging, because the inner call logs the final result itself; the
            // outcome appears once.
            return UpdateConfigurationOnPath(request, false);
        }
        if (result != 0) PrintLog(kUpdateFailed);
        PrintLog(kUpdateResult, result);
        return result;
    });
}

// Picks the mode's write function together with the text for its failure, so the call and its
// logging are written once for the three modes.
std::int32_t CPxeCore::UpdateMultipleBootConfiguration(UpdateRequest request) {
    std::int32_t result = 0;
    return Guarded(kMultipleBootLine, result, [&]() -> std::int32_t {
        std::int32_t (CPxeCore::*update)(UpdateRequest) = nullptr;
        const wchar_t* failure = nullptr;
        switch (request.bootMode) {
            case BootMode::Legacy:
                update = &CPxeCore::UpdateConfigurationForLegacy;
                failure = kLegacyFailed;
                break;
            case BootMode::UefiX86:
                update = &CPxeCore::UpdateConfigurationForUefiX86;
                failure = kUefiX86Failed;
                break;
            case BootMode::UefiX64:
                update = &CPxeCore::UpdateConfigurationForUefiX64;
                failure = kUefiX64Failed;
                break;
            default:
                // Not a mode of the policy path: nothing to write.
                return 0;
        }
        result = (this->*update)(request);
        if (result != 0) PrintLog(failure, result);
        return result;
    });
}

// The dereference here and in the next two functions relies on FindBootModeNames knowing these
// three modes; for a mode it does not know it returns null.
std::int32_t CPxeCore::UpdateConfigurationForLegacy(UpdateRequest request) {
    return UpdateConfigurationForMode(*FindBootModeNames(BootMode::Legacy), std::move(request));
}

std::int32_t CPxeCore::UpdateConfigurationForUefiX86(UpdateRequest request) {
    return UpdateConfigurationForMode(*FindBootModeNames(BootMode::UefiX86), std::move(request));
}

std::int32_t CPxeCore::UpdateConfigurationForUefiX64(UpdateRequest request) {
    return UpdateConfigurationForMode(*FindBootModeNames(BootMode::UefiX64), std::move(request));
}

// Writes one mode in four steps whose order is fixed: the vendor class, the policy that matches on
// the class's data, then the two options stored under the policy's name. The first failure ends
// the write and its code is returned. Writing a mode again works, because an existing class or
// policy counts as success and the options are still set.
std::int32_t CPxeCore::UpdateConfigurationForMode(const BootModeNames& names, UpdateRequest request) {
    // Kept outside the guarded body, which Guarded reads by reference. If logging a failed step
    // throws, the caller still gets that step's code.
    std::int32_t result = 0;
    return Guarded(kModeLine, result, [&]() -> std::int32_t {
        const ModeWriteTexts& texts = WriteTextsOf(names.mode);
        // The class, the policy and the policy name of both option values below all come from
        // names.name. The options find their policy by that name, so the uses have to stay equal.
        const VendorClassDescriptor vendorClass{std::wstring(names.name), std::wstring(names.classComment),
                                                std::string(names.classData)};
        const PolicyDescriptor policy{std::wstring(names.name), std::wstring(names.policyDescription), 0};

        result = CreateVendorClass(vendorClass);
        if (result != 0) {
            LogStepFailure(texts.classFailed, result);
            return result;
        }
        // Replaces whatever the caller had in useRange. The address range goes only to the mode it
        // was given for: with rangeBootMode naming UefiX64, the Legacy and UefiX86 policies get
        // none.
        request.useRange = request.rangeBootMode == static_cast<std::uint32_t>(names.mode) ? 1 : 0;
        result = CreatePolicy(policy, vendorClass, request);
        if (result != 0) {
            LogStepFailure(texts.policyFailed, result);
            return result;
        }
        // The file name is the mode's default from the names table; the request carries no say in
        // it here.
        const BootOptionValue bootFile{
            kOptionBootFileName, L"Boot File Name",        std::wstring(names.defaultBootFile),
            kValueTypeString,    std::wstring(names.name), BootMode::None};
        result = SetOptionValue(bootFile, request);
        if (result != 0) {
            LogStepFailure(texts.bootFileFailed, result);
            return result;
        }
        // Written as text on this path, while UpdateSingleBootConfiguration writes the same
        // address with the IP address type.
        const BootOptionValue tftp{kOptionTftpServerName, L"TFTP Server Name",      GetPxeIpAddress(),
                                   kValueTypeString,      std::wstring(names.name), BootMode::None};
        result = SetOptionValue(tftp, request);
        if (result != 0) {
            LogStepFailure(texts.tftpFailed, result);
            return result;
        }
        if (texts.success != nullptr) PrintLog(texts.success);
        return 0;
    });
}

// Creates the class on the server, or accepts the one already there. Failure is logged in detail
// only when the system has a text for the code.
std::int32_t CPxeCore::CreateVendorClass(const VendorClassDescriptor& vendorClass) {
    std::int32_t result = 0;
    return Guarded(kVendorClassLine, result, [&]() -> std::int32_t {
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
        // An existing class becomes 0, so a second write of the same mode goes on to its policy
        // instead of stopping here.
        result = code == Platform::kDhcpClassExists ? 0 : AsCode(code);
        if (result != 0) {
            const std::wstring cause = Platform::SystemMessageText(result);
            if (!cause.empty()) {
                LogCreationFailure(kVendorClassFailed, Format(kVendorClassCause, vendorClass.name, cause));
            }
        }
        PrintLog(kVendorClassResult, result);
        return result;
    });
}

// Builds a policy that applies to clients whose vendor class identifier begins with the class's
// data, for the whole server or for one subnet, and creates it. As with the class, a policy that
// already exists counts as success.
std::int32_t CPxeCore::CreatePolicy(const PolicyDescriptor& policy, const VendorClassDescriptor& vendorClass,
                                    const UpdateRequest& request) {
    std::int32_t result = 0;
    return Guarded(kPolicyLine, result, [&]() -> std::int32_t {
        Platform::DhcpPolicy record;
        record.name = policy.name;
        record.isGlobalPolicy = request.isServerScope != 0;
        // A server-wide policy has no subnet, so its field is 0 and scopeAddress, which may hold
        // the server's address, is not parsed.
        record.subnet = record.isGlobalPolicy ? 0 : ParseIpAddress(request.scopeAddress);
        record.processingOrder = request.singleBoot == 1 ? 1 : policy.processingOrder;
        Platform::DhcpPolicyCondition condition;
        // Index of the expression this condition hangs under, which is the only one in
        // record.expressions. With a single condition the OR is fulfilled exactly when that
        // condition is.
        condition.parentExpression = 0;
        condition.attributeType = Platform::kDhcpAttributeOption;
        condition.optionId = kOptionVendorClassId;
        condition.subOptionId = 0;
        // A PXE client's identifier goes on after the architecture, as in
        // PXEClient:Arch:00000:UNDI:002001, so comparing for equality with a shorter prefix would
        // not match it.
        condition.comparison = Platform::kDhcpCompareBeginsWith;
        condition.value = vendorClass.data;
        record.conditions = {condition};
        record.expressions = {Platform::DhcpPolicyExpression{0, Platform::kDhcpLogicOr}};
        // Address ranges belong to a subnet, so a server-wide policy gets none even when useRange
        // is set.
        if (!request.isServerScope && request.useRange == 1) {
            record.ranges = {
                Platform::DhcpIpRange{ParseIpAddress(request.rangeStart), ParseIpAddress(request.rangeEnd)}};
        }
        record.description = policy.description;
        record.enabled = true;

        const std::uint32_t code = api_ && entryPoints_.createPolicy ? api_->V4CreatePolicy(ServerAddress(), record)
                                                                     : Platform::kDhcpCallNotOffered;
        // The existing policy is kept as it stands: the description, condition and range built
        // above are not applied to it. The option writes that follow still go to it by name.
        result = code == Platform::kDhcpPolicyExists ? 0 : AsCode(code);
        if (result != 0) {
            const std::wstring cause = Platform::SystemMessageText(result);
            if (!cause.empty()) LogCreationFailure(kPolicyFailed, Format(kPolicyCause, policy.name, cause));
        }
        PrintLog(kPolicyResult, result);
        return result;
    });
}

// Writes one option for both paths. With singleBoot set it goes straight into the scope and
// reaches its clients in general; otherwise it is stored under value.policyName and applies to the
// clients that policy matches.
std::int32_t CPxeCore::SetOptionValue(const BootOptionValue& value, const UpdateRequest& request) {
    std::int32_t result = 0;
    return Guarded(kSetOptionLine, result, [&]() -> std::int32_t {
        if (!api_) return kOwnFailure;
        const std::vector<Platform::DhcpOptionElement> data = OptionData(value);
        const Platform::DhcpOptionScope scope = RequestScope(value.optionId, request);
        std::uint32_t code;
        if (request.singleBoot) {
            code = api_->SetOptionValue(ServerAddress(), value.optionId, scope, data);
        } else {
            // A missing entry point yields the same code as a server without the call, which lets
            // UpdateConfigurationOnPath fall back to single boot.
            code = entryPoints_.setOptionValueV4 ? api_->V4SetOptionValue(ServerAddress(), 0, value.optionId,
                                                                          value.policyName, std::wstring(), scope, data)
                                                 : Platform::kDhcpCallNotOffered;
        }
        result = AsCode(code);
        if (result != 0) {
            const std::wstring cause = Platform::SystemMessageText(result);
            if (!cause.empty()) PrintLog(kOptionFailed, result, cause);
        } else {
            PrintLog(kOptionSet, result);
        }
        return result;
    });
}

// Writes the TFTP server and the boot file into the scope itself, without class or policy. The
// scope then holds one boot file for its clients, so writing Legacy and afterwards UefiX64 leaves
// the UefiX64 file. The request must have singleBoot set, as UpdateConfigurationOnPath sees to,
// because SetOptionValue chooses its call by it.
std::int32_t CPxeCore::UpdateSingleBootConfiguration(UpdateRequest request) {
    std::int32_t result = 0;
    return Guarded(kSingleBootLine, result, [&]() -> std::int32_t {
        // The policy name stays empty, since the plain option call does not take one.
        const BootOptionValue tftp{kOptionTftpServerName, L"TFTP Server Name", GetPxeIpAddress(),
                                   kValueTypeIpAddress,   std::wstring(),      BootMode::None};
        result = SetOptionValue(tftp, request);
        if (result != 0) {
            LogStepFailure(kSingleBootTftpFailed, result);
            return result;
        }
        const BootModeNames* names = FindBootModeNames(request.bootMode);
        // A mode without names has no default boot file to write, so it ends with kOwnFailure
        // instead of a code from the server.
        if (names == nullptr) {
            PrintLog(kInvalidConfiguration);
            PrintLog(kSingleBootInvalidConfiguration);
            return kOwnFailure;
        }
        const BootOptionValue bootFile{kOptionBootFileName, L"Boot File Name", std::wstring(names->defaultBootFile),
                                       kValueTypeString,    std::wstring(),    BootMode::None};
        result = SetOptionValue(bootFile, request);
        if (result != 0) {
            // The last text is used for UefiX64 and for any further mode the names table might
            // come to hold; a new mode would need a branch of its own here.
            LogStepFailure(request.bootMode == BootMode::Legacy    ? kSingleBootLegacyFileFailed
                           : request.bootMode == BootMode::UefiX86 ? kSingleBootUefiX86FileFailed
                                                                   : kSingleBootUefiX64FileFailed,
                           result);
            return result;
        }
        return 0;
    });
}

}  // namespace Dhcp
