#pragma once
// The base of the commands that log on to the DHCP server: one place for the connection
// options, their parsing and checks, the logon and its failures.

#include <boost/program_options.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "dhcp/DhcpSession.h"

namespace Cli {

struct ConnectionOptions;

/// A command that runs logged on, with every scope read and classed. Its usage line is
/// built from its options, so the synopsis always names every option it takes.
class LoggedInCommand : public Command {
public:
    using Command::Command;
    std::string Help() const final;
    /// Parses the connection options and the command's own, checks them, logs on and calls
    /// ExecuteLoggedIn; a failure on the way ends with its message and status.
    int Execute(const std::vector<std::string>& arguments) final;

protected:
    /// Adds the command's own options; their values are read from the parsed map.
    virtual void AddOptions(boost::program_options::options_description& options) const = 0;
    /// Checks the command's own values before the logon; an error ends the command.
    virtual std::optional<CommandError> CheckOptions(const boost::program_options::variables_map& given) const;
    /// What the command does, for the text under the usage line.
    virtual std::string Explanation() const = 0;
    /// Runs once logged on; returns the exit status.
    virtual int ExecuteLoggedIn(Dhcp::DhcpSession& session, const boost::program_options::variables_map& given) = 0;

    /// Whether --json was given: the logon's own status line is left out then.
    bool WantsJson(const boost::program_options::variables_map& given) const;

private:
    boost::program_options::options_description Options(ConnectionOptions& values) const;
};

}  // namespace Cli
