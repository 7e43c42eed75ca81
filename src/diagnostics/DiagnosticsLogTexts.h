#pragma once
// What the local diagnostics write to the log: the fixed texts of their units, in one place.
// Texts that are shown as well as logged (verdict remarks, the product status line) stay with
// the code that shows them.

namespace Diagnostics::LogTexts {

/// Unit names of the records that name their unit.
inline constexpr wchar_t kBootProbeUnitName[] = L"BootProbe";
inline constexpr wchar_t kBootWatchUnitName[] = L"BootWatch";
/// The server product detection reports as part of the troubleshoot page, under its name.
inline constexpr wchar_t kTroubleshootPageUnitName[] = L"CPXETroubleshootDlg";

// The antivirus check (AntivirusCheck.cpp).
inline constexpr wchar_t kAntivirusStdException[] = L"CheckAntivirus() exception caught (%S)";
inline constexpr wchar_t kAntivirusException[] = L"CheckAntivirus() exception caught";

// The PXE boot probe (BootProbe.cpp and its units: BootServerQuestions.cpp, TftpFileCheck.cpp).
inline constexpr wchar_t kProbeTftpRequest[] = L"BootProbe: TFTP read request for %s to %s";
inline constexpr wchar_t kProbeTftpOutcome[] = L"BootProbe: TFTP %s on %s: %s";
inline constexpr wchar_t kProbeStopped[] = L"BootProbe: stopped with %s answers";
inline constexpr wchar_t kProbeInterfaceUnusable[] = L"BootProbe: cannot open interface %s, code %d";
inline constexpr wchar_t kProbeDiscover[] = L"BootProbe: DISCOVER for %d firmware types on %s as %S";
inline constexpr wchar_t kProbeDiscoverNotSent[] = L"BootProbe: DISCOVER not sent, code %d";
inline constexpr wchar_t kProbePort4011Request[] = L"BootProbe: REQUEST to %s port 4011 for the boot file";
inline constexpr wchar_t kProbePort4011Answer[] = L"BootProbe: %s answered on port 4011: file %s on %s";
inline constexpr wchar_t kProbeAnswer[] =
    L"BootProbe: %s answer from %s (sent by %s): yiaddr %s, siaddr %s, option 66 %s, option 67 %s, "
    L"file %s";
inline constexpr wchar_t kProbeAnswersNotShown[] = L"BootProbe: %s more answers not shown";
inline constexpr wchar_t kUnhandledStdException[] = L"[%s:%d] Caught Unhandled exception  %S";

// The boot watch (BootWatch.cpp).
inline constexpr wchar_t kWatchInterfaceUnusable[] = L"BootWatch: cannot open interface %s, code %d";
inline constexpr wchar_t kWatchStarted[] = L"BootWatch: watching %s for %d client(s) (0: every PXE client)";
inline constexpr wchar_t kWatchCaptureFailed[] = L"BootWatch: the capture failed, code %d";
inline constexpr wchar_t kWatchClient[] = L"BootWatch: %S %d: %s";

// The firewall check (FirewallCheck.cpp).
inline constexpr wchar_t kFirewallRulesUnread[] = L"CollectFirewallRules() failed: %S";

// The PXE media check (MediaCheck.cpp).
inline constexpr wchar_t kReadConfigValueStdException[] = L"ReadConfigValue() exception caught (%S)";
inline constexpr wchar_t kMediaStdException[] = L"CheckPxeMedia() exception caught (%S)";
inline constexpr wchar_t kMediaException[] = L"CheckPxeMedia() exception caught";

// The PXE server check (PxeServerCheck.cpp).
inline constexpr wchar_t kPortOwnerStdException[] = L"FindPxePortOwner() exception caught (%S)";
inline constexpr wchar_t kPortOwnerException[] = L"FindPxePortOwner() exception caught";
inline constexpr wchar_t kPxeServerStdException[] = L"CheckPxeServer() exception caught (%S)";
inline constexpr wchar_t kPxeServerException[] = L"CheckPxeServer() exception caught";

// The server product detection (ServerProducts.cpp).
inline constexpr wchar_t kPageLine[] = L"[%s:%d] %s";
inline constexpr wchar_t kInstallDirectoryStdException[] = L"GetServiceInstallDirectory() exception caught (%S)";
inline constexpr wchar_t kInstallDirectoryException[] = L"GetServiceInstallDirectory() exception caught";
inline constexpr wchar_t kServiceStateStdException[] = L"QueryServiceState() exception caught (%S)";
inline constexpr wchar_t kServiceStateException[] = L"QueryServiceState() exception caught";

// The troubleshoot run (TroubleshootRun.cpp).
inline constexpr wchar_t kCheckStdException[] = L"RunTroubleshoot() exception caught in a check (%S)";
inline constexpr wchar_t kCheckException[] = L"RunTroubleshoot() exception caught in a check";

}  // namespace Diagnostics::LogTexts
