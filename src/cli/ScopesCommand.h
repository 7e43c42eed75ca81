#pragma once

#include "cli/Command.h"

namespace Cli {

/// imv-pxe-cli scopes: logs on and lists every scope with its boot configuration.
class ScopesCommand final : public Command {
public:
    std::string Name() const override { return "scopes"; }
    std::string Description() const override { return "list every scope of a DHCP server with its PXE boot configuration"; }
    std::string Help() const override;
    int Execute(const std::vector<std::string>& arguments) override;
};

}  // namespace Cli
