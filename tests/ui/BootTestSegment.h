#pragma once
// A PXE segment for the window's boot test page, in network namespaces of its own: Kea
// on the server side with the boot configuration written by the tool's own update flow
// (Legacy and UEFI x64 from 192.168.50.1), tftpd-hpa holding the BIOS boot file but not
// the UEFI x64 one, and a dnsmasq proxyDHCP server that answers UEFI x64 clients too.
// The client side (c0, 192.168.50.2) is where the page runs: EnterClientSide moves the
// calling thread there, and the threads it starts afterwards live there too.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "support/DhcpTestClient.h"
#include "support/KeaTestServer.h"
#include "support/PxeSegment.h"
#include "support/TempDir.h"

namespace UiTest {

inline constexpr std::uint64_t kLegacyFileSize = 30832;
inline constexpr std::array<std::uint8_t, 6> kLegacyClientMac{0x52, 0x54, 0x00, 0x0B, 0x10, 0x01};
inline constexpr std::array<std::uint8_t, 6> kUefiClientMac{0x52, 0x54, 0x00, 0x0B, 0x10, 0x07};

class BootTestSegment {
public:
    BootTestSegment();
    ~BootTestSegment();
    BootTestSegment(const BootTestSegment&) = delete;
    BootTestSegment& operator=(const BootTestSegment&) = delete;

    /// Starts every server; false with the reason when one did not come up. systemBus is
    /// the D-Bus address the tool's own ports use for the update.
    bool Start(const std::string& systemBus, std::string& error);

    /// Moves the calling thread into the client side's namespace (false when it cannot);
    /// LeaveClientSide, or the destructor, moves it back.
    bool EnterClientSide();
    void LeaveClientSide();

    /// A whole PXE boot of a scripted client from c0, as firmware boots.
    bool Boot(const std::array<std::uint8_t, 6>& mac, std::uint16_t architecture, TestSupport::PxeBootOutcome& outcome,
              std::string& error);

private:
    TestSupport::PxeSegment segment_;
    TestSupport::TempDir files_;
    std::unique_ptr<TestSupport::KeaTestServer> kea_;
    std::unique_ptr<TestSupport::NetnsDaemon> tftp_;
    std::unique_ptr<TestSupport::NetnsDaemon> proxy_;
    int previousNetns_ = -1;
};

}  // namespace UiTest
