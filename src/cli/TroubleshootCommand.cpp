/*
 * Runs the machine checks and reports their verdicts as JSON or text. Product detection comes
 * first, because its flags steer RunTroubleshoot and its state goes into the JSON document. The
 * checks leave their verdicts in a DiagnosticStore, from which both the output and the exit status
 * are read.
 */
#include "cli/TroubleshootCommand.h"

#include <cstdio>

#include "cli/CommandLine.h"
#include "cli/DiagnosticStoreText.h"
#include "cli/Utils.h"
#include "diagnostics/DiagnosticStore.h"
#include "diagnostics/TroubleshootRun.h"
#include "foundation/TextEncoding.h"
#include "frontend/DiagnosticJson.h"
#include "frontend/MachinePorts.h"

using namespace Diagnostics;

namespace po = boost::program_options;
using Tessaly::ToUtf8;

namespace Cli {
namespace {

// Help passes null because it needs only the option's text. Execute passes its own flag, which
// must stay alive until parsing is done.
po::options_description TroubleshootOptions(bool* json) {
    po::options_description options("Options");
    options.add_options()("json", json ? po::bool_switch(json) : po::bool_switch(),
                          "print one JSON document on standard output");
    return options;
}

}  // namespace

std::string TroubleshootCommand::Help() const {
    return UsageLine(Name(), TroubleshootOptions(nullptr)) +
           "\n\n"
           "Checks this machine: the PXE server (service and owner of UDP port 69), antivirus\n"
           "products, firewall rules for UDP 69 and 4011, and published PXE media. Exits with 0\n"
           "when all four verdicts are Success, 1 otherwise.\n";
}

int TroubleshootCommand::Execute(const std::vector<std::string>& arguments) {
    bool json = false;
    po::options_description options = TroubleshootOptions(&json);
    po::variables_map given;
    if (auto status = ParseOptions(arguments, options, given, Help())) return *status;

    StderrStatusSink statusSink;
    const Frontend::MachinePorts& machine = Machine();
    const ServerProductDetection products = DetectServerProducts(*machine.services, statusSink);
    DiagnosticStore store;
    RunTroubleshoot(store, products.flags, machine.Diagnostics());

    if (json) {
        std::printf("%s\n",
                    Frontend::DiagnosticStoreToJson(store, products.state, Frontend::JsonLayout::Indented).c_str());
    } else {
        PrintDiagnosticStore(stdout, store, IsTerminal(stdout));
    }

    // The cast relies on the categories being numbered from 0 without gaps. The first verdict
    // other than Success decides, so a Warning or a check left without a verdict also gives
    // kExitProblem.
    for (std::size_t i = 0; i < kDiagnosticCategoryCount; ++i)
        if (store.Result(static_cast<DiagnosticCategory>(i)).kind != VerdictKind::Success) return kExitProblem;
    return kExitSuccess;
}

}  // namespace Cli
