/*
 * Collects rows of text and prints them in columns as wide as their widest cell. AddRow cleans the
 * cells and brings each row to the header's length; Print measures, pads and paints. Colour is
 * added only at printing, after the cleaning, so the table's own escape sequences reach the
 * terminal and do not count towards a width.
 */
#include "cli/Table.h"

#include <algorithm>
#include <cwchar>

#include "cli/Utils.h"
#include "foundation/TextEncoding.h"

using namespace Diagnostics;

namespace Cli {

std::size_t DisplayWidth(const std::string& utf8) {
    std::size_t width = 0;
    for (wchar_t c : Tessaly::FromUtf8(utf8)) {
        // wcwidth gives -1 for a character it cannot print, which is counted as one column; a wide
        // character counts two and a combining one none.
        const int w = ::wcwidth(c);
        width += w < 0 ? 1 : static_cast<std::size_t>(w);
    }
    return width;
}

Colour VerdictKindColour(VerdictKind kind) {
    switch (kind) {
        case VerdictKind::Success:
            return Colour::Green;
        case VerdictKind::Failure:
            return Colour::Red;
        case VerdictKind::Warning:
            return Colour::Orange;
        default:
            return Colour::Grey;
    }
}

std::string Paint(const std::string& text, Colour colour, bool useColour) {
    if (!useColour || colour == Colour::None) return text;
    const char* code = colour == Colour::Green    ? "\033[32m"
                       : colour == Colour::Red    ? "\033[31m"
                       : colour == Colour::Orange ? "\033[33m"
                                                  : "\033[90m";
    return code + text + "\033[0m";
}

Table::Table(std::vector<std::string> headers) : headers_(std::move(headers)) {}

void Table::AddRow(std::vector<std::string> cells, std::vector<Colour> colours) {
    // Cells carry what the server and this machine report: no terminal commands in them.
    for (auto& cell : cells) cell = Printable(cell);
    // Print indexes widths and colours by column, so short rows are filled up and surplus cells
    // are dropped.
    cells.resize(headers_.size());
    colours.resize(headers_.size(), Colour::None);
    rows_.push_back(std::move(cells));
    colours_.push_back(std::move(colours));
}

void Table::Print(std::FILE* out, bool useColour) const {
    std::vector<std::size_t> widths(headers_.size());
    for (std::size_t c = 0; c < headers_.size(); ++c) {
        widths[c] = DisplayWidth(headers_[c]);
        for (const auto& row : rows_) widths[c] = std::max(widths[c], DisplayWidth(row[c]));
    }
    auto printRow = [&](const std::vector<std::string>& cells, const std::vector<Colour>* colours) {
        std::string line;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const bool last = c + 1 == cells.size();
            line += Paint(cells[c], colours ? (*colours)[c] : Colour::None, useColour);
            // Padding is measured on the unpainted cell: in a column 8 wide, legacy takes 6, so 8
            // - 6 + 2 gives 4 spaces.
            if (!last) line.append(widths[c] - DisplayWidth(cells[c]) + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        std::fprintf(out, "%s\n", line.c_str());
    };
    printRow(headers_, nullptr);
    for (std::size_t r = 0; r < rows_.size(); ++r) printRow(rows_[r], &colours_[r]);
    if (rows_.empty()) std::fprintf(out, "(none)\n");
}

}  // namespace Cli
