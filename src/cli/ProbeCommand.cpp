/*
 * Checks the probe's arguments, runs one boot probe on the chosen interface and reports what came
 * back. Execute fills a BootProbeRequest, RunBootProbe returns a BootProbeReport, and that report
 * goes either to ProbeDocument for JSON or to PrintReport for tables. Both outputs read the same
 * report, and the exit status is taken from its firmware verdicts, so it does not depend on the
 * output chosen. Arguments are checked before the link is opened, and progress goes to stderr to
 * keep standard output for the result.
 */
#include "cli/ProbeCommand.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "cli/CommandLine.h"
#include "cli/JsonReport.h"
#include "cli/PacketSocketCommand.h"
#include "cli/Table.h"
#include "cli/Utils.h"
#include "diagnostics/BootProbe.h"
#include "diagnostics/BootReportRows.h"
#include "foundation/TextEncoding.h"
#include "frontend/PxeBootTest.h"

using namespace Diagnostics;

namespace po = boost::program_options;
using Tessaly::FromUtf8;
using Tessaly::ToUtf8;

namespace Cli {
namespace {

constexpr double kMinTimeout = 0.1;
constexpr double kMaxTimeout = 60;

// The words are part of the JSON output. A value without a case of its own is reported as
// not-asked.
std::string Port4011Word(BootServerQuery query) {
    switch (query) {
        case BootServerQuery::Answered:
            return "answered";
        case BootServerQuery::Silent:
            return "silent";
        case BootServerQuery::CannotAsk:
            return "cannot-ask";
        default:
            return "not-asked";
    }
}

// The member names are what scripts read. fileSize and tftpError are optional in the report and
// become null when unset, so a known size of 0 stays distinct from an unknown size.
nlohmann::json ProbeDocument(const BootProbeReport& report) {
    nlohmann::json document;
    document["firmware"] = nlohmann::json::array();
    for (const auto& v : report.firmware) {
        document["firmware"].push_back(
            {{"mode", ToUtf8(Dhcp::BootModeWord(v.mode))},
             {"kind", ToUtf8(VerdictKindText(v.kind))},
             {"remarks", ToUtf8(v.remarks)},
             {"serverId", ToUtf8(v.serverId)},
             {"tftpServer", ToUtf8(v.tftpServer)},
             {"bootFile", ToUtf8(v.bootFile)},
             {"fileSize", v.fileSize ? nlohmann::json(*v.fileSize) : nlohmann::json()},
             {"tftpError", v.tftpError ? nlohmann::json(ToUtf8(*v.tftpError)) : nlohmann::json()}});
    }
    document["answers"] = nlohmann::json::array();
    for (const auto& a : report.answers) {
        document["answers"].push_back({{"mode", ToUtf8(Dhcp::BootModeWord(a.mode))},
                                       {"serverId", ToUtf8(a.serverId)},
                                       {"sender", ToUtf8(a.sender)},
                                       {"proxy", a.proxy},
                                       {"yiaddr", ToUtf8(a.yiaddr)},
                                       {"siaddr", ToUtf8(a.siaddr)},
                                       {"sname", ToUtf8(a.sname)},
                                       {"file", ToUtf8(a.file)},
                                       {"option66", ToUtf8(a.option66)},
                                       {"option67", ToUtf8(a.option67)},
                                       {"option60", ToUtf8(a.option60)},
                                       {"option43", ToUtf8(a.option43)},
                                       {"port4011", Port4011Word(a.port4011)},
                                       {"port4011File", ToUtf8(a.port4011File)},
                                       {"port4011TftpServer", ToUtf8(a.port4011TftpServer)}});
    }
    // Tells the reader of the JSON that the answers array is incomplete when this is not 0.
    document["answersNotShown"] = report.answersNotShown;
    return document;
}

// Prints the verdict table, then one line of remarks per firmware type, then the table of answers.
// The row makers turn each verdict and answer into display fields; only the encoding and the
// layout are done here.
void PrintReport(const BootProbeReport& report, bool useColour) {
    Table verdicts({"Firmware", "Status", "Server", "TFTP Server", "Boot File", "Size"});
    for (const auto& v : report.firmware) {
        const ProbeFirmwareRow row = MakeProbeFirmwareRow(v);
        // Two colours are enough for six cells: AddRow fills the missing ones with None, so only
        // the Status cell is coloured.
        verdicts.AddRow({ToUtf8(Dhcp::BootModeWord(row.mode)), ToUtf8(row.status), ToUtf8(row.server),
                         ToUtf8(row.tftpServer), ToUtf8(row.bootFile), ToUtf8(row.size)},
                        {Colour::None, VerdictKindColour(row.kind)});
    }
    verdicts.Print(stdout, useColour);
    std::printf("\n");
    // The remarks stay out of the table, where a long sentence would widen its column. The field
    // of nine fits the longest mode words, uefi-x86 and uefi-x64, at eight characters.
    for (const auto& v : report.firmware)
        std::printf("%-9s %s\n", ToUtf8(Dhcp::BootModeWord(v.mode)).c_str(), ToUtf8(v.remarks).c_str());
    std::printf("\nAnswers\n");
    Table answers(
        {"Firmware", "Server", "Sender", "Kind", "Address", "siaddr", "Option 66", "Option 67", "sname", "file"});
    for (const auto& a : report.answers) {
        const ProbeAnswerRow row = MakeProbeAnswerRow(a);
        answers.AddRow({ToUtf8(Dhcp::BootModeWord(row.mode)), ToUtf8(row.server), ToUtf8(row.sender), ToUtf8(row.kind),
                        ToUtf8(row.address), ToUtf8(row.siaddr), ToUtf8(row.option66), ToUtf8(row.option67),
                        ToUtf8(row.sname), ToUtf8(row.file)});
    }
    // The answer rows carry no colours, so there is nothing to paint even on a terminal.
    answers.Print(stdout, false);
    if (report.answersNotShown != 0) std::printf("%zu more answers not shown\n", report.answersNotShown);
}

}  // namespace

std::string ProbeCommand::Help() const {
    return "Usage: imv-pxe-cli probe --interface IF [--mode legacy|uefi-x86|uefi-x64 ...] [--timeout SECONDS]\n"
           "                         [--mac MAC] [--no-tftp] [--json]\n\n"
           "Broadcasts a DHCPDISCOVER on IF as the PXE firmware of each chosen type sends it (all\n"
           "three by default), collects every DHCP and proxyDHCP answer until the timeout, and asks\n"
           "the offered TFTP server for the offered boot file's size without downloading it. Sends\n"
           "no REQUEST to a DHCP server: no lease is taken; a proxyDHCP server that names its boot\n"
           "file only on port 4011 is asked there, as PXE firmware asks it. Needs root (a packet\n"
           "socket). Exits with 0 when every firmware type is Success, 1 otherwise, 3 when the probe\n"
           "cannot run.\n";
}

// A wrong argument ends the command with kExitBadUsage before anything is sent. After that the
// order is probe, failure check, output, exit status.
int ProbeCommand::Execute(const std::vector<std::string>& arguments) {
    std::string interfaceName, macText;
    std::vector<std::string> modeWords;
    double timeoutSeconds = 5;
    bool noTftp = false, json = false;
    po::options_description options("Options");
    options.add_options()("interface", po::value(&interfaceName)->required()->value_name("IF"),
                          "the network interface to probe on")(
        "mode", po::value(&modeWords)->composing()->value_name("MODE"),
        "legacy, uefi-x86 or uefi-x64; repeat for several (default: all three)")(
        "timeout", po::value(&timeoutSeconds)->value_name("SECONDS"),
        "how long to collect answers, and to wait for the TFTP server (default 5, 0.1 to 60)")(
        "mac", po::value(&macText)->value_name("MAC"),
        "the client hardware address to send (default: the interface's)")(
        "no-tftp", po::bool_switch(&noTftp), "do not ask the TFTP server for the boot file")(
        "json", po::bool_switch(&json), "print one JSON document on standard output");
    po::variables_map given;
    // The variables bound above hold the user's values only after this call; when it returns a
    // status, the command ends with it.
    if (auto status = ParseOptions(arguments, options, given, Help())) return *status;

    BootProbeRequest request;
    request.interfaceName = FromUtf8(interfaceName);
    // The finite test is needed because NaN compares false with both limits and would pass the
    // range check.
    if (!std::isfinite(timeoutSeconds) || timeoutSeconds < kMinTimeout || timeoutSeconds > kMaxTimeout)
        return Fail(kExitBadUsage, "invalid timeout: give 0.1 to 60 seconds");
    // The range check above keeps the product between 100 and 60000, so the conversion cannot
    // overflow; 2.5 seconds become 2500 milliseconds.
    request.timeout = std::chrono::milliseconds(static_cast<long long>(std::llround(timeoutSeconds * 1000)));
    // Without --mode the request keeps the modes it was constructed with.
    if (!modeWords.empty()) {
        std::string unknown;
        auto modes = BootModesOf(modeWords, unknown);
        if (!modes) return Fail(kExitBadUsage, UnknownModeText(unknown));
        request.modes = std::move(*modes);
    }
    // The lowest bit of the first byte marks a group address: 01:00:5e:00:00:01 is refused because
    // 0x01 & 1 is 1, while 02:00:00:00:00:01 passes. The all-zero address has that bit clear, so
    // it needs its own test. Without --mac, request.mac is left as constructed.
    if (given.count("mac")) {
        Wire::MacAddress mac{};
        if (!Wire::ParseMac(macText, mac) || (mac[0] & 1) != 0 ||
            std::all_of(mac.begin(), mac.end(), [](std::uint8_t b) { return b == 0; }))
            return Fail(kExitBadUsage,
                        "invalid MAC address '" + macText + "': expected a unicast address like 02:00:00:00:00:01");
        request.mac = mac;
    }
    request.checkTftp = !noTftp;

    // The time shown is an upper estimate: collecting answers and waiting for the TFTP server can
    // each take the whole timeout. The default of 5 therefore reads as 10 seconds, or as 5 with
    // --no-tftp.
    if (IsTerminal(stderr))
        std::fprintf(stderr, "Probing %s for %zu firmware type(s), up to %g seconds...\n", interfaceName.c_str(),
                     request.modes.size(), timeoutSeconds * (request.checkTftp ? 2 : 1));
    // The link is owned here and lent to RunBootProbe by reference, so it has to live until the
    // report is back.
    const std::unique_ptr<Platform::DhcpProbe> link = Machine().probeLinks();
    const BootProbeReport report = RunBootProbe(*link, request);
    if (report.code != 0) {
        // A missing or non-Ethernet interface is a wrong argument: the probe sends on it.
        return FailOpeningInterface({Frontend::BootJob::Probe, kExitBadUsage}, report.code, interfaceName);
    }
    if (json)
        std::printf("%s\n", ProbeDocument(report).dump(2).c_str());
    else
        PrintReport(report, IsTerminal(stdout));
    // A Warning counts against the exit status just as a Failure does: one verdict other than
    // Success is enough for kExitProblem.
    const bool allSuccess = std::all_of(report.firmware.begin(), report.firmware.end(),
                                        [](const FirmwareVerdict& v) { return v.kind == VerdictKind::Success; });
    return allSuccess ? kExitSuccess : kExitProblem;
}

}  // namespace Cli
