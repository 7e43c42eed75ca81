#include "frontend/DhcpWiring.h"

using namespace Dhcp;
using namespace Diagnostics;

namespace Frontend {

DhcpWiring::DhcpWiring(const DhcpServerPorts& server, MachinePorts ports) : ports_(std::move(ports)) {
    core_ = std::make_unique<CPxeCore>(server.api, server.session, ports_.adapters);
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
    LocalAdapterTable adapters;
    CollectAdapters(adapters);
    return session_->Login(userName, password, dhcpServer, static_cast<int>(products.state), adapters);
}

}  // namespace Frontend
