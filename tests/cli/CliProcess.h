#pragma once
// Runs imv-pxe-cli as a user would: a process with arguments, standard input
// and a working directory, without a terminal.

#include <string>
#include <vector>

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

/// Runs the tool on a terminal of its own (a pseudo-terminal); once the terminal shows
/// prompt, types answer and a newline. All terminal output lands in CliRun::out.
CliRun RunCliOnTerminal(const std::vector<std::string>& arguments, const std::string& prompt,
                        const std::string& answer, const std::string& cwd);

}  // namespace CliTest
