// The window while long work is in flight, used as a hurried user would: a logon held
// back by a slow server, an update whose read is held, a troubleshoot run on a slow
// systemd. Whatever the user does meanwhile, the work in flight keeps the session (and
// the store) to itself, the window keeps handling events, and closing ends it at once.
#include <QCheckBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <functional>
#include <map>

#include "UserActions.h"
#include "WindowFixture.h"
#include "controls/GridListCtrlEx.h"
#include "controls/WindowMessages.h"
#include "foundation/TextEncoding.h"
#include "support/DelayingAgentForwarder.h"
#include "ui/PXEScopeListDlg.h"
#include "ui/UpdatePopUP.h"

using namespace std::chrono_literals;
using nlohmann::json;
using UiTest::ModalScript;
using UiTest::WindowFixture;
using Work = CIMVPXEConfiguratorDlg::Work;

namespace {

constexpr auto kHold = 20s;           // longer than any case waits: the test releases the hold itself
constexpr int kNotConfiguredRow = 2;  // 172.16.0.0 in the list's text order

// Policy names of one scope in Kea's running configuration.
std::vector<std::string> PoliciesOfScope(const json& dhcp4, const std::string& scope) {
    std::vector<std::string> names;
    for (const auto& cls : dhcp4.value("client-classes", json::array())) {
        const json policy =
            cls.value("user-context", json::object()).value("imv-pxe", json::object()).value("policy", json());
        if (!policy.is_null() && policy.value("scope", "") == scope) names.push_back(policy.value("name", ""));
    }
    return names;
}

class BusyWindowTest : public WindowFixture {
protected:
    std::uint16_t AgentPort() override {
        forwarder = std::make_unique<TestSupport::DelayingAgentForwarder>(kea->port());
        return forwarder->port();
    }

    void TearDown() override {
        window.reset();  // cancels what still runs, before the stand-in goes
        forwarder.reset();
        WindowFixture::TearDown();
    }

    /// A first logon, quick; back on the login form unless told to stay on the list.
    void LogOnOnce(bool stayOnList) {
        TypeLogin("127.0.0.1", kea->user(), kea->password());
        PressEnterAndWaitForLogin();
        ASSERT_EQ(window->CurrentPage(), PageIndex::ScopeList) << Tessaly::ToUtf8(window->BannerText());
        if (stayOnList) return;
        Controls::SendPxeMessage(window.get(), WM_PXE_SHOW_TROUBLESHOOT, 2);
        ASSERT_EQ(window->CurrentPage(), PageIndex::Troubleshoot);
    }

    /// Starts a logon whose read the stand-in holds back, and waits until it is held.
    void StartHeldLogon() {
        forwarder->Hold("config-get", kHold);
        TypeLogin("127.0.0.1", kea->user(), kea->password());
        QTest::keyClick(PasswordBox(), Qt::Key_Return);
        ASSERT_EQ(window->RunningWork(), Work::Login);
        ASSERT_TRUE(QTest::qWaitFor([this] { return forwarder->HeldNow() == 1; }, 10000));
    }

    /// Opens the update dialog on the not configured scope, ticks Legacy and confirms; the
    /// update's first request with that command is held back.
    void StartHeldUpdate(const std::string& heldCommand = "config-get") {
        forwarder->Hold(heldCommand, kHold);
        ModalScript script;
        std::shared_ptr<bool> answered;
        auto seen = script.When<CUpdatePopUP>([&](CUpdatePopUP* dialog) {
            QTest::mouseClick(dialog->ModeCheckBox(Dhcp::BootMode::Legacy), Qt::LeftButton);
            answered = script.When<QMessageBox>(
                [](QMessageBox* box) { QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton); });
            QTest::mouseClick(dialog->Control(CUpdatePopUP::IDC_UPDATE), Qt::LeftButton);
        });
        CGridListCtrlEx* list = ScopeList();
        list->scrollTo(list->model()->index(kNotConfiguredRow, 1));
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                           list->visualRect(list->model()->index(kNotConfiguredRow, 1)).center());
        ASSERT_TRUE(*seen);
        ASSERT_TRUE(answered && *answered);
        ASSERT_EQ(window->RunningWork(), Work::Update);
        ASSERT_TRUE(QTest::qWaitFor([this] { return forwarder->HeldNow() == 1; }, 10000));
    }

    CPXEScopeListDlg* ScopeListPage() const { return window->PageHost()->ScopeListPage(); }
    CGridListCtrlEx* ScopeList() const { return ScopeListPage()->ScopeList(); }

    /// A timer started now fires on time while the work is still in flight: the window's
    /// thread is free. Returns how late it fired, in milliseconds.
    qint64 TimerLatenessWhileBusy(Work work) {
        QElapsedTimer clock;
        clock.start();
        qint64 firedAt = -1;
        Work runningThen = Work::None;
        QTimer::singleShot(50, [&] {
            firedAt = clock.elapsed();
            runningThen = window->RunningWork();
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return firedAt >= 0; }, 5000));
        EXPECT_EQ(runningThen, work) << "the work was still in flight when the timer fired";
        return firedAt - 50;
    }

    /// Presses the close button and destroys the window as the application does after its
    /// modal loop; the milliseconds that took.
    qint64 CloseAndEnd() {
        QElapsedTimer clock;
        clock.start();
        Click(MainControl(1027));
        EXPECT_FALSE(window->isVisible());
        window.reset();
        return clock.elapsed();
    }

    /// Whether an update dialog opened within a short wait (it is then cancelled).
    bool UpdateDialogOpens(const std::function<void()>& act) {
        ModalScript script;
        auto opened = script.When<CUpdatePopUP>([](CUpdatePopUP* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
        act();
        QTest::qWait(300);
        return *opened;
    }

    std::unique_ptr<TestSupport::DelayingAgentForwarder> forwarder;
};

// ---- A logon in flight -----------------------------------------------------------

enum class DuringLogon { ViewScopeList, ScopeUpdate, BackThenEnter, SecondEnter, Close };

class LogonInFlightTest : public BusyWindowTest, public ::testing::WithParamInterface<DuringLogon> {};

TEST_P(LogonInFlightTest, TheLogonKeepsItsSessionAndTheWindowAnswers) {
    LogOnOnce(false);
    StartHeldLogon();
    const int logonsBefore = forwarder->Received("version-get");

    switch (GetParam()) {
        case DuringLogon::ViewScopeList:
            Controls::PostPxeMessage(window.get(), WM_PXE_SHOW_SCOPE_LIST);
            QTest::qWait(100);
            EXPECT_EQ(window->CurrentPage(), PageIndex::Troubleshoot) << "the list is not shown half-read";
            break;
        case DuringLogon::ScopeUpdate:
            EXPECT_FALSE(UpdateDialogOpens(
                [this] { Controls::PostPxeMessage(ScopeListPage(), WM_PXE_GRID_LINK_CLICK, kNotConfiguredRow, 5); }));
            break;
        case DuringLogon::BackThenEnter:
            // Back from a page, then Enter with another (wrong) password: no second logon, and
            // the first keeps its own password.
            Controls::PostPxeMessage(window.get(), WM_PXE_SHOW_TROUBLESHOOT, 1);
            QTest::qWait(50);
            EXPECT_TRUE(window->Session().LoginInProgress()) << "going back does not end a logon in flight";
            TypeLogin("127.0.0.1", kea->user(), "not-" + kea->password());
            QTest::keyClick(PasswordBox(), Qt::Key_Return);
            break;
        case DuringLogon::SecondEnter:
            QTest::keyClick(PasswordBox(), Qt::Key_Return);
            break;
        case DuringLogon::Close:
            EXPECT_LT(CloseAndEnd(), 1000) << "closing ends the program at once";
            EXPECT_EQ(forwarder->Received("config-set"), 0);
            return;
    }
    EXPECT_EQ(window->RunningWork(), Work::Login);
    EXPECT_EQ(forwarder->Received("version-get"), logonsBefore) << "no second logon started";
    EXPECT_LT(TimerLatenessWhileBusy(Work::Login), 500);

    forwarder->Release();
    WaitForWork();
    EXPECT_EQ(window->BannerText(), L"DHCP Server Connected Successfully!");
    EXPECT_EQ(window->CurrentPage(), PageIndex::ScopeList);
    EXPECT_EQ(ScopeList()->GetItemCount(), 4) << "every scope of the one logon";
    EXPECT_EQ(window->Session().UserName(), Tessaly::FromUtf8(kea->user()));
    EXPECT_EQ(forwarder->Received("config-set"), 0) << "nothing was written";

    // The next logon uses the password typed for it.
    Controls::SendPxeMessage(window.get(), WM_PXE_SHOW_TROUBLESHOOT, 2);
    TypeLogin("127.0.0.1", kea->user(), kea->password());
    PressEnterAndWaitForLogin();
    EXPECT_EQ(window->BannerKind(), StatusKind::Success) << Tessaly::ToUtf8(window->BannerText());
    EXPECT_EQ(window->CurrentPage(), PageIndex::ScopeList);
}

std::string LogonCaseName(const ::testing::TestParamInfo<DuringLogon>& info) {
    const char* names[] = {"ViewScopeList", "ScopeUpdate", "BackThenEnter", "SecondEnter", "Close"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Actions, LogonInFlightTest,
                         ::testing::Values(DuringLogon::ViewScopeList, DuringLogon::ScopeUpdate,
                                           DuringLogon::BackThenEnter, DuringLogon::SecondEnter, DuringLogon::Close),
                         LogonCaseName);

// ---- An update in flight ---------------------------------------------------------

enum class DuringUpdate { SecondUpdate, Home, Close, CloseDuringTheWrite };

class UpdateInFlightTest : public BusyWindowTest, public ::testing::WithParamInterface<DuringUpdate> {};

TEST_P(UpdateInFlightTest, TheUpdateKeepsItsSessionAndTheWindowAnswers) {
    LogOnOnce(true);
    StartHeldUpdate(GetParam() == DuringUpdate::CloseDuringTheWrite ? "config-set" : "config-get");

    switch (GetParam()) {
        case DuringUpdate::SecondUpdate:
            EXPECT_FALSE(
                UpdateDialogOpens([this] { Controls::PostPxeMessage(ScopeListPage(), WM_PXE_GRID_LINK_CLICK, 0, 5); }));
            break;
        case DuringUpdate::Home:
            Click(ScopeListPage()->Control(CPXEScopeListDlg::IDC_HOME_BUTTON));
            ASSERT_TRUE(QTest::qWaitFor([this] { return window->CurrentPage() == PageIndex::Troubleshoot; }, 5000));
            EXPECT_TRUE(window->Session().LoginInProgress()) << "not ended under the update";
            // Nor may the list be shown again while the update changes it.
            Controls::PostPxeMessage(window.get(), WM_PXE_SHOW_SCOPE_LIST);
            QTest::qWait(100);
            EXPECT_EQ(window->CurrentPage(), PageIndex::Troubleshoot);
            break;
        case DuringUpdate::Close:
            EXPECT_LT(CloseAndEnd(), 1000) << "closing ends the program at once";
            EXPECT_EQ(forwarder->Received("config-set"), 0) << "nothing was half-written";
            EXPECT_TRUE(PoliciesOfScope(kea->RunningDhcp4(), "172.16.0.0").empty());
            EXPECT_TRUE(PoliciesOfScope(kea->SavedDhcp4(), "172.16.0.0").empty());
            return;
        case DuringUpdate::CloseDuringTheWrite:
            // The change is on its way and the server does not answer: the window gives it a
            // moment, then gives up on it (and says so in its log) rather than hang.
            EXPECT_LT(CloseAndEnd(), 1000) << "closing ends the program at once";
            EXPECT_EQ(forwarder->Received("config-write"), 0) << "nothing saved that was not confirmed";
            return;
    }
    EXPECT_EQ(window->RunningWork(), Work::Update);
    EXPECT_LT(TimerLatenessWhileBusy(Work::Update), 500);

    forwarder->Release();
    WaitForWork();
    EXPECT_EQ(PoliciesOfScope(kea->RunningDhcp4(), "172.16.0.0"),
              std::vector<std::string>{"PXEClient (BIOS x86 & x64)"});
    EXPECT_EQ(ScopeList()->GetItemText(kNotConfiguredRow, CPXEScopeListDlg::StatusColumn), L"Partially Configured");
    EXPECT_NE(window->BannerKind(), StatusKind::Error) << Tessaly::ToUtf8(window->BannerText());
    if (GetParam() == DuringUpdate::Home) {
        EXPECT_EQ(window->CurrentPage(), PageIndex::Troubleshoot);
        EXPECT_FALSE(window->Session().LoginInProgress()) << "ended once the update had ended";
    }
}

std::string UpdateCaseName(const ::testing::TestParamInfo<DuringUpdate>& info) {
    const char* names[] = {"SecondUpdate", "Home", "Close", "CloseDuringTheWrite"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Actions, UpdateInFlightTest,
                         ::testing::Values(DuringUpdate::SecondUpdate, DuringUpdate::Home, DuringUpdate::Close,
                                           DuringUpdate::CloseDuringTheWrite),
                         UpdateCaseName);

// ---- A troubleshoot run in flight ------------------------------------------------

enum class DuringRun { ViewDetails, Logon, Close };

class TroubleshootInFlightTest : public BusyWindowTest, public ::testing::WithParamInterface<DuringRun> {};

TEST_P(TroubleshootInFlightTest, TheRunKeepsItsStoreAndTheWindowAnswers) {
    // A busy systemd: every unit lookup of the checks takes a while.
    systemd->DelayAnswers(150ms);
    Click(Page()->Control(1033));
    ASSERT_EQ(window->RunningWork(), Work::Troubleshoot);

    switch (GetParam()) {
        case DuringRun::ViewDetails:
            Controls::PostPxeMessage(window.get(), WM_PXE_SHOW_SUMMARY, 0);
            QTest::qWait(100);
            EXPECT_EQ(window->CurrentPage(), PageIndex::Troubleshoot) << "no half-made summary";
            break;
        case DuringRun::Logon:
            TypeLogin("127.0.0.1", kea->user(), kea->password());
            QTest::keyClick(PasswordBox(), Qt::Key_Return);
            EXPECT_EQ(forwarder->Received("version-get"), 0) << "no logon beside the run";
            break;
        case DuringRun::Close:
            EXPECT_LT(CloseAndEnd(), 1000) << "closing ends the program at once";
            return;
    }
    EXPECT_EQ(window->RunningWork(), Work::Troubleshoot);
    EXPECT_LT(TimerLatenessWhileBusy(Work::Troubleshoot), 500);

    systemd->DelayAnswers(0ms);
    WaitForWork();
    auto* verdicts = qobject_cast<CGridListCtrlEx*>(Page()->Control(1035));
    ASSERT_NE(verdicts, nullptr);
    EXPECT_EQ(verdicts->GetItemCount(), 4);
    // Now the details show.
    Controls::PostPxeMessage(window.get(), WM_PXE_SHOW_SUMMARY, 0);
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->CurrentPage() == PageIndex::Summary; }, 5000));
}

std::string RunCaseName(const ::testing::TestParamInfo<DuringRun>& info) {
    const char* names[] = {"ViewDetails", "Logon", "Close"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Actions, TroubleshootInFlightTest,
                         ::testing::Values(DuringRun::ViewDetails, DuringRun::Logon, DuringRun::Close), RunCaseName);

}  // namespace
