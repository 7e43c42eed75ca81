// Kea's running configuration as the Control Agent hands it over (a config-get answer, or a
// bare Dhcp4 object), mapped to scopes, vendor classes and policies: every read the DHCP
// API makes, then every kind of write on a copy, each followed by the text config-set sends.

#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "FuzzSupport.h"
#include "adapters/kea/KeaConfigMapping.h"
#include "dhcp/BootConfiguration.h"
#include "foundation/TextEncoding.h"

using namespace Dhcp;

namespace {

using nlohmann::json;
namespace Mapping = Platform::Linux::KeaMapping;

/// The Dhcp4 object of the input, as the API takes it from the agent's answer.
std::optional<json> Dhcp4Of(std::string_view text) {
    json parsed = json::parse(text, nullptr, false);
    if (parsed.is_array() && !parsed.empty()) parsed = std::move(parsed[0]);
    if (!parsed.is_object()) return std::nullopt;
    if (parsed.contains("arguments")) {
        json& arguments = parsed["arguments"];
        if (!arguments.is_object() || !arguments.contains("Dhcp4") || !arguments["Dhcp4"].is_object())
            return std::nullopt;
        return std::move(arguments["Dhcp4"]);
    }
    return parsed;
}

void ReadEverything(json& dhcp4, const std::vector<std::optional<std::uint32_t>>& scopes) {
    const Mapping::ConfigView view(dhcp4);
    for (const auto& scope : scopes) {
        if (scope && view.FindSubnet(*scope) == nullptr) continue;
        for (std::uint32_t code : {66u, 67u}) {
            if (const json* entry = view.FindOwnOption(scope, code)) (void)Mapping::DecodeOptionText(*entry);
        }
        for (const auto& mode : AllBootModeNames()) {
            const json* cls = view.FindPolicyClass(Tessaly::ToUtf8(mode.name), scope);
            if (cls == nullptr) continue;
            for (std::uint32_t code : {66u, 67u}) {
                if (const json* entry = Mapping::FindOptionEntry(*cls, code)) (void)Mapping::DecodeOptionText(*entry);
            }
        }
    }
}

/// What the tool wrote must be what it then reads back.
void CheckOwnOption(json& dhcp4, std::optional<std::uint32_t> scope, std::uint32_t code, const std::string& value) {
    const Mapping::ConfigView view(dhcp4);
    const json* entry = view.FindOwnOption(scope, code);
    IMV_FUZZ_CHECK(entry != nullptr);
    IMV_FUZZ_CHECK(Mapping::DecodeOptionText(*entry) == value);
}

/// One update of a scope, as the DHCP core makes it: class, policy, policy options and the
/// scope's own options; then the text that goes to the agent.
void WriteScope(json dhcp4, std::optional<std::uint32_t> scope) {
    const std::string server = "10.1.2.3";
    for (const auto& mode : AllBootModeNames()) {
        Platform::DhcpClassInfo info;
        info.name = std::wstring(mode.name);
        info.comment = std::wstring(mode.classComment);
        info.data = std::string(mode.classData);
        (void)Mapping::AddVendorClass(dhcp4, info);

        Platform::DhcpPolicy policy;
        policy.name = std::wstring(mode.name);
        policy.isGlobalPolicy = !scope.has_value();
        policy.subnet = scope.value_or(0);
        policy.description = std::wstring(mode.policyDescription);
        Platform::DhcpPolicyCondition condition;
        condition.optionId = 60;
        condition.value = std::string(mode.classData);
        policy.conditions.push_back(condition);
        (void)Mapping::AddPolicy(dhcp4, policy);

        const std::string name = Tessaly::ToUtf8(mode.name);
        const std::string bootFile = Tessaly::ToUtf8(mode.defaultBootFile);
        if (Mapping::SetPolicyOption(dhcp4, name, scope, 66, server) == 0 &&
            Mapping::SetPolicyOption(dhcp4, name, scope, 67, bootFile) == 0) {
            const Mapping::ConfigView view(dhcp4);
            const json* cls = view.FindPolicyClass(name, scope);
            IMV_FUZZ_CHECK(cls != nullptr);
            const json* entry = Mapping::FindOptionEntry(*cls, 67);
            IMV_FUZZ_CHECK(entry != nullptr && Mapping::DecodeOptionText(*entry) == bootFile);
        }
    }
    // A value with the characters Kea's CSV reading treats specially.
    const std::string value = "tftp,server\\a\\";
    if (Mapping::SetOwnOption(dhcp4, scope, 66, value) == 0) CheckOwnOption(dhcp4, scope, 66, value);
    (void)json{{"Dhcp4", dhcp4}}.dump();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto dhcp4 = Dhcp4Of(ImvFuzz::AsText(data, size));
    if (!dhcp4) return 0;

    std::vector<std::optional<std::uint32_t>> scopes{std::nullopt};
    {
        const Mapping::ConfigView view(*dhcp4);
        for (std::uint32_t subnet : view.subnets()) {
            if (scopes.size() > 8) break;
            scopes.emplace_back(subnet);
        }
    }
    ReadEverything(*dhcp4, scopes);
    for (const auto& scope : scopes) WriteScope(*dhcp4, scope);
    return 0;
}
