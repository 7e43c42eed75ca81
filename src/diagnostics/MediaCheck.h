#pragma once
// The PXE media check: has a bootable media been published to the TFTP area
// of the server product the PXE service belongs to.

#include <optional>
#include <string>

#include "diagnostics/DiagnosticStore.h"
#include "platform/ServiceManager.h"

namespace Diagnostics {

/// The deployment product's TFTP settings file, below a central server's installation directory.
inline constexpr const wchar_t* kTftpSettingsFile = L"conf/Imrova/tftpSettings.conf";
/// The key of the TFTP root directory in that file.
inline constexpr const wchar_t* kTftpRootKey = L"TFTP_ROOT_DIRECTORY=";

/// The value of key in a key-value settings file: in the first line that contains key
/// anywhere, the line without the key's first occurrence (text before the key included),
/// with every double quote dropped and every backslash dropped that is not immediately
/// followed by another backslash. Lines end at LF; a CR before it is dropped. Nothing when
/// the file cannot be opened or no line contains the key.
std::optional<std::wstring> ReadConfigValue(const std::wstring& path, const std::wstring& key);

/// The verdict of the PXE media category (name empty). Finds which server product the PXE
/// service belongs to (deployment server, endpoint-management server, distribution server)
/// and, for a central server, reads its TFTP root; for a distribution server, looks into
/// the PXE service's boot folder. Writes store.mediaDetails only when media is published.
/// A boot folder that does not exist counts as empty (nothing published).
DiagnosticResult CheckPxeMedia(DiagnosticStore& store, Platform::ServiceManager& services);

}  // namespace Diagnostics
