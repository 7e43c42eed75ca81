/*
 * Gives each test a real configurator window wired to a fake systemd and a locally started Kea,
 * then drives it with synthetic keys and clicks. The servers start first because the window's
 * ports are built from their address and port. The login and troubleshoot helpers trigger work
 * with an input event, then run the event loop until the window reports none running. A failed
 * ASSERT only leaves the helper it is in, so the calling test continues.
 */
#include "WindowFixture.h"

#include "adapters/system/SdBusServiceManager.h"
#include "controls/LinkStatic.h"
#include "diagnostics/ServerProducts.h"
#include "frontend/LinuxMachine.h"

using namespace Diagnostics;

using nlohmann::json;

namespace UiTest {

json WindowFixture::KeaConfiguration() const {
    return json{{"subnet4", json::array({json{{"id", 1}, {"subnet", "192.168.1.0/24"}},
                                         json{{"id", 2}, {"subnet", "10.20.0.0/16"}},
                                         json{{"id", 3}, {"subnet", "172.16.0.0/24"}}})}};
}

void WindowFixture::SetUp() {
    systemd = std::make_unique<TestSupport::FakeSystemd>();
    if (ServerProductRunning())
        systemd->SetUnit(Platform::Linux::SystemdUnitNameForService(kDeploymentServerServiceName),
                         TestSupport::FakeSystemd::RunningService("/opt/Imrova/bin/server"));
    kea = std::make_unique<TestSupport::KeaTestServer>(KeaConfiguration(), KeaOptions());
    std::string error;
    ASSERT_TRUE(kea->Start(error)) << error;

    Platform::Linux::KeaSettings settings = KeaSettingsFor(AgentPort());
    // Set here rather than in KeaSettingsFor, so settings a test builds with that function keep
    // the default timeout.
    settings.timeoutSeconds = AgentTimeoutSeconds();
    Frontend::MachinePorts ports = Frontend::MakeLinuxMachinePorts(systemd->Address());
    // Must follow the factory call, to replace whatever source it chose, and precede the move
    // below.
    ports.adapters = MachineAdapters();
    window = std::make_unique<CIMVPXEConfiguratorDlg>(Frontend::MakeKeaServerPorts(settings), std::move(ports));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_NE(Page(), nullptr);
}

Platform::Linux::KeaSettings WindowFixture::KeaSettingsFor(std::uint16_t port) const {
    Platform::Linux::KeaSettings settings;
    settings.port = port;
    settings.scheme = Platform::Linux::KeaScheme::Http;
    if (KeaOptions().https) {
        settings.scheme = Platform::Linux::KeaScheme::Https;
        // Read from the Kea object, so with HTTPS it must already exist.
        settings.caFile = kea->caFile().string();
    }
    return settings;
}

// The window goes first, while the servers it talks to still exist. Resetting an empty pointer
// does nothing, so this also works after SetUp stopped early.
void WindowFixture::TearDown() {
    window.reset();
    kea.reset();
    systemd.reset();
}

// Controls are found by object name, the id in decimal: 1033 looks for "1033". Widgets nested
// deeper are not searched, and no match gives null.
QWidget* WindowFixture::MainControl(int id) const {
    return window->findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

void WindowFixture::TypeLogin(const std::string& server, const std::string& user, const std::string& password) {
    const auto type = [](QWidget* widget, QLineEdit* edit, const std::string& text) {
        widget->setFocus();
        edit->selectAll();
        // Deleting the selection first means an empty text leaves the field empty.
        QTest::keyClick(widget, Qt::Key_Delete);
        QTest::keyClicks(widget, QString::fromStdString(text));
    };
    type(ServerBox(), ServerBox()->lineEdit(), server);
    type(UserBox(), UserBox(), user);
    type(PasswordBox(), PasswordBox(), password);
}

void WindowFixture::PressEnterAndWaitForLogin() {
    QTest::keyClick(PasswordBox(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Page()->Control(1130)->isHidden() && !window->WorkRunning(); },
                                kLoginTimeoutMs));
}

void WindowFixture::WaitForWork() {
    // The condition is tested before waiting, so this returns at once if the work has not started
    // yet.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->WorkRunning(); }, kLoginTimeoutMs));
}

void WindowFixture::RunTroubleshoot() {
    Click(Page()->Control(1033));
    // Proves the click started the run; otherwise the wait could pass immediately on old results.
    ASSERT_EQ(window->RunningWork(), CIMVPXEConfiguratorDlg::Work::Troubleshoot);
    WaitForWork();
}

void WindowFixture::Click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

void WindowFixture::ClickLink(QWidget* linkControl) {
    auto* link = qobject_cast<CLinkStatic*>(linkControl);
    ASSERT_NE(link, nullptr);
    ASSERT_EQ(link->LinkCount(), 1);
    QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, link->LinkRect(0).center());
}

}  // namespace UiTest
