#pragma once
// One walk over the diagnostic store for every way it is written out. Each field of the
// store is named once, here: its member in the JSON document, its caption in the command
// line's text and how the text shows it. The JSON writer and the text printer are two
// printers of the same walk (as iproute2's print_* calls give text and JSON from one
// pass), and the JSON reader fills the store back through the same table.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "diagnostics/DiagnosticStore.h"

namespace Frontend {

/// What kind of value a field holds.
enum class StoreValueType { Text, Number, Verdict };

/// How a field shows in the text output.
enum class TextUse {
    Column,   ///< a column of the section's table
    Painted,  ///< a column, painted in the colour of the record's verdict
    Hidden,   ///< only in the JSON document
    Note,     ///< when not empty, a line "<first column>: <value>" after the table
};

/// One field of a section's records.
struct StoreField {
    const char* key;      ///< the member name in the JSON document
    const char* caption;  ///< the column or line caption in text; empty when not shown
    StoreValueType type;
    TextUse text;
};

/// A list of records (an array in JSON, a table in text), or a single record (an object in
/// JSON, "Caption: value" lines in text).
enum class SectionShape { List, Record };

/// One part of the store.
struct StoreSection {
    const char* key;      ///< the member name in the JSON document
    const char* caption;  ///< heading line in text; empty for none
    SectionShape shape;
    bool inText;             ///< false: only in the JSON document
    std::size_t fixedCount;  ///< a List that always holds this many records; 0 for any number
    std::vector<StoreField> fields;
};

/// A field's value: Text, Number or Verdict as its field says.
using StoreValue = std::variant<std::wstring, std::int32_t, Diagnostics::VerdictKind>;

/// One record's values, in the order of its section's fields.
using StoreRecord = std::vector<StoreValue>;

/// The store's sections in the order the walk gives them: "results" (the four verdicts in
/// category order), "pxeServerDetails", "antivirusProducts", "blockingRules",
/// "allowingRules" (JSON only), "mediaDetails".
const std::vector<StoreSection>& DiagnosticStoreSections();

/// Receives the walk: for every section, BeginSection, its records (exactly one for a
/// Record section), EndSection.
class DiagnosticStorePrinter {
public:
    virtual ~DiagnosticStorePrinter() = default;
    virtual void BeginSection(const StoreSection& section) = 0;
    virtual void Record(const StoreRecord& values) = 0;
    virtual void EndSection() = 0;
};

/// Hands every section of the store to the printer, in the order of DiagnosticStoreSections.
void WalkDiagnosticStore(const Diagnostics::DiagnosticStore& store, DiagnosticStorePrinter& printer);

/// Puts records read back into the store: section is one of DiagnosticStoreSections, each
/// record holds that section's values in field order (a Record section gets one, a fixed
/// count section that many). Replaces what the store held for that section.
void FillDiagnosticStore(Diagnostics::DiagnosticStore& store, const StoreSection& section,
                         const std::vector<StoreRecord>& records);

}  // namespace Frontend
