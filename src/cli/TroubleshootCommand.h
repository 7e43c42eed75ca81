#pragma once

#include "cli/Command.h"

namespace Cli {

/// imv-pxe-cli troubleshoot: runs the four checks of this machine and prints their verdicts.
class TroubleshootCommand final : public Command {
public:
    using Command::Command;
    std::string Name() const override { return "troubleshoot"; }
    std::string Description() const override { return "check why this machine's PXE server may not serve clients"; }
    std::string Help() const override;
    int Execute(const std::vector<std::string>& arguments) override;
};

}  // namespace Cli
