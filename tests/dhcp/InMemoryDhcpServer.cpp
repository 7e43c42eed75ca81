/*
 * Answers the DHCP server port from maps held in memory, so that the core can be exercised without
 * a real server. A call that lists, reads or writes contents is packed into an ApiCall and goes
 * through Precheck, which records it and may refuse it, then through ScopeOf where a scope is
 * involved, and ends in a lookup or a store. Options and policies share one convention: subnet 0
 * is the server scope, and an empty policy name means outside policies. The Put methods and Option
 * go straight to the maps, so a test's own set-up and checks leave no trace in the record.
 */
#include "InMemoryDhcpServer.h"

#include <algorithm>

namespace DhcpTest {
namespace {
// Precheck answers this when a call's server text is not exactly the address the object was built
// with.
constexpr std::uint32_t kRpcServerUnavailable = 1722;

// Arguments left out stay at zero or empty in the record, so a test can tell from the record what
// a call did not carry. Flags and vendor names are not recorded.
ApiCall MakeCall(std::string name, const std::wstring& server, std::uint32_t optionId = 0,
                 const std::wstring& policyName = {}, const Platform::DhcpOptionScope& scope = {},
                 const std::vector<Platform::DhcpOptionElement>& data = {}) {
    ApiCall call;
    call.name = std::move(name);
    call.server = server;
    call.optionId = optionId;
    call.policyName = policyName;
    call.scope = scope;
    call.data = data;
    return call;
}
}  // namespace

void InMemoryDhcpServer::AddSubnet(std::uint32_t subnet) { subnets_.push_back(subnet); }

// Replaces whatever the key held with a single element. The subnet is not checked against
// subnets_: an option put under a subnet that was never added is stored, but port reads of it stop
// in ScopeOf.
void InMemoryDhcpServer::PutOption(std::uint32_t subnet, std::uint32_t optionId, Platform::DhcpOptionElement element) {
    options_[{subnet, L"", optionId}] = {std::move(element)};
}

void InMemoryDhcpServer::PutPolicyOption(std::uint32_t subnet, const std::wstring& policy, std::uint32_t optionId,
                                         Platform::DhcpOptionElement element) {
    Platform::DhcpPolicy record;
    record.name = policy;
    record.isGlobalPolicy = subnet == 0;
    record.subnet = subnet;
    // emplace leaves an existing record alone, so putting options 67 and 66 into the same policy
    // creates it once and then only adds the second option.
    policies_.emplace(std::make_tuple(subnet == 0, subnet, policy), record);
    options_[{subnet, policy, optionId}] = {std::move(element)};
}

Platform::DhcpOptionElement InMemoryDhcpServer::Text(std::wstring text) {
    Platform::DhcpOptionElement element;
    element.type = Platform::kDhcpStringElement;
    element.text = std::move(text);
    return element;
}

Platform::DhcpOptionElement InMemoryDhcpServer::Address(std::uint32_t address) {
    Platform::DhcpOptionElement element;
    element.type = Platform::kDhcpIpAddressElement;
    element.ipAddress = address;
    return element;
}

// Returns a copy. nullopt means the option was never set, which differs from an option set to an
// empty element list.
std::optional<std::vector<Platform::DhcpOptionElement>> InMemoryDhcpServer::Option(std::uint32_t subnet,
                                                                                   const std::wstring& policy,
                                                                                   std::uint32_t optionId) const {
    const auto it = options_.find({subnet, policy, optionId});
    if (it == options_.end()) return std::nullopt;
    return it->second;
}

std::vector<ApiCall> InMemoryDhcpServer::CallsNamed(const std::string& name) const {
    std::vector<ApiCall> named;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(named),
                 [&](const ApiCall& call) { return call.name == name; });
    return named;
}

// Returns a code when the call must end here, or nullopt when the caller may go on to the
// contents. The order decides which answer wins: missing entry point, wrong server, injected code,
// then withoutPolicyCalls.
std::optional<std::uint32_t> InMemoryDhcpServer::Precheck(ApiCall call,
                                                          std::optional<Platform::DhcpPolicyCall> policyCall) {
    // Recorded before the checks, so refused calls count in the record too.
    calls.push_back(call);
    if (policyCall && !OffersPolicyCall(*policyCall)) {
        ++callsToMissingEntryPoints;
        return Platform::kDhcpCallNotOffered;
    }
    if (call.server != address_) return kRpcServerUnavailable;
    if (inject) {
        // The test is whether a code was given, not whether it is nonzero: an injected 0 ends the
        // call as a success with nothing read or stored.
        if (const auto code = inject(calls.back())) return code;
    }
    if (policyCall && withoutPolicyCalls) return Platform::kDhcpCallNotOffered;
    return std::nullopt;
}

// Turns a scope into the subnet number used in the map keys, 0 for the server scope. On a code,
// subnet is left unchanged.
std::optional<std::uint32_t> InMemoryDhcpServer::ScopeOf(const Platform::DhcpOptionScope& scope,
                                                         std::uint32_t& subnet) const {
    if (scope.type == Platform::DhcpOptionScopeType::Global) {
        subnet = 0;
        return std::nullopt;
    }
    if (std::find(subnets_.begin(), subnets_.end(), scope.subnetAddress) == subnets_.end()) {
        return Platform::kDhcpSubnetNotPresent;
    }
    subnet = scope.subnetAddress;
    return std::nullopt;
}

// resumeHandle is the index of the next subnet to give. With 2500 subnets and a maximum of 1000 it
// goes 0, 1000, 2000, 2500, and the fourth call answers that there are no more items.
std::uint32_t InMemoryDhcpServer::EnumSubnets(const std::wstring& server, std::uint32_t& resumeHandle,
                                              std::uint32_t preferredMaximum, std::vector<std::uint32_t>& subnets,
                                              std::uint32_t& elementsRead, std::uint32_t& elementsTotal) {
    // Cleared before the checks, so a refused call leaves no results of an earlier one behind;
    // resumeHandle keeps its place.
    subnets.clear();
    elementsRead = 0;
    elementsTotal = 0;
    if (const auto code = Precheck(MakeCall("EnumSubnets", server), std::nullopt)) return *code;
    if (resumeHandle >= subnets_.size()) return Platform::kDhcpNoMoreItems;
    const std::size_t count = std::min<std::size_t>(preferredMaximum, subnets_.size() - resumeHandle);
    subnets.assign(subnets_.begin() + resumeHandle, subnets_.begin() + resumeHandle + count);
    resumeHandle += static_cast<std::uint32_t>(count);
    elementsRead = static_cast<std::uint32_t>(count);
    // The total counts the whole list, not what remains after this call.
    elementsTotal = static_cast<std::uint32_t>(subnets_.size());
    return 0;
}

std::uint32_t InMemoryDhcpServer::GetOptionValue(const std::wstring& server, std::uint32_t optionId,
                                                 const Platform::DhcpOptionScope& scope,
                                                 Platform::DhcpOptionValue& value) {
    return ReadOption(MakeCall("GetOptionValue", server, optionId, L"", scope), false, value);
}

std::uint32_t InMemoryDhcpServer::V4GetOptionValue(const std::wstring& server, std::uint32_t, std::uint32_t optionId,
                                                   const std::wstring& policyName, const std::wstring&,
                                                   const Platform::DhcpOptionScope& scope,
                                                   Platform::DhcpOptionValue& value) {
    return ReadOption(MakeCall("V4GetOptionValue", server, optionId, policyName, scope), true, value);
}

// Shared by both read calls; policyCall decides whether the policy switches apply in Precheck.
std::uint32_t InMemoryDhcpServer::ReadOption(ApiCall call, bool policyCall, Platform::DhcpOptionValue& value) {
    // Copied first because call is moved into Precheck below.
    const std::wstring policyName = call.policyName;
    const std::uint32_t optionId = call.optionId;
    const Platform::DhcpOptionScope scope = call.scope;
    if (const auto code = Precheck(
            std::move(call), policyCall ? std::optional(Platform::DhcpPolicyCall::GetOptionValueV4) : std::nullopt)) {
        return *code;
    }
    std::uint32_t subnet = 0;
    if (const auto code = ScopeOf(scope, subnet)) return *code;
    // Checked before the option lookup, so that a missing policy and a policy lacking this option
    // give different codes.
    if (!policyName.empty() && policies_.count({subnet == 0, subnet, policyName}) == 0)
        return Platform::kDhcpPolicyNotFound;
    const auto it = options_.find({subnet, policyName, optionId});
    if (it == options_.end()) return Platform::kDhcpOptionNotPresent;
    value.optionId = optionId;
    value.elements = it->second;
    // Counted only when a value is handed out, so tests can compare it with releases.
    ++successfulReads;
    return 0;
}

std::uint32_t InMemoryDhcpServer::SetOptionValue(const std::wstring& server, std::uint32_t optionId,
                                                 const Platform::DhcpOptionScope& scope,
                                                 const std::vector<Platform::DhcpOptionElement>& data) {
    if (const auto code = Precheck(MakeCall("SetOptionValue", server, optionId, L"", scope, data), std::nullopt))
        return *code;
    std::uint32_t subnet = 0;
    if (const auto code = ScopeOf(scope, subnet)) return *code;
    options_[{subnet, L"", optionId}] = data;
    return 0;
}

void InMemoryDhcpServer::ReleaseOptionValue(Platform::DhcpOptionValue& value) {
    ++releases;
    value = {};
}

// The class name travels in the record's policyName field.
std::uint32_t InMemoryDhcpServer::CreateClass(const std::wstring& server, std::uint32_t,
                                              const Platform::DhcpClassInfo& classInfo) {
    if (const auto code =
            Precheck(MakeCall("CreateClass", server, 0, classInfo.name), Platform::DhcpPolicyCall::CreateClass))
        return *code;
    if (classes_.count(classInfo.name) != 0) return Platform::kDhcpClassExists;
    classes_[classInfo.name] = classInfo;
    return 0;
}

std::uint32_t InMemoryDhcpServer::V4CreatePolicy(const std::wstring& server, const Platform::DhcpPolicy& policy) {
    Platform::DhcpOptionScope scope;
    scope.type = policy.isGlobalPolicy ? Platform::DhcpOptionScopeType::Global : Platform::DhcpOptionScopeType::Subnet;
    scope.subnetAddress = policy.subnet;
    if (const auto code =
            Precheck(MakeCall("V4CreatePolicy", server, 0, policy.name, scope), Platform::DhcpPolicyCall::CreatePolicy))
        return *code;
    std::uint32_t subnet = 0;
    if (const auto code = ScopeOf(scope, subnet)) return *code;
    // Uses the subnet from ScopeOf, which is 0 for a global policy whatever policy.subnet holds,
    // so later lookups by subnet 0 find it.
    const auto key = std::make_tuple(policy.isGlobalPolicy, subnet, policy.name);
    if (policies_.count(key) != 0) return Platform::kDhcpPolicyExists;
    policies_[key] = policy;
    return 0;
}

std::uint32_t InMemoryDhcpServer::V4SetOptionValue(const std::wstring& server, std::uint32_t, std::uint32_t optionId,
                                                   const std::wstring& policyName, const std::wstring&,
                                                   const Platform::DhcpOptionScope& scope,
                                                   const std::vector<Platform::DhcpOptionElement>& data) {
    if (const auto code = Precheck(MakeCall("V4SetOptionValue", server, optionId, policyName, scope, data),
                                   Platform::DhcpPolicyCall::SetOptionValueV4))
        return *code;
    std::uint32_t subnet = 0;
    if (const auto code = ScopeOf(scope, subnet)) return *code;
    // An empty policy name skips this check and writes to the same key as SetOptionValue.
    if (!policyName.empty() && policies_.count({subnet == 0, subnet, policyName}) == 0)
        return Platform::kDhcpPolicyNotFound;
    options_[{subnet, policyName, optionId}] = data;
    return 0;
}

}  // namespace DhcpTest
