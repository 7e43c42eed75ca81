#include "cli/JsonReport.h"

#include "foundation/TextEncoding.h"

using Tessaly::ToUtf8;

namespace Cli {

nlohmann::json ScopeToJson(const ScopeConfiguration& scope) {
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
    };
}

nlohmann::json ScopesDocument(Dhcp::DhcpSession& session) {
    nlohmann::json scopes = nlohmann::json::array();
    for (const auto& [address, scope] : session.ScopeConfigurations()) scopes.push_back(ScopeToJson(scope));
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
    switch (mode) {
        case BootMode::Legacy:
            return "legacy";
        case BootMode::UefiX86:
            return "uefi-x86";
        case BootMode::UefiX64:
            return "uefi-x64";
        default:
            return "none";
    }
}

}  // namespace Cli
