#pragma once
// Runs imv-pxe-cli as a user would: a process with arguments, standard input
// and a working directory, without a terminal.

#include <functional>
#include <string>
#include <vector>

namespace TestSupport {
class KeaTestServer;
}

namespace CliTest {

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

/// Runs the tool with arguments, feeding input on standard input, in directory cwd. A launcher
/// (a program and its arguments, such as "ip netns exec NAME") runs the tool when given.
CliRun RunCli(const std::vector<std::string>& arguments, const std::string& input, const std::string& cwd,
              const std::vector<std::string>& launcher = {});

/// `imv-pxe-cli update` of the PXE segment's scope 192.168.50.0 on that Kea, as its
/// administrator would run it: these modes (words of --mode) pointed at pxeServer, the
/// password on standard input, confirmed with --yes.
CliRun UpdateSegmentScope(const TestSupport::KeaTestServer& kea, const std::string& pxeServer,
                          const std::vector<std::string>& modes, const std::string& cwd);

/// Starts the tool as RunCli does, runs meanwhile on the calling thread, then interrupts the
/// tool (SIGINT, as Ctrl-C would) and returns how it ended.
CliRun RunCliUntil(const std::vector<std::string>& arguments, const std::string& cwd,
                   const std::vector<std::string>& launcher, const std::function<void()>& meanwhile);

/// Runs the tool on a terminal of its own (a pseudo-terminal); once the terminal shows
/// prompt, types answer and a newline. All terminal output lands in CliRun::out.
CliRun RunCliOnTerminal(const std::vector<std::string>& arguments, const std::string& prompt, const std::string& answer,
                        const std::string& cwd);

/// How a run that was interrupted at a prompt ended, and the terminal it left behind.
struct InterruptedRun {
    int signal = 0;          ///< the signal that ended the tool, 0 if it exited
    int status = -1;         ///< its exit status when it exited
    bool echoAfter = false;  ///< whether the terminal echoes typed text after the tool is gone
    std::string out;
};

/// Runs the tool on a terminal of its own; once the terminal shows prompt, either types
/// keystroke (Ctrl-C is "\x03") or, with an empty keystroke, sends the signal. The test
/// keeps the terminal open to look at its settings when the tool has gone.
InterruptedRun RunCliInterruptedAtPrompt(const std::vector<std::string>& arguments, const std::string& prompt,
                                         const std::string& keystroke, int signal, const std::string& cwd);

}  // namespace CliTest
