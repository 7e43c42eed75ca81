// The scope list page and its update flow, driven like a user drives them, against a
// Kea started by the test.
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>

#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "UserActions.h"
#include "controls/GridListCtrlEx.h"
#include "controls/IPAddressCtrl.h"
#include "controls/JpegButton.h"
#include "controls/TransparentStatic.h"
#include "controls/WindowMessages.h"
#include "dhcp/DhcpSession.h"
#include "platform/linux/KeaPorts.h"
#include "platform/linux/NetlinkAdapterSource.h"
#include "support/KeaTestServer.h"
#include "ui/PXEScopeListDlg.h"
#include "ui/ScopeListHost.h"
#include "ui/UpdatePopUP.h"

using nlohmann::json;
using UiTest::ModalScript;
using UiTest::TypeAtFocus;

namespace {

// Stands for the main window: owns the logged-in session and records the messages the
// page sends and posts to it.
class MainWindowStandIn : public QWidget, public ScopeListHost {
public:
    struct Message {
        int number;
        std::intptr_t wParam;
        QString text;
    };

    Dhcp::DhcpSession& Session() override { return *session; }
    int ServerProductState() const override { return serverProductState; }
    void ScopesRepopulated() override { ++repopulated; }

    std::unique_ptr<Dhcp::DhcpSession> session;
    int serverProductState = 1;
    int repopulated = 0;
    std::vector<Message> messages;

protected:
    bool event(QEvent* event) override {
        if (!Controls::PxeMessageEvent::IsPxeMessage(event->type())) return QWidget::event(event);
        const auto* message = static_cast<Controls::PxeMessageEvent*>(event);
        messages.push_back({message->message(), message->wParam(), message->text()});
        return true;
    }
};

json Subnet(int id, const std::string& cidr) { return {{"id", id}, {"subnet", cidr}}; }

std::wstring LabelText(QWidget* widget) { return static_cast<QLabel*>(widget)->text().toStdWString(); }

// Policy name to its option 66 value, for the policies Kea holds for one scope.
std::map<std::string, std::string> PoliciesOfScope(const json& dhcp4, const std::string& scope) {
    std::map<std::string, std::string> policies;
    for (const auto& cls : dhcp4.value("client-classes", json::array())) {
        const json policy =
            cls.value("user-context", json::object()).value("imv-pxe", json::object()).value("policy", json());
        if (policy.is_null() || policy.value("scope", "") != scope) continue;
        std::string tftp;
        for (const auto& option : cls.value("option-data", json::array()))
            if (option.value("code", 0) == 66 || option.value("name", "") == "tftp-server-name")
                tftp = option.value("data", "");
        policies[policy.value("name", "")] = tftp;
    }
    return policies;
}

class ScopeListPageTest : public ::testing::Test {
protected:
    void SetUp() override {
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

        page = std::make_unique<CPXEScopeListDlg>(&host);
        page->show();
        page->RefreshScopeList(&host);
        list = page->ScopeList();
    }

    // The centre of a cell, in the list's viewport, scrolled into view.
    QPoint CellCentre(int row, int column) {
        list->scrollTo(list->model()->index(row, column));
        return list->visualRect(list->model()->index(row, column)).center();
    }

    std::unique_ptr<TestSupport::KeaTestServer> kea;
    Platform::Linux::KeaPorts ports;
    std::unique_ptr<CPxeCore> core;
    MainWindowStandIn host;
    std::unique_ptr<CPXEScopeListDlg> page;
    CGridListCtrlEx* list = nullptr;
};

constexpr const char* kServerScopeTip = "Server Scope (Default scope) used when a scope is not configured.";
constexpr const char* kNotFullyTip = "Server Scope Configurations will be applicable for the non-configured boot modes";
constexpr const char* kFullyTip = "All configurations of the scope matches with the PXE Server's configurations";
constexpr const char* kNotTip = "No configurations of the scope matches with the PXE Server's configurations";
constexpr const char* kPartiallyTip = "Some configurations of the scope matches with the PXE Server's configurations";

}  // namespace

TEST_F(ScopeListPageTest, ShowsEveryScopeInTextOrderWithIconsColoursTooltipsAndCounts) {
    struct Row {
        const wchar_t* scope;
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
    EXPECT_NE(list->GetItemText(0, 3).find(L"10.20.0.9"), std::wstring::npos);

    EXPECT_EQ(LabelText(page->Control(CPXEScopeListDlg::IDC_USER_LINE)), L"User: kea-admin");
    EXPECT_EQ(LabelText(page->Control(CPXEScopeListDlg::IDC_DHCP_LINE)), L"DHCP IP Address: 127.0.0.1");
    EXPECT_EQ(LabelText(page->Control(CPXEScopeListDlg::IDC_PXE_LINE)), L"PXE Server IP address:  127.0.0.1");
    EXPECT_EQ(LabelText(page->Control(CPXEScopeListDlg::IDC_FULLY_COUNT)), L"1");
    EXPECT_EQ(LabelText(page->Control(CPXEScopeListDlg::IDC_PARTIALLY_COUNT)), L"1");
    EXPECT_EQ(LabelText(page->Control(CPXEScopeListDlg::IDC_NOT_COUNT)), L"2");

    // Without a server product on this machine the action offers to configure.
    host.serverProductState = 0;
    page->RefreshScopeList(&host);
    ASSERT_EQ(list->GetItemCount(), 4);
    for (int row = 0; row < 4; ++row) EXPECT_EQ(list->GetItemText(row, 5), L"Configure");
}

TEST_F(ScopeListPageTest, DoubleClickOpensTheDialogWithTheScopesCurrentValues) {
    const QColor green(111, 189, 132), red(206, 51, 51);
    struct Expected {
        int row;
        const wchar_t* scope;
        bool checked[3];
        const wchar_t* files[3];
        QColor fileColours[3];
        const wchar_t* tftp[3];
        QColor tftpColours[3];
    };
    const Expected cases[] = {
        // Legacy written for another PXE server: its TFTP value is red.
        {0,
         L"10.20.0.0",
         {true, false, false},
         {L"boot\\pxeboot.n12", L"--", L"--"},
         {green, red, red},
         {L"10.20.0.9", L"--", L"--"},
         {red, red, red}},
        // Everything written for this PXE server: all green.
        {2,
         L"192.168.1.0",
         {true, true, true},
         {L"boot\\pxeboot.n12", L"EFI\\Boot\\bootia32.efi", L"EFI\\Boot\\bootx64.efi"},
         {green, green, green},
         {L"127.0.0.1", L"127.0.0.1", L"127.0.0.1"},
         {green, green, green}},
    };
    const json before = kea->RunningDhcp4();
    const int fileIds[] = {CUpdatePopUP::IDC_LEGACY_FILE, CUpdatePopUP::IDC_UEFI_X86_FILE,
                           CUpdatePopUP::IDC_UEFI_X64_FILE};
    const int tftpIds[] = {CUpdatePopUP::IDC_LEGACY_TFTP, CUpdatePopUP::IDC_UEFI_X86_TFTP,
                           CUpdatePopUP::IDC_UEFI_X64_TFTP};
    const BootMode modes[] = {BootMode::Legacy, BootMode::UefiX86, BootMode::UefiX64};
    for (const Expected& want : cases) {
        SCOPED_TRACE(testing::Message() << "row " << want.row);
        ModalScript script;
        auto seen = script.When<CUpdatePopUP>([&](CUpdatePopUP* dialog) {
            EXPECT_EQ(LabelText(dialog->Control(CUpdatePopUP::IDC_SCOPE_ADDRESS)), want.scope);
            EXPECT_EQ(dialog->AddressField()->Text(), L"127.0.0.1");
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(dialog->ModeCheckBox(modes[i])->isChecked(), want.checked[i]) << i;
                auto* file = static_cast<CTransparentStatic*>(dialog->Control(fileIds[i]));
                auto* tftp = static_cast<CTransparentStatic*>(dialog->Control(tftpIds[i]));
                EXPECT_EQ(file->text().toStdWString(), want.files[i]) << i;
                EXPECT_EQ(Controls::FromColorRef(file->textColor), want.fileColours[i]) << i;
                EXPECT_EQ(tftp->text().toStdWString(), want.tftp[i]) << i;
                EXPECT_EQ(Controls::FromColorRef(tftp->textColor), want.tftpColours[i]) << i;
            }
            QTest::mouseClick(dialog->Control(CUpdatePopUP::IDC_CANCEL), Qt::LeftButton);
        });
        // On the scope column: a double click anywhere on a row opens the dialog.
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, CellCentre(want.row, 1));
        EXPECT_TRUE(*seen);
    }
    EXPECT_EQ(kea->RunningDhcp4(), before);
    EXPECT_EQ(host.repopulated, 0);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(ScopeListPageTest, UpdateAndYesWritesExactlyTheChosenModesAndRefreshes) {
    ModalScript script;
    std::shared_ptr<bool> answered;
    auto seen = script.When<CUpdatePopUP>([&](CUpdatePopUP* dialog) {
        EXPECT_EQ(LabelText(dialog->Control(CUpdatePopUP::IDC_SCOPE_ADDRESS)), L"9.9.0.0");
        // The user types another PXE server address and picks the two UEFI modes.
        CIPAddressCtrl* address = dialog->AddressField();
        address->Field(0)->setFocus();
        for (int i = 0; i < 4; ++i) address->Field(i)->clear();
        TypeAtFocus(dialog, "10.9.9.9");
        QTest::mouseClick(dialog->ModeCheckBox(BootMode::UefiX86), Qt::LeftButton);
        QTest::mouseClick(dialog->ModeCheckBox(BootMode::UefiX64), Qt::LeftButton);
        answered = script.When<QMessageBox>([](QMessageBox* box) {
            EXPECT_EQ(box->text().toStdWString(), CUpdatePopUP::kConfirmText);
            QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        });
        QTest::mouseClick(dialog->Control(CUpdatePopUP::IDC_UPDATE), Qt::LeftButton);
    });
    // Through the action link this time: a click on its text.
    list->scrollTo(list->model()->index(3, 5));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->CellTextRect(3, 5).center());
    ASSERT_TRUE(*seen);
    ASSERT_TRUE(answered && *answered);

    const std::map<std::string, std::string> written = PoliciesOfScope(kea->RunningDhcp4(), "9.9.0.0");
    EXPECT_EQ(written, (std::map<std::string, std::string>{{"PXEClient (UEFI x64)", "10.9.9.9"},
                                                           {"PXEClient (UEFI x86)", "10.9.9.9"}}));
    // The list shows the new read, the connection keeps its own PXE server address.
    ASSERT_EQ(list->GetItemCount(), 4);
    EXPECT_EQ(list->GetItemText(3, 1), L"9.9.0.0");
    EXPECT_EQ(list->GetItemText(3, 4), L"Partially Configured");
    EXPECT_EQ(list->GetCellImage(3, 4), 3);
    EXPECT_EQ(LabelText(page->Control(CPXEScopeListDlg::IDC_PARTIALLY_COUNT)), L"2");
    EXPECT_EQ(LabelText(page->Control(CPXEScopeListDlg::IDC_NOT_COUNT)), L"1");
    EXPECT_EQ(core->GetPxeIpAddress(), L"127.0.0.1");
    EXPECT_EQ(LabelText(page->Control(CPXEScopeListDlg::IDC_PXE_LINE)), L"PXE Server IP address:  127.0.0.1");
    EXPECT_EQ(host.repopulated, 1);
    EXPECT_TRUE(host.messages.empty()) << "no banner after writes that succeeded";
}

TEST_F(ScopeListPageTest, TheDialogStaysOpenUntilTheChoiceIsCompleteAndNoWritesNothing) {
    const json before = kea->RunningDhcp4();
    ModalScript script;
    std::vector<std::shared_ptr<bool>> boxes;
    auto seen = script.When<CUpdatePopUP>([&](CUpdatePopUP* dialog) {
        QWidget* update = dialog->Control(CUpdatePopUP::IDC_UPDATE);
        // No boot mode: the warning, and the dialog stays.
        boxes.push_back(script.When<QMessageBox>([](QMessageBox* box) {
            EXPECT_EQ(box->text().toStdWString(), CUpdatePopUP::kSelectModeText);
            EXPECT_EQ(box->icon(), QMessageBox::Warning);
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        }));
        QTest::mouseClick(update, Qt::LeftButton);
        EXPECT_TRUE(dialog->isVisible());

        // An empty address: "Invalid IP Address." and the focus back in the field.
        QTest::mouseClick(dialog->ModeCheckBox(BootMode::Legacy), Qt::LeftButton);
        dialog->AddressField()->ClearAddress();
        QTest::mouseClick(update, Qt::LeftButton);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(dialog->Control(CUpdatePopUP::IDC_INVALID_ADDRESS)->isVisible());

        // A valid entry, then No: still open with every choice kept.
        dialog->AddressField()->Field(0)->setFocus();
        TypeAtFocus(dialog, "172.16.5.5");
        boxes.push_back(script.When<QMessageBox>([](QMessageBox* box) {
            EXPECT_EQ(box->icon(), QMessageBox::Information);
            QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
        }));
        QTest::mouseClick(update, Qt::LeftButton);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(dialog->ModeCheckBox(BootMode::Legacy)->isChecked());
        EXPECT_EQ(dialog->AddressField()->Text(), L"172.16.5.5");
        QTest::mouseClick(dialog->Control(CUpdatePopUP::IDC_CANCEL), Qt::LeftButton);
    });
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, CellCentre(3, 2));
    ASSERT_TRUE(*seen);
    for (const auto& box : boxes) EXPECT_TRUE(*box);
    EXPECT_EQ(kea->RunningDhcp4(), before);
    EXPECT_EQ(host.repopulated, 0);
    EXPECT_EQ(list->GetItemText(3, 4), L"Not Configured");
    EXPECT_EQ(core->GetPxeIpAddress(), L"127.0.0.1");
}

TEST_F(ScopeListPageTest, AFailedWriteShowsTheErrorBannerAfterTheRefresh) {
    kea->StopDhcp4();  // the agent still answers, the server behind it does not
    ModalScript script;
    auto seen = script.When<CUpdatePopUP>([&](CUpdatePopUP* dialog) {
        QTest::mouseClick(dialog->ModeCheckBox(BootMode::Legacy), Qt::LeftButton);
        script.When<QMessageBox>(
            [](QMessageBox* box) { QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton); });
        QTest::mouseClick(dialog->Control(CUpdatePopUP::IDC_UPDATE), Qt::LeftButton);
    });
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, CellCentre(3, 1));
    ASSERT_TRUE(*seen);
    EXPECT_EQ(host.repopulated, 1);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].number, WM_PXE_STATUS);
    EXPECT_EQ(host.messages[0].wParam, static_cast<std::intptr_t>(StatusKind::Error));
    const std::wstring prefix = L"Failed to update the boot configuration for Legacy. ";
    const std::wstring text = host.messages[0].text.toStdWString();
    EXPECT_EQ(text.rfind(prefix, 0), 0u) << host.messages[0].text.toStdString();
    EXPECT_GT(text.size(), prefix.size()) << "the banner names the reason";
    EXPECT_EQ(core->GetPxeIpAddress(), L"127.0.0.1");
}

TEST_F(ScopeListPageTest, OnlyTheLinkTextAndRowsOpenTheDialog) {
    ModalScript script;
    int opened = 0;
    for (int i = 0; i < 2; ++i)
        script.When<CUpdatePopUP>([&](CUpdatePopUP* dialog) {
            ++opened;
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
    // The empty part of an "Action" cell is no link.
    list->scrollTo(list->model()->index(1, 5));
    const QRect action = list->visualRect(list->model()->index(1, 5));
    ASSERT_LT(list->CellTextRect(1, 5).right(), action.right() - 20);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(action.right() - 10, action.center().y()));
    // Below the last row: logged and nothing else.
    list->scrollToTop();
    const int below = list->visualRect(list->model()->index(3, 1)).bottom() + 10;
    ASSERT_LT(below, list->viewport()->height());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(40, below));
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
    EXPECT_TRUE(host.messages.empty()) << "posted, not sent";
    QCoreApplication::processEvents();
    ASSERT_EQ(host.messages.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(host.messages[i].number, WM_PXE_SHOW_TROUBLESHOOT);
    EXPECT_EQ(host.messages[0].wParam, 1);
    EXPECT_EQ(host.messages[1].wParam, 1);
    EXPECT_EQ(host.messages[2].wParam, 2);

    // Escape and Enter stop at the page: nothing behind it hears them.
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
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
        std::vector<Dhcp::ModeUpdateResult> results;
        std::wstring banner;
    };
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
