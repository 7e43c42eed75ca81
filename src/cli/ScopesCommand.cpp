/*
 * Lists the scopes the logon has already read, as one JSON document or as a summary and a table.
 * It changes nothing in the session and returns success on both paths.
 */
#include "cli/ScopesCommand.h"

#include <cstdio>
#include <iostream>

#include "cli/JsonReport.h"
#include "cli/ScopeTable.h"
#include "cli/Utils.h"

namespace po = boost::program_options;

namespace Cli {

void ScopesCommand::AddOptions(po::options_description&) const {}

std::string ScopesCommand::Explanation() const {
    return "Logs on to the DHCP server and lists every scope and the server scope with the boot\n"
           "modes configured for PXE, their TFTP server and the scope's status.\n";
}

int ScopesCommand::ExecuteLoggedIn(Dhcp::DhcpSession& session, const po::variables_map& given) {
    if (WantsJson(given)) {
        WriteScopesDocument(std::cout, SummaryOf(session), session.ScopeConfigurations(),
                            session.Core().GetNextServerMap());
        // The document's text ends without a line break, as dump(2) leaves it, so one is added
        // here.
        std::cout << '\n' << std::flush;
        return kExitSuccess;
    }
    PrintSessionSummary(session, stdout);
    PrintScopeTable(session.ScopeConfigurations(), stdout, IsTerminal(stdout));
    return kExitSuccess;
}

}  // namespace Cli
