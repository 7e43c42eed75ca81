#pragma once
// The real main window against a private Kea and a fake systemd on which the
// deployment server runs, with helpers that act as the user does.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "adapters/kea/KeaSettings.h"
#include "platform/AdapterSource.h"
#include "support/FakeSystemd.h"
#include "support/FixedAdapterSource.h"
#include "support/KeaTestServer.h"
#include "ui/IMVPXEConfiguratorDlg.h"
#include "ui/PXETroubleshootDlg.h"
#include "ui/TroubleshootSummary.h"

namespace UiTest {

/// How long a login against the local Kea may take before a test gives up.
inline constexpr int kLoginTimeoutMs = 30000;

class WindowFixture : public ::testing::Test {
protected:
    /// Subnets of the private Kea.
    virtual nlohmann::json KeaConfiguration() const;
    /// Whether a server product runs on the fake systemd (the troubleshoot half shows).
    virtual bool ServerProductRunning() const { return true; }
    /// How the private Kea runs (with authentication unless told otherwise).
    virtual TestSupport::KeaTestOptions KeaOptions() const { return {}; }
    /// The port the window reaches the agent on, called once Kea runs: the agent's own
    /// unless a test puts a stand-in in front of it.
    virtual std::uint16_t AgentPort() { return kea->port(); }
    /// The window's view of this machine's adapters: none unless a test gives some, so that
    /// what the window derives from them does not depend on the machine the tests run on.
    virtual std::shared_ptr<Platform::AdapterSource> MachineAdapters() const {
        return std::make_shared<TestSupport::FixedAdapterSource>();
    }
    /// Seconds the window waits for each answer of the agent.
    virtual std::uint32_t AgentTimeoutSeconds() const { return 10; }

    void SetUp() override;
    void TearDown() override;

    /// Settings that reach the private Kea on port: plain HTTP, or HTTPS trusting its test CA.
    Platform::Linux::KeaSettings KeaSettingsFor(std::uint16_t port) const;

    CPXETroubleshootDlg* Page() const { return window->PageHost()->TroubleshootPage(); }
    QComboBox* ServerBox() const { return qobject_cast<QComboBox*>(Page()->Control(1051)); }
    QLineEdit* UserBox() const { return qobject_cast<QLineEdit*>(Page()->Control(1053)); }
    QLineEdit* PasswordBox() const { return qobject_cast<QLineEdit*>(Page()->Control(1054)); }
    QWidget* MainControl(int id) const;

    /// Types the three fields (each replaced) as a user does.
    void TypeLogin(const std::string& server, const std::string& user, const std::string& password);
    /// Presses Enter in the password box and waits until the login has ended.
    void PressEnterAndWaitForLogin();
    /// Waits until the work in flight (a logon, an update, a troubleshoot run) has ended and
    /// its results are shown.
    void WaitForWork();
    /// Presses Troubleshoot and waits until the run's verdicts are shown.
    void RunTroubleshoot();
    /// Clicks the middle of a widget.
    static void Click(QWidget* widget);
    /// Clicks the first link of a link control.
    static void ClickLink(QWidget* linkControl);

    std::unique_ptr<TestSupport::FakeSystemd> systemd;
    std::unique_ptr<TestSupport::KeaTestServer> kea;
    std::unique_ptr<CIMVPXEConfiguratorDlg> window;
};

}  // namespace UiTest
