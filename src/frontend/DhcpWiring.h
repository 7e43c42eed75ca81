#pragma once
// The wiring both front ends use on this machine: the Kea ports from the [kea]
// settings, the DHCP core and its session on them, and the local ports (systemd,
// adapters, sockets, processes, antivirus catalogue, nftables) the login and the
// local checks ask.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "adapters/kea/KeaSettings.h"
#include "dhcp/DhcpSession.h"
#include "dhcp/LocalAdapters.h"
#include "dhcp/PxeCore.h"
#include "diagnostics/ServerProducts.h"
#include "diagnostics/TroubleshootRun.h"
#include "platform/AdapterSource.h"
#include "platform/DhcpProbe.h"
#include "platform/FrameCapture.h"

namespace Frontend {

/// Values a front end puts over those of the settings file.
struct KeaSettingsOverrides {
    std::optional<std::uint16_t> port;
    std::optional<std::string> caFile;
};

/// Reads the [kea] section of the settings file and applies the overrides; ok is false
/// (with the reason) when the file cannot be used.
Platform::Linux::KeaSettingsLoad LoadKeaSettings(const KeaSettingsOverrides& overrides = {},
                                                 const std::string& path = Platform::Linux::kDefaultToolSettingsFile);

/// This machine's ports besides Kea. Held by shared pointers so that tests can put
/// their own in.
struct MachinePorts {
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

/// The Linux implementations: netlink adapters, systemd on the given D-Bus address (empty:
/// the system bus), sock_diag, /proc, the antivirus catalogue and nftables.
MachinePorts MakeLinuxMachinePorts(const std::string& systemBusAddress = {});

/// The DHCP side of a front end: a core on the Kea ports made from the settings, with
/// this machine's adapters, and the session that logs on, reads, classes and updates.
/// The core is initialised on construction.
class DhcpWiring {
public:
    DhcpWiring(const Platform::Linux::KeaSettings& settings, MachinePorts ports);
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
