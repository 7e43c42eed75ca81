#pragma once
// One class per command of imv-pxe-cli; each parses its own options.

#include <memory>
#include <string>
#include <vector>

namespace Cli {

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
