#include "cli/Utils.h"

#include <termios.h>
#include <unistd.h>

#include <cwchar>
#include <fstream>
#include <iostream>

#include "foundation/TextEncoding.h"

namespace Cli {
namespace {

void StripLineEnd(std::string& line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
}

// Overwrites a secret before its memory is released.
void Wipe(std::string& secret) {
    volatile char* p = secret.data();
    for (std::size_t i = 0; i < secret.size(); ++i) p[i] = 0;
    secret.clear();
}

std::optional<std::wstring> PromptWithoutEcho(std::string& error) {
    termios saved{};
    if (::tcgetattr(STDIN_FILENO, &saved) != 0) {
        error = "cannot read the password: standard input is not a terminal";
        return std::nullopt;
    }
    termios silent = saved;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    std::fputs("Password: ", stderr);
    std::fflush(stderr);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    std::string line;
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fputs("\n", stderr);
    if (!read) {
        error = "no password was entered";
        return std::nullopt;
    }
    StripLineEnd(line);
    std::wstring password = Tessaly::FromUtf8(line);
    Wipe(line);
    return password;
}

}  // namespace

void StderrStatusSink::ShowProductStatus(ProductStatusKind kind, const std::wstring& text) {
    std::fprintf(stderr, "%s: %s\n", kind == ProductStatusKind::Error ? "Error" : "Warning",
                 Tessaly::ToUtf8(text).c_str());
}

bool IsTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

std::optional<std::wstring> ReadPassword(const std::optional<std::string>& passwordFile, bool fromStdin,
                                         std::string& error) {
    std::string line;
    if (passwordFile) {
        std::ifstream in(*passwordFile, std::ios::binary);
        if (!in) {
            error = "cannot open the password file " + *passwordFile;
            return std::nullopt;
        }
        std::getline(in, line);
    } else if (fromStdin) {
        if (!std::getline(std::cin, line)) {
            error = "no password on standard input";
            return std::nullopt;
        }
    } else if (IsTerminal(stdin)) {
        return PromptWithoutEcho(error);
    } else {
        error = "no password given: use --password-file FILE or --password-stdin";
        return std::nullopt;
    }
    StripLineEnd(line);
    std::wstring password = Tessaly::FromUtf8(line);
    Wipe(line);
    return password;
}

bool Confirm(const std::string& question) {
    std::fprintf(stderr, "%s [y/N] ", question.c_str());
    std::fflush(stderr);
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

std::size_t DisplayWidth(const std::string& utf8) {
    std::size_t width = 0;
    for (wchar_t c : Tessaly::FromUtf8(utf8)) {
        const int w = ::wcwidth(c);
        width += w < 0 ? 1 : static_cast<std::size_t>(w);
    }
    return width;
}

std::string Paint(const std::string& text, Colour colour, bool useColour) {
    if (!useColour || colour == Colour::None) return text;
    const char* code = colour == Colour::Green ? "\033[32m"
                       : colour == Colour::Red ? "\033[31m"
                       : colour == Colour::Orange ? "\033[33m"
                                                  : "\033[90m";
    return code + text + "\033[0m";
}

Table::Table(std::vector<std::string> headers) : headers_(std::move(headers)) {}

void Table::AddRow(std::vector<std::string> cells, std::vector<Colour> colours) {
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
