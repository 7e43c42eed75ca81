#pragma once
// One class per command of imv-pxe-cli; each parses its own options. The exit statuses
// they share.

#include <memory>
#include <string>
#include <vector>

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

class Command {
public:
    virtual ~Command() = default;

    /// The word that selects the command ("scopes").
    virtual std::string Name() const = 0;
    /// One line for the tool's overview.
    virtual std::string Description() const = 0;
    /// The command's --help text: usage line and options.
    virtual std::string Help() const = 0;
    /// Runs with the arguments after the command word; returns the exit status.
    virtual int Execute(const std::vector<std::string>& arguments) = 0;

    /// Every command of the tool, in the order the overview lists them.
    static std::vector<std::unique_ptr<Command>> All();
};

}  // namespace Cli
