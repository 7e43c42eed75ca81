/*
 * Gathers the implementations behind a front end's ports into one MachinePorts value. The adapter,
 * service, socket, process, antivirus and firewall objects are made once and shared, while the
 * DHCP server's ports, the probe and the capture are stored as callables that build theirs on
 * request. So the settings file is read when dhcpServer is called, and anew at each call.
 */
#include "frontend/LinuxMachine.h"

#include "adapters/kea/KeaPorts.h"
#include "adapters/net/NetlinkAdapterSource.h"
#include "adapters/net/PacketSocketDhcpProbe.h"
#include "adapters/net/PacketSocketFrameCapture.h"
#include "adapters/net/SockDiagUdpSocketTable.h"
#include "adapters/nftables/NftablesFirewallPolicy.h"
#include "adapters/system/CatalogueSecurityCenter.h"
#include "adapters/system/LinuxPlatform.h"
#include "adapters/system/ProcfsProcessInfo.h"
#include "adapters/system/SdBusServiceManager.h"

namespace Frontend {

DhcpServerPorts MakeKeaServerPorts(const Platform::Linux::KeaSettings& settings) {
    const Platform::Linux::KeaPorts kea = Platform::Linux::MakeKeaPorts(settings);
    return DhcpServerPorts{kea.api, kea.session};
}

MachinePorts MakeLinuxMachinePorts(const std::string& systemBusAddress, const std::string& settingsFile) {
    MachinePorts ports;
    ports.settingsFile = settingsFile;
    // The path is captured by value because the callable outlives this function's reference
    // parameter.
    ports.dhcpServer = [settingsFile](const KeaSettingsOverrides& overrides) {
        Platform::Linux::KeaSettingsLoad load = Platform::Linux::LoadKeaSettings(settingsFile);
        DhcpServerPortsLoad result;
        result.ok = load.ok;
        result.error = load.error;
        // A failed load leaves api and session as null pointers, so callers must look at ok before
        // using them.
        if (!load.ok) return result;
        // Overrides have to be in place before the ports are made from these settings; an absent
        // one leaves the file's value standing.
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
