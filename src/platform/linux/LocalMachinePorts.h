#pragma once
// The Linux implementations of the ports the local checks ask, for front ends
// that diagnose this machine.

#include <memory>

#include "platform/FirewallPolicy.h"
#include "platform/linux/CatalogueSecurityCenter.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/ProcfsProcessInfo.h"
#include "platform/linux/SdBusServiceManager.h"
#include "platform/linux/SockDiagUdpSocketTable.h"

namespace Platform::Linux {

/// This machine's systemd, UDP sockets, processes, antivirus catalogue and firewall reader.
struct LocalMachinePorts {
    SdBusServiceManager services;
    SockDiagUdpSocketTable udpSockets;
    ProcfsProcessInfo processes;
    CatalogueSecurityCenter securityCenter;
    std::unique_ptr<FirewallPolicy> firewall = MakeFirewallPolicy();  ///< never null
};

}  // namespace Platform::Linux
