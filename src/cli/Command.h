#pragma once
// One class per command of imv-pxe-cli; each parses its own options and runs on the
// machine's ports the program's main hands it.

#include <memory>
#include <string>
#include <vector>

#include "frontend/MachinePorts.h"

namespace Cli {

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
