#pragma once

#include "cli/Command.h"

namespace Cli {

/// imv-pxe-cli update: writes boot modes into one scope (or the server scope) and shows
/// the scope as it then stands.
class UpdateCommand final : public Command {
public:
    std::string Name() const override { return "update"; }
    std::string Description() const override { return "write the PXE boot configuration of boot modes into a scope"; }
    std::string Help() const override;
    int Execute(const std::vector<std::string>& arguments) override;
};

}  // namespace Cli
