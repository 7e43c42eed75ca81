#pragma once
// The Kea implementations of the DHCP core's two ports, built together so that
// they share one Control Agent client and one credential binding.

#include <memory>
#include <string>

#include "adapters/kea/KeaControlAgentClient.h"
#include "adapters/kea/KeaDhcpServerApi.h"
#include "adapters/kea/KeaServerSession.h"
#include "adapters/kea/KeaSettings.h"

namespace Platform::Linux {

/// The two Kea ports of one DHCP core, sharing one client and one credential binding.
struct KeaPorts {
    std::shared_ptr<KeaServerSession> session;
    std::shared_ptr<KeaDhcpServerApi> api;
    std::shared_ptr<KeaControlAgentClient> client;
};

/// Builds the ports from the settings file (section [kea]); a missing file means defaults. A file
/// that cannot be used is logged, and every call then fails with the settings code.
KeaPorts MakeKeaPorts(const std::string& settingsPath = kDefaultToolSettingsFile);

/// Builds the ports from settings already read (and perhaps overridden by the caller).
KeaPorts MakeKeaPorts(const KeaSettings& settings);

}  // namespace Platform::Linux
