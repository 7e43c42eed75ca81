/*
 * Serves the DHCP server management calls by talking to a Kea control agent: reads look things up
 * in the server's whole configuration, writes edit that configuration and send it back. Reads go
 * through WithView, which uses the snapshot taken by BeginReadPass when it is for the same server
 * and otherwise fetches a configuration for that one call. Writes go through ApplyChange, which
 * drops the snapshot, fetches afresh, edits, activates and saves. The snapshot is the state these
 * paths share, guarded by mutex_. Option calls accept options 66 and 67 alone.
 */
#include "platform/linux/KeaDhcpServerApi.h"

#include "foundation/LogWrapper.h"
#include "foundation/TextEncoding.h"
#include "platform/linux/KeaErrorCodes.h"

namespace Platform::Linux {
namespace {

using nlohmann::json;

std::optional<std::uint32_t> SubnetOf(const DhcpOptionScope& scope) {
    // An empty result stands for the global scope; a scope of another type is identified by its
    // subnet address alone.
    if (scope.type == DhcpOptionScopeType::Global) return std::nullopt;
    return scope.subnetAddress;
}

/// The text an option write carries: the last element, an address as dotted text.
std::optional<std::string> OptionText(const std::vector<DhcpOptionElement>& data) {
    // An empty list gives no text, which the two set calls answer with 87 before they contact the
    // server.
    if (data.empty()) return std::nullopt;
    const DhcpOptionElement& element = data.back();
    // The option is written as text, so an address element must be turned into its dotted form
    // first.
    if (element.type == kDhcpIpAddressElement) return KeaMapping::DottedAddress(element.ipAddress);
    return Tessaly::ToUtf8(element.text);
}

// DHCP options 66 (TFTP server name) and 67 (boot file name); the option calls answer 50 for other
// ids without a request to the server.
bool IsBootOption(std::uint32_t optionId) { return optionId == 66 || optionId == 67; }

void FillValue(std::uint32_t optionId, const json& entry, DhcpOptionValue& value) {
    // Resetting first drops elements left from an earlier call, so the caller may reuse one value
    // object. The result holds exactly one string element, even if the option was set from an
    // address element.
    value = DhcpOptionValue{};
    value.optionId = optionId;
    DhcpOptionElement element;
    element.type = kDhcpStringElement;
    element.text = Tessaly::FromUtf8(KeaMapping::DecodeOptionText(entry));
    value.elements.push_back(std::move(element));
}

}  // namespace

KeaDhcpServerApi::KeaDhcpServerApi(std::shared_ptr<KeaControlAgentClient> client,
                                   std::shared_ptr<KeaCredentialBinding> binding)
    : client_(std::move(client)), binding_(std::move(binding)) {}

bool KeaDhcpServerApi::OffersPolicyCall(DhcpPolicyCall) const { return true; }

std::uint32_t KeaDhcpServerApi::FetchConfiguration(const std::wstring& server, json& dhcp4) {
    const std::string host = Tessaly::ToUtf8(server);
    const KeaCredentials credentials = binding_->For(host);
    // Without credentials for this host no command is sent, and the caller sees 1245 as if it had
    // not logged on.
    if (credentials.empty()) return kErrorNotLoggedOn;
    KeaCommandAnswer answer;
    const std::uint32_t code = client_->Execute(host, credentials, "config-get", nullptr, answer);
    if (code != 0) return code;
    // Edits and views work on an object, so an answer of another shape is turned into an error
    // here. The caller's dhcp4 is assigned only after this check.
    if (!answer.arguments.is_object() || !answer.arguments.contains("Dhcp4") || !answer.arguments["Dhcp4"].is_object()) {
        PrintErrorLog(L"KeaDhcpServerApi::FetchConfiguration() config-get of %s holds no Dhcp4 configuration", server);
        return kKeaBadResponse;
    }
    dhcp4 = std::move(answer.arguments["Dhcp4"]);
    return 0;
}

void KeaDhcpServerApi::BeginReadPass(const std::wstring& server) {
    Snapshot snapshot;
    snapshot.server = server;
    // The fetch runs before the lock is taken, so other threads do not wait on mutex_ for the
    // network. A failure code is kept in the snapshot too: reads during the pass return it at once
    // instead of asking the server again.
    snapshot.code = FetchConfiguration(server, snapshot.dhcp4);
    std::lock_guard lock(mutex_);
    snapshot_ = std::move(snapshot);
    // The view keeps the address of the configuration it indexes, so it is made only once the
    // configuration is where it stays for the pass.
    if (snapshot_->code == 0) snapshot_->view = std::make_unique<KeaMapping::ConfigView>(snapshot_->dhcp4);
}

void KeaDhcpServerApi::EndReadPass(const std::wstring&) {
    std::lock_guard lock(mutex_);
    // Drops the snapshot whichever server it was taken from; later reads fetch for themselves.
    snapshot_.reset();
}

template <typename Read>
std::uint32_t KeaDhcpServerApi::WithView(const std::wstring& server, Read&& read) {
    {
        // The lock is held while read runs, because the view points into the snapshot and
        // EndReadPass or ApplyChange on another thread could otherwise destroy both in the middle
        // of the read.
        std::lock_guard lock(mutex_);
        if (snapshot_ && snapshot_->server == server) {
            if (snapshot_->code != 0) return snapshot_->code;
            return read(*snapshot_->view);
        }
    }
    // No snapshot for this server, so the configuration lives for this call only. It is declared
    // before the view that refers to it and therefore outlives it.
    json dhcp4;
    if (const std::uint32_t code = FetchConfiguration(server, dhcp4); code != 0) return code;
    KeaMapping::ConfigView view(dhcp4);
    return read(view);
}

template <typename Edit>
std::uint32_t KeaDhcpServerApi::ApplyChange(const std::wstring& server, const char* what, Edit&& edit) {
    {
        std::lock_guard lock(mutex_);
        // Dropped before anything is sent, so reads after this go to the server even if the change
        // fails half way.
        snapshot_.reset();  // a pass's snapshot no longer matches the server
    }
    // The change goes onto the configuration as it runs now, so edits made by others since the
    // tool's last read are kept.
    json dhcp4;
    if (const std::uint32_t code = FetchConfiguration(server, dhcp4); code != 0) return code;
    // A non-zero code from the edit ends the call here with the server untouched.
    if (const std::uint32_t code = edit(dhcp4); code != 0) return code;

    const std::string host = Tessaly::ToUtf8(server);
    const KeaCredentials credentials = binding_->For(host);
    KeaCommandAnswer answer;
    // config-set replaces the whole running configuration, so the complete edited document is sent
    // and not just the changed part.
    std::uint32_t code = client_->Execute(host, credentials, "config-set", json{{"Dhcp4", std::move(dhcp4)}}, answer);
    // A command the server itself turned down means, at this step, that it did not accept the new
    // configuration; other codes pass through unchanged.
    if (code == kKeaCommandFailed) code = kKeaConfigRejected;
    if (code != 0) {
        PrintErrorLog(L"KeaDhcpServerApi::%S() config-set on %s failed. Code: %d %S", what, server,
                      static_cast<std::int32_t>(code), answer.text);
        return code;
    }
    // config-set alters only the running configuration; without config-write the change would be
    // lost when the server restarts.
    code = client_->Execute(host, credentials, "config-write", json::object(), answer);
    if (code != 0) {
        PrintErrorLog(L"KeaDhcpServerApi::%S() the change is active on %s but config-write failed. Code: %d %S", what,
                      server, static_cast<std::int32_t>(code), answer.text);
        // A code of its own, because the change is already in force and is not rolled back; only
        // saving it failed.
        return kKeaConfigSaveFailed;
    }
    PrintLog(L"KeaDhcpServerApi::%S() applied and saved on %s", what, server);
    return 0;
}

std::uint32_t KeaDhcpServerApi::EnumSubnets(const std::wstring& server, std::uint32_t& resumeHandle,
                                            std::uint32_t preferredMaximum, std::vector<std::uint32_t>& subnets,
                                            std::uint32_t& elementsRead, std::uint32_t& elementsTotal) {
    subnets.clear();
    elementsRead = 0;
    elementsTotal = 0;
    return WithView(server, [&](const KeaMapping::ConfigView& view) -> std::uint32_t {
        const auto& all = view.subnets();
        // Counts all subnets of the configuration, not just those from resumeHandle on.
        elementsTotal = static_cast<std::uint32_t>(all.size());
        // resumeHandle is an index into the subnet list and is 0 for the first page. A server
        // without subnets therefore answers 259 on the first call.
        if (resumeHandle >= all.size()) return kDhcpNoMoreItems;
        // With 5 subnets, resumeHandle 3 and a maximum of 10, count is min(10, 2) = 2;
        // resumeHandle becomes 5 and the next call answers 259. Outside a read pass each page is
        // cut from a newly fetched configuration.
        const std::size_t count = std::min<std::size_t>(preferredMaximum, all.size() - resumeHandle);
        subnets.assign(all.begin() + resumeHandle, all.begin() + resumeHandle + count);
        resumeHandle += static_cast<std::uint32_t>(count);
        elementsRead = static_cast<std::uint32_t>(count);
        return 0;
    });
}

std::uint32_t KeaDhcpServerApi::GetOptionValue(const std::wstring& server, std::uint32_t optionId,
                                               const DhcpOptionScope& scope, DhcpOptionValue& value) {
    if (!IsBootOption(optionId)) return kErrorNotSupported;
    const auto subnet = SubnetOf(scope);
    return WithView(server, [&](const KeaMapping::ConfigView& view) -> std::uint32_t {
        // Checked first so that an unknown subnet gives 20005 and is not mistaken for a subnet
        // without the option (20010).
        if (subnet && view.FindSubnet(*subnet) == nullptr) return kDhcpSubnetNotPresent;
        const json* entry = view.FindOwnOption(subnet, optionId);
        if (entry == nullptr) return kDhcpOptionNotPresent;
        FillValue(optionId, *entry, value);
        return 0;
    });
}

std::uint32_t KeaDhcpServerApi::V4GetOptionValue(const std::wstring& server, std::uint32_t, std::uint32_t optionId,
                                                 const std::wstring& policyName, const std::wstring& vendorName,
                                                 const DhcpOptionScope& scope, DhcpOptionValue& value) {
    // Without a policy name the question is about the scope itself.
    if (policyName.empty()) return GetOptionValue(server, optionId, scope, value);
    if (!vendorName.empty() || !IsBootOption(optionId)) return kErrorNotSupported;
    const auto subnet = SubnetOf(scope);
    const std::string name = Tessaly::ToUtf8(policyName);
    return WithView(server, [&](const KeaMapping::ConfigView& view) -> std::uint32_t {
        if (subnet && view.FindSubnet(*subnet) == nullptr) return kDhcpSubnetNotPresent;
        // A policy is looked up as a class by its name together with the scope, so a missing one
        // (20111) is told apart from a policy that lacks the option (20010).
        const json* cls = view.FindPolicyClass(name, subnet);
        if (cls == nullptr) return kDhcpPolicyNotFound;
        const json* entry = KeaMapping::FindOptionEntry(*cls, optionId);
        if (entry == nullptr) return kDhcpOptionNotPresent;
        FillValue(optionId, *entry, value);
        return 0;
    });
}

std::uint32_t KeaDhcpServerApi::SetOptionValue(const std::wstring& server, std::uint32_t optionId,
                                               const DhcpOptionScope& scope,
                                               const std::vector<DhcpOptionElement>& data) {
    if (!IsBootOption(optionId)) return kErrorNotSupported;
    // The text is made before ApplyChange, so bad input costs no round trip. The lambda may
    // capture by reference because ApplyChange runs it before returning.
    const auto text = OptionText(data);
    if (!text) return kErrorInvalidParameter;
    const auto subnet = SubnetOf(scope);
    return ApplyChange(server, "SetOptionValue",
                       [&](json& dhcp4) { return KeaMapping::SetOwnOption(dhcp4, subnet, optionId, *text); });
}

std::uint32_t KeaDhcpServerApi::V4SetOptionValue(const std::wstring& server, std::uint32_t, std::uint32_t optionId,
                                                 const std::wstring& policyName, const std::wstring& vendorName,
                                                 const DhcpOptionScope& scope,
                                                 const std::vector<DhcpOptionElement>& data) {
    if (policyName.empty()) return SetOptionValue(server, optionId, scope, data);
    if (!vendorName.empty() || !IsBootOption(optionId)) return kErrorNotSupported;
    const auto text = OptionText(data);
    if (!text) return kErrorInvalidParameter;
    const auto subnet = SubnetOf(scope);
    const std::string name = Tessaly::ToUtf8(policyName);
    return ApplyChange(server, "V4SetOptionValue", [&](json& dhcp4) {
        return KeaMapping::SetPolicyOption(dhcp4, name, subnet, optionId, *text);
    });
}

std::uint32_t KeaDhcpServerApi::CreateClass(const std::wstring& server, std::uint32_t,
                                            const DhcpClassInfo& classInfo) {
    // The code AddVendorClass returns decides whether anything is sent: ApplyChange goes on to
    // config-set only on 0.
    return ApplyChange(server, "CreateClass",
                       [&](json& dhcp4) { return KeaMapping::AddVendorClass(dhcp4, classInfo); });
}

std::uint32_t KeaDhcpServerApi::V4CreatePolicy(const std::wstring& server, const DhcpPolicy& policy) {
    // Refused before the configuration is fetched, so no policy is created with its ranges
    // silently left out.
    if (!policy.ranges.empty()) {
        PrintErrorLog(L"KeaDhcpServerApi::V4CreatePolicy() policy %s has an address range; Kea policies are "
                      L"written without ranges",
                      policy.name);
        return kKeaPolicyRangeNotSupported;
    }
    return ApplyChange(server, "V4CreatePolicy", [&](json& dhcp4) { return KeaMapping::AddPolicy(dhcp4, policy); });
}

}  // namespace Platform::Linux
