/*
 * Turns the command line into a logged-on session for the derived commands. Options merges the
 * shared connection options with those a command adds, and both Help and Execute build from it, so
 * the usage text and the parser agree. Execute runs every check before it starts the logon.
 */
#include "cli/LoggedInCommand.h"

#include "cli/CommandLine.h"
#include "cli/DhcpLogin.h"

namespace po = boost::program_options;

namespace Cli {

po::options_description LoggedInCommand::Options(ConnectionOptions& values) const {
    po::options_description options("Options");
    AddConnectionOptions(options, values);
    AddOptions(options);
    return options;
}

std::string LoggedInCommand::Help() const {
    ConnectionOptions unused;
    return UsageLine(Name(), Options(unused)) + "\n\n" + Explanation();
}

std::optional<CommandError> LoggedInCommand::CheckOptions(const po::variables_map&) const { return std::nullopt; }

bool LoggedInCommand::WantsJson(const po::variables_map& given) const {
    // Reading an absent option with as<bool> would throw, so the count is tested first.
    return given.count("json") && given["json"].as<bool>();
}

int LoggedInCommand::Execute(const std::vector<std::string>& arguments) {
    ConnectionOptions values;
    po::options_description options = Options(values);
    po::variables_map given;
    if (auto status = ParseOptions(arguments, options, given, Help())) return *status;
    ReadConnectionValues(given, values);
    if (auto error = ValidateConnectionOptions(values, given)) return Fail(error->status, error->message);
    if (auto error = CheckOptions(given)) return Fail(error->status, error->message);

    // login has to outlive ExecuteLoggedIn, which works on the session it hands out.
    DhcpLogin login(Machine());
    if (auto error = login.Run(values)) return Fail(error->status, error->message);
    return ExecuteLoggedIn(login.Session(), given);
}

}  // namespace Cli
