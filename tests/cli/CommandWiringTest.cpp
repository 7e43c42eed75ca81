// The probe and the watch of imv-pxe-cli run on the link and the capture of the machine's
// ports the program's main hands them, as the window's do, and on nothing of their own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cli/ProbeCommand.h"
#include "cli/Utils.h"
#include "cli/WatchCommand.h"
#include "frontend/MachinePorts.h"
#include "platform/WindowsErrorCodes.h"

namespace {

/// What the commands asked of the machine's ports.
struct Asked {
    int made = 0;
    std::vector<std::wstring> opened;
};

/// A probe link that only answers Open, with the code a test gives.
class RefusingProbeLink final : public Platform::DhcpProbe {
public:
    RefusingProbeLink(Asked& asked, std::int32_t code) : asked_(asked), code_(code) {}
    std::int32_t Open(const std::wstring& interfaceName, Platform::ProbeInterface&) override {
        asked_.opened.push_back(interfaceName);
        return code_;
    }
    std::int32_t BroadcastDhcp(const std::vector<std::uint8_t>&) override { return Platform::kErrorNotSupported; }
    std::int32_t ReceiveDhcp(Platform::ProbeClock::time_point, const std::stop_token&,
                             Platform::ProbeDatagram&) override {
        return Platform::kErrorNotSupported;
    }
    void ResolveHosts(const std::vector<std::string>& names, Platform::ProbeClock::time_point, const std::stop_token&,
                      std::vector<Platform::HostLookup>& results) override {
        results.assign(names.size(), Platform::HostLookup{});
    }
    std::int32_t OpenTftpChannel(int&) override { return Platform::kErrorNotSupported; }
    std::int32_t SendTftp(int, std::uint32_t, std::uint16_t, const std::vector<std::uint8_t>&) override {
        return Platform::kErrorNotSupported;
    }
    std::int32_t ReceiveTftp(Platform::ProbeClock::time_point, const std::stop_token&,
                             Platform::ProbeDatagram&) override {
        return Platform::kErrorNotSupported;
    }
    void Close() override {}

private:
    Asked& asked_;
    std::int32_t code_;
};

/// A capture that only answers Open, with the code a test gives.
class RefusingCapture final : public Platform::FrameCapture {
public:
    RefusingCapture(Asked& asked, std::int32_t code) : asked_(asked), code_(code) {}
    std::int32_t Open(const std::wstring& interfaceName) override {
        asked_.opened.push_back(interfaceName);
        return code_;
    }
    std::int32_t Receive(Platform::ProbeClock::time_point, const std::stop_token&, Platform::CapturedFrame&) override {
        return Platform::kErrorNotSupported;
    }
    void Close() override {}

private:
    Asked& asked_;
    std::int32_t code_;
};

Frontend::MachinePorts RefusingMachine(Asked& asked, std::int32_t code) {
    Frontend::MachinePorts machine;
    machine.probeLinks = [&asked, code] {
        ++asked.made;
        return std::make_unique<RefusingProbeLink>(asked, code);
    };
    machine.frameCaptures = [&asked, code] {
        ++asked.made;
        return std::make_unique<RefusingCapture>(asked, code);
    };
    return machine;
}

}  // namespace

TEST(CommandWiring, TheProbeAndTheWatchOpenTheMachinesLinkForEachRun) {
    struct Case {
        const char* command;
        std::int32_t code;
        int status;
    };
    // The interface does not exist on this machine: a packet socket of the command's own
    // would fail with kErrorNotFound, never with the code the machine's link answers.
    const Case cases[] = {
        {"probe", Platform::kErrorAccessDenied, Cli::kExitCannotRun},
        {"probe", Platform::kErrorNotSupported, Cli::kExitBadUsage},
        {"watch", Platform::kErrorAccessDenied, Cli::kExitCannotRun},
        {"watch", Platform::kErrorNetworkUnreachable, Cli::kExitCannotRun},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " answered " + std::to_string(c.code));
        Asked asked;
        const Frontend::MachinePorts machine = RefusingMachine(asked, c.code);
        std::unique_ptr<Cli::Command> command;
        std::vector<std::string> arguments = {"--interface", "imv-wired0"};
        if (std::string(c.command) == "probe") {
            command = std::make_unique<Cli::ProbeCommand>(machine);
            arguments.insert(arguments.end(), {"--no-tftp", "--timeout", "0.1"});
        } else {
            command = std::make_unique<Cli::WatchCommand>(machine);
            arguments.insert(arguments.end(), {"--duration", "0.1"});
        }
        EXPECT_EQ(command->Execute(arguments), c.status);
        EXPECT_EQ(command->Execute(arguments), c.status);
        EXPECT_EQ(asked.made, 2) << "a new link for each run";
        EXPECT_EQ(asked.opened, (std::vector<std::wstring>{L"imv-wired0", L"imv-wired0"}));
    }
}
