#pragma once
// The ports a front end is handed by its program's main: the DHCP server's, made from the
// tool's settings when the front end asks, and this machine's. The front ends know only
// the ports; which implementation stands behind each is the main's choice.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "diagnostics/TroubleshootRun.h"
#include "platform/AdapterSource.h"
#include "platform/DhcpProbe.h"
#include "platform/DhcpServerApi.h"
#include "platform/FrameCapture.h"
#include "platform/ServerSession.h"

namespace Frontend {

/// Values a front end puts over those of the settings file.
struct KeaSettingsOverrides {
    std::optional<std::uint16_t> port;
    std::optional<std::string> caFile;
};

/// The DHCP core's two ports on one DHCP server, sharing its connection.
struct DhcpServerPorts {
    std::shared_ptr<Platform::DhcpServerApi> api;
    std::shared_ptr<Platform::ServerSession> session;
};

/// The DHCP server's ports made from the settings file, or why the file cannot be used.
struct DhcpServerPortsLoad {
    DhcpServerPorts ports;
    bool ok = true;
    std::string error;  // set when ok is false
};

/// This machine's ports. Held by shared pointers so that tests can put their own in.
struct MachinePorts {
    /// The DHCP server's ports from the settings file with the front end's overrides.
    std::function<DhcpServerPortsLoad(const KeaSettingsOverrides&)> dhcpServer;
    /// The settings file dhcpServer reads, for what a front end says about it.
    std::string settingsFile;
    std::shared_ptr<Platform::AdapterSource> adapters;
    std::shared_ptr<Platform::ServiceManager> services;
    std::shared_ptr<Platform::UdpSocketTable> udpSockets;
    std::shared_ptr<Platform::ProcessInfo> processes;
    std::shared_ptr<Platform::SecurityCenter> securityCenter;
    std::shared_ptr<Platform::FirewallPolicy> firewall;
    /// The PXE probe's link and the watch's capture: a new one for each run, which runs on
    /// a thread of its own.
    std::function<std::unique_ptr<Platform::DhcpProbe>()> probeLinks;
    std::function<std::unique_ptr<Platform::FrameCapture>()> frameCaptures;

    /// The ports of the troubleshoot run.
    Diagnostics::LocalDiagnosticPorts Diagnostics() const;
};

}  // namespace Frontend
