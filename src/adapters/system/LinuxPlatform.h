#pragma once
// Start-up wiring of the Linux implementations behind the process-wide ports
// (registry file, syslog, message table). Front ends call it before logging starts.

#include <string>

namespace Platform::Linux {

/// Where the registry export file lives on this system.
inline constexpr const char* kDefaultRegistryFile = "/etc/opt/quillon/registry.reg";

/// Installs the Linux registry store, event log and message table as the process defaults.
void InstallLinuxPlatform(const std::string& registryFile = kDefaultRegistryFile);

}  // namespace Platform::Linux
