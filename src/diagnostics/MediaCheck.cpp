/*
 * Judges whether PXE boot media is published, working from the install directory of the PXE
 * service. If that directory starts with a central server's own directory, the TFTP root in that
 * server's settings file decides and yields the media name. Otherwise, if the distribution server
 * is installed, the content of a boot folder beside the PXE service decides. Media details reach
 * the store only on success, and an exception is logged and ends in the "could not be retrieved"
 * verdict.
 */
#include "diagnostics/MediaCheck.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "diagnostics/DiagnosticsLogTexts.h"
#include "diagnostics/ServerProducts.h"
#include "foundation/LogWrapper.h"
#include "foundation/TextEncoding.h"
#include "foundation/WideFormat.h"

namespace Diagnostics {

using namespace LogTexts;

namespace {

constexpr const wchar_t* kNotPublishedStatus = L"PXE Media Not Published";
constexpr const wchar_t* kNotPublishedRemarks =
    L"Ensure the Media is created or Create a PXE bootable media for this remote office";

/// The TFTP root value that means no media is published, in the deployment product's
/// own form and in this platform's.
constexpr const wchar_t* kNoMediaRoot = L"\\WINPE_PXE";
constexpr const wchar_t* kNoMediaRootNative = L"/WINPE_PXE";

/// The "no product matched" verdict the check starts from.
DiagnosticResult NotMatched() { return NotRetrievedResult(errno); }

/// The folder name in front of the first PXE_BOOT folder of a TFTP root, written with
/// either separator; empty when the root has no PXE_BOOT folder.
std::wstring MediaNameOf(const std::wstring& root) {
    std::size_t cut = std::wstring::npos;
    // A marker that isn't found gives npos, the largest value, so the minimum is the earliest
    // match of either spelling. "/srv/M1/PXE_BOOT/x" is cut to "/srv/M1" and yields "M1".
    for (const wchar_t* marker : {L"\\PXE_BOOT\\", L"/PXE_BOOT/"}) cut = std::min(cut, root.find(marker));
    if (cut == std::wstring::npos) return {};
    const std::wstring front = root.substr(0, cut);
    const auto lastSeparator = front.find_last_of(L"\\/");
    return lastSeparator == std::wstring::npos ? front : front.substr(lastSeparator + 1);
}

DiagnosticResult EvaluateCentralServer(DiagnosticStore& store, const std::wstring& baseDirectory) {
    // The two parts are joined as they stand, with no separator added.
    const auto root = ReadConfigValue(baseDirectory + kTftpSettingsFile, kTftpRootKey);
    if (!root) return NotMatched();
    // Compared after unescaping and as the whole value: the file must hold two backslashes before
    // WINPE_PXE for the first form to match.
    if (*root == kNoMediaRoot || *root == kNoMediaRootNative) {
        return MakeVerdict(errno, VerdictKind::Failure, kNotPublishedStatus, kNotPublishedRemarks);
    }
    const std::wstring mediaName = MediaNameOf(*root);
    store.mediaDetails.mediaName = mediaName;
    store.mediaDetails.remoteOffice = L"Local Office";
    return MakeVerdict(errno, VerdictKind::Success, kStatusSuccess,
                       Tessaly::FormatWide(L"%s Published Successfully", mediaName).value_or(std::wstring()));
}

/// Whether the folder holds nothing. A folder that does not exist holds nothing either;
/// one that cannot be examined counts as holding something.
bool IsEmptyOrMissing(const std::filesystem::path& folder) {
    std::error_code error;
    const auto status = std::filesystem::status(folder, error);
    // Must precede the error test, because a missing path may set the error code as well.
    if (status.type() == std::filesystem::file_type::not_found) return true;
    if (error || status.type() != std::filesystem::file_type::directory) return false;
    const bool empty = std::filesystem::is_empty(folder, error);
    return !error && empty;
}

DiagnosticResult EvaluateDistributionServer(DiagnosticStore& store, const std::wstring& pxeDirectory) {
    // Everything before the first "/PXEService" is the base: "/opt/ds/PXEService/bin" gives
    // "/opt/ds/PXE_BOOT/PXE_BOOT/".
    const auto serviceFolder = pxeDirectory.find(L"/PXEService");
    const std::wstring bootFolder =
        (serviceFolder == std::wstring::npos ? std::wstring() : pxeDirectory.substr(0, serviceFolder)) +
        L"/PXE_BOOT/PXE_BOOT/";
    if (IsEmptyOrMissing(Tessaly::ToUtf8(bootFolder))) {
        return MakeVerdict(errno, VerdictKind::Failure, kNotPublishedStatus, kNotPublishedRemarks);
    }
    store.mediaDetails.remoteOffice = L"Remote Office";
    return MakeVerdict(errno, VerdictKind::Success, kStatusSuccess, L"PXE Media Published Successfully");
}

/// Unescapes a raw settings value: quotes go, and so does every backslash that does not
/// stand in front of another backslash.
std::string UnescapeValue(const std::string& raw) {
    std::string value;
    value.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '"') continue;
        // In "C\:\\M1" the backslash before the colon goes, the first of the pair stays and the
        // second goes, leaving "C:\M1".
        if (raw[i] == '\\' && (i + 1 >= raw.size() || raw[i + 1] != '\\')) continue;
        value += raw[i];
    }
    return value;
}

}  // namespace

// The first line that contains the key anywhere supplies the value, and later lines are not read.
// An unopened file, an absent key and an exception all return nothing, so callers can't tell them
// apart.
std::optional<std::wstring> ReadConfigValue(const std::wstring& path, const std::wstring& key) {
    try {
        std::ifstream file(Tessaly::ToUtf8(path), std::ios::binary);
        if (!file) return std::nullopt;
        const std::string narrowKey = Tessaly::ToUtf8(key);
        std::string line;
        while (std::getline(file, line)) {
            // Binary mode can leave the carriage return of a CRLF line, which would otherwise
            // become part of the value and defeat exact comparisons.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const auto at = line.find(narrowKey);
            if (at == std::string::npos) continue;
            line.erase(at, narrowKey.size());
            return Tessaly::FromUtf8(UnescapeValue(line));
        }
    } catch (const std::exception& e) {
        PrintErrorLog(kReadConfigValueStdException, e.what());
    }
    return std::nullopt;
}

DiagnosticResult CheckPxeMedia(DiagnosticStore& store, Platform::ServiceManager& services) {
    try {
        const std::wstring pxeDir = GetServiceInstallDirectory(services, kPxeServiceName);
        if (pxeDir.empty())
            return MakeVerdict(2, VerdictKind::Failure, L"PXE Server is not running", kRemarksNotRetrieved);

        // The first server whose directory is a prefix settles the verdict, even when its settings
        // can't be read; the next one is then not tried.
        for (const wchar_t* centralServer : {kDeploymentServerServiceName, kEndpointServerServiceName}) {
            const std::wstring base = GetServiceInstallDirectory(services, centralServer);
            if (base.empty()) continue;
            const std::wstring nativeBase = ToNativeSeparators(base);
            if (pxeDir.starts_with(nativeBase)) return EvaluateCentralServer(store, nativeBase);
        }
        // Reached only when neither central server matched; being installed is enough here,
        // wherever the PXE service lies.
        if (!GetServiceInstallDirectory(services, kDistributionServerServiceName).empty()) {
            return EvaluateDistributionServer(store, pxeDir);
        }
    } catch (const std::exception& e) {
        PrintErrorLog(kMediaStdException, e.what());
    } catch (...) {
        PrintErrorLog(kMediaException);
    }
    return NotMatched();
}

}  // namespace Diagnostics
