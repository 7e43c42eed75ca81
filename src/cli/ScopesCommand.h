#pragma once

#include "cli/LoggedInCommand.h"

namespace Cli {

/// imv-pxe-cli scopes: logs on and lists every scope with its boot configuration.
class ScopesCommand final : public LoggedInCommand {
public:
    using LoggedInCommand::LoggedInCommand;
    std::string Name() const override { return "scopes"; }
    std::string Description() const override {
        return "list every scope of a DHCP server with its PXE boot configuration";
    }

protected:
    void AddOptions(boost::program_options::options_description& options) const override;
    std::string Explanation() const override;
    int ExecuteLoggedIn(Dhcp::DhcpSession& session, const boost::program_options::variables_map& given) override;
};

}  // namespace Cli
