/*
 * Writes a DiagnosticResult as one braced line of labelled fields, converting its wide texts to
 * UTF-8 for the narrow stream and casting the kind to its number.
 */
#pragma once
// Readable test failure output for verdict records.

#include <ostream>

#include "diagnostics/DiagnosticResult.h"
#include "foundation/TextEncoding.h"

inline void PrintTo(const Diagnostics::DiagnosticResult& result, std::ostream* out) {
    *out << "{name \"" << Tessaly::ToUtf8(result.name) << "\", code " << result.code << ", kind "
         << static_cast<int>(result.kind) << ", status \"" << Tessaly::ToUtf8(result.status) << "\", remarks \""
         << Tessaly::ToUtf8(result.remarks) << "\", action \"" << Tessaly::ToUtf8(result.action) << "\"}";
}
