#pragma once
// What the window's pages share during one run of the tool: the DHCP side (core and
// session), the server products found on this machine, its adapter table and the
// troubleshoot run's store. One owner, below the pages: each page is handed only the
// part it needs, and no page reaches into another for it.

#include <atomic>

#include "diagnostics/DiagnosticStore.h"
#include "frontend/DhcpWiring.h"
#include "frontend/TroubleshootRunner.h"

namespace Frontend {

class ToolState {
public:
    ToolState(const DhcpServerPorts& server, MachinePorts ports);
    ToolState(const ToolState&) = delete;
    ToolState& operator=(const ToolState&) = delete;

    DhcpWiring& Wiring() { return wiring_; }
    Dhcp::DhcpSession& Session() { return wiring_.Session(); }

    /// Finds which server products run here and keeps the result; the detection's status
    /// messages go to the sink.
    const Diagnostics::ServerProductDetection& DetectProducts(Diagnostics::ProductStatusSink& status);
    const Diagnostics::ServerProductDetection& Products() const { return products_; }
    /// The kept detection's state as a number (0: no server product, also before any detection).
    int ServerProductState() const { return static_cast<int>(products_.state); }

    /// Refills the adapter table from this machine's adapters (left as it was when they
    /// cannot be listed).
    const Dhcp::LocalAdapterTable& CollectAdapters();
    const Dhcp::LocalAdapterTable& Adapters() const { return adapters_; }

    /// Runs the four local checks for the kept running flags into store: in process as root,
    /// otherwise through the privileged helper (TroubleshootRunner), which cancel (when given)
    /// stops. Touches nothing of this object but the ports, so a worker may run it on a copy
    /// of Store() while the owner's thread keeps the state; the owner puts the copy back.
    TroubleshootOutcome RunTroubleshoot(Diagnostics::DiagnosticStore& store,
                                        const std::atomic<bool>* cancel = nullptr) const;
    Diagnostics::DiagnosticStore& Store() { return store_; }
    const Diagnostics::DiagnosticStore& Store() const { return store_; }

private:
    DhcpWiring wiring_;
    Diagnostics::ServerProductDetection products_;
    Dhcp::LocalAdapterTable adapters_;
    Diagnostics::DiagnosticStore store_;
};

}  // namespace Frontend
