#include "diagnostics/ServerProducts.h"

#include <algorithm>
#include <exception>

#include "diagnostics/DiagnosticsLogTexts.h"
#include "foundation/LogWrapper.h"

namespace Diagnostics {

using namespace LogTexts;

namespace {

// The detection reports as part of the troubleshoot page, whose log lines carry its name.
constexpr const wchar_t* kPageUnitName = kTroubleshootPageUnitName;

// Links the two functions below: QueryServiceState sets it, and DetectServerProducts recognises an
// installed but stopped product by it alone.
constexpr std::int32_t kServiceNotRunningCode = 3;

void LogPageLine(int line, const std::wstring& text) { PrintLog(kPageLine, kPageUnitName, line, text); }

}  // namespace

std::wstring GetServiceInstallDirectory(Platform::ServiceManager& services, const std::wstring& serviceName) {
    try {
        std::wstring imagePath;
        if (services.QueryImagePath(serviceName, imagePath) != 0) return {};
        const auto bin = imagePath.find(L"bin");
        if (bin != std::wstring::npos) imagePath.resize(bin);
        const auto quote = imagePath.find(L'"');
        if (quote != std::wstring::npos) imagePath.erase(quote, 1);
        return imagePath;
    } catch (const std::exception& e) {
        PrintErrorLog(kInstallDirectoryStdException, e.what());
    } catch (...) {
        PrintErrorLog(kInstallDirectoryException);
    }
    return {};
}

DiagnosticResult QueryServiceState(Platform::ServiceManager& services, const std::wstring& serviceName) {
    DiagnosticResult result;
    try {
        const Platform::ServiceStatusReply reply = services.QueryServiceStatus(serviceName);
        if (reply.error != 0) {
            result.code = reply.error;
            if (reply.failedStep == Platform::ServiceQueryStep::Service) {
                result.kind = VerdictKind::Failure;
                result.status = kStatusFailed;
                result.remarks = serviceName + L" Not Installed on this Machine";
            }
            return result;
        }
        if (reply.currentState == Platform::kServiceRunning) {
            result.kind = VerdictKind::Success;
            result.status = kStatusSuccess;
            result.remarks = serviceName + L" Service is Running Successfully!";
        } else {
            result.code = kServiceNotRunningCode;
            result.kind = VerdictKind::Warning;
            result.status = L"Service Not Running";
            result.remarks = serviceName + L" Service is not running";
        }
        return result;
    } catch (const std::exception& e) {
        PrintErrorLog(kServiceStateStdException, e.what());
    } catch (...) {
        PrintErrorLog(kServiceStateException);
    }
    // No state could be read: the callers treat the service as not installed.
    result = DiagnosticResult{};
    result.code = -1;
    return result;
}

ServerProductDetection DetectServerProducts(Platform::ServiceManager& services, ProductStatusSink& status) {
    ServerProductDetection detection;
    // Remembered separately because detection.state records running products only until the loop
    // is over.
    bool installedButStopped = false;

    struct Product {
        const wchar_t* serviceName;
        // A pointer to member, so that one loop can set a different flag for each product.
        bool ServerProductFlags::*runningFlag;
        ServerProductState aloneState;
    };
    static constexpr Product kProducts[] = {
        {kDeploymentServerServiceName, &ServerProductFlags::deploymentServerRunning,
         ServerProductState::DeploymentServerRunning},
        {kEndpointServerServiceName, &ServerProductFlags::endpointServerRunning,
         ServerProductState::EndpointServerRunning},
        {kDistributionServerServiceName, &ServerProductFlags::distributionServerRunning,
         ServerProductState::DistributionServerRunning},
    };
    for (const Product& product : kProducts) {
        const DiagnosticResult state = QueryServiceState(services, product.serviceName);
        if (state.code == 0) {
            detection.flags.*product.runningFlag = true;
            // The first running product gives its own state and any further one turns it into
            // SeveralRunning: deployment and distribution server together go from 2 to 5. The
            // flags still tell which ones run.
            detection.state =
                detection.state == ServerProductState::None ? product.aloneState : ServerProductState::SeveralRunning;
        } else if (state.code == kServiceNotRunningCode) {
            installedButStopped = true;
        }
    }

    // Stopped products matter only when the state is still None, so one that is stopped beside a
    // running one is not reported.
    if (detection.state == ServerProductState::SeveralRunning) {
        const std::wstring text = L"More than one Tarnwick - Servers are running on this machine.";
        status.ShowProductStatus(ProductStatusKind::Warning, text);
        LogPageLine(__LINE__, text);
    } else if (detection.state == ServerProductState::None && installedButStopped) {
        const std::wstring text = L"Central/Distribution Server is installed but not running on this machine.";
        status.ShowProductStatus(ProductStatusKind::Error, text);
        detection.state = ServerProductState::InstalledNotRunning;
        LogPageLine(__LINE__, text);
    } else if (detection.state == ServerProductState::None) {
        LogPageLine(__LINE__, L"Central/Distribution Server Not installed on this machine.");
    }
    return detection;
}

std::wstring ToNativeSeparators(std::wstring directory) {
    std::replace(directory.begin(), directory.end(), L'\\', L'/');
    return directory;
}

}  // namespace Diagnostics
