#pragma once
// Human output of scopes: the summary lines and the aligned scope table.

#include <cstdio>

#include "dhcp/DhcpSession.h"

namespace Cli {

/// DHCP server, PXE server, user and the three counts.
void PrintSessionSummary(Dhcp::DhcpSession& session, std::FILE* out);

/// One row per scope in the map's order; statuses coloured on a terminal.
void PrintScopeTable(const Dhcp::ScopeConfigurationMap& scopes, std::FILE* out, bool useColour);

}  // namespace Cli
