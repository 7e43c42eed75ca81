#pragma once
// The diagnostic store as the text of `imv-pxe-cli troubleshoot`: the same walk over the
// store that gives its JSON document (Frontend::WalkDiagnosticStore), printed as tables.

#include <cstdio>

#include "diagnostics/DiagnosticStore.h"

namespace Cli {

/// Prints the four verdicts as a table (the status in the verdict's colour when useColour is
/// set), each non-empty action as "<check>: <action>" after it, then the PXE server details,
/// the antivirus products and the blocking firewall rules as tables under their headings, and
/// the PXE media as "Media: " and "Office: " lines. Outside text is made printable.
void PrintDiagnosticStore(std::FILE* out, const Diagnostics::DiagnosticStore& store, bool useColour);

}  // namespace Cli
