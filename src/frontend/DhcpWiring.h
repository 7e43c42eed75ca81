#pragma once
// The DHCP side both front ends use: the DHCP core and its session on the DHCP server's
// ports, with this machine's ports (systemd, adapters) that the login asks.

#include <memory>
#include <string>

#include "dhcp/DhcpSession.h"
#include "dhcp/LocalAdapters.h"
#include "dhcp/PxeCore.h"
#include "diagnostics/ServerProducts.h"
#include "frontend/MachinePorts.h"

namespace Frontend {

/// The DHCP side of a front end: a core on the DHCP server's ports, with this machine's
/// adapters, and the session that logs on, reads, classes and updates. The core is
/// initialised on construction.
class DhcpWiring {
public:
    DhcpWiring(const DhcpServerPorts& server, MachinePorts ports);
    DhcpWiring(const DhcpWiring&) = delete;
    DhcpWiring& operator=(const DhcpWiring&) = delete;

    Dhcp::CPxeCore& Core() { return *core_; }
    Dhcp::DhcpSession& Session() { return *session_; }
    const MachinePorts& Ports() const { return ports_; }

    /// Which server products run here; the detection's status messages go to the sink.
    Diagnostics::ServerProductDetection DetectProducts(Diagnostics::ProductStatusSink& status);

    /// Refills the table from this machine's adapters (left as it was when they cannot
    /// be listed).
    void CollectAdapters(Dhcp::LocalAdapterTable& table);

    /// The whole login on the calling thread: server products, local adapters, then
    /// connection, logon, read and classing. The caller keeps and wipes the password.
    Dhcp::LoginOutcome Login(const std::wstring& userName, const std::wstring& password, const std::wstring& dhcpServer,
                             Diagnostics::ProductStatusSink& status);

private:
    MachinePorts ports_;
    std::unique_ptr<Dhcp::CPxeCore> core_;
    std::unique_ptr<Dhcp::DhcpSession> session_;
};

}  // namespace Frontend
