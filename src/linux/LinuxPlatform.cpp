/*
 * Replaces the process-wide registry store, event log and message table with shared Linux
 * implementations, and separately builds the firewall reader, of which each call gives the caller
 * a new instance.
 */
#include "linux/LinuxPlatform.h"

#include <memory>

#include "linux/NftablesFirewallPolicy.h"
#include "linux/RegistryFileStore.h"
#include "linux/SyslogEventLog.h"
#include "linux/SystemMessageTable.h"

namespace Platform::Linux {

void InstallLinuxPlatform(const std::string& registryFile) {
    SetDefaultRegistryStore(std::make_shared<RegistryFileStore>(registryFile));
    SetDefaultEventLog(std::make_shared<SyslogEventLog>());
    SetDefaultSystemMessages(std::make_shared<SystemMessageTable>());
}

std::unique_ptr<FirewallPolicy> MakeFirewallPolicy() { return std::make_unique<NftablesFirewallPolicy>(); }

}  // namespace Platform::Linux
