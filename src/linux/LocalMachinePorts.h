#pragma once
// The Linux implementations of the ports the local checks ask, for front ends
// that diagnose this machine.

#include <memory>

#include "linux/CatalogueSecurityCenter.h"
#include "linux/LinuxPlatform.h"
#include "linux/ProcfsProcessInfo.h"
#include "linux/SdBusServiceManager.h"
#include "linux/SockDiagUdpSocketTable.h"
#include "platform/FirewallPolicy.h"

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
