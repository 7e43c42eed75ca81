#pragma once
// Input and output shared by the commands of imv-pxe-cli: exit statuses,
// terminals, passwords, aligned tables and colours.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/DiagnosticResult.h"
#include "diagnostics/ServerProducts.h"
#include "frontend/PxeBootTest.h"

namespace Cli {

/// Exit statuses of every command.
enum ExitStatus : int {
    kExitSuccess = 0,    ///< the job ran and found nothing wrong
    kExitProblem = 1,    ///< the job ran and found a problem, or a write or logon failed
    kExitBadUsage = 2,   ///< bad arguments or bad input
    kExitCannotRun = 3,  ///< the job could not run
};

/// A failure that ends a command with a one-line message and an exit status.
struct CommandError {
    int status;
    std::string message;
};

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

/// What a command that opens a packet socket on an interface is, for its failure message.
struct PacketSocketCommand {
    Frontend::BootJob job;   ///< the words come from Frontend::BootJobFailureText, shared with the window
    int badInterfaceStatus;  ///< the exit status for a missing or non-Ethernet interface
};

/// The message and exit status for a packet socket that could not be opened on interfaceName;
/// code is the port's Windows code.
CommandError InterfaceOpenError(const PacketSocketCommand& command, std::int32_t code,
                                const std::string& interfaceName);

}  // namespace Cli
