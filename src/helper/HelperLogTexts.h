#pragma once
// What the privileged helper writes to the log (main.cpp), in one place.

namespace Helper::LogTexts {

inline constexpr wchar_t kMessage[] = L"%s";
inline constexpr wchar_t kReportUnwritten[] = L"imv-pxe-helper could not write its report: %S";
inline constexpr wchar_t kReportWritten[] = L"imv-pxe-helper troubleshoot report written";
inline constexpr wchar_t kArgumentsRefused[] = L"imv-pxe-helper refused its arguments (%d given)";
inline constexpr wchar_t kStarted[] = L"imv-pxe-helper troubleshoot started (caller uid %S)";

}  // namespace Helper::LogTexts
