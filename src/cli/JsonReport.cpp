#include "cli/JsonReport.h"

#include <algorithm>

#include "diagnostics/BootReportRows.h"
#include "foundation/TextEncoding.h"

using namespace Dhcp;

using Tessaly::ToUtf8;

namespace Cli {

nlohmann::json ScopeToJson(const ScopeConfiguration& scope, const ScopeNextServerMap& nextServers) {
    nlohmann::json nextServer = nlohmann::json::object();
    const auto known = nextServers.find(scope.scopeAddress);
    for (const BootMode mode : {BootMode::Legacy, BootMode::UefiX86, BootMode::UefiX64}) {
        std::wstring address;
        if (known != nextServers.end()) {
            if (const auto it = known->second.find(mode); it != known->second.end()) address = it->second;
        }
        nextServer[BootModeWord(mode)] = ToUtf8(address);
    }
    return {
        {"scopeAddress", ToUtf8(scope.scopeAddress)},
        {"tftpServerText", ToUtf8(scope.tftpServerText)},
        {"bootConfigurationsText", ToUtf8(scope.bootConfigurationsText)},
        {"legacyBootFile", ToUtf8(scope.legacyBootFile)},
        {"uefiX86BootFile", ToUtf8(scope.uefiX86BootFile)},
        {"uefiX64BootFile", ToUtf8(scope.uefiX64BootFile)},
        {"legacyTftpServer", ToUtf8(scope.legacyTftpServer)},
        {"uefiX86TftpServer", ToUtf8(scope.uefiX86TftpServer)},
        {"uefiX64TftpServer", ToUtf8(scope.uefiX64TftpServer)},
        {"status", ToUtf8(ConfigurationStatusText(scope.status))},
        {"legacyConfigured", scope.legacyConfigured != 0},
        {"uefiX86Configured", scope.uefiX86Configured != 0},
        {"uefiX64Configured", scope.uefiX64Configured != 0},
        {"isServerScope", scope.isServerScope != 0},
        {"nextServer", std::move(nextServer)},
    };
}

nlohmann::json ScopesDocument(Dhcp::DhcpSession& session) {
    nlohmann::json scopes = nlohmann::json::array();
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
