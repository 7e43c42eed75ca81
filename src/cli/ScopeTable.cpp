/*
 * Writes a session's servers, user and counts, and a map of scopes as a table, to the stream the
 * caller chooses. PrintScopeTable needs only the map, so a caller can pass a single scope as well
 * as all of them.
 */
#include "cli/ScopeTable.h"

#include "cli/Table.h"
#include "foundation/TextEncoding.h"

using namespace Dhcp;

using Tessaly::ToUtf8;

namespace Cli {

void PrintSessionSummary(Dhcp::DhcpSession& session, std::FILE* out) {
    std::fprintf(out, "DHCP Server: %s   PXE Server: %s   User: %s\n", ToUtf8(session.Core().GetDhcpServerIp()).c_str(),
                 ToUtf8(session.Core().GetPxeIpAddress()).c_str(), ToUtf8(session.UserName()).c_str());
    std::fprintf(out, "Fully Configured: %d   Partially Configured: %d   Not Configured: %d\n\n",
                 session.FullyConfiguredCount(), session.PartiallyConfiguredCount(), session.NotConfiguredCount());
}

void PrintScopeTable(const ScopeConfigurationMap& scopes, std::FILE* out, bool useColour) {
    Table table({"Scope", "Boot Configurations", "TFTP Server Name", "Status"});
    for (const auto& [address, scope] : scopes) {
        // Only the Status cell takes this colour. A status that is neither full nor partial shows
        // red.
        const Colour colour = scope.status == ConfigurationStatus::FullyConfigured       ? Colour::Green
                              : scope.status == ConfigurationStatus::PartiallyConfigured ? Colour::Orange
                                                                                         : Colour::Red;
        std::string name = ToUtf8(address);
        // The server scope sits in the same map as the ordinary scopes under an address, so the
        // suffix is what tells it apart.
        if (scope.isServerScope) name += " (server scope)";
        table.AddRow({name, ToUtf8(scope.bootConfigurationsText), ToUtf8(scope.tftpServerText),
                      ToUtf8(ConfigurationStatusText(scope.status))},
                     {Colour::None, Colour::None, Colour::None, colour});
    }
    table.Print(out, useColour);
}

}  // namespace Cli
