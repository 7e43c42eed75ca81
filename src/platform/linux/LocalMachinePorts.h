#pragma once
// The Linux implementations of the ports the local checks ask, for front ends
// that diagnose this machine.

#include "platform/linux/CatalogueSecurityCenter.h"
#include "platform/linux/NftablesFirewallPolicy.h"
#include "platform/linux/ProcfsProcessInfo.h"
#include "platform/linux/SdBusServiceManager.h"
#include "platform/linux/SockDiagUdpSocketTable.h"

namespace Platform::Linux {

/// This machine's systemd, UDP sockets, processes, antivirus catalogue and nftables ruleset.
struct LocalMachinePorts {
    SdBusServiceManager services;
    SockDiagUdpSocketTable udpSockets;
    ProcfsProcessInfo processes;
    CatalogueSecurityCenter securityCenter;
    NftablesFirewallPolicy firewall;
};

}  // namespace Platform::Linux
