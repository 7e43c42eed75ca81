#include "cli/ScopesCommand.h"

#include <cstdio>

#include "cli/CommandLine.h"
#include "cli/DhcpLogin.h"
#include "cli/JsonReport.h"
#include "cli/ScopeTable.h"
#include "foundation/TextEncoding.h"

namespace po = boost::program_options;

namespace Cli {

std::string ScopesCommand::Help() const {
    return "Usage: imv-pxe-cli scopes --server IPV4 --user NAME (--password-file FILE | --password-stdin) [--json]\n\n"
           "Logs on to the DHCP server and lists every scope and the server scope with the boot\n"
           "modes configured for PXE, their TFTP server and the scope's status.\n";
}

int ScopesCommand::Execute(const std::vector<std::string>& arguments) {
    ConnectionOptions values;
    po::options_description options("Options");
    AddConnectionOptions(options, values);
    po::variables_map given;
    if (auto status = ParseOptions(arguments, options, given, Help())) return *status;
    ReadConnectionValues(given, values);
    if (auto error = ValidateConnectionOptions(values, given)) return Fail(error->status, error->message);

    DhcpLogin login;
    if (auto error = login.Run(values)) return Fail(error->status, error->message);
    Dhcp::DhcpSession& session = login.Session();

    if (values.json) {
        std::printf("%s\n", ScopesDocument(session).dump(2).c_str());
        return kExitSuccess;
    }
    PrintSessionSummary(session, stdout);
    PrintScopeTable(session.ScopeConfigurations(), stdout, IsTerminal(stdout));
    return kExitSuccess;
}

}  // namespace Cli
