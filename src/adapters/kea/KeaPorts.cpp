/*
 * Builds the Kea ports around one client, one credential binding and one store of server facts, so
 * that credentials bound and versions noted through the session are the ones the API sees.
 */
#include "adapters/kea/KeaPorts.h"

#include "adapters/kea/KeaLogTexts.h"
#include "foundation/LogWrapper.h"

namespace Platform::Linux {

KeaPorts MakeKeaPorts(const std::string& settingsPath) {
    const KeaSettingsLoad load = LoadKeaSettings(settingsPath);
    KeaPorts ports = MakeKeaPorts(load.settings);
    if (!load.ok) {
        PrintErrorLog(KeaLogTexts::kPortsSettingsUnusable, load.error);
        // The ports are returned even so, which spares callers a null check.
        ports.client->RefuseAll(load.error);
    }
    return ports;
}

KeaPorts MakeKeaPorts(const KeaSettings& settings) {
    auto client = std::make_shared<KeaControlAgentClient>(settings);
    auto binding = std::make_shared<KeaCredentialBinding>();
    auto facts = std::make_shared<KeaServerFacts>();
    KeaPorts ports;
    ports.client = client;
    ports.session = std::make_shared<KeaServerSession>(client, binding, facts);
    ports.api = std::make_shared<KeaDhcpServerApi>(client, binding, facts);
    return ports;
}

}  // namespace Platform::Linux
