// The scope list page on its own, against a Kea started by the test: its rows, icons,
// tooltips and counts, what opens the update dialog, and its navigation. The update flow
// through the whole window is in ScopeFlowTest.
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>

#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "UserActions.h"
#include "adapters/kea/KeaPorts.h"
#include "adapters/net/NetlinkAdapterSource.h"
#include "controls/GridListCtrlEx.h"
#include "controls/IPAddressCtrl.h"
#include "controls/JpegButton.h"
#include "controls/TransparentStatic.h"
#include "controls/WindowMessages.h"
#include "dhcp/DhcpSession.h"
#include "support/KeaTestServer.h"
#include "ui/PXEScopeListDlg.h"
#include "ui/ScopeListHost.h"
#include "ui/UpdatePopUP.h"

using namespace Dhcp;

using nlohmann::json;
using UiTest::ModalScript;
using UiTest::TypeAtFocus;

namespace {

// Stands for the main window: owns the logged-in session and records the messages the
// page sends and posts to it.
class MainWindowStandIn : public QWidget, public ScopeListHost {
public:
    // Copied out of the event while it is being delivered, so a test can still read the values
    // once Qt has destroyed the event.
    struct Message {
        int number;
        std::intptr_t wParam;
        QString text;
    };

    // Valid only once session is set. SetUp does that before it builds the page; the navigation
    // test leaves it null and never refreshes its page.
    Dhcp::DhcpSession& Session() override { return *session; }
    int ServerProductState() const override { return serverProductState; }
    void ScopesRepopulated() override { ++repopulated; }
    bool WorkRunning() const override { return false; }
    // The page alone, without a worker: the update runs at once and reports back.
    bool StartScopeUpdate(const std::wstring& scope, const std::wstring& pxeServer,
                          const std::vector<Dhcp::BootMode>& modes) override {
        // The write finishes on this thread and the page hears the results before the call
        // returns, so a test can check the list on its next line without waiting.
        const auto results = session->UpdateScope(scope, pxeServer, modes);
        if (page != nullptr) page->UpdateFinished(results);
        return true;
    }

    // Not owned. The fixture points it at its page once that exists; while it is null, an update
    // still runs but nobody is told the results.
    CPXEScopeListDlg* page = nullptr;

    std::unique_ptr<Dhcp::DhcpSession> session;
    // Decides the text of the action column: with 1 the rows offer "Update", with 0 they offer
    // "Configure".
    int serverProductState = 1;
    int repopulated = 0;
    std::vector<Message> messages;

protected:
    // Sent and posted messages both arrive here, so a test tells them apart by when they are
    // recorded. The type check must come before the cast, which is unchecked; other events go on
    // to QWidget.
    bool event(QEvent* event) override {
        if (!Controls::PxeMessageEvent::IsPxeMessage(event->type())) return QWidget::event(event);
        const auto* message = static_cast<Controls::PxeMessageEvent*>(event);
        messages.push_back({message->message(), message->wParam(), message->text()});
        return true;
    }
};

json Subnet(int id, const std::string& cidr) { return {{"id", id}, {"subnet", cidr}}; }

// The cast is unchecked, so the widget passed in must really be a QLabel.
std::wstring LabelText(QWidget* widget) { return static_cast<QLabel*>(widget)->text().toStdWString(); }

class ScopeListPageTest : public ::testing::Test {
protected:
    // Each step needs the one before it: server, ports, core, session, login, scope writes, page.
    // A failed ASSERT leaves SetUp early and googletest then skips the test body, so no test runs
    // with a null page or list.
    void SetUp() override {
        // The subnets are given in neither text nor numeric order, so the row order the tests
        // expect can't come from simply keeping the order of the configuration.
        kea = std::make_unique<TestSupport::KeaTestServer>(
            json{{"subnet4",
                  json::array({Subnet(1, "192.168.1.0/24"), Subnet(2, "10.20.0.0/16"), Subnet(3, "9.9.0.0/16")})}});
        std::string error;
        ASSERT_TRUE(kea->Start(error)) << error;
        Platform::Linux::KeaSettings settings;
        settings.port = kea->port();
        ports = Platform::Linux::MakeKeaPorts(settings);
        core = std::make_unique<CPxeCore>(ports.api, ports.session,
                                          std::make_shared<Platform::Linux::NetlinkAdapterSource>());
        core->Initialize();  // as the main window's set-up does: binds the policy calls
        host.session = std::make_unique<Dhcp::DhcpSession>(*core);
        // Widens byte by byte, which is right only for plain ASCII credentials.
        const std::wstring user(kea->user().begin(), kea->user().end());
        const std::wstring password(kea->password().begin(), kea->password().end());
        // A server product is installed and no adapter uses this server: the PXE server
        // address of the login is the server's own.
        const Dhcp::LoginOutcome login = host.session->Login(user, password, L"127.0.0.1", 1, LocalAdapterTable{});
        ASSERT_EQ(login.kind, Dhcp::LoginOutcome::Kind::Connected) << login.code;
        ASSERT_EQ(login.code, 0);
        // One scope fully configured for this PXE server, one partially for another.
        for (const auto& result : host.session->UpdateScope(L"192.168.1.0", L"127.0.0.1",
                                                            {BootMode::Legacy, BootMode::UefiX86, BootMode::UefiX64}))
            ASSERT_EQ(result.code, 0);
        for (const auto& result : host.session->UpdateScope(L"10.20.0.0", L"10.20.0.9", {BootMode::Legacy}))
            ASSERT_EQ(result.code, 0);

        // Built after the writes, which therefore go to the session directly, so the first fill of
        // the list already shows all the scope states.
        page = std::make_unique<CPXEScopeListDlg>(&host);
        host.page = page.get();
        page->show();
        page->RefreshScopeList(&host);
        list = page->ScopeList();
    }

    // The centre of a cell, in the list's viewport, scrolled into view.
    QPoint CellCentre(int row, int column) {
        // Scroll first: visualRect answers in viewport coordinates for the current scroll
        // position, so a rectangle taken earlier would point at the wrong place.
        list->scrollTo(list->model()->index(row, column));
        return list->visualRect(list->model()->index(row, column)).center();
    }

    // Members are destroyed from the last to the first: the page goes before the host it points
    // to, the host's session before the core it was built on, and the Kea server last. Keep this
    // order when adding members.
    std::unique_ptr<TestSupport::KeaTestServer> kea;
    Platform::Linux::KeaPorts ports;
    std::unique_ptr<CPxeCore> core;
    MainWindowStandIn host;
    std::unique_ptr<CPXEScopeListDlg> page;
    // Borrowed from the page and valid only as long as it lives.
    CGridListCtrlEx* list = nullptr;
};

// The first two tips belong to the scope cell, the last three to the status cell. A fully
// configured scope has no fixed scope tip and shows its own name instead. The tests compare the
// wording exactly.
constexpr const char* kServerScopeTip = "Server Scope (Default scope) used when a scope is not configured.";
constexpr const char* kNotFullyTip = "Server Scope Configurations will be applicable for the non-configured boot modes";
constexpr const char* kFullyTip = "All configurations of the scope matches with the PXE Server's configurations";
constexpr const char* kNotTip = "No configurations of the scope matches with the PXE Server's configurations";
constexpr const char* kPartiallyTip = "Some configurations of the scope matches with the PXE Server's configurations";

}  // namespace

TEST_F(ScopeListPageTest, ShowsEveryScopeInTextOrderWithIconsColoursTooltipsAndCounts) {
    struct Row {
        const wchar_t* scope;
        // 0 for the fully configured scope, 4 for the other two subnets, 5 for the server scope.
        int scopeIcon;
        const char* scopeTip;  // the scope cell's tooltip
        const wchar_t* status;
        int statusIcon;
        QColor statusColour;
        const char* statusTip;
    };
    const QColor green(111, 189, 132), red(206, 51, 51), orange(207, 126, 56);
    // Text order: "10..." before "127..." before "192..." before "9...".
    const Row expected[] = {
        {L"10.20.0.0", 4, kNotFullyTip, L"Partially Configured", 3, orange, kPartiallyTip},
        {L"127.0.0.1", 5, kServerScopeTip, L"Not Configured", 2, red, kNotTip},
        {L"192.168.1.0", 0, "192.168.1.0", L"Fully Configured", 1, green, kFullyTip},
        {L"9.9.0.0", 4, kNotFullyTip, L"Not Configured", 2, red, kNotTip},
    };
    ASSERT_EQ(list->GetItemCount(), 4);
    const ScopeConfigurationMap& scopes = host.session->ScopeConfigurations();
    for (int row = 0; row < 4; ++row) {
        const Row& want = expected[row];
        SCOPED_TRACE(testing::Message() << "row " << row);
        EXPECT_EQ(list->GetItemText(row, 1), want.scope);
        EXPECT_EQ(list->GetItemData(row), row);
        EXPECT_EQ(list->GetCellImage(row, 1), want.scopeIcon);
        // The two texts below are compared with the session's own record, which checks that the
        // page passes them on, not how they are worded. at() throws if the map has no entry under
        // the scope text of the row.
        const ScopeConfiguration& record = scopes.at(want.scope);
        EXPECT_EQ(list->GetItemText(row, 2), record.bootConfigurationsText);
        EXPECT_EQ(list->GetItemText(row, 3), record.tftpServerText);
        EXPECT_EQ(list->GetItemText(row, 4), want.status);
        EXPECT_EQ(list->GetCellImage(row, 4), want.statusIcon);
        EXPECT_EQ(list->CellTextColor(row, 4), want.statusColour);
        EXPECT_EQ(list->GetItemText(row, 5), L"Update");
        EXPECT_EQ(list->ToolTipTextAt(CellCentre(row, 1)), QString(want.scopeTip).toStdWString());
        EXPECT_EQ(list->ToolTipTextAt(CellCentre(row, 4)), QString(want.statusTip).toStdWString());
    }
    // Pins one address to a literal value, since the loop compares this column only with the
    // session.
    EXPECT_NE(list->GetItemText(0, 3).find(L"10.20.0.9"), std::wstring::npos);

    EXPECT_EQ(LabelText(page->Control(CPXEScopeListDlg::IDC_USER_LINE)), L"User: kea-admin");
    EXPECT_EQ(LabelText(page->Control(CPXEScopeListDlg::IDC_DHCP_LINE)), L"DHCP IP Address: 127.0.0.1");
    // The two spaces after the colon are part of the expected text.
    EXPECT_EQ(LabelText(page->Control(CPXEScopeListDlg::IDC_PXE_LINE)), L"PXE Server IP address:  127.0.0.1");
    // The counts add up to the four rows, 1 + 1 + 2: the server scope is counted among those not
    // configured.
    EXPECT_EQ(LabelText(page->Control(CPXEScopeListDlg::IDC_FULLY_COUNT)), L"1");
    EXPECT_EQ(LabelText(page->Control(CPXEScopeListDlg::IDC_PARTIALLY_COUNT)), L"1");
    EXPECT_EQ(LabelText(page->Control(CPXEScopeListDlg::IDC_NOT_COUNT)), L"2");

    // Without a server product on this machine the action offers to configure.
    host.serverProductState = 0;
    page->RefreshScopeList(&host);
    // Still four: a second refresh replaces the rows and doesn't append to them.
    ASSERT_EQ(list->GetItemCount(), 4);
    for (int row = 0; row < 4; ++row) EXPECT_EQ(list->GetItemText(row, 5), L"Configure");
}

TEST_F(ScopeListPageTest, AfterAnUpdateTheListShowsWhatANewListWouldAndForgetsTheSelection) {
    // Selects the very row that gets updated; without a selection beforehand, the check that it is
    // forgotten would prove nothing.
    list->selectRow(3);
    ASSERT_EQ(list->selectionModel()->selectedRows().size(), 1);
    // 9.9.0.0 goes from not configured, with the scope icon of a scope not fully configured,
    // to fully configured, without one.
    ASSERT_EQ(list->GetCellImage(3, 1), 4);
    ASSERT_TRUE(
        host.StartScopeUpdate(L"9.9.0.0", L"127.0.0.1", {BootMode::Legacy, BootMode::UefiX86, BootMode::UefiX64}));
    // Still row 3, because the rows are ordered by scope text and a change of status doesn't move
    // them.
    EXPECT_EQ(list->GetItemText(3, 4), L"Fully Configured");
    EXPECT_EQ(list->GetCellImage(3, 1), 0);
    EXPECT_EQ(list->ToolTipTextAt(CellCentre(3, 1)), L"9.9.0.0");
    EXPECT_EQ(LabelText(page->Control(CPXEScopeListDlg::IDC_FULLY_COUNT)), L"2");
    // Qt keeps the selection and the current cell separately, so both have to be checked.
    EXPECT_TRUE(list->selectionModel()->selectedRows().isEmpty());
    EXPECT_FALSE(list->currentIndex().isValid());

    // Cell for cell what a page filled from the same session for the first time shows.
    CPXEScopeListDlg fresh(&host);
    fresh.RefreshScopeList(&host);
    const CGridListCtrlEx* expected = fresh.ScopeList();
    // Must hold before the loop, which uses the same row numbers in both lists.
    ASSERT_EQ(list->GetItemCount(), expected->GetItemCount());
    for (int row = 0; row < list->GetItemCount(); ++row) {
        SCOPED_TRACE(testing::Message() << "row " << row);
        EXPECT_EQ(list->GetItemData(row), expected->GetItemData(row));
        // Starts at 0 to include the column before the scope column, which the other tests leave
        // out.
        for (int column = 0; column <= CPXEScopeListDlg::ActionColumn; ++column) {
            EXPECT_EQ(list->GetItemText(row, column), expected->GetItemText(row, column)) << "column " << column;
            EXPECT_EQ(list->GetCellImage(row, column), expected->GetCellImage(row, column)) << "column " << column;
        }
    }
}

TEST_F(ScopeListPageTest, EveryColumnIsInViewWithoutScrollingSideways) {
    // Begins with the scope column, which is column 1, hence the column - 1 below. The trailing
    // space in "Scope " is expected.
    const char* titles[] = {"Scope ", "Boot Configuration", "Central/Distribution Server's IP", "Status", "Action"};
    // Lets pending layout and resize events run, so the widths read below are the final ones.
    QCoreApplication::processEvents();
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    for (int column = CPXEScopeListDlg::ScopeColumn; column <= CPXEScopeListDlg::ActionColumn; ++column) {
        SCOPED_TRACE(column);
        EXPECT_EQ(list->horizontalHeaderItem(column)->text().toStdString(), titles[column - 1]);
        EXPECT_LE(list->columnViewportPosition(column) + list->columnWidth(column), list->viewport()->width());
        // Wide enough for its title and for the longest text of a cell.
        const QFontMetrics metrics(list->horizontalHeader()->font());
        EXPECT_GE(list->columnWidth(column), metrics.horizontalAdvance(QString::fromLatin1(titles[column - 1])));
    }
    EXPECT_GE(
        list->columnWidth(CPXEScopeListDlg::StatusColumn),
        CGridListCtrlEx::kIconSize + list->fontMetrics().horizontalAdvance(QStringLiteral("Partially Configured")));
}

TEST_F(ScopeListPageTest, OnlyTheLinkTextAndRowsOpenTheDialog) {
    ModalScript script;
    int opened = 0;
    // One handler for each of the two clicks below. A dialog that opens by mistake is counted and
    // closed with Escape, so the test fails on the count and doesn't hang in a modal loop.
    for (int i = 0; i < 2; ++i)
        script.When<CUpdatePopUP>([&](CUpdatePopUP* dialog) {
            ++opened;
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
    // The empty part of an "Action" cell is no link.
    list->scrollTo(list->model()->index(1, 5));
    const QRect action = list->visualRect(list->model()->index(1, 5));
    // Makes sure the click lands beside the link: if the cell ends at x = 500, the text must end
    // before 480 and the click goes to 490.
    ASSERT_LT(list->CellTextRect(1, 5).right(), action.right() - 20);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(action.right() - 10, action.center().y()));
    // Below the last row: logged and nothing else.
    list->scrollToTop();
    // Measured after scrolling to the top, as the rectangle depends on the scroll position. The
    // next check makes sure the point still lies inside the viewport.
    const int below = list->visualRect(list->model()->index(3, 1)).bottom() + 10;
    ASSERT_LT(below, list->viewport()->height());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(40, below));
    // Gives a dialog or message that was only queued time to appear before the test concludes that
    // nothing happened.
    QTest::qWait(100);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(host.messages.size(), 0u);
}

TEST(ScopeListPage, NavigationPostsItsMessagesAndKeysCloseNothing) {
    MainWindowStandIn host;
    CPXEScopeListDlg page(&host);
    page.show();
    QTest::mouseClick(page.Control(CPXEScopeListDlg::IDC_HOME_BUTTON), Qt::LeftButton);
    QTest::mouseClick(page.Control(CPXEScopeListDlg::IDC_HOME_LINK), Qt::LeftButton);
    QTest::mouseClick(page.Control(CPXEScopeListDlg::IDC_CHANGE_LINK), Qt::LeftButton);
    // Nothing has run the event loop's queue yet, so a message recorded by now would have been
    // sent directly.
    EXPECT_TRUE(host.messages.empty()) << "posted, not sent";
    QCoreApplication::processEvents();
    ASSERT_EQ(host.messages.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(host.messages[i].number, WM_PXE_SHOW_TROUBLESHOOT);
    // Messages arrive in the order of the clicks: the home button and the home link both carry 1,
    // the change link carries 2.
    EXPECT_EQ(host.messages[0].wParam, 1);
    EXPECT_EQ(host.messages[1].wParam, 1);
    EXPECT_EQ(host.messages[2].wParam, 2);

    // Escape and Enter stop at the page: nothing behind it hears them.
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        // Sent to the list, where the focus may be: Qt offers a key press that a widget ignores to
        // its parent, so this covers the way from the list up to the page.
        QCoreApplication::sendEvent(page.ScopeList(), &press);
        EXPECT_TRUE(press.isAccepted()) << key;
    }
    EXPECT_TRUE(page.isVisible());
    // Before any login the list is empty and says so.
    EXPECT_EQ(page.ScopeList()->GetItemCount(), 0);
    EXPECT_EQ(page.ScopeList()->EmptyMarkupText(), L"There are no Details to show.");
}

TEST(ScopeListPage, DescribesFailedWritesByModeAndReason) {
    struct Case {
        // One entry per boot mode: the mode, its error code with 0 for success, and the reason,
        // which may be empty.
        std::vector<Dhcp::ModeUpdateResult> results;
        std::wstring banner;
    };
    // Successful modes are left out, and with no failure the banner is empty. Failures sharing one
    // reason are listed together with the reason given once; differing reasons are given mode by
    // mode, separated by semicolons. A failure without a reason shows its code in hexadecimal, so
    // -1 reads as the unsigned 32-bit value 0xFFFFFFFF.
    const Case cases[] = {
        {{{BootMode::Legacy, 0, L""}, {BootMode::UefiX64, 0, L""}}, L""},
        {{{BootMode::Legacy, 0, L""}, {BootMode::UefiX86, 1753, L"There are no more endpoints."}},
         L"Failed to update the boot configuration for UEFI x86. There are no more endpoints."},
        {{{BootMode::Legacy, 5, L"Access is denied."}, {BootMode::UefiX64, 5, L"Access is denied."}},
         L"Failed to update the boot configuration for Legacy, UEFI x64. Access is denied."},
        {{{BootMode::Legacy, 5, L"Access is denied."}, {BootMode::UefiX86, 0x20004B05, L""}},
         L"Failed to update the boot configuration for Legacy: Access is denied.; UEFI x86: Error 0x20004B05"},
        {{{BootMode::UefiX64, -1, L""}}, L"Failed to update the boot configuration for UEFI x64. Error 0xFFFFFFFF"},
    };
    for (const Case& c : cases) EXPECT_EQ(CPXEScopeListDlg::DescribeFailedWrites(c.results), c.banner);
}
