/*
 * Makes a fresh object for each command and returns them in the order of the push_back calls, so
 * moving a line here changes the order in which the tool's overview lists them.
 */
#include "cli/Command.h"

#include "cli/ProbeCommand.h"
#include "cli/ScopesCommand.h"
#include "cli/TroubleshootCommand.h"
#include "cli/UpdateCommand.h"
#include "cli/WatchCommand.h"

namespace Cli {

std::vector<std::unique_ptr<Command>> Command::All(const Frontend::MachinePorts& machine) {
    std::vector<std::unique_ptr<Command>> commands;
    commands.push_back(std::make_unique<TroubleshootCommand>(machine));
    commands.push_back(std::make_unique<ScopesCommand>(machine));
    commands.push_back(std::make_unique<UpdateCommand>(machine));
    commands.push_back(std::make_unique<ProbeCommand>(machine));
    commands.push_back(std::make_unique<WatchCommand>(machine));
    return commands;
}

}  // namespace Cli
