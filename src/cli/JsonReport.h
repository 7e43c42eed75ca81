#pragma once
// The JSON documents imv-pxe-cli prints with --json.

#include <nlohmann/json.hpp>

#include "dhcp/BootConfiguration.h"
#include "dhcp/DhcpSession.h"

namespace Cli {

/// One scope with the fields of its configuration under their own names.
nlohmann::json ScopeToJson(const ScopeConfiguration& scope);

/// {"dhcpServer", "pxeServer", "user", "counts", "scopes"} of a session after a read.
nlohmann::json ScopesDocument(Dhcp::DhcpSession& session);

/// "legacy", "uefi-x86" or "uefi-x64".
std::string BootModeWord(BootMode mode);

}  // namespace Cli
