#include "adapters/system/LinuxPlatform.h"

#include <memory>

#include "adapters/system/RegistryFileStore.h"
#include "adapters/system/SyslogEventLog.h"
#include "adapters/system/SystemMessageTable.h"

namespace Platform::Linux {

void InstallLinuxPlatform(const std::string& registryFile) {
    SetDefaultRegistryStore(std::make_shared<RegistryFileStore>(registryFile));
    SetDefaultEventLog(std::make_shared<SyslogEventLog>());
    SetDefaultSystemMessages(std::make_shared<SystemMessageTable>());
}

}  // namespace Platform::Linux
