#pragma once
// One class per command of imv-pxe-cli; each parses its own options and runs on the
// machine's ports the program's main hands it. The exit statuses they share.

#include <memory>
#include <string>
#include <vector>

#include "frontend/MachinePorts.h"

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
    /// The command asks this machine through machine, which outlives it.
    explicit Command(const Frontend::MachinePorts& machine) : machine_(machine) {}
    virtual ~Command() = default;

    /// The word that selects the command ("scopes").
    virtual std::string Name() const = 0;
    /// One line for the tool's overview.
    virtual std::string Description() const = 0;
    /// The command's --help text: usage line and options.
    virtual std::string Help() const = 0;
    /// Runs with the arguments after the command word; returns the exit status.
    virtual int Execute(const std::vector<std::string>& arguments) = 0;

    /// Every command of the tool on the machine's ports, in the order the overview lists them.
    static std::vector<std::unique_ptr<Command>> All(const Frontend::MachinePorts& machine);

protected:
    const Frontend::MachinePorts& Machine() const { return machine_; }

private:
    const Frontend::MachinePorts& machine_;
};

}  // namespace Cli
