/*
 * Brings up the servers of a PXE segment one after another and moves a thread to the client side
 * and back. Start stops at the first step that fails and leaves the reason in error. Entering and
 * leaving share previousNetns_, the open descriptor of the namespace the thread came from, or -1
 * when it is not on the client side; both must run on the same thread, since a network namespace
 * belongs to a thread.
 */
#include "BootTestSegment.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "frontend/DhcpWiring.h"
#include "frontend/LinuxMachine.h"

namespace UiTest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

}  // namespace

BootTestSegment::BootTestSegment() = default;

BootTestSegment::~BootTestSegment() { LeaveClientSide(); }

bool BootTestSegment::Start(const std::string& systemBus, std::string& error) {
    if (!segment_.ready()) {
        error = segment_.error();
        return false;
    }
    kea_ = TestSupport::SegmentKea(segment_);
    if (!kea_->Start(error)) return false;

    // The boot configuration comes from the tool's own update flow.
    Platform::Linux::KeaSettings settings;
    settings.port = kea_->port();
    settings.scheme = Platform::Linux::KeaScheme::Http;
    Frontend::DhcpWiring wiring(Frontend::MakeKeaServerPorts(settings), Frontend::MakeLinuxMachinePorts(systemBus));
    const auto login = wiring.Session().Login(std::wstring(kea_->user().begin(), kea_->user().end()),
                                              std::wstring(kea_->password().begin(), kea_->password().end()),
                                              L"127.0.0.1", 1, Dhcp::LocalAdapterTable{});
    if (login.kind != Dhcp::LoginOutcome::Kind::Connected) {
        error = "the tool could not log on to the test's Kea";
        return false;
    }
    // UEFI x86 is left out, so such a client gets an address but no boot file.
    for (const auto& result : wiring.Session().UpdateScope(L"192.168.50.0", L"192.168.50.1",
                                                           {Dhcp::BootMode::Legacy, Dhcp::BootMode::UefiX64}))
        if (result.code != 0) {
            error = "the tool's update failed with code " + std::to_string(result.code);
            return false;
        }

    // tftpd-hpa holds the BIOS file only.
    const fs::path root = files_.path() / "tftp";
    fs::create_directories(root / "boot");
    std::ofstream(root / "boot" / "pxeboot.n12", std::ios::binary) << std::string(kLegacyFileSize, 'p');
    tftp_ = TestSupport::StartTftpdHpa(segment_, root, files_.path(), error);
    if (!tftp_) return false;
    proxy_ = TestSupport::StartProxyDhcp(segment_, files_.path(), error);
    return proxy_ != nullptr;
}

bool BootTestSegment::EnterClientSide() {
    // Entering twice keeps the first descriptor; saving again would record the client side as the
    // way back.
    if (previousNetns_ >= 0) return true;
    previousNetns_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int client = ::open(("/run/netns/" + segment_.clientNetns()).c_str(), O_RDONLY | O_CLOEXEC);
    const bool entered = previousNetns_ >= 0 && client >= 0 && ::setns(client, CLONE_NEWNET) == 0;
    if (client >= 0) ::close(client);
    // Closes the saved descriptor and sets it to -1, so a later call can try again.
    if (!entered) LeaveClientSide();
    return entered;
}

void BootTestSegment::LeaveClientSide() {
    if (previousNetns_ < 0) return;
    ::setns(previousNetns_, CLONE_NEWNET);
    ::close(previousNetns_);
    // Makes a repeated call harmless, as when the destructor follows an explicit leave.
    previousNetns_ = -1;
}

bool BootTestSegment::Boot(const std::array<std::uint8_t, 6>& mac, std::uint16_t architecture,
                           TestSupport::PxeBootOutcome& outcome, std::string& error) {
    return TestSupport::RunPxeBoot(segment_.clientNetns(), "c0", mac, architecture, outcome, error);
}

}  // namespace UiTest
