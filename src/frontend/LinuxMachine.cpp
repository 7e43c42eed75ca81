#include "frontend/LinuxMachine.h"

#include "linux/CatalogueSecurityCenter.h"
#include "linux/KeaPorts.h"
#include "linux/LinuxPlatform.h"
#include "linux/NetlinkAdapterSource.h"
#include "linux/PacketSocketDhcpProbe.h"
#include "linux/PacketSocketFrameCapture.h"
#include "linux/ProcfsProcessInfo.h"
#include "linux/SdBusServiceManager.h"
#include "linux/SockDiagUdpSocketTable.h"

namespace Frontend {

DhcpServerPorts MakeKeaServerPorts(const Platform::Linux::KeaSettings& settings) {
    const Platform::Linux::KeaPorts kea = Platform::Linux::MakeKeaPorts(settings);
    return DhcpServerPorts{kea.api, kea.session};
}

MachinePorts MakeLinuxMachinePorts(const std::string& systemBusAddress, const std::string& settingsFile) {
    MachinePorts ports;
    ports.settingsFile = settingsFile;
    ports.dhcpServer = [settingsFile](const KeaSettingsOverrides& overrides) {
        Platform::Linux::KeaSettingsLoad load = Platform::Linux::LoadKeaSettings(settingsFile);
        DhcpServerPortsLoad result;
        result.ok = load.ok;
        result.error = load.error;
        if (!load.ok) return result;
        if (overrides.port) load.settings.port = *overrides.port;
        if (overrides.caFile) load.settings.caFile = *overrides.caFile;
        result.ports = MakeKeaServerPorts(load.settings);
        return result;
    };
    ports.adapters = std::make_shared<Platform::Linux::NetlinkAdapterSource>();
    ports.services = systemBusAddress.empty()
                         ? std::make_shared<Platform::Linux::SdBusServiceManager>()
                         : std::make_shared<Platform::Linux::SdBusServiceManager>(systemBusAddress);
    ports.udpSockets = std::make_shared<Platform::Linux::SockDiagUdpSocketTable>();
    ports.processes = std::make_shared<Platform::Linux::ProcfsProcessInfo>();
    ports.securityCenter = std::make_shared<Platform::Linux::CatalogueSecurityCenter>();
    ports.firewall = Platform::Linux::MakeFirewallPolicy();
    ports.probeLinks = [] { return std::make_unique<Platform::Linux::PacketSocketDhcpProbe>(); };
    ports.frameCaptures = [] { return std::make_unique<Platform::Linux::PacketSocketFrameCapture>(); };
    return ports;
}

}  // namespace Frontend
