#pragma once
// Port: the service control manager, reduced to what the diagnostics ask of
// it (the current state of a service and the command line that starts it),
// with Windows' codes.

#include <cstdint>
#include <string>

#include "platform/WindowsErrorCodes.h"

namespace Platform {

/// Current states of a service as Windows numbers them.
enum ServiceCurrentState : std::uint32_t {
    kServiceStopped = 1,
    kServiceStartPending = 2,
    kServiceStopPending = 3,
    kServiceRunning = 4,
};

/// No such service, as Windows answers it.

/// Which step of a status query failed, mirroring open manager / open service / query status.
enum class ServiceQueryStep : std::int32_t {
    Manager,  ///< the service manager could not be reached
    Service,  ///< the manager answered but has no such service (1060) or refused it
    Status,   ///< the service exists but its status could not be read
};

/// Outcome of ServiceManager::QueryServiceStatus.
struct ServiceStatusReply {
    std::int32_t error = 0;                                   ///< 0 on success, else a Windows code
    ServiceQueryStep failedStep = ServiceQueryStep::Manager;  ///< meaningful only when error != 0
    std::uint32_t currentState = 0;                           ///< a ServiceCurrentState when error == 0
};

/// The local machine's service manager.
class ServiceManager {
public:
    virtual ~ServiceManager() = default;

    /// The current state of the named service, or the step that failed with its code.
    virtual ServiceStatusReply QueryServiceStatus(const std::wstring& serviceName) = 0;

    /// The command line that starts the named service's program (what Windows keeps as the
    /// service's ImagePath). Returns 0 and fills imagePath, or a Windows code (1060 no such
    /// service, 2 no command line, 1722 no manager) and leaves imagePath empty.
    virtual std::int32_t QueryImagePath(const std::wstring& serviceName, std::wstring& imagePath) = 0;
};

}  // namespace Platform
