#pragma once

#include "cli/Command.h"

namespace Cli {

/// imv-pxe-cli probe: asks the network, as a PXE client of each firmware type, what it is
/// offered, and whether the boot file is on the TFTP server it is sent to.
class ProbeCommand final : public Command {
public:
    using Command::Command;
    std::string Name() const override { return "probe"; }
    std::string Description() const override {
        return "ask the network what a PXE client is offered, and check the boot file";
    }
    std::string Help() const override;
    int Execute(const std::vector<std::string>& arguments) override;
};

}  // namespace Cli
