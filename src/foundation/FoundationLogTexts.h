#pragma once
// What the foundation writes to the log (and to the event log when the log cannot start): the
// fixed texts of its units, in one place.

namespace Tessaly::LogTexts {

// ---- The registry lookup (Registry.cpp) ----
inline constexpr wchar_t kRegistryUnitName[] = L"Registry";
inline constexpr char kConvertParentKeyName[] = "Tessaly::CRegistry::ConvertParentKey";
inline constexpr char kRegistryQueryValueName[] = "Tessaly::CRegistry::RegistryQueryValue";
inline constexpr wchar_t kConvertParentKeyStdException[] = L"[%s %d]>>%S()-std Exception caught (%S)\n";
inline constexpr wchar_t kConvertParentKeyException[] = L"[%s %d]>>%S()-Def Exception caught\n";
inline constexpr wchar_t kQueryValueStdException[] = L"[%S %d]>std Exception caught (%S)\n";
inline constexpr wchar_t kQueryValueException[] = L"[%S %d]>Unknown Exception caught\n";
inline constexpr wchar_t kRegistryValueUnreadable[] = L"Error : Unable to get registry value %d";

// ---- The log facade and the logger's start (LogWrapper.cpp) ----
inline constexpr wchar_t kLogWrapperUnitName[] = L"LogWrapper";
inline constexpr wchar_t kInstanceStdException[] = L"[%s : %d] GetLoggerInstanceg (STD EXCEPTION CAUGHT) : %S\n";
inline constexpr wchar_t kInstanceException[] = L"[%s : %d] GetLoggerInstance (EXCEPTION CAUGHT)\n";
inline constexpr wchar_t kPrintStdException[] = L"[%s : %d] Failed to print log (STD EXCEPTION CAUGHT) : %S\n";
inline constexpr wchar_t kPrintException[] = L"[%s : %d] Failed to print log (EXCEPTION CAUGHT)\n";
inline constexpr wchar_t kFormatMismatch[] = L"Log format does not match its arguments: ";
inline constexpr wchar_t kFallbackFolder[] = L"The product's log folder is not writable (%s); this run logs to %s";
/// The event log's second string, and the start of the line on standard error.
inline constexpr wchar_t kStartFailure[] = L"Main Unable to start Logging Engine...";

// ---- The logger (BoostLogger.cpp) ----
inline constexpr wchar_t kBoostLoggerUnitName[] = L"BoostLogger";
inline constexpr wchar_t kInitializeStdException[] =
    L"[%s : %d] Failed to Initialize Logger (STD EXCEPTION CAUGHT) : %S\n";
inline constexpr wchar_t kInitializeException[] = L"[%s : %d] Failed to Initialize Logger (EXCEPTION CAUGHT)\n";
inline constexpr wchar_t kWriteFailed[] = L"[%s : %d] Failed to print Log : %S\n";
inline constexpr wchar_t kWriteException[] = L"[%s : %d] Failed to print Log (EXCEPTION CAUGHT)\n";

}  // namespace Tessaly::LogTexts
