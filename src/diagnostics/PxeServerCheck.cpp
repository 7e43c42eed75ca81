#include "diagnostics/PxeServerCheck.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "diagnostics/DiagnosticsLogTexts.h"
#include "foundation/LogWrapper.h"

namespace Diagnostics {

using namespace LogTexts;

namespace {

// Used for both the verdict's remarks and the "Status" detail row, so the two agree.
constexpr const wchar_t* kPxeRunningText = L"Imrova PXE Server is Running Successfully!";

bool BeginsWith(const std::wstring& text, const std::wstring& prefix) { return text.starts_with(prefix); }

/// The path with its symbolic links resolved as far as it exists; the path itself when it
/// cannot be resolved. A trailing separator is kept, so a folder stays a folder prefix.
std::wstring RealPath(const std::wstring& path) {
    // The back() call further down needs at least one character.
    if (path.empty()) return path;
    std::error_code error;
    // weakly_canonical resolves the part that exists and only normalises the rest, so a missing
    // file is no error. With the error_code overload a file system failure falls back to the given
    // text instead of throwing.
    std::wstring real = std::filesystem::weakly_canonical(std::filesystem::path(path), error).wstring();
    if (error || real.empty()) return path;
    const wchar_t separator = std::filesystem::path::preferred_separator;
    // Resolving "/opt/pxe/" can give "/opt/pxe", which would also be a prefix of
    // "/opt/pxe2/server"; the separator put back here prevents that match.
    if (path.back() == separator && real.back() != separator) real += separator;
    return real;
}

/// Whether the program holding the port is the PXE service's own.
bool IsServiceProgram(const std::wstring& programPath, const std::wstring& installDirectory,
                      const std::wstring& serviceProgram) {
    // The plain text comparison comes first because it needs no file access. installDirectory must
    // not be empty, as every path begins with the empty text; CheckPxeServer returns before
    // calling when it is.
    if (BeginsWith(programPath, installDirectory)) return true;
    // Started through a symbolically linked folder or file: compare what the links lead to.
    const std::wstring realProgram = RealPath(programPath);
    // Both sides are resolved, since either the running program or the registered directory may go
    // through a link.
    if (BeginsWith(realProgram, RealPath(installDirectory))) return true;
    // Covers a program file that is itself a link leading out of the install directory, hence
    // whole paths and no prefix. The empty test keeps an empty program path from equalling an
    // unknown service program.
    return !serviceProgram.empty() && realProgram == RealPath(serviceProgram);
}

/// Turns r into "<product> is not running" when the product owning the PXE service is stopped.
void MarkProductStopped(DiagnosticResult& r, const wchar_t* product, VerdictKind kind) {
    // r.code is left alone, so a stopped product shows in the kind and texts while the code stays
    // 0.
    r.status = std::wstring(product) + L" is not running";
    r.remarks = std::wstring(product) + L" is not running, But it's PXE Service is running";
    r.kind = kind;
}

}  // namespace

std::wstring ServiceProgram(const std::wstring& imagePath) {
    if (!imagePath.empty() && imagePath.front() == L'"') {
        // For "/a b/x" in quotes followed by -d, the closing quote is at index 7, so 6 characters
        // from index 1 give /a b/x. Without a closing quote everything after the first one is
        // taken.
        const auto close = imagePath.find(L'"', 1);
        return imagePath.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
    }
    // With no space find returns npos and substr keeps the whole text; an empty command line gives
    // an empty program.
    return imagePath.substr(0, imagePath.find(L' '));
}

DiagnosticResult FindPxePortOwner(const std::wstring& installDirectory, std::vector<DetailPair>& details,
                                  Platform::UdpSocketTable& sockets, Platform::ProcessInfo& processes,
                                  const std::wstring& serviceProgram) {
    DiagnosticResult verdict;
    try {
        std::vector<Platform::UdpListenerRow> rows;
        if (sockets.ReadIpv4Listeners(kTftpPort, rows) != 0) return verdict;

        bool portInUse = false;
        for (const Platform::UdpListenerRow& row : rows) {
            if (row.localPort != kTftpPort) continue;
            portInUse = true;
            details.push_back({L"Application PID", std::to_wstring(static_cast<std::int32_t>(row.owningPid))});

            std::wstring programPath;
            if (processes.QueryProcessImagePath(row.owningPid, programPath) != 0) continue;
            details.push_back({L"Application Path", programPath});
            if (IsServiceProgram(programPath, installDirectory, serviceProgram)) {
                verdict = MakeVerdict(0, VerdictKind::Success, kStatusSuccess, kPxeRunningText);
                details.push_back({L"Status", kPxeRunningText});
            } else {
                verdict = MakeVerdict(1, VerdictKind::Failure, L"PXE Server is not running",
                                      L"PXE Server is overridden by another service");
                details.push_back({L"Status", L"Imrova PXE Server PXE Server is Overridden by the above Application"});
            }
        }
        if (!portInUse) {
            verdict = MakeVerdict(2, VerdictKind::Failure, L"PXE Server Not Running",
                                  L"Imrova PXE Server is installed but not running on this machine");
        }
        return verdict;
    } catch (const std::exception& e) {
        PrintErrorLog(kPortOwnerStdException, e.what());
    } catch (...) {
        PrintErrorLog(kPortOwnerException);
    }
    return DiagnosticResult{};
}

DiagnosticResult CheckPxeServer(DiagnosticStore& store, const ServerProductFlags& runningFlags,
                                Platform::ServiceManager& services, Platform::UdpSocketTable& sockets,
                                Platform::ProcessInfo& processes) {
    try {
        store.pxeServerDetails.clear();
        const std::wstring pxeDir = GetServiceInstallDirectory(services, kPxeServiceName);
        if (pxeDir.empty()) {
            return MakeVerdict(2, VerdictKind::Failure, L"PXE Server is not running",
                               L"IMV PXE Server is not Installed on this machine. Ensure the PXE Service is Installed "
                               L"with the Server or Restart the Server");
        }

        std::wstring imagePath;
        if (services.QueryImagePath(kPxeServiceName, imagePath) != 0) imagePath.clear();
        DiagnosticResult r =
            FindPxePortOwner(pxeDir, store.pxeServerDetails, sockets, processes, ServiceProgram(imagePath));
        if (r.code != 0) return r;

        const std::wstring d = GetServiceInstallDirectory(services, kDeploymentServerServiceName);
        if (!d.empty()) {
            if (BeginsWith(pxeDir, ToNativeSeparators(d))) {
                if (!runningFlags.deploymentServerRunning)
                    MarkProductStopped(r, L"Imrova Server", VerdictKind::Failure);
                return r;
            }
            // The endpoint-management server is only examined beside an installed deployment server.
            const std::wstring e = ToNativeSeparators(GetServiceInstallDirectory(services, kEndpointServerServiceName));
            if (!e.empty() && BeginsWith(pxeDir, e)) {
                if (!runningFlags.endpointServerRunning)
                    MarkProductStopped(r, L"Stellwise Server", VerdictKind::Failure);
                return r;
            }
        }

        const std::wstring f = GetServiceInstallDirectory(services, kDistributionServerServiceName);
        if (!f.empty()) {
            if (!runningFlags.distributionServerRunning)
                MarkProductStopped(r, L"Distribution Server", VerdictKind::Warning);
            return r;
        }
        return r;
    } catch (const std::exception& e) {
        PrintErrorLog(kPxeServerStdException, e.what());
    } catch (...) {
        PrintErrorLog(kPxeServerException);
    }
    return NotRetrievedResult(-1);
}

}  // namespace Diagnostics
