#pragma once

#include "cli/Command.h"

namespace Cli {

/// imv-pxe-cli watch: follows real PXE boots on a link without sending anything, prints each
/// client's timeline as it happens and a verdict per client.
class WatchCommand final : public Command {
public:
    using Command::Command;
    std::string Name() const override { return "watch"; }
    std::string Description() const override { return "follow real PXE boots on a link and judge each client"; }
    std::string Help() const override;
    int Execute(const std::vector<std::string>& arguments) override;
};

}  // namespace Cli
