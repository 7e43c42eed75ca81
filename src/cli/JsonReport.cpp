#include "cli/JsonReport.h"

#include <algorithm>

#include "diagnostics/BootReportRows.h"
#include "foundation/TextEncoding.h"

using namespace Dhcp;

using Tessaly::ToUtf8;

namespace Cli {

nlohmann::json ScopeToJson(const ScopeConfiguration& scope, const ScopeNextServerMap& nextServers) {
    // Member by member rather than from an initializer list, which builds every pair as a small
    // array first: a list of thousands of scopes is made of these.
    nlohmann::json nextServer = nlohmann::json::object();
    const auto known = nextServers.find(scope.scopeAddress);
    for (const BootMode mode : {BootMode::Legacy, BootMode::UefiX86, BootMode::UefiX64}) {
        std::wstring address;
        if (known != nextServers.end()) {
            if (const auto it = known->second.find(mode); it != known->second.end()) address = it->second;
        }
        nextServer[BootModeWord(mode)] = ToUtf8(address);
    }
    nlohmann::json json = nlohmann::json::object();
    json["scopeAddress"] = ToUtf8(scope.scopeAddress);
    json["tftpServerText"] = ToUtf8(scope.tftpServerText);
    json["bootConfigurationsText"] = ToUtf8(scope.bootConfigurationsText);
    json["legacyBootFile"] = ToUtf8(scope.legacyBootFile);
    json["uefiX86BootFile"] = ToUtf8(scope.uefiX86BootFile);
    json["uefiX64BootFile"] = ToUtf8(scope.uefiX64BootFile);
    json["legacyTftpServer"] = ToUtf8(scope.legacyTftpServer);
    json["uefiX86TftpServer"] = ToUtf8(scope.uefiX86TftpServer);
    json["uefiX64TftpServer"] = ToUtf8(scope.uefiX64TftpServer);
    json["status"] = ToUtf8(ConfigurationStatusText(scope.status));
    json["legacyConfigured"] = scope.legacyConfigured != 0;
    json["uefiX86Configured"] = scope.uefiX86Configured != 0;
    json["uefiX64Configured"] = scope.uefiX64Configured != 0;
    json["isServerScope"] = scope.isServerScope != 0;
    json["nextServer"] = std::move(nextServer);
    return json;
}

nlohmann::json ScopesDocument(Dhcp::DhcpSession& session) {
    nlohmann::json scopes = nlohmann::json::array();
    scopes.get_ref<nlohmann::json::array_t&>().reserve(session.ScopeConfigurations().size());
    for (const auto& [address, scope] : session.ScopeConfigurations())
        scopes.push_back(ScopeToJson(scope, session.Core().GetNextServerMap()));
    return {
        {"dhcpServer", ToUtf8(session.Core().GetDhcpServerIp())},
        {"pxeServer", ToUtf8(session.Core().GetPxeIpAddress())},
        {"user", ToUtf8(session.UserName())},
        {"counts",
         {{"fullyConfigured", session.FullyConfiguredCount()},
          {"partiallyConfigured", session.PartiallyConfiguredCount()},
          {"notConfigured", session.NotConfiguredCount()}}},
        {"scopes", std::move(scopes)},
    };
}

std::string BootModeWord(BootMode mode) {
    // The probe's and the watch's firmware words; a mode that is none of the three is "none".
    const bool real = mode == BootMode::Legacy || mode == BootMode::UefiX86 || mode == BootMode::UefiX64;
    return real ? Tessaly::ToUtf8(Diagnostics::FirmwareWord(mode)) : std::string("none");
}

std::optional<BootMode> BootModeOfWord(const std::string& word) {
    for (const BootMode mode : {BootMode::Legacy, BootMode::UefiX86, BootMode::UefiX64}) {
        if (word == BootModeWord(mode)) return mode;
    }
    return std::nullopt;
}

std::optional<std::vector<BootMode>> BootModesOf(const std::vector<std::string>& words, std::string& unknown) {
    std::vector<BootMode> modes;
    for (const auto& word : words) {
        const auto mode = BootModeOfWord(word);
        if (!mode) {
            unknown = word;
            return std::nullopt;
        }
        if (std::find(modes.begin(), modes.end(), *mode) == modes.end()) modes.push_back(*mode);
    }
    return modes;
}

std::string UnknownModeText(const std::string& word) {
    return "unknown mode '" + word + "': use legacy, uefi-x86 or uefi-x64";
}

}  // namespace Cli
