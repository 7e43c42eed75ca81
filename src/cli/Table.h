#pragma once
// Aligned tables and colours for the commands' text output on a terminal.

#include <cstdio>
#include <string>
#include <vector>

#include "diagnostics/DiagnosticResult.h"

namespace Cli {

/// Colour of a verdict kind or status on a terminal.
enum class Colour { None, Green, Red, Orange, Grey };

/// Green, red, orange, or grey for a verdict that was not set.
Colour VerdictKindColour(Diagnostics::VerdictKind kind);

/// A table printed with aligned columns; cells may carry a colour, used only on a terminal.
class Table {
public:
    explicit Table(std::vector<std::string> headers);
    void AddRow(std::vector<std::string> cells, std::vector<Colour> colours = {});
    void Print(std::FILE* out, bool useColour) const;

private:
    std::vector<std::string> headers_;
    std::vector<std::vector<std::string>> rows_;
    std::vector<std::vector<Colour>> colours_;
};

/// Display width of UTF-8 text in terminal columns.
std::size_t DisplayWidth(const std::string& utf8);

/// Wraps text in the colour's escape sequence when useColour is set.
std::string Paint(const std::string& text, Colour colour, bool useColour);

}  // namespace Cli
