#pragma once
// The troubleshoot results of one run as a JSON document: what the privileged
// helper writes on standard output and the window reads back into its store.
// The format is described in docs/helper-protocol.md.

#include <string>
#include <string_view>

#include "diagnostics/DiagnosticStore.h"

namespace Frontend {

/// The document's "format" member: any other value is a foreign document.
inline constexpr const char* kDiagnosticDocumentFormat = "imv-pxe-tool/diagnostic-store";
/// The one version this build writes and reads.
inline constexpr int kDiagnosticDocumentVersion = 1;

/// The whole store (the four results and every detail row) as one JSON document on one line.
std::string DiagnosticStoreToJson(const Diagnostics::DiagnosticStore& store);

/// What reading a document gave: the store when ok, otherwise the reason in plain words.
struct DiagnosticStoreRead {
    bool ok = false;
    Diagnostics::DiagnosticStore store;
    std::wstring error;
};

/// Reads a document written by DiagnosticStoreToJson. Refuses, with a reason, text that is
/// not JSON or ends early, a document of another format or version, and one whose members
/// are missing or of the wrong type; nothing of a refused document reaches the store.
DiagnosticStoreRead DiagnosticStoreFromJson(std::string_view document);

}  // namespace Frontend
