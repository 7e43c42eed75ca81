#include "cli/Utils.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <iterator>

#include "foundation/SecretText.h"
#include "foundation/TextEncoding.h"

using namespace Diagnostics;

namespace Cli {
namespace {

// A password is a line of text; anything longer is a wrong file (/dev/zero, a log) and
// must not be kept or sent to the agent.
constexpr std::size_t kMaxPasswordBytes = kMaxPasswordLength;

// Reads one line from fd, a byte at a time so that nothing after the line is taken from a
// shared standard input. Stops at a newline or the end; refuses a line longer than the bound.
enum class LineRead { Line, Empty, TooLong, Failed };

// Empty means the input ended before a single byte came; a bare newline is a Line with no text.
// Input that ends without a newline still counts as a Line.
LineRead ReadBoundedLine(int fd, std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0) {
            if (errno == EINTR) continue;
            Tessaly::WipeSecret(line);
            return LineRead::Failed;
        }
        if (n == 0) break;
        any = true;
        if (c == '\n') break;
        // The test comes after the newline test, so a line of exactly 4096 bytes passes and one
        // more byte refuses it. A carriage return counts as a byte.
        if (line.size() == kMaxPasswordBytes) {
            Tessaly::WipeSecret(line);
            return LineRead::TooLong;
        }
        line.push_back(c);
    }
    // Drops the carriage return of a Windows line ending: "abc\r\n" yields "abc".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any ? LineRead::Line : LineRead::Empty;
}

std::string TooLongText() { return "the password is longer than " + std::to_string(kMaxPasswordBytes) + " bytes"; }

// The terminal's settings while echo is off, for the signal handler to put back.
termios g_savedTerminal{};
// Read inside a signal handler, hence volatile sig_atomic_t.
volatile sig_atomic_t g_echoOff = 0;

// The signal is blocked while its own handler runs, so the raised one takes its default action
// when the handler returns.
void RestoreTerminalAndDie(int signal) {
    if (g_echoOff) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
    // End as the signal would have ended the program, so the shell sees it.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Echo off for the life of the object; back on when it goes, or when a signal ends the
// program first (Ctrl-C at the prompt must not leave the terminal blind).
class EchoOff {
public:
    // The settings are saved before the handlers are installed, and the flag is set before echo
    // goes off. A signal at any point in between therefore finds valid settings to restore.
    explicit EchoOff(const termios& saved) {
        g_savedTerminal = saved;
        struct sigaction action {};
        action.sa_handler = &RestoreTerminalAndDie;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
            ::sigaction(kEndingSignals[i], &action, &previous_[i]);
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        g_echoOff = 1;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    // Undoes the constructor in reverse: the terminal first, then the flag, and the earlier
    // handlers last, so a signal during the restore is still caught.
    ~EchoOff() {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
        g_echoOff = 0;
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
            ::sigaction(kEndingSignals[i], &previous_[i], nullptr);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    struct sigaction previous_[std::size(kEndingSignals)]{};
};

std::optional<std::wstring> PromptWithoutEcho(std::string& error) {
    termios saved{};
    if (::tcgetattr(STDIN_FILENO, &saved) != 0) {
        error = "cannot read the password: standard input is not a terminal";
        return std::nullopt;
    }
    std::fputs("Password: ", stderr);
    std::fflush(stderr);
    std::string line;
    LineRead read;
    {
        // The inner block ends the object's life right after the read, so echo is back before any
        // message or return below.
        EchoOff echoOff(saved);
        read = ReadBoundedLine(STDIN_FILENO, line);
    }
    // The user's Enter was not echoed, so the line break is printed here.
    std::fputs("\n", stderr);
    if (read == LineRead::TooLong) {
        error = TooLongText();
        return std::nullopt;
    }
    // Pressing Enter alone is a Line and gives an empty password; this branch is for end of input
    // or a failed read.
    if (read != LineRead::Line) {
        error = "no password was entered";
        return std::nullopt;
    }
    std::wstring password = Tessaly::FromUtf8(line);
    Tessaly::WipeSecret(line);
    return password;
}

}  // namespace

// Every kind other than Error is labelled "Warning".
void StderrStatusSink::ShowProductStatus(ProductStatusKind kind, const std::wstring& text) {
    std::fprintf(stderr, "%s: %s\n", kind == ProductStatusKind::Error ? "Error" : "Warning",
                 Tessaly::ToUtf8(Tessaly::EscapeControlCharacters(text)).c_str());
}

bool IsTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

// The sources are tried in a fixed order: a password file wins over fromStdin, and the prompt is
// used only when neither was given. On failure the result is empty and error holds the message.
std::optional<std::wstring> ReadPassword(const std::optional<std::string>& passwordFile, bool fromStdin,
                                         std::string& error) {
    std::string line;
    LineRead read = LineRead::Failed;
    if (passwordFile) {
        // A FIFO is fine (a shell's process substitution); the bound keeps a device or a huge
        // file from being read whole.
        const int fd = ::open(passwordFile->c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            error = "cannot open the password file " + Printable(*passwordFile) + ": " + std::strerror(errno);
            return std::nullopt;
        }
        read = ReadBoundedLine(fd, line);
        // close() may change errno, so the value is kept for the message below.
        const int readErrno = errno;
        ::close(fd);
        if (read == LineRead::Failed) {
            error = "cannot read the password file " + Printable(*passwordFile) + ": " + std::strerror(readErrno);
            return std::nullopt;
        }
    } else if (fromStdin) {
        read = ReadBoundedLine(STDIN_FILENO, line);
        // Only input that ends at once or fails is refused here; a blank line passes as an empty
        // password.
        if (read == LineRead::Empty || read == LineRead::Failed) {
            error = "no password on standard input";
            return std::nullopt;
        }
    } else if (IsTerminal(stdin)) {
        return PromptWithoutEcho(error);
    } else {
        error = "no password given: use --password-file FILE or --password-stdin";
        return std::nullopt;
    }
    if (read == LineRead::TooLong) {
        error = TooLongText();
        return std::nullopt;
    }
    std::wstring password = Tessaly::FromUtf8(line);
    Tessaly::WipeSecret(line);
    return password;
}

std::string Printable(const std::string& text) { return Tessaly::EscapeControlCharactersUtf8(text); }

// End of input counts as no. Only the first character is looked at: "yes" and "Y" agree, while "
// y" with a leading space does not.
bool Confirm(const std::string& question) {
    std::fprintf(stderr, "%s [y/N] ", question.c_str());
    std::fflush(stderr);
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

}  // namespace Cli
