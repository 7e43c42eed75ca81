#pragma once
// The troubleshoot results of one run as a JSON document: what the privileged helper
// writes on standard output and the window reads back into its store, and what
// `imv-pxe-cli troubleshoot --json` prints. The format is described in
// docs/helper-protocol.md and in the man page.

#include <string>
#include <string_view>

#include "diagnostics/DiagnosticStore.h"
#include "diagnostics/ServerProducts.h"

namespace Frontend {

/// The document's "format" member: any other value is a foreign document.
inline constexpr const char* kDiagnosticDocumentFormat = "imv-pxe-tool/diagnostic-store";
/// The one version this build writes and reads.
inline constexpr int kDiagnosticDocumentVersion = 2;

/// How the document is laid out: on one line (the helper's report), or indented by two
/// spaces a level for people (the command line).
enum class JsonLayout { OneLine, Indented };

/// The whole store (the four results and every detail row), with the server product state
/// the run was made under, as one JSON document (no final newline). Texts that are not
/// valid UTF-8 are written with U+FFFD in place of the bad bytes.
std::string DiagnosticStoreToJson(const Diagnostics::DiagnosticStore& store, Diagnostics::ServerProductState state,
                                  JsonLayout layout = JsonLayout::OneLine);

/// What reading a document gave: the store and the state when ok, otherwise the reason in plain words.
struct DiagnosticStoreRead {
    bool ok = false;
    Diagnostics::DiagnosticStore store;
    Diagnostics::ServerProductState serverProductState = Diagnostics::ServerProductState::None;
    std::wstring error;
};

/// Reads a document written by DiagnosticStoreToJson. Refuses, with a reason, text that is
/// not JSON or ends early, a document of another format or version, and one whose members
/// are missing or of the wrong type; nothing of a refused document reaches the store.
DiagnosticStoreRead DiagnosticStoreFromJson(std::string_view document);

}  // namespace Frontend
