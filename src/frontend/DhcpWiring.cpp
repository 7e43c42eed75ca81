/*
 * Connects the DHCP core and the local checks to the Linux adapters that serve them. The settings
 * and the machine's ports are made separately and meet in the DhcpWiring constructor, so a caller
 * can swap ports in between. A login then asks the service port for the server products, fills an
 * adapter table and hands both to the session, which works on the core owned beside it.
 */
#include "frontend/DhcpWiring.h"

#include <cwchar>

#include "adapters/kea/KeaPorts.h"
#include "adapters/net/NetlinkAdapterSource.h"
#include "adapters/net/PacketSocketDhcpProbe.h"
#include "adapters/net/PacketSocketFrameCapture.h"
#include "adapters/net/SockDiagUdpSocketTable.h"
#include "adapters/nftables/NftablesFirewallPolicy.h"
#include "adapters/system/CatalogueSecurityCenter.h"
#include "adapters/system/ProcfsProcessInfo.h"
#include "adapters/system/SdBusServiceManager.h"
#include "foundation/WideFormat.h"
#include "platform/SystemMessages.h"

using namespace Dhcp;
using namespace Diagnostics;

namespace Frontend {

Platform::Linux::KeaSettingsLoad LoadKeaSettings(const KeaSettingsOverrides& overrides, const std::string& path) {
    Platform::Linux::KeaSettingsLoad load = Platform::Linux::LoadKeaSettings(path);
    // A failed load goes back untouched, so the caller gets the loader's own reason and no
    // override is mixed into it.
    if (!load.ok) return load;
    if (overrides.port) load.settings.port = *overrides.port;
    if (overrides.caFile) load.settings.caFile = *overrides.caFile;
    return load;
}

// Dereferences five of the shared pointers, so each of them must be set before the call, also when
// a test replaces just one.
LocalDiagnosticPorts MachinePorts::Diagnostics() const {
    return LocalDiagnosticPorts{*services, *udpSockets, *processes, *securityCenter, *firewall};
}

MachinePorts MakeLinuxMachinePorts(const std::string& systemBusAddress) {
    MachinePorts ports;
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

DhcpWiring::DhcpWiring(const Platform::Linux::KeaSettings& settings, MachinePorts ports) : ports_(std::move(ports)) {
    const Platform::Linux::KeaPorts kea = Platform::Linux::MakeKeaPorts(settings);
    // The parameter has been moved from by now and its pointers are null, so the adapters must
    // come from ports_.
    core_ = std::make_unique<CPxeCore>(kea.api, kea.session, ports_.adapters);
    // The session refers to the core, so the core is made first; session_ is declared after core_
    // and is therefore destroyed before it.
    session_ = std::make_unique<Dhcp::DhcpSession>(*core_);
    core_->Initialize();
}

ServerProductDetection DhcpWiring::DetectProducts(ProductStatusSink& status) {
    return DetectServerProducts(*ports_.services, status);
}

void DhcpWiring::CollectAdapters(LocalAdapterTable& table) { CollectLocalAdapters(*ports_.adapters, table); }

Dhcp::LoginOutcome DhcpWiring::Login(const std::wstring& userName, const std::wstring& password,
                                     const std::wstring& dhcpServer, ProductStatusSink& status) {
    const ServerProductDetection products = DetectProducts(status);
    // The table starts empty for each login; when the adapters cannot be listed, the session gets
    // it empty.
    LocalAdapterTable adapters;
    CollectAdapters(adapters);
    return session_->Login(userName, password, dhcpServer, static_cast<int>(products.state), adapters);
}

}  // namespace Frontend
