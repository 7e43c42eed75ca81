/*
 * Turns the command line into a BootWatchRequest, runs the watch on a frame capture and reports
 * what it heard. While RunBootWatch works, it reports through a sink: TimelinePrinter writes live
 * lines, and SilentSink drops them when --json is given. InterruptToStop meanwhile turns a signal
 * into a request on the stop source whose token the watch holds. The returned report then becomes
 * a table with remarks or one JSON document, and its verdicts decide the exit status. Notes about
 * the run go to standard error, so that standard output holds results only.
 */
#include "cli/WatchCommand.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <thread>

#include "cli/CommandLine.h"
#include "cli/JsonReport.h"
#include "cli/PacketSocketCommand.h"
#include "cli/Table.h"
#include "cli/Utils.h"
#include "diagnostics/BootReportRows.h"
#include "diagnostics/BootWatch.h"
#include "foundation/TextEncoding.h"
#include "frontend/PxeBootTest.h"

using namespace Diagnostics;
namespace po = boost::program_options;
using Tessaly::FromUtf8;
using Tessaly::ToUtf8;

namespace Cli {
namespace {

// Seven days in seconds, 604800. The message for a refused duration in Execute spells the number
// out, so the two must change together.
constexpr double kMaxDuration = 7 * 24 * 3600;

std::string ModeWord(const BootWatchClient& client) {
    return ToUtf8(Dhcp::BootModeWord(BootModeOfArchitecture(client.architecture)));
}

// Rounds to whole milliseconds but stays in seconds: 1.23456 becomes 1234.56, then 1235, then
// 1.235.
double Milliseconds(double seconds) { return std::round(seconds * 1000) / 1000; }

// Texts go in without Printable, unlike in the timeline, because the JSON writer escapes control
// characters below 0x20 itself.
nlohmann::json WatchDocument(const BootWatchReport& report) {
    nlohmann::json clients = nlohmann::json::array();
    for (const auto& c : report.clients) {
        nlohmann::json servers = nlohmann::json::array();
        for (const auto& s : c.servers) servers.push_back(ToUtf8(s));
        nlohmann::json events = nlohmann::json::array();
        for (const auto& e : c.events)
            events.push_back({{"t", Milliseconds(e.t)},
                              {"what", ToUtf8(e.what)},
                              {"from", ToUtf8(e.from)},
                              {"to", ToUtf8(e.to)},
                              {"detail", ToUtf8(e.detail)}});
        // A missing architecture or TFTP error is written as null, so a reader finds the same keys
        // for every client. "kind" carries the status text of the client's table row, not the
        // VerdictKind value.
        clients.push_back({{"mac", Wire::FormatMac(c.mac)},
                           {"arch", c.architecture ? nlohmann::json(*c.architecture) : nlohmann::json()},
                           {"mode", ModeWord(c)},
                           {"kind", ToUtf8(MakeWatchClientRow(c).status)},
                           {"inProgress", c.inProgress},
                           {"remarks", ToUtf8(c.remarks)},
                           {"servers", servers},
                           {"tftpServer", ToUtf8(c.tftpServer)},
                           {"bootFile", ToUtf8(c.bootFile)},
                           {"bytes", c.bytes},
                           {"tftpError", c.tftpError ? nlohmann::json(ToUtf8(*c.tftpError)) : nlohmann::json()},
                           {"events", events}});
    }
    return {{"clients", clients}};
}

/// Prints the timeline as it happens: one line per event, one per verdict.
class TimelinePrinter final : public BootWatchSink {
public:
    explicit TimelinePrinter(bool useColour) : useColour_(useColour) {}

    void OnEvent(const BootWatchClient& client, const BootWatchEvent& event) override {
        const WatchEventRow row = MakeWatchEventRow(event);
        // Addresses and details can hold text taken from the network, so they pass through
        // Printable before they reach a terminal. The time column is nine wide, as in OnVerdict,
        // to keep both sorts of line aligned.
        std::printf("%9s  %s  %-8s %s -> %s  %s\n", ToUtf8(row.time).c_str(), Wire::FormatMac(client.mac).c_str(),
                    ToUtf8(row.what).c_str(), Printable(ToUtf8(row.from)).c_str(), Printable(ToUtf8(row.to)).c_str(),
                    Printable(ToUtf8(row.detail)).c_str());
        // Standard output is buffered in blocks when it is a pipe or file; without the flush a
        // reader there would get the events late.
        std::fflush(stdout);
    }

    void OnVerdict(const BootWatchClient& client) override {
        // A verdict has no time of its own here and takes that of the client's last event, or 0
        // without events; 12.5 prints as 12.500.
        const double t = client.events.empty() ? 0 : client.events.back().t;
        std::printf(
            "%9.3f  %s  %s  %s\n", t, Wire::FormatMac(client.mac).c_str(),
            Paint(ToUtf8(MakeWatchClientRow(client).status), VerdictKindColour(client.kind), useColour_).c_str(),
            Printable(ToUtf8(client.remarks)).c_str());
        std::fflush(stdout);
    }

private:
    bool useColour_;
};

/// Hears nothing: with --json only the document at the end is printed.
class SilentSink final : public BootWatchSink {
public:
    void OnEvent(const BootWatchClient&, const BootWatchEvent&) override {}
    void OnVerdict(const BootWatchClient&) override {}
};

void PrintSummary(const BootWatchReport& report, bool useColour) {
    std::printf("\n");
    Table table({"Client", "Firmware", "Status", "TFTP Server", "Boot File", "Bytes"});
    for (const auto& c : report.clients) {
        const WatchClientRow row = MakeWatchClientRow(c);
        table.AddRow({ToUtf8(row.mac), ToUtf8(Dhcp::BootModeWord(row.mode)), ToUtf8(row.status), ToUtf8(row.tftpServer),
                      ToUtf8(row.bootFile), ToUtf8(row.bytes)},
                     {Colour::None, Colour::None, VerdictKindColour(row.kind)});
    }
    table.Print(stdout, useColour);
    if (!report.clients.empty()) std::printf("\n");
    // Remarks can be long, so they follow the table as lines of their own, matched to its rows by
    // the hardware address.
    for (const auto& c : report.clients)
        std::printf("%s  %s\n", Wire::FormatMac(c.mac).c_str(), Printable(ToUtf8(c.remarks)).c_str());
}

/// Ctrl-C and SIGTERM end the watch as its duration would: they are blocked in this thread
/// (and the threads it starts) and waited for on a thread of their own, which asks to stop.
class InterruptToStop {
public:
    // The mask must be set before any thread starts, since threads inherit it: a thread with these
    // signals unblocked could receive one and end the program without a summary. The stop source
    // is held by reference and must outlive this object.
    explicit InterruptToStop(std::stop_source& stop) {
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGINT);
        sigaddset(&signals_, SIGTERM);
        ::pthread_sigmask(SIG_BLOCK, &signals_, &previous_);
        waiter_ = std::thread([this, &stop] {
            // A tenth of a second per wait, so that done_ is looked at again even when no signal
            // comes; the destructor is held up by about that long at most.
            const timespec slice{0, 100'000'000};
            while (!done_) {
                // A positive result is the signal's number; a timeout gives -1 and the loop goes
                // on. One signal is enough, and a later one stays pending until the old mask
                // returns.
                if (::sigtimedwait(&signals_, nullptr, &slice) > 0) {
                    stop.request_stop();
                    return;
                }
            }
        });
    }
    ~InterruptToStop() {
        // Set before the join, which would otherwise wait for a signal that may never come. The
        // old mask returns only once the waiter has ended.
        done_ = true;
        waiter_.join();
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    // The waiter thread holds a pointer to this object, so it must not be copied.
    InterruptToStop(const InterruptToStop&) = delete;
    InterruptToStop& operator=(const InterruptToStop&) = delete;

private:
    sigset_t signals_{};
    sigset_t previous_{};
    std::atomic<bool> done_{false};
    std::thread waiter_;
};

}  // namespace

std::string WatchCommand::Help() const {
    return "Usage: imv-pxe-cli watch --interface IF [--mac MAC ...] [--duration SECONDS] [--json]\n\n"
           "Listens on IF, without sending anything, to the DHCP, proxyDHCP and TFTP traffic of\n"
           "PXE clients that boot, and follows each client by its hardware address: DISCOVER,\n"
           "every answer, REQUEST, ACK or NAK, the read request for the boot file and the transfer\n"
           "to its end. Prints one line per event as it happens and a verdict per client when its\n"
           "attempt ends, and at the end (the duration, or Ctrl-C) a summary. Needs root (a packet\n"
           "socket). Exits with 0 when no client failed, 1 when one did, 3 when IF cannot be opened.\n";
}

int WatchCommand::Execute(const std::vector<std::string>& arguments) {
    std::string interfaceName;
    std::vector<std::string> macTexts;
    double durationSeconds = 0;
    bool json = false;
    po::options_description options("Options");
    options.add_options()("interface", po::value(&interfaceName)->required()->value_name("IF"),
                          "the network interface to listen on")(
        "mac", po::value(&macTexts)->composing()->value_name("MAC"),
        "follow only this client; repeat for several (default: every PXE client)")(
        "duration", po::value(&durationSeconds)->value_name("SECONDS"), "stop after this long (default: until Ctrl-C)")(
        "json", po::bool_switch(&json), "print one JSON document on standard output at the end");
    po::variables_map given;
    if (auto status = ParseOptions(arguments, options, given, Help())) return *status;

    BootWatchRequest request;
    request.interfaceName = FromUtf8(interfaceName);
    // Asks whether the option was given, not whether the value is 0, so that an explicit 0 is
    // refused while no option leaves the watch without a time limit.
    if (given.count("duration")) {
        // The finite check is needed for NaN, which compares false with both limits and would pass
        // them.
        if (!std::isfinite(durationSeconds) || durationSeconds <= 0 || durationSeconds > kMaxDuration)
            return Fail(kExitBadUsage, "invalid duration: give more than 0 and at most 604800 seconds");
        // Fractions are kept to the millisecond: 2.5 seconds become 2500.
        request.duration = std::chrono::milliseconds(static_cast<long long>(std::llround(durationSeconds * 1000)));
    }
    for (const auto& text : macTexts) {
        Wire::MacAddress mac{};
        if (!Wire::ParseMac(text, mac))
            return Fail(kExitBadUsage,
                        "invalid MAC address '" + Printable(text) + "': expected an address like 52:54:00:12:34:56");
        request.macs.push_back(mac);
    }

    if (IsTerminal(stderr))
        std::fprintf(stderr, "Watching %s for PXE clients%s; Ctrl-C ends the watch.\n", interfaceName.c_str(),
                     request.duration ? (" for " + std::to_string(std::llround(durationSeconds)) + " s").c_str() : "");
    const std::unique_ptr<Platform::FrameCapture> capture = Machine().frameCaptures();
    TimelinePrinter timeline(IsTerminal(stdout));
    SilentSink silent;
    std::stop_source stop;
    BootWatchReport report;
    {
        // Lives only as long as the watch, so Ctrl-C has its former effect again while the report
        // is printed.
        InterruptToStop interrupts(stop);
        // The cast gives both branches the common base type; the two sink classes are otherwise
        // unrelated and the conditional would not compile.
        report =
            RunBootWatch(*capture, request, json ? static_cast<BootWatchSink&>(silent) : timeline, stop.get_token());
    }
    // Checked before the report is printed, so a failed start yields neither an empty table nor an
    // empty JSON document.
    if (report.code != 0) {
        return FailOpeningInterface({Frontend::BootJob::Watch, kExitCannotRun}, report.code, interfaceName);
    }
    if (report.droppedClients > 0)
        std::fprintf(stderr, "Note: %zu client(s) were dropped, the least recently active first, to stay within %zu.\n",
                     report.droppedClients, request.limits.maxClients);
    if (json)
        std::printf("%s\n", WatchDocument(report).dump(2).c_str());
    else
        PrintSummary(report, IsTerminal(stdout));
    // Only a Failure verdict counts; other kinds, and a watch that saw no client, end in success.
    const bool anyFailure = std::any_of(report.clients.begin(), report.clients.end(),
                                        [](const BootWatchClient& c) { return c.kind == VerdictKind::Failure; });
    return anyFailure ? kExitProblem : kExitSuccess;
}

}  // namespace Cli
