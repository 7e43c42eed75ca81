#pragma once
// The verdict record every local check returns, its categories and kinds, and
// the texts the checks share.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace Diagnostics {

/// The four checks of a troubleshoot run, in run order. The index is also the row of the
/// verdict list and the entry of the summary page's category list.
enum class DiagnosticCategory : std::int32_t {
    PxeServer = 0,
    Antivirus = 1,
    Firewall = 2,
    PxeMedia = 3,
};

/// Number of categories; every run yields exactly this many results.
inline constexpr std::size_t kDiagnosticCategoryCount = 4;

/// How a verdict is shown; the value is the icon index of the verdict list.
enum class VerdictKind : std::int32_t {
    None = 0,     ///< no verdict was set: no icon
    Success = 1,  ///< nothing in this category stops the PXE server
    Failure = 2,  ///< the PXE server cannot work, or the information cannot be read
    Warning = 3,  ///< something may stop the PXE server
};

/// The word of each verdict kind, indexed by its value: the one word the rows, the command
/// line's tables and documents and the helper's report use.
inline constexpr std::array<const wchar_t*, 4> kVerdictKindWords = {L"None", L"Success", L"Failure", L"Warning"};

/// "None", "Success", "Failure", "Warning"; "None" for a value outside the enumeration.
inline std::wstring VerdictKindText(VerdictKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    return index < kVerdictKindWords.size() ? kVerdictKindWords[index] : kVerdictKindWords[0];
}

/// The kind whose word is the text, exactly; nothing for any other text.
inline std::optional<VerdictKind> VerdictKindOfText(std::wstring_view text) {
    for (std::size_t i = 0; i < kVerdictKindWords.size(); ++i)
        if (text == kVerdictKindWords[i]) return static_cast<VerdictKind>(i);
    return std::nullopt;
}

/// One verdict. A fresh record has empty texts, code 0 and kind None; checks return it
/// complete and by value with an empty name, the run sets the name.
struct DiagnosticResult {
    std::wstring name;
    std::int32_t code = 0;
    VerdictKind kind = VerdictKind::None;
    std::wstring status;
    std::wstring remarks;
    std::wstring action;

    bool operator==(const DiagnosticResult&) const = default;
};

/// Texts shared by all checks.
inline constexpr const wchar_t* kStatusSuccess = L"Success";
inline constexpr const wchar_t* kStatusFailed = L"Failed";
inline constexpr const wchar_t* kStatusWarning = L"Warning";
inline constexpr const wchar_t* kRemarksNotRetrieved = L"Information could not be retrieved";

/// The category name texts, indexed by DiagnosticCategory.
inline constexpr std::array<const wchar_t*, kDiagnosticCategoryCount> kDiagnosticCategoryNames = {
    L"PXE Server", L"Antivirus", L"Firewall", L"PXE Media"};

/// The name text of a category ("PXE Server", "Antivirus", "Firewall", "PXE Media").
inline std::wstring DiagnosticCategoryName(DiagnosticCategory category) {
    return kDiagnosticCategoryNames.at(static_cast<std::size_t>(category));
}

/// A complete verdict as a check returns it: empty name and action.
inline DiagnosticResult MakeVerdict(std::int32_t code, VerdictKind kind, std::wstring status, std::wstring remarks) {
    DiagnosticResult result;
    result.code = code;
    result.kind = kind;
    result.status = std::move(status);
    result.remarks = std::move(remarks);
    return result;
}

/// The verdict a check returns when a platform call it needs fails: Failure, "Failed",
/// "Information could not be retrieved", with the call's code.
inline DiagnosticResult NotRetrievedResult(std::int32_t code) {
    return MakeVerdict(code, VerdictKind::Failure, kStatusFailed, kRemarksNotRetrieved);
}

}  // namespace Diagnostics
