#pragma once
// The services of the product family on this machine: their installation
// directories, their state, and which server products run.

#include <cstdint>
#include <string>

#include "diagnostics/DiagnosticResult.h"
#include "platform/ServiceManager.h"

namespace Diagnostics {

/// Service names of the PXE service and of the three server products, in the order the
/// products are examined.
inline constexpr const wchar_t* kPxeServiceName = L"Tarnwick Imrova PXE Server";
inline constexpr const wchar_t* kDeploymentServerServiceName = L"HalvernServer";
inline constexpr const wchar_t* kEndpointServerServiceName = L"orkat_service";
inline constexpr const wchar_t* kDistributionServerServiceName = L"Tarnwick Orkat - Distribution Server";

/// Which server products run on this machine.
enum class ServerProductState : std::int32_t {
    None = 0,                       ///< no server product is installed
    InstalledNotRunning = 1,        ///< at least one is installed, none runs
    DeploymentServerRunning = 2,    ///< only the deployment product's central server runs
    EndpointServerRunning = 3,      ///< only the endpoint-management server runs
    DistributionServerRunning = 4,  ///< only the distribution server runs
    SeveralRunning = 5,             ///< more than one server product runs
};

/// The three running flags: false until the detection finds the product running.
struct ServerProductFlags {
    bool deploymentServerRunning = false;
    bool endpointServerRunning = false;
    bool distributionServerRunning = false;
};

/// What the detection found.
struct ServerProductDetection {
    ServerProductState state = ServerProductState::None;
    ServerProductFlags flags;
};

/// Kind of a status message, numbered as the main window's status banner numbers them.
enum class ProductStatusKind : std::int32_t {
    Error = 2,
    Warning = 3,
};

/// Receives the status messages of the detection (the window shows them as its status
/// banner, the command-line tool prints them). Called synchronously on the caller's thread.
class ProductStatusSink {
public:
    virtual ~ProductStatusSink() = default;
    virtual void ShowProductStatus(ProductStatusKind kind, const std::wstring& text) = 0;
};

/// The installation directory of a service: its start command line cut before the first
/// "bin" (case-sensitive), then without its first double quote. Empty when the service has
/// no readable command line.
std::wstring GetServiceInstallDirectory(Platform::ServiceManager& services, const std::wstring& serviceName);

/// The installed / running state of a service, with an empty name:
/// running: code 0, Success, "Success", "<name> Service is Running Successfully!";
/// installed, not running: code 3, Warning, "Service Not Running", "<name> Service is not running";
/// no such service: its code (1060), Failure, "Failed", "<name> Not Installed on this Machine";
/// manager not available, or the status unreadable: the code, kind None, empty texts.
DiagnosticResult QueryServiceState(Platform::ServiceManager& services, const std::wstring& serviceName);

/// Finds which server products run, in the order deployment, endpoint-management,
/// distribution server. Sends a Warning when several run and an Error when some are installed
/// but none runs, and logs one line for every conclusion but a single running product.
ServerProductDetection DetectServerProducts(Platform::ServiceManager& services, ProductStatusSink& status);

/// A directory text with the other platform's separators turned into this platform's, so
/// that directories read from different sources compare by their leading characters.
std::wstring ToNativeSeparators(std::wstring directory);

}  // namespace Diagnostics
