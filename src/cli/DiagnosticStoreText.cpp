/*
 * Prints the diagnostic store as text by reacting to a walk over it. PrintDiagnosticStore hands a
 * TextPrinter to the walk, which must call BeginSection, then Record for each row, then
 * EndSection. BeginSection sets up the section pointer, the notes and, for a List section, the
 * table; Record fills them or prints lines directly; EndSection prints the table, drops it and
 * prints the notes after it.
 */
#include "cli/DiagnosticStoreText.h"

#include <algorithm>
#include <optional>
#include <variant>
#include <vector>

#include "cli/Table.h"
#include "cli/Utils.h"
#include "foundation/TextEncoding.h"
#include "frontend/DiagnosticStoreWalk.h"

using namespace Diagnostics;
using Tessaly::ToUtf8;

namespace Cli {
namespace {

/// The store as text, from the same walk that gives the JSON document: each List section a
/// table under its heading, the Record section as "Caption: value" lines.
class TextPrinter final : public Frontend::DiagnosticStorePrinter {
public:
    TextPrinter(std::FILE* out, bool useColour) : out_(out), useColour_(useColour) {}

    void BeginSection(const Frontend::StoreSection& section) override {
        // Only the pointer is kept, so the section must stay alive until EndSection has run.
        section_ = &section;
        notes_.clear();
        if (!section.inText) return;
        if (*section.caption != '\0') std::fprintf(out_, "\n%s\n", section.caption);
        if (section.shape != Frontend::SectionShape::List) return;
        std::vector<std::string> headers;
        // The same test picks the headers here and the cells in Record, which keeps the two equal
        // in number.
        for (const auto& field : section.fields)
            if (Shown(field)) headers.push_back(field.caption);
        table_.emplace(std::move(headers));
    }

    void Record(const Frontend::StoreRecord& values) override {
        if (!section_->inText) return;
        // The verdict is looked up before the cells are made, because a painted field may stand
        // ahead of the field that holds it. Without one, None sets the colour; with several, the
        // last counts.
        VerdictKind verdict = VerdictKind::None;
        for (const auto& value : values)
            if (const auto* kind = std::get_if<VerdictKind>(&value)) verdict = *kind;
        std::vector<std::string> cells;
        std::vector<Colour> colours;
        for (std::size_t i = 0; i < section_->fields.size(); ++i) {
            const Frontend::StoreField& field = section_->fields[i];
            const std::string text = TextOf(values.at(i));
            if (section_->shape == Frontend::SectionShape::Record) {
                if (Shown(field)) std::fprintf(out_, "%s: %s\n", field.caption, Printable(text).c_str());
            } else if (Shown(field)) {
                cells.push_back(text);
                colours.push_back(field.text == Frontend::TextUse::Painted ? VerdictKindColour(verdict) : Colour::None);
            } else if (field.text == Frontend::TextUse::Note && !text.empty()) {
                // A note is labelled with the row's first shown cell, so that column has to come
                // before the note field; otherwise the label is empty.
                notes_.push_back(Printable(cells.empty() ? std::string() : cells.front()) + ": " + Printable(text));
            }
        }
        if (table_) table_->AddRow(std::move(cells), std::move(colours));
    }

    void EndSection() override {
        if (table_) table_->Print(out_, useColour_);
        // An empty table_ is how Record and EndSection know that a section has no table; left
        // filled, it would be printed again after a following section without one.
        table_.reset();
        const bool hasNotes = std::any_of(section_->fields.begin(), section_->fields.end(),
                                          [](const auto& f) { return f.text == Frontend::TextUse::Note; });
        if (section_->inText && hasNotes) {
            // The notes follow the table, and a blank line follows them.
            for (const std::string& note : notes_) std::fprintf(out_, "\n%s", note.c_str());
            std::fprintf(out_, "\n");
        }
    }

private:
    static bool Shown(const Frontend::StoreField& field) {
        return field.text == Frontend::TextUse::Column || field.text == Frontend::TextUse::Painted;
    }
    static std::string TextOf(const Frontend::StoreValue& value) {
        if (const auto* text = std::get_if<std::wstring>(&value)) return ToUtf8(*text);
        if (const auto* number = std::get_if<std::int32_t>(&value)) return std::to_string(*number);
        return ToUtf8(VerdictKindText(std::get<VerdictKind>(value)));
    }

    std::FILE* out_;
    bool useColour_;
    const Frontend::StoreSection* section_ = nullptr;
    std::optional<Table> table_;
    std::vector<std::string> notes_;
};

}  // namespace

void PrintDiagnosticStore(std::FILE* out, const DiagnosticStore& store, bool useColour) {
    TextPrinter printer(out, useColour);
    Frontend::WalkDiagnosticStore(store, printer);
}

}  // namespace Cli
