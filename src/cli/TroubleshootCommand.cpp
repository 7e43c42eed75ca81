#include "cli/TroubleshootCommand.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "cli/CommandLine.h"
#include "cli/Table.h"
#include "cli/Utils.h"
#include "diagnostics/DiagnosticStore.h"
#include "diagnostics/TroubleshootRun.h"
#include "foundation/TextEncoding.h"
#include "frontend/DhcpWiring.h"

using namespace Diagnostics;

namespace po = boost::program_options;
using Tessaly::ToUtf8;

namespace Cli {
namespace {

nlohmann::json RuleToJson(const FirewallRuleRecord& rule) {
    return {{"name", ToUtf8(rule.name)},
            {"protocol", ToUtf8(rule.protocol)},
            {"profiles", ToUtf8(rule.profiles)},
            {"localPorts", ToUtf8(rule.localPorts)},
            {"remotePorts", ToUtf8(rule.remotePorts)},
            {"direction", ToUtf8(rule.direction)}};
}

nlohmann::json StoreToJson(const DiagnosticStore& store, ServerProductState state) {
    nlohmann::json document;
    document["serverProductState"] = static_cast<int>(state);
    document["results"] = nlohmann::json::array();
    for (std::size_t i = 0; i < kDiagnosticCategoryCount; ++i) {
        const DiagnosticResult& result = store.Result(static_cast<DiagnosticCategory>(i));
        document["results"].push_back({{"name", ToUtf8(result.name)},
                                       {"code", result.code},
                                       {"kind", ToUtf8(VerdictKindText(result.kind))},
                                       {"status", ToUtf8(result.status)},
                                       {"remarks", ToUtf8(result.remarks)},
                                       {"action", ToUtf8(result.action)}});
    }
    document["pxeServerDetails"] = nlohmann::json::array();
    for (const auto& pair : store.pxeServerDetails)
        document["pxeServerDetails"].push_back({{"name", ToUtf8(pair.name)}, {"value", ToUtf8(pair.value)}});
    document["antivirusProducts"] = nlohmann::json::array();
    for (const auto& product : store.antivirusProducts)
        document["antivirusProducts"].push_back(
            {{"displayName", ToUtf8(product.displayName)}, {"instanceGuid", ToUtf8(product.instanceGuid)}});
    document["blockingRules"] = nlohmann::json::array();
    for (const auto& rule : store.blockingRules) document["blockingRules"].push_back(RuleToJson(rule));
    document["mediaDetails"] = {{"mediaName", ToUtf8(store.mediaDetails.mediaName)},
                                {"remoteOffice", ToUtf8(store.mediaDetails.remoteOffice)}};
    return document;
}

void PrintStore(const DiagnosticStore& store, bool useColour) {
    Table verdicts({"Check", "Status", "Remarks"});
    for (std::size_t i = 0; i < kDiagnosticCategoryCount; ++i) {
        const DiagnosticResult& result = store.Result(static_cast<DiagnosticCategory>(i));
        verdicts.AddRow({ToUtf8(result.name), ToUtf8(result.status), ToUtf8(result.remarks)},
                        {Colour::None, VerdictKindColour(result.kind), Colour::None});
    }
    verdicts.Print(stdout, useColour);
    for (std::size_t i = 0; i < kDiagnosticCategoryCount; ++i) {
        const DiagnosticResult& result = store.Result(static_cast<DiagnosticCategory>(i));
        if (!result.action.empty()) std::printf("\n%s: %s", ToUtf8(result.name).c_str(), ToUtf8(result.action).c_str());
    }
    std::printf("\n\nPXE Server\n");
    Table details({"Name", "Value"});
    for (const auto& pair : store.pxeServerDetails) details.AddRow({ToUtf8(pair.name), ToUtf8(pair.value)});
    details.Print(stdout, false);
    std::printf("\nAntivirus\n");
    Table products({"Product", "Instance"});
    for (const auto& product : store.antivirusProducts)
        products.AddRow({ToUtf8(product.displayName), ToUtf8(product.instanceGuid)});
    products.Print(stdout, false);
    std::printf("\nFirewall rules blocking PXE ports\n");
    Table rules({"Name", "Protocol", "Profiles", "Local Ports", "Remote Ports", "Direction"});
    for (const auto& rule : store.blockingRules)
        rules.AddRow({ToUtf8(rule.name), ToUtf8(rule.protocol), ToUtf8(rule.profiles), ToUtf8(rule.localPorts),
                      ToUtf8(rule.remotePorts), ToUtf8(rule.direction)});
    rules.Print(stdout, false);
    std::printf("\nPXE Media\nMedia: %s\nOffice: %s\n", Printable(ToUtf8(store.mediaDetails.mediaName)).c_str(),
                Printable(ToUtf8(store.mediaDetails.remoteOffice)).c_str());
}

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
    const Frontend::MachinePorts machine = Frontend::MakeLinuxMachinePorts();
    const ServerProductDetection products = DetectServerProducts(*machine.services, statusSink);
    DiagnosticStore store;
    RunTroubleshoot(store, products.flags, machine.Diagnostics());

    if (json)
        std::printf("%s\n", StoreToJson(store, products.state).dump(2).c_str());
    else
        PrintStore(store, IsTerminal(stdout));

    for (std::size_t i = 0; i < kDiagnosticCategoryCount; ++i)
        if (store.Result(static_cast<DiagnosticCategory>(i)).kind != VerdictKind::Success) return kExitProblem;
    return kExitSuccess;
}

}  // namespace Cli
