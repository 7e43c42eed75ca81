/*
 * Builds the command list afresh on each call and hands ownership to the caller. A new command
 * joins the list only through a push_back here, and its position there is its place.
 */
#include "cli/Command.h"

#include "cli/ProbeCommand.h"
#include "cli/ScopesCommand.h"
#include "cli/TroubleshootCommand.h"
#include "cli/UpdateCommand.h"
#include "cli/WatchCommand.h"

namespace Cli {

std::vector<std::unique_ptr<Command>> Command::All() {
    std::vector<std::unique_ptr<Command>> commands;
    commands.push_back(std::make_unique<TroubleshootCommand>());
    commands.push_back(std::make_unique<ScopesCommand>());
    commands.push_back(std::make_unique<UpdateCommand>());
    commands.push_back(std::make_unique<ProbeCommand>());
    commands.push_back(std::make_unique<WatchCommand>());
    return commands;
}

}  // namespace Cli
