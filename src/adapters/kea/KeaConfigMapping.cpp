#include "adapters/kea/KeaConfigMapping.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <tuple>

#include "adapters/kea/KeaErrorCodes.h"
#include "adapters/kea/KeaLogTexts.h"
#include "foundation/LogWrapper.h"
#include "foundation/TextEncoding.h"

namespace Platform::Linux::KeaMapping {
namespace {

using nlohmann::json;

constexpr std::uint32_t kTftpServerName = 66;
constexpr std::uint32_t kBootFileName = 67;

/// The scope of a policy as a number: the subnet's address, or one past every address for the server.
std::uint64_t PolicyScopeKey(std::optional<std::uint32_t> subnet) {
    return subnet ? std::uint64_t{*subnet} : std::uint64_t{1} << 32;
}

/// Network address of a subnet4 entry ("192.168.1.0/24"), host bits cleared.
std::optional<std::uint32_t> SubnetNetwork(const json& subnet) {
    if (!subnet.is_object() || !subnet.contains("subnet") || !subnet["subnet"].is_string()) return std::nullopt;
    const std::string text = subnet["subnet"].get<std::string>();
    const auto slash = text.find('/');
    const auto address = ParseDotted(text.substr(0, slash));
    if (!address) return std::nullopt;
    int length = 32;
    if (slash != std::string::npos) {
        const std::string bits = text.substr(slash + 1);
        if (bits.empty() || bits.size() > 2 || !std::all_of(bits.begin(), bits.end(), ::isdigit)) return std::nullopt;
        length = std::stoi(bits);
        if (length > 32) return std::nullopt;
    }
    const std::uint32_t mask = length == 0 ? 0u : ~0u << (32 - length);
    return *address & mask;
}

/// Calls f(subnet json) for every subnet4, top level first, then those of shared networks.
template <typename F>
void ForEachSubnet(json& dhcp4, F&& f) {
    if (dhcp4.contains("subnet4") && dhcp4["subnet4"].is_array()) {
        for (auto& subnet : dhcp4["subnet4"]) f(subnet);
    }
    if (dhcp4.contains("shared-networks") && dhcp4["shared-networks"].is_array()) {
        for (auto& network : dhcp4["shared-networks"]) {
            if (network.is_object() && network.contains("subnet4") && network["subnet4"].is_array()) {
                for (auto& subnet : network["subnet4"]) f(subnet);
            }
        }
    }
}

const json* ImvContext(const json& cls, const char* kind) {
    if (!cls.is_object() || !cls.contains("user-context")) return nullptr;
    const json& context = cls["user-context"];
    if (!context.is_object() || !context.contains(kUserContextKey)) return nullptr;
    const json& ours = context[kUserContextKey];
    if (!ours.is_object() || !ours.contains(kind) || !ours[kind].is_object()) return nullptr;
    return &ours[kind];
}

/// Scope of a user-context entry: "server" (subnet left empty) or a subnet address; false when
/// the entry names neither.
bool ContextScope(const json& entry, std::optional<std::uint32_t>& subnet) {
    subnet.reset();
    if (!entry.contains("scope") || !entry["scope"].is_string()) return false;
    const std::string scope = entry["scope"].get<std::string>();
    if (scope == "server") return true;
    subnet = ParseDotted(scope);
    return subnet.has_value();
}

/// A non-negative integer field (JSON built in code holds signed numbers, parsed JSON unsigned ones).
std::optional<std::uint64_t> CountField(const json& entry, const char* key) {
    const auto field = entry.find(key);
    if (field == entry.end() || !field->is_number_integer()) return std::nullopt;
    if (field->is_number_unsigned()) return field->get<std::uint64_t>();
    const std::int64_t value = field->get<std::int64_t>();
    return value < 0 ? std::nullopt : std::optional<std::uint64_t>(static_cast<std::uint64_t>(value));
}

std::string StringField(const json& entry, const char* key) {
    const auto field = entry.find(key);
    return field != entry.end() && field->is_string() ? field->get<std::string>() : std::string();
}

std::string Literal(const std::string& data) {
    const bool plain =
        std::all_of(data.begin(), data.end(), [](unsigned char c) { return c >= 0x20 && c < 0x7f && c != '\''; });
    if (plain) return "'" + data + "'";
    static const char* digits = "0123456789abcdef";
    std::string hex = "0x";
    for (unsigned char c : data) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

json& ClientClasses(json& dhcp4) {
    if (!dhcp4.contains("client-classes") || !dhcp4["client-classes"].is_array())
        dhcp4["client-classes"] = json::array();
    return dhcp4["client-classes"];
}

/// Latin-1 bytes as JSON text (JSON strings must be UTF-8).
std::string BytesAsUtf8(const std::string& bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else {
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

/// The next-server the tool recorded as its own on a subnet or the Dhcp4 object, or "".
std::string RecordedNextServer(const json& owner) {
    if (!owner.contains("user-context") || !owner["user-context"].is_object()) return {};
    const json& context = owner["user-context"];
    if (!context.contains(kUserContextKey) || !context[kUserContextKey].is_object()) return {};
    return StringField(context[kUserContextKey], "next-server");
}

/// Records (or, with "", forgets) the next-server the tool set; false when the object's
/// user-context is not a map and cannot take the record.
bool RecordNextServer(json& owner, const std::string& address) {
    if (owner.contains("user-context") && !owner["user-context"].is_object()) return false;
    if (address.empty()) {
        if (!owner.contains("user-context") || !owner["user-context"].contains(kUserContextKey)) return true;
        json& ours = owner["user-context"][kUserContextKey];
        if (ours.is_object()) ours.erase("next-server");
        if (ours.is_object() && ours.empty()) owner["user-context"].erase(kUserContextKey);
        if (owner["user-context"].empty()) owner.erase("user-context");
        return true;
    }
    json& context = owner["user-context"];
    if (!context.contains(kUserContextKey) || !context[kUserContextKey].is_object())
        context[kUserContextKey] = json::object();
    context[kUserContextKey]["next-server"] = address;
    return true;
}

/// Puts the next-server beside an option 66 value just written on owner (see the header).
/// toolsClass: owner is a class the tool writes, so its next-server is the tool's.
void PlaceNextServer(json& owner, const std::string& option66, bool toolsClass, const std::string& where) {
    const auto address = ParseDotted(option66);
    const auto current = NextServerOf(owner);
    if (!toolsClass && current && RecordedNextServer(owner) != DottedAddress(*current)) {
        // The administrator's own: kept, but a client that reads only the siaddr goes elsewhere.
        if (!address || *address != *current) {
            PrintLog(KeaLogTexts::kOwnNextServerKept, where, DottedAddress(*current), DottedAddress(*current),
                     option66);
        }
        return;
    }
    if (address) {
        if (!toolsClass && !RecordNextServer(owner, DottedAddress(*address))) return;
        owner["next-server"] = DottedAddress(*address);
    } else {
        // A host name: firmware can only resolve option 66, and an address the tool set for an
        // earlier PXE server would send the siaddr readers there.
        owner.erase("next-server");
        if (!toolsClass) RecordNextServer(owner, "");
    }
}

constexpr const char* kOnlyIfRequired = "only-if-required";
constexpr const char* kOnlyInAdditionalList = "only-in-additional-list";
constexpr const char* kRequireClientClasses = "require-client-classes";
constexpr const char* kEvaluateAdditionalClasses = "evaluate-additional-classes";

/// One object that can carry a key of either generation, with the pair of names that applies.
template <typename Json>
struct KeyOwner {
    Json* object;
    const char* oldName;
    const char* newName;
    std::string words;
};

/// Every class, shared network, subnet and pool of a Dhcp4 object, in file order.
template <typename Json>
std::vector<KeyOwner<Json>> KeyOwners(Json& dhcp4) {
    std::vector<KeyOwner<Json>> owners;
    const auto addSubnet = [&owners](Json& subnet) {
        if (!subnet.is_object()) return;
        const std::string name = StringField(subnet, "subnet");
        owners.push_back({&subnet, kRequireClientClasses, kEvaluateAdditionalClasses, "the subnet " + name});
        if (!subnet.contains("pools") || !subnet["pools"].is_array()) return;
        for (auto& pool : subnet["pools"]) {
            if (!pool.is_object()) continue;
            owners.push_back({&pool, kRequireClientClasses, kEvaluateAdditionalClasses,
                              "the pool " + StringField(pool, "pool") + " of the subnet " + name});
        }
    };
    if (dhcp4.contains("client-classes") && dhcp4["client-classes"].is_array()) {
        for (auto& cls : dhcp4["client-classes"]) {
            if (!cls.is_object()) continue;
            owners.push_back({&cls, kOnlyIfRequired, kOnlyInAdditionalList,
                              "the client class \"" + StringField(cls, "name") + "\""});
        }
    }
    if (dhcp4.contains("subnet4") && dhcp4["subnet4"].is_array()) {
        for (auto& subnet : dhcp4["subnet4"]) addSubnet(subnet);
    }
    if (dhcp4.contains("shared-networks") && dhcp4["shared-networks"].is_array()) {
        for (auto& network : dhcp4["shared-networks"]) {
            if (!network.is_object()) continue;
            owners.push_back({&network, kRequireClientClasses, kEvaluateAdditionalClasses,
                              "the shared network \"" + StringField(network, "name") + "\""});
            if (network.contains("subnet4") && network["subnet4"].is_array()) {
                for (auto& subnet : network["subnet4"]) addSubnet(subnet);
            }
        }
    }
    return owners;
}

/// The value an object holds under either name of a key (the new name first), or null.
const json* EitherKey(const json& object, const char* oldName, const char* newName) {
    if (const auto it = object.find(newName); it != object.end()) return &*it;
    if (const auto it = object.find(oldName); it != object.end()) return &*it;
    return nullptr;
}

}  // namespace

const char* OnlyWhenListedKey(KeaKeyGeneration generation) {
    return generation == KeaKeyGeneration::AdditionalClasses ? kOnlyInAdditionalList : kOnlyIfRequired;
}

const char* ListedClassesKey(KeaKeyGeneration generation) {
    return generation == KeaKeyGeneration::AdditionalClasses ? kEvaluateAdditionalClasses : kRequireClientClasses;
}

std::optional<KeaVersion> ParseKeaVersion(const std::string& text) {
    KeaVersion version;
    version.text = text;
    std::size_t at = 0;
    for (int* part : {&version.major, &version.minor, &version.patch}) {
        if (part != &version.major) {
            if (at >= text.size() || text[at] != '.') return std::nullopt;
            ++at;
        }
        const std::size_t start = at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && at - start < 4) ++at;
        if (at == start) return std::nullopt;
        *part = std::stoi(text.substr(start, at - start));
    }
    // "2.7.4-git" and "3.0.3 (tarball)" are versions; "2.2.01" or "2.2.0.1" are not.
    if (at < text.size() && (std::isdigit(static_cast<unsigned char>(text[at])) || text[at] == '.'))
        return std::nullopt;
    return version;
}

KeaKeyGeneration KeyGenerationOf(const KeaVersion& version) {
    const bool renamed = std::tie(version.major, version.minor, version.patch) >= std::make_tuple(2, 7, 4);
    return renamed ? KeaKeyGeneration::AdditionalClasses : KeaKeyGeneration::RequiredClasses;
}

bool OffersConfigHashGet(const KeaVersion& version) {
    return std::tie(version.major, version.minor) >= std::make_tuple(2, 4);
}

std::optional<KeaKeyGeneration> KeyGenerationInUse(const json& dhcp4) {
    bool oldNames = false;
    bool newNames = false;
    for (const auto& owner : KeyOwners(dhcp4)) {
        oldNames = oldNames || owner.object->contains(owner.oldName);
        newNames = newNames || owner.object->contains(owner.newName);
    }
    if (oldNames == newNames) return std::nullopt;
    return newNames ? KeaKeyGeneration::AdditionalClasses : KeaKeyGeneration::RequiredClasses;
}

std::string FindMixedKeyNames(const json& dhcp4) {
    for (const auto& owner : KeyOwners(dhcp4)) {
        if (owner.object->contains(owner.oldName) && owner.object->contains(owner.newName))
            return owner.words + " (both \"" + owner.oldName + "\" and \"" + owner.newName + "\")";
    }
    return {};
}

void ConvertKeyNames(json& dhcp4, KeaKeyGeneration generation) {
    const bool toNew = generation == KeaKeyGeneration::AdditionalClasses;
    for (auto& owner : KeyOwners(dhcp4)) {
        json& object = *owner.object;
        const char* from = toNew ? owner.oldName : owner.newName;
        const char* to = toNew ? owner.newName : owner.oldName;
        const auto it = object.find(from);
        if (it == object.end() || object.contains(to)) continue;
        json value = std::move(*it);
        object.erase(from);
        object[to] = std::move(value);
    }
}

std::optional<std::uint32_t> NextServerOf(const json& owner) {
    const auto address = ParseDotted(owner.is_object() ? StringField(owner, "next-server") : std::string());
    if (!address || *address == 0) return std::nullopt;
    return address;
}

std::string DottedAddress(std::uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::optional<std::uint32_t> ParseDotted(const std::string& text) {
    in_addr address{};
    if (::inet_pton(AF_INET, text.c_str(), &address) != 1) return std::nullopt;
    return ntohl(address.s_addr);
}

std::string ScopeText(std::optional<std::uint32_t> subnet) { return subnet ? DottedAddress(*subnet) : "server"; }

std::string PolicyClassName(const std::string& policyName, std::optional<std::uint32_t> subnet) {
    return policyName + " @ " + ScopeText(subnet);
}

std::string ScopeOptionsClassName(std::uint32_t subnet) { return "Scope options @ " + DottedAddress(subnet); }

std::string BeginsWithTest(std::uint32_t optionId, const std::string& data) {
    return "substring(option[" + std::to_string(optionId) + "].hex,0," + std::to_string(data.size()) +
           ") == " + Literal(data);
}

std::optional<std::string> PolicyTest(const DhcpPolicy& policy) {
    if (policy.conditions.empty() || policy.expressions.size() > 1) return std::nullopt;
    const bool useAnd = !policy.expressions.empty() && policy.expressions[0].logicalOperator != kDhcpLogicOr;
    std::string test;
    for (const auto& condition : policy.conditions) {
        if (condition.parentExpression != 0 || condition.attributeType != kDhcpAttributeOption ||
            condition.subOptionId != 0 || !condition.vendorName.empty() || condition.optionId == 0 ||
            condition.optionId > 254) {
            return std::nullopt;
        }
        const std::string option = "option[" + std::to_string(condition.optionId) + "].hex";
        const std::string length = std::to_string(condition.value.size());
        std::string term;
        switch (condition.comparison) {
            case 0:  // equals
                term = option + " == " + Literal(condition.value);
                break;
            case 1:  // not equal
                term = "not (" + option + " == " + Literal(condition.value) + ")";
                break;
            case kDhcpCompareBeginsWith:
                term = BeginsWithTest(condition.optionId, condition.value);
                break;
            case 3:  // does not begin with
                term = "not (" + BeginsWithTest(condition.optionId, condition.value) + ")";
                break;
            default:
                return std::nullopt;
        }
        if (!test.empty()) test += useAnd ? " and " : " or ";
        test += policy.conditions.size() > 1 ? "(" + term + ")" : term;
    }
    return test;
}

std::string EncodeOptionText(const std::string& value) {
    std::string data;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == ',') {
            data += "\\,";
        } else if (c == '\\' && (i + 1 == value.size() || value[i + 1] == ',' || value[i + 1] == '\\')) {
            data += "\\\\";
        } else {
            data += c;
        }
    }
    return data;
}

std::string DecodeOptionText(const json& entry) {
    const std::string data = StringField(entry, "data");
    const bool csv =
        !entry.contains("csv-format") || !entry["csv-format"].is_boolean() || entry["csv-format"].get<bool>();
    if (!csv) {
        std::string hex;
        std::size_t start = data.rfind("0x", 0) == 0 || data.rfind("0X", 0) == 0 ? 2 : 0;
        for (std::size_t i = start; i < data.size(); ++i) {
            if (std::isxdigit(static_cast<unsigned char>(data[i]))) hex += data[i];
        }
        std::string bytes;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
            bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        }
        return bytes;
    }
    // Kea splits CSV data at unescaped commas and serves the first field of a string option;
    // a backslash escapes a comma or a backslash and is kept before any other character.
    std::string token;
    bool escaped = false;
    for (char c : data) {
        if (escaped) {
            if (c != ',' && c != '\\') token += '\\';
            token += c;
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
        } else if (c == ',') {
            if (!token.empty()) break;
        } else {
            token += c;
        }
    }
    if (escaped) token += '\\';
    return token;
}

std::optional<std::uint32_t> OptionCode(const json& entry) {
    if (!entry.is_object()) return std::nullopt;
    const std::string space = StringField(entry, "space");
    if (!space.empty() && space != "dhcp4") return std::nullopt;
    if (const auto code = CountField(entry, "code"))
        return *code <= 255 ? std::optional<std::uint32_t>(*code) : std::nullopt;
    const std::string name = StringField(entry, "name");
    if (name == "tftp-server-name") return kTftpServerName;
    if (name == "boot-file-name") return kBootFileName;
    return std::nullopt;
}

const json* FindOptionEntry(const json& owner, std::uint32_t code) {
    if (!owner.is_object() || !owner.contains("option-data") || !owner["option-data"].is_array()) return nullptr;
    for (const auto& entry : owner["option-data"]) {
        if (OptionCode(entry) == code) return &entry;
    }
    return nullptr;
}

void SetOptionEntry(json& owner, std::uint32_t code, const std::string& value) {
    if (!owner.contains("option-data") || !owner["option-data"].is_array()) owner["option-data"] = json::array();
    for (auto& existing : owner["option-data"]) {
        if (OptionCode(existing) == code) {
            // Only the value changes: always-send, comments and user-context an administrator
            // put on the entry stay.
            existing["csv-format"] = true;
            existing["data"] = EncodeOptionText(value);
            return;
        }
    }
    owner["option-data"].push_back(
        {{"code", code}, {"space", "dhcp4"}, {"csv-format", true}, {"data", EncodeOptionText(value)}});
}

namespace {

bool OneOf(const std::string& key, std::initializer_list<const char*> keys) {
    return std::any_of(keys.begin(), keys.end(), [&key](const char* k) { return key == k; });
}

/// The members of a subnet4 entry the reads look at.
bool SubnetMemberRead(const std::string& key) { return OneOf(key, {"subnet", "option-data", "next-server"}); }

}  // namespace

bool ConfigViewReads(std::span<const std::string> path) {
    if (path.size() < 3 || path[0] != "arguments" || path[1] != "Dhcp4") return true;
    const std::string& section = path[2];
    const std::size_t depth = path.size() - 3;  // of the member below the section's entries
    if (depth == 0)
        return OneOf(section, {"subnet4", "shared-networks", "client-classes", "option-data", "next-server"});
    // Below a member that is read, everything is (option-data entries, user-context).
    if (section == "subnet4") return depth > 1 || SubnetMemberRead(path[3]);
    if (section == "shared-networks") {
        if (depth == 1) return path[3] == "subnet4";
        return depth > 2 || SubnetMemberRead(path[4]);
    }
    if (section == "client-classes")
        return depth > 1 || OneOf(path[3], {"name", "option-data", "next-server", "user-context"});
    return true;
}

ConfigView::ConfigView(json& dhcp4) : dhcp4_(&dhcp4) {
    ForEachSubnet(dhcp4, [this](json& subnet) {
        const auto network = SubnetNetwork(subnet);
        if (!network) return;
        const auto [first, added] = subnetByNetwork_.emplace(*network, &subnet);
        if (added) {
            subnets_.push_back(*network);
        } else {
            // Scopes are keyed by network address: a second prefix of the same address is
            // reachable only by hand, and is reported.
            shadowed_.push_back({*network, StringField(subnet, "subnet"), StringField(*first->second, "subnet")});
        }
    });
    if (!dhcp4.contains("client-classes") || !dhcp4["client-classes"].is_array()) return;
    for (auto& cls : dhcp4["client-classes"]) {
        classNames_.emplace(StringField(cls, "name"), true);
        if (const json* policy = ImvContext(cls, "policy")) {
            std::optional<std::uint32_t> scope;
            if (ContextScope(*policy, scope))
                policiesByScope_[PolicyScopeKey(scope)].emplace(StringField(*policy, "name"), &cls);
        } else if (const json* options = ImvContext(cls, "scope-options")) {
            std::optional<std::uint32_t> scope;
            if (ContextScope(*options, scope) && scope) scopeOptionsBySubnet_.emplace(*scope, &cls);
        }
    }
}

json* ConfigView::FindSubnet(std::uint32_t network) const {
    const auto it = subnetByNetwork_.find(network);
    return it == subnetByNetwork_.end() ? nullptr : it->second;
}

json* ConfigView::FindPolicyClass(const std::string& policyName, std::optional<std::uint32_t> subnet) const {
    // Looked up without building a key: the read asks this for every scope and boot mode.
    const auto scope = policiesByScope_.find(PolicyScopeKey(subnet));
    if (scope == policiesByScope_.end()) return nullptr;
    const auto it = scope->second.find(policyName);
    return it == scope->second.end() ? nullptr : it->second;
}

json* ConfigView::FindScopeOptionsClass(std::uint32_t subnet) const {
    const auto it = scopeOptionsBySubnet_.find(subnet);
    return it == scopeOptionsBySubnet_.end() ? nullptr : it->second;
}

const json* ConfigView::FindOwnOption(std::optional<std::uint32_t> subnet, std::uint32_t code) const {
    if (!subnet) return FindOptionEntry(*dhcp4_, code);
    const json* owner = FindSubnet(*subnet);
    if (owner == nullptr) return nullptr;
    if (const json* entry = FindOptionEntry(*owner, code)) return entry;
    const json* cls = FindScopeOptionsClass(*subnet);
    return cls == nullptr ? nullptr : FindOptionEntry(*cls, code);
}

std::uint32_t AddVendorClass(json& dhcp4, const DhcpClassInfo& classInfo, KeaKeyGeneration generation) {
    if (!classInfo.isVendor) return kErrorNotSupported;  // user classes (option 77) are not mapped
    const std::string name = Tessaly::ToUtf8(classInfo.name);
    ConfigView view(dhcp4);
    if (name.empty()) return kErrorInvalidParameter;
    if (view.HasClassNamed(name)) return kDhcpClassExists;
    json cls = {{"name", name},
                {"test", BeginsWithTest(60, classInfo.data)},
                {"user-context",
                 {{kUserContextKey,
                   {{"vendor-class",
                     {{"comment", Tessaly::ToUtf8(classInfo.comment)}, {"data", BytesAsUtf8(classInfo.data)}}}}}}}};
    ClientClasses(dhcp4).push_back(std::move(cls));
    WirePolicies(dhcp4, generation);
    return 0;
}

std::uint32_t AddPolicy(json& dhcp4, const DhcpPolicy& policy, KeaKeyGeneration generation) {
    if (!policy.ranges.empty()) return kKeaPolicyRangeNotSupported;
    const std::string name = Tessaly::ToUtf8(policy.name);
    if (name.empty()) return kErrorInvalidParameter;
    const std::optional<std::uint32_t> subnet =
        policy.isGlobalPolicy ? std::nullopt : std::optional<std::uint32_t>(policy.subnet);
    ConfigView view(dhcp4);
    if (subnet && view.FindSubnet(*subnet) == nullptr) return kDhcpSubnetNotPresent;
    if (view.FindPolicyClass(name, subnet) != nullptr) return kDhcpPolicyExists;
    const std::string className = PolicyClassName(name, subnet);
    if (view.HasClassNamed(className)) return kDhcpClassExists;
    const auto test = PolicyTest(policy);
    if (!test) return kErrorNotSupported;
    json cls = {{"name", className},
                {"test", *test},
                {OnlyWhenListedKey(generation), true},
                {"option-data", json::array()},
                {"user-context",
                 {{kUserContextKey,
                   {{"policy",
                     {{"name", name},
                      {"scope", ScopeText(subnet)},
                      {"description", Tessaly::ToUtf8(policy.description)},
                      {"processing-order", policy.processingOrder},
                      {"enabled", policy.enabled}}}}}}}};
    ClientClasses(dhcp4).push_back(std::move(cls));
    WirePolicies(dhcp4, generation);
    return 0;
}

std::uint32_t SetOwnOption(json& dhcp4, std::optional<std::uint32_t> subnet, std::uint32_t code,
                           const std::string& value, KeaKeyGeneration generation) {
    ConfigView view(dhcp4);
    json* owner = subnet ? view.FindSubnet(*subnet) : &dhcp4;
    if (owner == nullptr) return kDhcpSubnetNotPresent;
    // The value changes where the entry lives: in the subnet, or in its scope-options class once
    // the subnet has policies. A new entry goes to the subnet; WirePolicies moves it if needed.
    if (subnet && FindOptionEntry(*owner, code) == nullptr) {
        json* options = view.FindScopeOptionsClass(*subnet);
        if (options != nullptr && FindOptionEntry(*options, code) != nullptr) owner = options;
    }
    SetOptionEntry(*owner, code, value);
    if (code == kTftpServerName) {
        json& level = subnet ? *view.FindSubnet(*subnet) : dhcp4;
        PlaceNextServer(level, value, false, subnet ? "the subnet " + DottedAddress(*subnet) : "the server scope");
    }
    WirePolicies(dhcp4, generation);
    return 0;
}

std::uint32_t SetPolicyOption(json& dhcp4, const std::string& policyName, std::optional<std::uint32_t> subnet,
                              std::uint32_t code, const std::string& value, KeaKeyGeneration generation) {
    ConfigView view(dhcp4);
    if (subnet && view.FindSubnet(*subnet) == nullptr) return kDhcpSubnetNotPresent;
    json* cls = view.FindPolicyClass(policyName, subnet);
    if (cls == nullptr) return kDhcpPolicyNotFound;
    SetOptionEntry(*cls, code, value);
    if (code == kTftpServerName) PlaceNextServer(*cls, value, true, "the class " + StringField(*cls, "name"));
    WirePolicies(dhcp4, generation);
    return 0;
}

void WirePolicies(json& dhcp4, KeaKeyGeneration generation) {
    // Objects written under the other generation's names (by an older tool, before the server
    // was upgraded) are read and written in the server's.
    ConvertKeyNames(dhcp4, generation);
    const char* onlyWhenListed = OnlyWhenListedKey(generation);
    const char* listed = ListedClassesKey(generation);
    const char* otherFlag = generation == KeaKeyGeneration::AdditionalClasses ? kOnlyIfRequired : kOnlyInAdditionalList;
    struct PolicyEntry {
        std::string className;
        std::optional<std::uint32_t> subnet;
        std::uint64_t order;
        std::size_t index;
        bool enabled;
    };
    std::vector<PolicyEntry> policies;
    std::unordered_map<std::uint32_t, std::size_t> scopeOptionsIndex;
    std::unordered_map<std::string, bool> managed;
    json& classes = ClientClasses(dhcp4);
    for (std::size_t i = 0; i < classes.size(); ++i) {
        json& cls = classes[i];
        if (const json* policy = ImvContext(cls, "policy")) {
            std::optional<std::uint32_t> scope;
            if (!ContextScope(*policy, scope)) continue;
            const std::uint64_t order = CountField(*policy, "processing-order").value_or(0);
            const bool enabled =
                !policy->contains("enabled") || !(*policy)["enabled"].is_boolean() || (*policy)["enabled"].get<bool>();
            // Evaluated only where a subnet asks for it, so the order of evaluation is ours.
            cls.erase(otherFlag);
            cls[onlyWhenListed] = true;
            policies.push_back({StringField(cls, "name"), scope, order, i, enabled});
            managed[StringField(cls, "name")] = true;
        } else if (const json* options = ImvContext(cls, "scope-options")) {
            std::optional<std::uint32_t> scope;
            if (!ContextScope(*options, scope) || !scope) continue;
            cls.erase(otherFlag);
            cls[onlyWhenListed] = true;
            scopeOptionsIndex.emplace(*scope, i);
            managed[StringField(cls, "name")] = true;
        }
    }
    std::stable_sort(policies.begin(), policies.end(),
                     [](const PolicyEntry& a, const PolicyEntry& b) { return a.order < b.order; });
    std::vector<std::string> serverPolicies;
    std::unordered_map<std::uint32_t, std::vector<std::string>> subnetPolicies;
    for (const auto& policy : policies) {
        if (!policy.enabled) continue;
        if (policy.subnet)
            subnetPolicies[*policy.subnet].push_back(policy.className);
        else
            serverPolicies.push_back(policy.className);
    }

    ForEachSubnet(dhcp4, [&](json& subnet) {
        const auto network = SubnetNetwork(subnet);
        if (!network) return;
        const auto own = subnetPolicies.find(*network);
        const bool hasPolicies = own != subnetPolicies.end() && !own->second.empty();
        if (hasPolicies) {
            // Kea serves subnet options before any class: a subnet with policies keeps its own
            // boot options in a class required after those policies.
            for (std::uint32_t code : {kTftpServerName, kBootFileName}) {
                const json* entry = FindOptionEntry(subnet, code);
                if (entry == nullptr) continue;
                auto found = scopeOptionsIndex.find(*network);
                if (found == scopeOptionsIndex.end()) {
                    const std::string name = ScopeOptionsClassName(*network);
                    // A required class without a test never matches; "ALL" holds every client.
                    classes.push_back(
                        {{"name", name},
                         {"test", "member('ALL')"},
                         {onlyWhenListed, true},
                         {"option-data", json::array()},
                         {"user-context",
                          {{kUserContextKey, {{"scope-options", {{"scope", DottedAddress(*network)}}}}}}}});
                    found = scopeOptionsIndex.emplace(*network, classes.size() - 1).first;
                    managed[name] = true;
                }
                json& cls = classes[found->second];
                if (!cls.contains("option-data") || !cls["option-data"].is_array()) cls["option-data"] = json::array();
                auto& target = cls["option-data"];
                target.erase(std::remove_if(target.begin(), target.end(),
                                            [code](const json& e) { return OptionCode(e) == code; }),
                             target.end());
                target.push_back(*entry);
                auto& data = subnet["option-data"];
                data.erase(
                    std::remove_if(data.begin(), data.end(), [code](const json& e) { return OptionCode(e) == code; }),
                    data.end());
            }
        }
        json required = json::array();
        if (hasPolicies) {
            for (const auto& name : own->second) required.push_back(name);
        }
        if (const auto options = scopeOptionsIndex.find(*network); options != scopeOptionsIndex.end()) {
            required.push_back(StringField(classes[options->second], "name"));
        }
        for (const auto& name : serverPolicies) required.push_back(name);
        const json* existing = EitherKey(subnet, kRequireClientClasses, kEvaluateAdditionalClasses);
        if (existing != nullptr && existing->is_array()) {
            for (const auto& name : *existing) {
                if (!name.is_string() || managed.count(name.get<std::string>()) == 0) required.push_back(name);
            }
        }
        if (!required.empty() || existing != nullptr) {
            // One name only: a server refuses an object that carries both.
            subnet.erase(kRequireClientClasses);
            subnet.erase(kEvaluateAdditionalClasses);
            subnet[listed] = std::move(required);
        }
    });
}

}  // namespace Platform::Linux::KeaMapping
