#include "adapters/kea/KeaDhcpServerApi.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "adapters/kea/KeaErrorCodes.h"
#include "foundation/LogWrapper.h"
#include "foundation/TextEncoding.h"

namespace Platform::Linux {
namespace {

using nlohmann::json;

std::optional<std::uint32_t> SubnetOf(const DhcpOptionScope& scope) {
    if (scope.type == DhcpOptionScopeType::Global) return std::nullopt;
    return scope.subnetAddress;
}

/// The text an option write carries: the last element, an address as dotted text.
std::optional<std::string> OptionText(const std::vector<DhcpOptionElement>& data) {
    if (data.empty()) return std::nullopt;
    const DhcpOptionElement& element = data.back();
    if (element.type == kDhcpIpAddressElement) return KeaMapping::DottedAddress(element.ipAddress);
    return Tessaly::ToUtf8(element.text);
}

bool IsBootOption(std::uint32_t optionId) { return optionId == 66 || optionId == 67; }

void FillValue(std::uint32_t optionId, const json& entry, DhcpOptionValue& value) {
    value = DhcpOptionValue{};
    value.optionId = optionId;
    DhcpOptionElement element;
    element.type = kDhcpStringElement;
    element.text = Tessaly::FromUtf8(KeaMapping::DecodeOptionText(entry));
    value.elements.push_back(std::move(element));
}

}  // namespace

KeaDhcpServerApi::KeaDhcpServerApi(std::shared_ptr<KeaCommandChannel> client,
                                   std::shared_ptr<KeaCredentialBinding> binding)
    : client_(std::move(client)), binding_(std::move(binding)) {}

bool KeaDhcpServerApi::OffersPolicyCall(DhcpPolicyCall) const { return true; }

std::uint32_t KeaDhcpServerApi::FetchConfiguration(const std::wstring& server, json& dhcp4,
                                                   const JsonMemberFilter& keep) {
    const std::string host = Tessaly::ToUtf8(server);
    const KeaCredentials credentials = binding_->For(host);
    if (credentials.empty()) return kErrorNotLoggedOn;
    KeaCommandAnswer answer;
    const std::uint32_t code = client_->Execute(host, credentials, "config-get", nullptr, answer, keep);
    if (code != 0) return code;
    if (!answer.arguments.is_object() || !answer.arguments.contains("Dhcp4") ||
        !answer.arguments["Dhcp4"].is_object()) {
        PrintErrorLog(L"KeaDhcpServerApi::FetchConfiguration() config-get of %s holds no Dhcp4 configuration", server);
        return kKeaBadResponse;
    }
    dhcp4 = std::move(answer.arguments["Dhcp4"]);
    return 0;
}

void KeaDhcpServerApi::BeginReadPass(const std::wstring& server) {
    Snapshot snapshot;
    snapshot.server = server;
    // A pass only reads: the parameters Kea fills into every subnet are not even built.
    snapshot.code = FetchConfiguration(server, snapshot.dhcp4, KeaMapping::ConfigViewReads);
    std::lock_guard lock(mutex_);
    snapshot_ = std::move(snapshot);
    readPassWarnings_.clear();
    // The view keeps the address of the configuration it indexes, so it is made only once the
    // configuration is where it stays for the pass.
    if (snapshot_->code != 0) return;
    snapshot_->view = std::make_unique<KeaMapping::ConfigView>(snapshot_->dhcp4);
    for (const auto& shadowed : snapshot_->view->shadowedSubnets()) {
        readPassWarnings_.push_back(Tessaly::FromUtf8("The subnet " + shadowed.subnet + " has the same address as " +
                                                      shadowed.shadowedBy + " and is not listed; the scope " +
                                                      KeaMapping::DottedAddress(shadowed.network) +
                                                      " shows and changes " + shadowed.shadowedBy + " only."));
        PrintErrorLog(L"KeaDhcpServerApi::BeginReadPass() %s", readPassWarnings_.back());
    }
}

void KeaDhcpServerApi::EndReadPass(const std::wstring&) {
    std::lock_guard lock(mutex_);
    snapshot_.reset();
}

template <typename Read>
std::uint32_t KeaDhcpServerApi::WithView(const std::wstring& server, Read&& read) {
    {
        std::lock_guard lock(mutex_);
        if (snapshot_ && snapshot_->server == server) {
            if (snapshot_->code != 0) return snapshot_->code;
            return read(*snapshot_->view);
        }
    }
    json dhcp4;
    if (const std::uint32_t code = FetchConfiguration(server, dhcp4, KeaMapping::ConfigViewReads); code != 0)
        return code;
    KeaMapping::ConfigView view(dhcp4);
    return read(view);
}

std::vector<std::wstring> KeaDhcpServerApi::ReadPassWarnings() const {
    std::lock_guard lock(mutex_);
    return readPassWarnings_;
}

void KeaDhcpServerApi::BeginWriteBatch(const std::wstring& server) {
    WriteBatch batch;
    batch.server = server;
    batch.code = FetchConfiguration(server, batch.dhcp4);
    std::lock_guard lock(mutex_);
    snapshot_.reset();  // a pass's snapshot no longer matches the server
    batch_ = std::move(batch);
}

std::uint32_t KeaDhcpServerApi::CommitWriteBatch(const std::wstring& server) {
    std::optional<WriteBatch> batch;
    {
        std::lock_guard lock(mutex_);
        if (!batch_ || batch_->server != server) return 0;
        batch.swap(batch_);
    }
    if (batch->edits.empty()) return 0;  // nothing changed, also when the fetch failed
    return Commit(server, std::move(batch->dhcp4), batch->edits);
}

std::uint32_t KeaDhcpServerApi::Stage(const std::wstring& server, StagedEdit edit) {
    {
        std::lock_guard lock(mutex_);
        snapshot_.reset();
        if (batch_ && batch_->server == server) {
            if (batch_->code != 0) return batch_->code;
            const std::uint32_t code = edit.apply(batch_->dhcp4);
            if (code == 0) batch_->edits.push_back(std::move(edit));
            return code;
        }
    }
    // The change goes onto the configuration as it runs now, so edits made by others since the
    // tool's last read are kept.
    json dhcp4;
    if (const std::uint32_t code = FetchConfiguration(server, dhcp4); code != 0) return code;
    if (const std::uint32_t code = edit.apply(dhcp4); code != 0) return code;
    const std::vector<StagedEdit> edits{std::move(edit)};
    return Commit(server, std::move(dhcp4), edits);
}

namespace {

constexpr int kMaxWriteAttempts = 6;

bool AllPresent(json& dhcp4, const std::vector<std::function<bool(const KeaMapping::ConfigView&)>>& checks) {
    const KeaMapping::ConfigView view(dhcp4);
    return std::all_of(checks.begin(), checks.end(), [&](const auto& present) { return present(view); });
}

/// Waits until another writer that fetched the configuration before this one's config-set has
/// had time to send its own: longer than such a cycle takes here, with jitter so that writers
/// that met once do not meet again.
void Settle(std::chrono::steady_clock::duration cycle, std::mt19937& random) {
    using namespace std::chrono;
    const auto base = std::max<steady_clock::duration>(milliseconds(150), 2 * cycle);
    std::uniform_int_distribution<int> jitter(0, 100);
    std::this_thread::sleep_for(base + milliseconds(jitter(random)));
}

}  // namespace

std::uint32_t KeaDhcpServerApi::Commit(const std::wstring& server, json dhcp4, const std::vector<StagedEdit>& edits) {
    const std::string host = Tessaly::ToUtf8(server);
    const KeaCredentials credentials = binding_->For(host);
    if (credentials.empty()) return kErrorNotLoggedOn;
    const std::string what = edits.size() == 1 ? edits.front().what : std::string("CommitWriteBatch");
    std::vector<std::function<bool(const KeaMapping::ConfigView&)>> checks;
    for (const auto& edit : edits) checks.push_back(edit.present);
    std::mt19937 random(std::random_device{}());

    for (int attempt = 1; attempt <= kMaxWriteAttempts; ++attempt) {
        const auto started = std::chrono::steady_clock::now();
        KeaCommandAnswer answer;
        std::uint32_t code =
            client_->Execute(host, credentials, "config-set", json{{"Dhcp4", std::move(dhcp4)}}, answer);
        if (code == kKeaCommandFailed) code = kKeaConfigRejected;
        if (code != 0) {
            PrintErrorLog(L"KeaDhcpServerApi::%S() config-set on %s failed. Code: %d %S", what, server,
                          static_cast<std::int32_t>(code), answer.text);
            return code;
        }
        const auto cycle = std::chrono::steady_clock::now() - started;
        // The program is closing: the change runs on the server; it is saved, not checked.
        if (client_->Cancelled()) return SaveCancelledChange(host, credentials, server, what);

        // Kea 2.2 has no compare-and-set: another writer's config-set, made from a configuration
        // read before this one, replaces this change without a word. Only reading back tells.
        json running;
        Settle(cycle, random);
        if (code = FetchConfiguration(server, running); code != 0) {
            if (client_->Cancelled()) return SaveCancelledChange(host, credentials, server, what);
            return code;
        }
        if (AllPresent(running, checks)) {
            code = client_->Execute(host, credentials, "config-write", json::object(), answer);
            if (code != 0) {
                PrintErrorLog(
                    L"KeaDhcpServerApi::%S() the change is active on %s but config-write failed. Code: "
                    L"%d %S",
                    what, server, static_cast<std::int32_t>(code), answer.text);
                return kKeaConfigSaveFailed;
            }
            // config-write saves what runs at that moment: look once more.
            Settle(cycle, random);
            if (code = FetchConfiguration(server, running); code != 0) {
                if (client_->Cancelled())
                    PrintLog(L"KeaDhcpServerApi::%S() the change is saved on %s; cancelled before it was read back",
                             what, server);
                return code;
            }
            if (AllPresent(running, checks)) {
                PrintLog(L"KeaDhcpServerApi::%S() applied and saved on %s", what, server);
                return 0;
            }
        }
        PrintErrorLog(
            L"KeaDhcpServerApi::%S() another change to %s replaced this one; making it again (attempt %d "
            L"of %d)",
            what, server, attempt, kMaxWriteAttempts);
        for (const auto& edit : edits) {
            code = edit.apply(running);
            // What another writer already made (the class, the policy) needs no making again.
            if (code != 0 && code != kDhcpClassExists && code != kDhcpPolicyExists) {
                PrintErrorLog(L"KeaDhcpServerApi::%S() cannot be made again on %s. Code: %d", edit.what, server,
                              static_cast<std::int32_t>(code));
                return code;
            }
        }
        dhcp4 = std::move(running);
    }
    PrintErrorLog(L"KeaDhcpServerApi::%S() other changes to %s kept replacing this one; giving up after %d attempts",
                  what, server, kMaxWriteAttempts);
    return kKeaChangeNotKept;
}

std::uint32_t KeaDhcpServerApi::SaveCancelledChange(const std::string& host, const KeaCredentials& credentials,
                                                    const std::wstring& server, const std::string& what) {
    KeaCommandAnswer answer;
    const std::uint32_t code = client_->Execute(host, credentials, "config-write", json::object(), answer);
    if (code != 0) {
        PrintErrorLog(
            L"KeaDhcpServerApi::%S() cancelled: the change is active on %s but could not be saved (config-write). "
            L"Code: %d %S",
            what, server, static_cast<std::int32_t>(code), answer.text);
        return kKeaConfigSaveFailed;
    }
    PrintLog(L"KeaDhcpServerApi::%S() cancelled after the change was sent: it is active and saved on %s, not read back",
             what, server);
    return kErrorOperationAborted;
}

std::uint32_t KeaDhcpServerApi::EnumSubnets(const std::wstring& server, std::uint32_t& resumeHandle,
                                            std::uint32_t preferredMaximum, std::vector<std::uint32_t>& subnets,
                                            std::uint32_t& elementsRead, std::uint32_t& elementsTotal) {
    subnets.clear();
    elementsRead = 0;
    elementsTotal = 0;
    return WithView(server, [&](const KeaMapping::ConfigView& view) -> std::uint32_t {
        const auto& all = view.subnets();
        elementsTotal = static_cast<std::uint32_t>(all.size());
        if (resumeHandle >= all.size()) return kDhcpNoMoreItems;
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
    if (policyName.empty()) return GetOptionValue(server, optionId, scope, value);
    if (!vendorName.empty() || !IsBootOption(optionId)) return kErrorNotSupported;
    const auto subnet = SubnetOf(scope);
    const std::string name = Tessaly::ToUtf8(policyName);
    return WithView(server, [&](const KeaMapping::ConfigView& view) -> std::uint32_t {
        if (subnet && view.FindSubnet(*subnet) == nullptr) return kDhcpSubnetNotPresent;
        const json* cls = view.FindPolicyClass(name, subnet);
        if (cls == nullptr) return kDhcpPolicyNotFound;
        const json* entry = KeaMapping::FindOptionEntry(*cls, optionId);
        if (entry == nullptr) return kDhcpOptionNotPresent;
        FillValue(optionId, *entry, value);
        return 0;
    });
}

std::uint32_t KeaDhcpServerApi::V4GetNextServer(const std::wstring& server, const std::wstring& policyName,
                                                const DhcpOptionScope& scope, std::uint32_t& address) {
    address = 0;
    const auto subnet = SubnetOf(scope);
    const std::string name = Tessaly::ToUtf8(policyName);
    return WithView(server, [&](const KeaMapping::ConfigView& view) -> std::uint32_t {
        const json* level = subnet ? view.FindSubnet(*subnet) : &view.dhcp4();
        if (level == nullptr) return kDhcpSubnetNotPresent;
        const json* owner = name.empty() ? level : view.FindPolicyClass(name, subnet);
        if (owner == nullptr) return kDhcpPolicyNotFound;
        address = KeaMapping::NextServerOf(*owner).value_or(0);
        return 0;
    });
}

std::uint32_t KeaDhcpServerApi::SetOptionValue(const std::wstring& server, std::uint32_t optionId,
                                               const DhcpOptionScope& scope,
                                               const std::vector<DhcpOptionElement>& data) {
    if (!IsBootOption(optionId)) return kErrorNotSupported;
    const auto text = OptionText(data);
    if (!text) return kErrorInvalidParameter;
    const auto subnet = SubnetOf(scope);
    const std::string value = *text;
    return Stage(server, {"SetOptionValue",
                          [=](json& dhcp4) { return KeaMapping::SetOwnOption(dhcp4, subnet, optionId, value); },
                          [=](const KeaMapping::ConfigView& view) {
                              const json* entry = view.FindOwnOption(subnet, optionId);
                              return entry != nullptr && KeaMapping::DecodeOptionText(*entry) == value;
                          }});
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
    const std::string value = *text;
    return Stage(server,
                 {"V4SetOptionValue",
                  [=](json& dhcp4) { return KeaMapping::SetPolicyOption(dhcp4, name, subnet, optionId, value); },
                  [=](const KeaMapping::ConfigView& view) {
                      const json* cls = view.FindPolicyClass(name, subnet);
                      const json* entry = cls == nullptr ? nullptr : KeaMapping::FindOptionEntry(*cls, optionId);
                      return entry != nullptr && KeaMapping::DecodeOptionText(*entry) == value;
                  }});
}

std::uint32_t KeaDhcpServerApi::CreateClass(const std::wstring& server, std::uint32_t, const DhcpClassInfo& classInfo) {
    const std::string name = Tessaly::ToUtf8(classInfo.name);
    return Stage(server,
                 {"CreateClass", [classInfo](json& dhcp4) { return KeaMapping::AddVendorClass(dhcp4, classInfo); },
                  [name](const KeaMapping::ConfigView& view) { return view.HasClassNamed(name); }});
}

std::uint32_t KeaDhcpServerApi::V4CreatePolicy(const std::wstring& server, const DhcpPolicy& policy) {
    if (!policy.ranges.empty()) {
        PrintErrorLog(
            L"KeaDhcpServerApi::V4CreatePolicy() policy %s has an address range; Kea policies are "
            L"written without ranges",
            policy.name);
        return kKeaPolicyRangeNotSupported;
    }
    const std::string name = Tessaly::ToUtf8(policy.name);
    const std::optional<std::uint32_t> subnet =
        policy.isGlobalPolicy ? std::nullopt : std::optional<std::uint32_t>(policy.subnet);
    return Stage(server, {"V4CreatePolicy", [policy](json& dhcp4) { return KeaMapping::AddPolicy(dhcp4, policy); },
                          [name, subnet](const KeaMapping::ConfigView& view) {
                              return view.FindPolicyClass(name, subnet) != nullptr;
                          }});
}

}  // namespace Platform::Linux
