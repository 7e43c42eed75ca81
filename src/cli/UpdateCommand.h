#pragma once

#include "cli/LoggedInCommand.h"

namespace Cli {

/// imv-pxe-cli update: writes boot modes into one scope (or the server scope) and shows
/// the scope as it then stands.
class UpdateCommand final : public LoggedInCommand {
public:
    using LoggedInCommand::LoggedInCommand;
    std::string Name() const override { return "update"; }
    std::string Description() const override { return "write the PXE boot configuration of boot modes into a scope"; }

protected:
    void AddOptions(boost::program_options::options_description& options) const override;
    std::optional<CommandError> CheckOptions(const boost::program_options::variables_map& given) const override;
    std::string Explanation() const override;
    int ExecuteLoggedIn(Dhcp::DhcpSession& session, const boost::program_options::variables_map& given) override;
};

}  // namespace Cli
