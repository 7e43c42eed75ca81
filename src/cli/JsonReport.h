#pragma once
// The JSON documents imv-pxe-cli prints with --json, and the reading of its --mode words.

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "dhcp/BootConfiguration.h"
#include "dhcp/DhcpSession.h"
#include "dhcp/PxeCore.h"

namespace Cli {

/// One scope with the fields of its configuration under their own names, and "nextServer": per
/// mode word the next-server (BOOTP siaddr) sent beside the mode's option 66, "" when none.
nlohmann::json ScopeToJson(const Dhcp::ScopeConfiguration& scope, const Dhcp::ScopeNextServerMap& nextServers);

/// The session's part of the scopes document: who read which server, and the counts.
struct ScopesSummary {
    std::wstring dhcpServer;
    std::wstring pxeServer;
    std::wstring user;
    int fullyConfigured = 0;
    int partiallyConfigured = 0;
    int notConfigured = 0;
};

ScopesSummary SummaryOf(Dhcp::DhcpSession& session);

/// Writes {"counts", "dhcpServer", "pxeServer", "scopes", "user"}, each scope as ScopeToJson has
/// it, in the text nlohmann::json's dump(2) gives for that document (members in key order, two
/// spaces a level), in pieces as it goes: thousands of scopes need neither a tree nor a second
/// copy of the text.
void WriteScopesDocument(std::ostream& out, const ScopesSummary& summary, const Dhcp::ScopeConfigurationMap& scopes,
                         const Dhcp::ScopeNextServerMap& nextServers);

/// The modes of the words (Dhcp::BootModeWord) in the order given, each once; nothing when a word names no mode,
/// and that word is then in unknown.
std::optional<std::vector<Dhcp::BootMode>> BootModesOf(const std::vector<std::string>& words, std::string& unknown);

/// The error for a --mode word that names no mode.
std::string UnknownModeText(const std::string& word);

}  // namespace Cli
