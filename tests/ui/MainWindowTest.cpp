// The main window: login from the troubleshoot page, the status banner and its
// timer, navigation between the pages, dragging, Escape, close and minimise.
#include <gtest/gtest-spi.h>

#include <QMessageBox>
#include <QMouseEvent>
#include <QSignalSpy>

#include "UserActions.h"
#include "WindowFixture.h"
#include "controls/GridListCtrlEx.h"
#include "controls/JpegButton.h"
#include "controls/JpegFrame.h"
#include "controls/TransparentStatic.h"
#include "controls/WindowMessages.h"
#include "foundation/TextEncoding.h"
#include "frontend/DhcpWiring.h"
#include "frontend/ToolVersion.h"
#include "platform/SystemMessages.h"
#include "support/FakeControlAgent.h"
#include "ui/PXEScopeListDlg.h"

using UiTest::WindowFixture;

namespace {

// One text serves all three cases below, so the banner does not tell the user which field is
// empty.
const std::wstring kInputMissing = L"Input Missing. Enter details on all fields.";

// Adds nothing to the fixture. The separate name keeps these tests, which use the fixture's own
// agent port and timeout, apart from SilentAgentTest, which overrides both.
class MainWindowTest : public WindowFixture {};

TEST_F(MainWindowTest, MissingInputShowsTheErrorBannerAndConnectsNowhere) {
    struct Case {
        const char* server;
        const char* user;
        bool withPassword;
    };
    // Each row leaves out exactly one field and fills the other two, so a login that stopped
    // checking one of them fails in that field's own row.
    const Case cases[] = {{"", "kea-admin", true}, {"127.0.0.1", "", true}, {"127.0.0.1", "kea-admin", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.server) + "/" + c.user + "/" + (c.withPassword ? "password" : "none"));
        TypeLogin(c.server, c.user, c.withPassword ? kea->password() : "");
        PressEnterAndWaitForLogin();
        EXPECT_EQ(window->BannerText(), kInputMissing);
        EXPECT_EQ(window->BannerKind(), StatusKind::Error);
        EXPECT_TRUE(window->BannerVisible());
        EXPECT_FALSE(window->Session().LoginInProgress());
        // The second and third rows do type a server. An empty address there shows that the input
        // is checked before the session stores any of it.
        EXPECT_TRUE(window->Session().Core().GetDhcpServerIp().empty()) << "no server address was taken";
        EXPECT_EQ(window->CurrentPage(), PageIndex::Troubleshoot);
        EXPECT_FALSE(Page()->Control(1048)->isHidden()) << "the Login button stays";
    }
}

TEST_F(MainWindowTest, WrongPasswordShowsTheErrorBannerAndStaysOnTheLoginForm) {
    // The prefix makes the password differ from the real one whatever that is, while the user name
    // stays valid.
    TypeLogin("127.0.0.1", kea->user(), "not-" + kea->password());
    PressEnterAndWaitForLogin();

    EXPECT_EQ(window->BannerKind(), StatusKind::Error);
    // The cause and what the agent answered, word for word as the command line prints it.
    EXPECT_EQ(window->BannerText(),
              L"Failed to connect to DHCP server. The user name or password is incorrect. "
              L"http://127.0.0.1:" +
                  std::to_wstring(kea->port()) + L"/ refused the user name or password (HTTP 401).");
    EXPECT_EQ(window->CurrentPage(), PageIndex::Troubleshoot);
    EXPECT_TRUE(Page()->isVisible());
    EXPECT_TRUE(Page()->Control(1051)->isVisible()) << "the login form stays";
    EXPECT_FALSE(Page()->Control(1066)->isVisible()) << "no DHCP summary";
    EXPECT_FALSE(window->Session().LoginInProgress()) << "a new login may start";
    EXPECT_FALSE(window->BannerTimerActive()) << "an error banner stays";
}

TEST_F(MainWindowTest, ReadFailingBehindAGoodConnectionIsAnErrorNotASuccess) {
    // The agent accepts the credentials, but the DHCP server behind it does not answer.
    kea->StopDhcp4();
    // These credentials are right, so the error expected below can only come from the read behind
    // the agent, not from a refused login.
    TypeLogin("127.0.0.1", kea->user(), kea->password());
    PressEnterAndWaitForLogin();

    EXPECT_EQ(window->BannerKind(), StatusKind::Error);
    // rfind with start position 0 can match only at the very beginning, so this is a prefix test.
    // The reason that follows the prefix is left open and is printed when the test fails.
    EXPECT_EQ(window->BannerText().rfind(L"Failed to connect to DHCP server. ", 0), 0u)
        << Tessaly::ToUtf8(window->BannerText());
    EXPECT_EQ(window->CurrentPage(), PageIndex::Troubleshoot);
    EXPECT_TRUE(Page()->Control(1051)->isVisible());
    EXPECT_FALSE(window->Session().LoginInProgress());
}

TEST_F(MainWindowTest, VersionLineIsTheOneTheCommandLinePrints) {
    auto* version = qobject_cast<QLabel*>(MainControl(1006));
    // qobject_cast gives null when the control is missing or is no QLabel. The assertion ends the
    // test before the lines below dereference it.
    ASSERT_NE(version, nullptr);
    // The literal pins the wording and the next line ties the label to the shared function. A new
    // version number has to be entered here too.
    EXPECT_EQ(version->text(), QStringLiteral("Version 1.0"));
    EXPECT_EQ(version->text().toStdWString(), Frontend::VersionLineText());
}

// A message box no step waits for fails the test at once and is closed, instead of waiting
// for the suite's timeout; one a step waits for is left to the step.
TEST(UnexpectedMessageBox, FailsTheTestAtOnceAndIsClosed) {
    const auto started = std::chrono::steady_clock::now();
    // The macro passes only if the statement raises exactly one nonfatal failure containing this
    // text, and it keeps that failure from counting against this test. The static warning call
    // returns only once its box is closed, so reaching the time check below already shows that
    // something closed it.
    EXPECT_NONFATAL_FAILURE(QMessageBox::warning(nullptr, QStringLiteral("Unexpected"), QStringLiteral("Nobody waits")),
                            "a message box the test did not expect opened: \"Unexpected\": Nobody waits");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));

    UiTest::ModalScript script;
    // The step has to be registered before the box opens, because question() blocks until the box
    // is answered. The flag is read afterwards to show that the step really ran.
    auto answered = script.When<QMessageBox>(
        [](QMessageBox* box) { QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton); });
    EXPECT_EQ(QMessageBox::question(nullptr, QStringLiteral("Expected"), QStringLiteral("Proceed?")), QMessageBox::Yes);
    EXPECT_TRUE(*answered);
}

// The window reaches an agent that takes the request and never answers.
class SilentAgentTest : public WindowFixture {
protected:
    // Creates the agent when the fixture asks for a port. The member owns it, so it goes on
    // listening after this function returns and the test can put its port into the expected text.
    std::uint16_t AgentPort() override {
        agent = std::make_unique<TestSupport::FakeControlAgent>([](const std::string&, int, const std::string&) {
            TestSupport::FakeControlAgent::Reply reply;
            // The handler ignores its arguments and stays silent for every request, so the first
            // one the login sends already runs into the timeout.
            reply.silent = true;
            return reply;
        });
        return agent->port();
    }
    // Keeps the test short. The value also appears in the expected banner as "within 1 second.",
    // so the two must change together.
    std::uint32_t AgentTimeoutSeconds() const override { return 1; }

    std::unique_ptr<TestSupport::FakeControlAgent> agent;
};

TEST_F(SilentAgentTest, TheBannerSaysWhatTheAgentDidNotAnswer) {
    TypeLogin("127.0.0.1", kea->user(), kea->password());
    PressEnterAndWaitForLogin();

    EXPECT_EQ(window->BannerKind(), StatusKind::Error);
    const std::wstring expected =
        L"Failed to connect to DHCP server. The semaphore timeout period has expired. "
        L"No answer from http://127.0.0.1:" +
        std::to_wstring(agent->port()) + L"/ within 1 second.";
    EXPECT_EQ(window->BannerText(), expected);
    EXPECT_FALSE(window->Session().LoginInProgress());
}

TEST_F(MainWindowTest, GoodLoginShowsTheScopeListAndTheSummaryBox) {
    TypeLogin("127.0.0.1", kea->user(), kea->password());
    PressEnterAndWaitForLogin();

    EXPECT_EQ(window->BannerKind(), StatusKind::Success);
    EXPECT_EQ(window->BannerText(), L"DHCP Server Connected Successfully!");
    EXPECT_EQ(window->CurrentPage(), PageIndex::ScopeList);
    ASSERT_NE(window->PageHost()->ScopeListPage(), nullptr);
    EXPECT_TRUE(window->PageHost()->ScopeListPage()->isVisible());
    EXPECT_EQ(window->PageHost()->ScopeListPage()->ScopeList()->GetItemCount(), 4)
        << "three subnets and the server scope";
    EXPECT_FALSE(Page()->isVisible());
    EXPECT_TRUE(window->Session().LoginInProgress()) << "logged in until the user goes back";

    // The troubleshoot page swapped its login form for the DHCP summary.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Page()->Control(1066)->isHidden(); }, 5000));
    // The cast is unchecked: each id passed in must belong to a QLabel on the troubleshoot page.
    const auto text = [this](int id) { return static_cast<QLabel*>(Page()->Control(id))->text().toStdString(); };
    EXPECT_EQ(text(1066), "DHCP IP Address: 127.0.0.1");
    EXPECT_EQ(text(1068), "User: " + kea->user());
    EXPECT_EQ(text(1069), "PXE Server IP address:  127.0.0.1");
    // The three counters add up to the rows of the scope list: 4 not configured, and 0 in each of
    // the other two.
    EXPECT_EQ(text(1075), "4") << "three subnets and the server scope, none configured";
    EXPECT_EQ(text(1071), "0");
    EXPECT_EQ(text(1073), "0");
    // isHidden() looks at the control's own state. isVisible() would be false for every control
    // here, because the page around them is not showing, and would prove nothing about the swap.
    EXPECT_TRUE(Page()->Control(1051)->isHidden());

    // "(Change)" on the scope list's way back: kind 2 brings the login form back.
    Controls::PostPxeMessage(window.get(), WM_PXE_SHOW_TROUBLESHOOT, 2);
    // The message was posted, not sent, so the page changes only when the event loop runs.
    // qWaitFor runs it.
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->CurrentPage() == PageIndex::Troubleshoot; }, 5000));
    EXPECT_FALSE(Page()->Control(1051)->isHidden());
    EXPECT_TRUE(Page()->Control(1066)->isHidden());
    EXPECT_FALSE(window->Session().LoginInProgress());
    EXPECT_FALSE(window->BannerVisible());
    EXPECT_EQ(UserBox()->text().toStdString(), kea->user()) << "the user name stays";
    // Going back keeps the user name but drops the password, which has to be typed again for the
    // next login.
    EXPECT_TRUE(PasswordBox()->text().isEmpty());
}

TEST_F(MainWindowTest, SecondLoginRequestWhileOneRunsIsIgnored) {
    TypeLogin("127.0.0.1", kea->user(), kea->password());
    // The send returns while the login is still running, so the checks up to the wait below see
    // the state in between.
    EXPECT_EQ(Controls::SendPxeMessage(window.get(), WM_PXE_LOGIN), 0);
    ASSERT_TRUE(window->Session().LoginInProgress());
    EXPECT_TRUE(Page()->Control(1048)->isHidden()) << "the loader replaces the Login button";
    EXPECT_FALSE(Page()->Control(1130)->isHidden());
    // A second request while the first runs changes nothing and starts no second worker.
    UserBox()->setText(QStringLiteral("someone-else"));
    // The result is 0 for the accepted request and for the ignored one, so it cannot tell them
    // apart. The user name checked at the end does.
    EXPECT_EQ(Controls::SendPxeMessage(window.get(), WM_PXE_LOGIN), 0);
    // Waits for the loader to go, not for LoginInProgress() to turn false: that flag stays true
    // after a successful login, and the wait would run into its timeout.
    ASSERT_TRUE(QTest::qWaitFor([this] { return Page()->Control(1130)->isHidden(); }, UiTest::kLoginTimeoutMs));
    EXPECT_EQ(window->CurrentPage(), PageIndex::ScopeList);
    // The box has held "someone-else" since before the second request. Had that request been
    // taken, the session would carry this name instead of the first one.
    EXPECT_EQ(window->Session().UserName(), Tessaly::FromUtf8(kea->user()));
}

TEST_F(MainWindowTest, SuccessBannerHidesWhenItsTimerFiresAndTakesALaterErrorWithIt) {
    // Milliseconds, set before the first success banner so that its timer already uses the short
    // interval. The 5000 in the waits below is only an upper limit.
    window->SetSuccessBannerInterval(150);
    Controls::SendPxeMessage(window.get(), WM_PXE_STATUS, static_cast<int>(StatusKind::Success), 0, "Done");
    EXPECT_TRUE(window->BannerVisible());
    EXPECT_TRUE(window->BannerTimerActive());
    EXPECT_TRUE(MainControl(1097)->isVisible()) << "the icon shows with the banner";
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->BannerVisible(); }, 5000));
    EXPECT_FALSE(MainControl(1097)->isVisible());
    EXPECT_FALSE(window->BannerTimerActive()) << "the timer stops when it fired";

    // An error shown while a success timer runs goes when that timer fires.
    Controls::SendPxeMessage(window.get(), WM_PXE_STATUS, static_cast<int>(StatusKind::Success), 0, "Done");
    Controls::SendPxeMessage(window.get(), WM_PXE_STATUS, static_cast<int>(StatusKind::Error), 0, "Broken");
    EXPECT_EQ(window->BannerText(), L"Broken");
    // This passes only because the error replaced the text and left the running timer alone. An
    // error with no success timer pending would stay.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->BannerVisible(); }, 5000));

    // Without a pending success timer, warnings and errors stay until hidden.
    Controls::SendPxeMessage(window.get(), WM_PXE_STATUS, static_cast<int>(StatusKind::Warning), 0, "Careful");
    // 400 ms is more than twice the 150 ms interval, so a timer wrongly started by the warning
    // would have fired by now.
    QTest::qWait(400);
    EXPECT_TRUE(window->BannerVisible());
    EXPECT_EQ(window->BannerKind(), StatusKind::Warning);
    Controls::SendPxeMessage(window.get(), WM_PXE_STATUS, static_cast<int>(StatusKind::Hide));
    EXPECT_FALSE(window->BannerVisible());
}

TEST_F(MainWindowTest, BannerColoursFollowTheKind) {
    struct Case {
        StatusKind kind;
        Controls::Argb fill;
        Controls::Argb border;
    };
    // Alpha comes first, then red, green and blue: 0xFF6FBD84 is opaque 111, 189, 132.
    const Case cases[] = {{StatusKind::Success, 0xFFE5FFEC, 0xFF6FBD84},
                          {StatusKind::Warning, 0xFFFFFAF5, 0xFFCF7E38},
                          {StatusKind::Error, 0xFFFFF0F0, 0xFFCE3333}};
    auto* banner = qobject_cast<CJpegFrame*>(MainControl(1062));
    ASSERT_NE(banner, nullptr);
    for (const Case& c : cases) {
        Controls::SendPxeMessage(window.get(), WM_PXE_STATUS, static_cast<int>(c.kind), 0, "text");
        EXPECT_EQ(banner->Handler().fillColor, c.fill);
        EXPECT_EQ(banner->Handler().borderColor, c.border);
        EXPECT_TRUE(banner->Handler().boxed);
        // The text starts one icon width plus a quarter of it from the edge, in whole pixels: an
        // icon 22 wide gives 22 + 5 = 27.
        EXPECT_EQ(banner->Handler().textIndent, MainControl(1097)->width() + MainControl(1097)->width() / 4);
    }
}

TEST_F(MainWindowTest, TopBandDragsTheWindowAndTheRestDoesNot) {
    // The offscreen platform has no window manager to move windows: the window follows
    // the pointer itself.
    const auto drag = [this](QPoint from, QPoint by) {
        // Taken once, before the window moves, so that the later events are offset from a fixed
        // point on the screen and not from the moving window.
        const QPoint global = window->mapToGlobal(from);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), QPointF(global), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(window.get(), &press);
        // A move is caused by no button, hence NoButton, while the left button is listed as still
        // held down.
        QMouseEvent move(QEvent::MouseMove, QPointF(from + by), QPointF(global + by), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(window.get(), &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(from + by), QPointF(global + by), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &release);
    };
    const QPoint start = window->pos();
    drag(QPoint(300, 60), QPoint(40, 25));
    EXPECT_EQ(window->pos(), start + QPoint(40, 25));

    const QPoint afterDrag = window->pos();
    // Rows 0 to 99 form the band, so y = 100 is the first one outside it. The same offset as
    // before would show up as a move if the limit were off by one.
    drag(QPoint(300, 100), QPoint(40, 25));
    EXPECT_EQ(window->pos(), afterDrag) << "below the top 100 pixels nothing drags";
}

TEST_F(MainWindowTest, CloseEndsTheWindowMinimiseMinimisesAndEscapeDoesNeither) {
    // QDialog rejects on Escape by default, which would close the window. The key goes to a field
    // and to the window itself, so both ways in are covered.
    QTest::keyClick(UserBox(), Qt::Key_Escape);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(Page()->isVisible());

    Click(MainControl(1015));
    EXPECT_TRUE(window->isMinimized());
    window->showNormal();

    // The spy has to be connected before the click. A count of 1 shows that closing goes through
    // the dialog's rejection, and does so once, instead of merely hiding the window.
    QSignalSpy rejected(window.get(), &QDialog::rejected);
    Click(MainControl(1027));
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindowTest, PageHostShowsOnePageAtATimeAndKeepsEachPage) {
    CPXEDynWnd* host = window->PageHost();
    host->ShowPage(2);
    EXPECT_FALSE(Page()->isVisible()) << "index 2 shows no page";
    host->ShowPage(1);
    EXPECT_TRUE(Page()->isVisible());
    const QRect placed = Page()->geometry();
    EXPECT_EQ(placed.size(), host->size());
    // The page has the host's full size, yet its left edge is placed as if it had its template's
    // width. Each half is rounded down by itself: 900 and 601 give 450 - 300 = 150, where halving
    // the difference gives 149.
    EXPECT_EQ(placed.left(), host->width() / 2 - CPXETroubleshootDlg::Template().PixelSize().width() / 2);

    host->ShowPage(3);
    CTroubleshootSummary* summary = host->SummaryPage();
    ASSERT_NE(summary, nullptr);
    EXPECT_TRUE(summary->isVisible());
    EXPECT_FALSE(Page()->isVisible());
    host->ShowPage(1);
    host->ShowPage(3);
    // Comparing pointers shows that leaving the page and coming back reuses the same object, so
    // whatever it holds survives the change of page.
    EXPECT_EQ(host->SummaryPage(), summary) << "a page is made once";
    EXPECT_EQ(Page()->geometry(), placed);
}

}  // namespace
