#pragma once
// The fixture of the DHCP core's tests: an in-memory server at 10.0.0.1 with the
// subnet 192.168.1.0, recording session and adapter doubles, the log capture and
// the system's message texts.

#include <gtest/gtest.h>

#include <memory>

#include "CoreDoubles.h"
#include "InMemoryDhcpServer.h"
#include "adapters/system/SystemMessageTable.h"
#include "dhcp/PxeCore.h"
#include "platform/SystemMessages.h"

namespace DhcpTest {

inline const std::wstring kServer = L"10.0.0.1";
inline constexpr std::uint32_t kSubnet = 0xC0A80100;
inline const std::wstring kSubnetText = L"192.168.1.0";

class CoreFixture : public ::testing::Test {
protected:
    CoreFixture() {
        Platform::SetDefaultSystemMessages(std::make_shared<Platform::Linux::SystemMessageTable>());
        server->AddSubnet(kSubnet);
    }

    /// The core under test, made on first use over the current doubles, with the DHCP server
    /// address (and pxeAddress, when set) in place and the policy calls bound.
    Dhcp::CPxeCore& Core() {
        if (!core) {
            core = std::make_unique<Dhcp::CPxeCore>(server, session, adapters);
            core->setDhcpServerIp(kServer);
            if (!pxeAddress.empty()) core->SetPxeIpAddress(pxeAddress);
            core->LoadDhcpApi();
        }
        return *core;
    }

    LogCapture& log = LogCapture::Instance();
    std::wstring pxeAddress;
    std::shared_ptr<InMemoryDhcpServer> server = std::make_shared<InMemoryDhcpServer>(kServer);
    std::shared_ptr<RecordingServerSession> session = std::make_shared<RecordingServerSession>();
    std::shared_ptr<TestSupport::FixedAdapterSource> adapters = std::make_shared<TestSupport::FixedAdapterSource>();
    std::unique_ptr<Dhcp::CPxeCore> core;
};

}  // namespace DhcpTest
