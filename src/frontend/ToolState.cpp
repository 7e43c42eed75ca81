/*
 * RunTroubleshoot passes on the flags kept by the latest DetectProducts call, so detection has to
 * come first; DetectProducts and CollectAdapters return references to members that their next call
 * may change.
 */
#include "frontend/ToolState.h"

namespace Frontend {

ToolState::ToolState(const DhcpServerPorts& server, MachinePorts ports) : wiring_(server, std::move(ports)) {}

const Diagnostics::ServerProductDetection& ToolState::DetectProducts(Diagnostics::ProductStatusSink& status) {
    products_ = wiring_.DetectProducts(status);
    return products_;
}

const Dhcp::LocalAdapterTable& ToolState::CollectAdapters() {
    wiring_.CollectAdapters(adapters_);
    return adapters_;
}

TroubleshootOutcome ToolState::RunTroubleshoot(Diagnostics::DiagnosticStore& store,
                                               const std::atomic<bool>* cancel) const {
    return TroubleshootRunner().Run(store, products_.flags, wiring_.Ports().Diagnostics(), cancel);
}

}  // namespace Frontend
