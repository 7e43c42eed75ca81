#pragma once
// What the window and its pages write to the log: the fixed texts of the ui units, in one
// place. Each unit logs "[%s:%d] %s" lines under its own name (the file's), with the line.
// Texts that are shown as well as logged (the summary lines, the banners) stay with the
// code that shows them.

namespace Ui::LogTexts {

inline constexpr wchar_t kUnitLine[] = L"[%s:%d] %s";
inline constexpr wchar_t kMessage[] = L"%s";

// The main window (IMVPXEConfiguratorDlg.cpp).
inline constexpr wchar_t kStatusMessage[] = L"Status Message %s";
inline constexpr wchar_t kWarningLine[] = L"[%s:%d] Warning: %s";

// The summaries of the scope list page and of the troubleshoot page (PXEScopeListDlg.cpp,
// PXETroubleshootDlg.cpp).
inline constexpr wchar_t kScopeListSummary[] = L"DHCP Scope List Page: Summary Details:";
inline constexpr wchar_t kDhcpSummary[] = L"DHCP Summary Details:";
inline constexpr wchar_t kNotConfiguredCount[] = L"Not Configured Count: %s";
inline constexpr wchar_t kFullyConfiguredCount[] = L"Fully Configured Count: %s";
inline constexpr wchar_t kPartiallyConfiguredCount[] = L"Partially Configured Count: %s";

// The scope list page's update (PXEScopeListDlg.cpp); the lines both front ends write for an
// update are Dhcp::LogTexts' (kUpdatingScope, kSelectedScope).
inline constexpr wchar_t kUpdateRefused[] = L"Configuring/Updating Scope refused: other work is running.";

// The update dialog (UpdatePopUP.cpp).
inline constexpr wchar_t kUpdateConfirmed[] = L"Update confirmed";

// The summary page (TroubleshootSummary.cpp).
inline constexpr wchar_t kPopulatingPxeServer[] = L"Populating PXE Server Details.";
inline constexpr wchar_t kDetailPair[] = L"%s %s";
inline constexpr wchar_t kPopulatingAntivirus[] = L"Populating Antivirus Details: Result: %s ";
inline constexpr wchar_t kAntivirusName[] = L"Antivirus Name: %s";
inline constexpr wchar_t kPopulatingFirewall[] = L"Populating Firewall Details: Result: %s ";
inline constexpr wchar_t kPopulatingMedia[] = L"Populating Media Publication Details Result: %s ";
inline constexpr wchar_t kMediaRow[] = L"%s: %s";

}  // namespace Ui::LogTexts
