#pragma once
// The tool's version, one text for the window's version line and `imv-pxe-cli --version`.

#include <string>

namespace Frontend {

inline constexpr const wchar_t* kToolVersion = L"1.0";

/// The window's version line: "Version 1.0".
inline std::wstring VersionLineText() { return std::wstring(L"Version ") + kToolVersion; }

}  // namespace Frontend
