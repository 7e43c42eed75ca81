#pragma once
// What the front ends' shared wiring writes to the log: the fixed texts of its units, in one
// place.

namespace Frontend::LogTexts {

inline constexpr wchar_t kMessage[] = L"%s";

// The troubleshoot run through the privileged helper (TroubleshootRunner.cpp).
inline constexpr wchar_t kRunningHelper[] = L"Running the local checks through the privileged helper %S";
inline constexpr wchar_t kHelperResult[] = L"%s Status: %s Remarks: %s";

}  // namespace Frontend::LogTexts
