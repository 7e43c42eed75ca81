#pragma once
// Terminal input and output shared by the commands of imv-pxe-cli: whether a stream is a
// terminal, the password (file, standard input or a prompt without echo), questions, and
// outside text made safe to print.

#include <cstdio>
#include <optional>
#include <string>

#include "diagnostics/ServerProducts.h"

namespace Cli {

/// Whether the stream is a terminal.
bool IsTerminal(std::FILE* stream);

/// The longest password taken, in bytes of UTF-8.
inline constexpr std::size_t kMaxPasswordLength = 4096;

/// Reads the password from a file (its first line), from standard input (one line) or,
/// when neither is given and standard input is a terminal, by a prompt without echo (the
/// terminal is restored also when a signal ends the program at the prompt). A line longer
/// than kMaxPasswordLength is refused. The text is never echoed, logged or kept beyond
/// the returned value.
std::optional<std::wstring> ReadPassword(const std::optional<std::string>& passwordFile, bool fromStdin,
                                         std::string& error);

/// Outside text made safe to print on a terminal: control characters escaped.
std::string Printable(const std::string& text);

/// Asks a yes/no question on the terminal; true only for an answer starting with y or Y.
bool Confirm(const std::string& question);

/// Prints the status messages of the server product detection on standard error.
class StderrStatusSink final : public Diagnostics::ProductStatusSink {
public:
    void ShowProductStatus(Diagnostics::ProductStatusKind kind, const std::wstring& text) override;
};

}  // namespace Cli
