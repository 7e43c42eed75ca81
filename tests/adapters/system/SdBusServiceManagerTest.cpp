// The systemd service manager against a fake systemd on a private bus.
#include "adapters/system/SdBusServiceManager.h"

#include <gtest/gtest.h>

#include "support/FakeSystemd.h"

using Platform::Linux::SdBusServiceManager;
using Platform::Linux::SystemdUnitNameForService;
using TestSupport::FakeSystemd;
using TestSupport::FakeUnit;

namespace {

// Expected values as `systemd-escape` prints them.
TEST(SystemdUnitName, EscapesLikeSystemdEscape) {
    const struct {
        const wchar_t* service;
        const char* unit;
    } rows[] = {
        {L"Tarnwick Imrova PXE Server", "Tarnwick\\x20Imrova\\x20PXE\\x20Server.service"},
        {L"Tarnwick Orkat - Distribution Server", "Tarnwick\\x20Orkat\\x20\\x2d\\x20Distribution\\x20Server.service"},
        {L"HalvernServer", "HalvernServer.service"},
        {L"orkat_service", "orkat_service.service"},
        {L".hidden/a\\b", "\\x2ehidden-a\\x5cb.service"},
        {L"Gr\u00fc\u00dfe:x_y.z", "Gr\\xc3\\xbc\\xc3\\x9fe:x_y.z.service"},
    };
    for (const auto& row : rows) EXPECT_EQ(SystemdUnitNameForService(row.service), row.unit);
}

class SdBusServiceManagerTest : public ::testing::Test {
protected:
    FakeSystemd systemd;
    SdBusServiceManager manager{systemd.Address()};
};

TEST_F(SdBusServiceManagerTest, MapsUnitStatesToServiceStates) {
    const struct {
        const char* activeState;
        const char* subState;
        std::uint32_t expected;
    } rows[] = {
        {"active", "running", Platform::kServiceRunning},
        {"active", "exited", Platform::kServiceStopped},  // a one-shot that finished runs no program
        {"inactive", "dead", Platform::kServiceStopped},
        {"failed", "failed", Platform::kServiceStopped},
        {"activating", "start", Platform::kServiceStartPending},
        {"deactivating", "stop-sigterm", Platform::kServiceStopPending},
    };
    for (const auto& row : rows) {
        FakeUnit unit = FakeSystemd::RunningService("/opt/pxe/bin/pxe");
        unit.activeState = row.activeState;
        unit.subState = row.subState;
        systemd.SetUnit("Tarnwick\\x20Imrova\\x20PXE\\x20Server.service", unit);
        const auto reply = manager.QueryServiceStatus(L"Tarnwick Imrova PXE Server");
        EXPECT_EQ(reply.error, 0) << row.activeState;
        EXPECT_EQ(reply.currentState, row.expected) << row.activeState << "/" << row.subState;
    }
}

TEST_F(SdBusServiceManagerTest, UnknownUnitIsServiceDoesNotExist) {
    systemd.SetUnit("HalvernServer.service", FakeSystemd::RunningService("/opt/h/bin/h"));
    const auto reply = manager.QueryServiceStatus(L"orkat_service");
    EXPECT_EQ(reply.error, Platform::kErrorServiceDoesNotExist);
    EXPECT_EQ(reply.failedStep, Platform::ServiceQueryStep::Service);

    std::wstring imagePath = L"stale";
    EXPECT_EQ(manager.QueryImagePath(L"orkat_service", imagePath), Platform::kErrorServiceDoesNotExist);
    EXPECT_TRUE(imagePath.empty());
}

TEST_F(SdBusServiceManagerTest, ImagePathIsTheFirstExecStartCommandLine) {
    FakeUnit unit = FakeSystemd::RunningService("/opt/Tarnwick Imrova/bin/pxesrv", {"--config", "/etc/a b.conf"});
    unit.execStart.push_back({"/bin/second", {"/bin/second"}});
    systemd.SetUnit("Tarnwick\\x20Imrova\\x20PXE\\x20Server.service", unit);
    std::wstring imagePath;
    ASSERT_EQ(manager.QueryImagePath(L"Tarnwick Imrova PXE Server", imagePath), 0);
    EXPECT_EQ(imagePath, L"\"/opt/Tarnwick Imrova/bin/pxesrv\" --config \"/etc/a b.conf\"");

    systemd.SetUnit("HalvernServer.service", FakeSystemd::StoppedService("/opt/halvern/bin/server"));
    ASSERT_EQ(manager.QueryImagePath(L"HalvernServer", imagePath), 0);
    EXPECT_EQ(imagePath, L"/opt/halvern/bin/server");
}

TEST_F(SdBusServiceManagerTest, UnitWithoutExecStartHasNoImagePath) {
    FakeUnit unit;  // loaded and running, but starts no program of its own
    systemd.SetUnit("HalvernServer.service", unit);
    std::wstring imagePath;
    EXPECT_EQ(manager.QueryImagePath(L"HalvernServer", imagePath), 2);
    EXPECT_TRUE(imagePath.empty());
}

TEST(SdBusServiceManagerUnavailable, BusWithoutSystemdIsManagerNotAvailable) {
    FakeSystemd busOnly(/*serveManager=*/false);
    SdBusServiceManager manager(busOnly.Address());
    const auto reply = manager.QueryServiceStatus(L"HalvernServer");
    EXPECT_EQ(reply.error, Platform::kErrorRpcServerUnavailable);
    EXPECT_EQ(reply.failedStep, Platform::ServiceQueryStep::Manager);
    std::wstring imagePath;
    EXPECT_EQ(manager.QueryImagePath(L"HalvernServer", imagePath), Platform::kErrorRpcServerUnavailable);
}

TEST(SdBusServiceManagerUnavailable, NoBusIsManagerNotAvailable) {
    TestSupport::TempDir dir;
    SdBusServiceManager manager("unix:path=" + (dir.path() / "no-bus-here").string());
    const auto reply = manager.QueryServiceStatus(L"HalvernServer");
    EXPECT_EQ(reply.error, Platform::kErrorRpcServerUnavailable);
    EXPECT_EQ(reply.failedStep, Platform::ServiceQueryStep::Manager);
}

}  // namespace
