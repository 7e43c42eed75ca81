#pragma once
// This machine's Linux implementations behind the front ends' ports. Only the programs'
// main functions (and tests that stand in for them) choose them: the front ends are
// handed the ports.

#include <string>

#include "adapters/kea/KeaSettings.h"
#include "frontend/MachinePorts.h"

namespace Frontend {

/// The Kea ports on the given settings (already overridden by the caller).
DhcpServerPorts MakeKeaServerPorts(const Platform::Linux::KeaSettings& settings);

/// The Linux implementations: Kea from the [kea] section of the settings file, netlink
/// adapters, systemd on the given D-Bus address (empty: the system bus), sock_diag, /proc,
/// the antivirus catalogue, nftables, and packet sockets for the probe and the watch.
MachinePorts MakeLinuxMachinePorts(const std::string& systemBusAddress = {},
                                   const std::string& settingsFile = Platform::Linux::kDefaultToolSettingsFile);

}  // namespace Frontend
