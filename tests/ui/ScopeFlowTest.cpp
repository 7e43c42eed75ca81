// The login and the update flow through the real main window, as a user drives them,
// against a private Kea: the scope list, the update dialog, the writes checked in Kea's
// configuration, the refreshed list and the banners; reads that fail and an agent that
// checks no credentials.
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

#include <functional>
#include <map>
#include <optional>

#include "UserActions.h"
#include "WindowFixture.h"
#include "controls/GridListCtrlEx.h"
#include "controls/IPAddressCtrl.h"
#include "controls/TransparentStatic.h"
#include "foundation/TextEncoding.h"
#include "frontend/DhcpWiring.h"
#include "frontend/LinuxMachine.h"
#include "support/FakeControlAgent.h"
#include "support/KeaServerMatrix.h"
#include "ui/PXEScopeListDlg.h"
#include "ui/UpdatePopUP.h"

using namespace Dhcp;

using nlohmann::json;
using UiTest::ModalScript;
using UiTest::TypeAtFocus;
using UiTest::WindowFixture;

namespace {

std::wstring LabelText(QWidget* widget) { return static_cast<QLabel*>(widget)->text().toStdWString(); }

bool StartsWith(const std::wstring& text, const std::wstring& prefix) { return text.rfind(prefix, 0) == 0; }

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

// Rows of the window's scope list in text order: 10.20.0.0 (partially configured for another
// PXE server), the server scope 127.0.0.1, 172.16.0.0 (not configured), 192.168.1.0 (fully).
enum Row { kPartialRow = 0, kServerScopeRow = 1, kNotConfiguredRow = 2, kFullRow = 3 };

class ScopeFlowTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        if (HasFatalFailure()) return;
        ConfigureScopesBeforehand();
        if (HasFatalFailure()) return;
        TypeLogin("127.0.0.1", kea->user(), kea->password());
        PressEnterAndWaitForLogin();
        ASSERT_EQ(window->CurrentPage(), PageIndex::ScopeList) << Tessaly::ToUtf8(window->BannerText());
        page = window->PageHost()->ScopeListPage();
        list = page->ScopeList();
        ASSERT_EQ(list->GetItemCount(), 4);
    }

    // Another run of the tool wrote one scope fully for this PXE server and one partially
    // for another, through the same update flow.
    void ConfigureScopesBeforehand() {
        Frontend::DhcpWiring other(Frontend::MakeKeaServerPorts(KeaSettingsFor(kea->port())),
                                   Frontend::MakeLinuxMachinePorts(systemd->Address()));
        const Dhcp::LoginOutcome login = other.Session().Login(
            Tessaly::FromUtf8(kea->user()), Tessaly::FromUtf8(kea->password()), L"127.0.0.1", 1, LocalAdapterTable{});
        ASSERT_EQ(login.kind, Dhcp::LoginOutcome::Kind::Connected) << login.code;
        for (const auto& result : other.Session().UpdateScope(L"192.168.1.0", L"127.0.0.1",
                                                              {BootMode::Legacy, BootMode::UefiX86, BootMode::UefiX64}))
            ASSERT_EQ(result.code, 0) << Tessaly::ToUtf8(result.message) << " (Kea " << kea->version() << ")";
        for (const auto& result : other.Session().UpdateScope(L"10.20.0.0", L"10.20.0.9", {BootMode::Legacy}))
            ASSERT_EQ(result.code, 0) << Tessaly::ToUtf8(result.message) << " (Kea " << kea->version() << ")";
    }

    // The centre of a cell, in the list's viewport, scrolled into view.
    QPoint CellCentre(int row, int column) {
        list->scrollTo(list->model()->index(row, column));
        return list->visualRect(list->model()->index(row, column)).center();
    }

    // Opens the dialog on a row with a double click, picks the modes, presses Update and
    // answers the confirmation with Yes.
    void WriteModes(int row, const std::vector<BootMode>& modes) {
        ModalScript script;
        std::shared_ptr<bool> answered;
        auto seen = script.When<CUpdatePopUP>([&](CUpdatePopUP* dialog) {
            for (BootMode mode : {BootMode::Legacy, BootMode::UefiX86, BootMode::UefiX64}) {
                const bool wanted = std::find(modes.begin(), modes.end(), mode) != modes.end();
                if (dialog->ModeCheckBox(mode)->isChecked() != wanted)
                    QTest::mouseClick(dialog->ModeCheckBox(mode), Qt::LeftButton);
            }
            answered = script.When<QMessageBox>(
                [](QMessageBox* box) { QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton); });
            QTest::mouseClick(dialog->Control(CUpdatePopUP::IDC_UPDATE), Qt::LeftButton);
        });
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, CellCentre(row, 1));
        ASSERT_TRUE(*seen);
        ASSERT_TRUE(answered && *answered);
        WaitForWork();
    }

    CPXEScopeListDlg* page = nullptr;
    CGridListCtrlEx* list = nullptr;
};

TEST_F(ScopeFlowTest, DoubleClickOpensTheDialogWithTheScopesCurrentValues) {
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
        {kPartialRow,
         L"10.20.0.0",
         {true, false, false},
         {L"boot\\pxeboot.n12", L"--", L"--"},
         {green, red, red},
         {L"10.20.0.9", L"--", L"--"},
         {red, red, red}},
        // Everything written for this PXE server: all green.
        {kFullRow,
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
}

/// The logon and an update through the window on every server of the list.
class ScopeFlowOnEachServer : public ScopeFlowTest, public ::testing::WithParamInterface<TestSupport::KeaServerKind> {
protected:
    TestSupport::KeaTestOptions KeaOptions() const override { return TestSupport::OptionsFor(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Kea, ScopeFlowOnEachServer, ::testing::ValuesIn(TestSupport::KeaServers()),
                         [](const auto& info) { return info.param.name; });

TEST_P(ScopeFlowOnEachServer, UpdateAndYesWritesExactlyTheChosenModesAndRefreshes) {
    EXPECT_EQ(LabelText(page->Control(CPXEScopeListDlg::IDC_PARTIALLY_COUNT)), L"1");
    EXPECT_EQ(LabelText(page->Control(CPXEScopeListDlg::IDC_NOT_COUNT)), L"2");
    ModalScript script;
    std::shared_ptr<bool> answered;
    auto seen = script.When<CUpdatePopUP>([&](CUpdatePopUP* dialog) {
        EXPECT_EQ(LabelText(dialog->Control(CUpdatePopUP::IDC_SCOPE_ADDRESS)), L"172.16.0.0");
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
    // Through the action link: a click on its text.
    list->scrollTo(list->model()->index(kNotConfiguredRow, CPXEScopeListDlg::ActionColumn));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->CellTextRect(kNotConfiguredRow, CPXEScopeListDlg::ActionColumn).center());
    ASSERT_TRUE(*seen);
    ASSERT_TRUE(answered && *answered);
    WaitForWork();

    const json running = kea->RunningDhcp4();
    EXPECT_EQ(PoliciesOfScope(running, "172.16.0.0"),
              (std::map<std::string, std::string>{{"PXEClient (UEFI x64)", "10.9.9.9"},
                                                  {"PXEClient (UEFI x86)", "10.9.9.9"}}));
    EXPECT_EQ(PoliciesOfScope(running, "10.20.0.0"),
              (std::map<std::string, std::string>{{"PXEClient (BIOS x86 & x64)", "10.20.0.9"}}))
        << "the other scopes keep their policies";
    // The list shows the new read; the connection keeps its own PXE server address.
    ASSERT_EQ(list->GetItemCount(), 4);
    EXPECT_EQ(list->GetItemText(kNotConfiguredRow, CPXEScopeListDlg::ScopeColumn), L"172.16.0.0");
    EXPECT_EQ(list->GetItemText(kNotConfiguredRow, CPXEScopeListDlg::StatusColumn), L"Partially Configured");
    EXPECT_EQ(list->GetCellImage(kNotConfiguredRow, CPXEScopeListDlg::StatusColumn), 3);
    EXPECT_EQ(LabelText(page->Control(CPXEScopeListDlg::IDC_PARTIALLY_COUNT)), L"2");
    EXPECT_EQ(LabelText(page->Control(CPXEScopeListDlg::IDC_NOT_COUNT)), L"1");
    EXPECT_EQ(window->Session().Core().GetPxeIpAddress(), L"127.0.0.1");
    EXPECT_EQ(LabelText(page->Control(CPXEScopeListDlg::IDC_PXE_LINE)), L"PXE Server IP address:  127.0.0.1");
    EXPECT_NE(window->BannerKind(), StatusKind::Error) << "no error after writes that succeeded";
    // The troubleshoot page's DHCP summary follows the new counts.
    EXPECT_TRUE(QTest::qWaitFor([this] { return LabelText(Page()->Control(1073)) == L"2"; }, 5000));
    EXPECT_EQ(LabelText(Page()->Control(1075)), L"1");
}

TEST_F(ScopeFlowTest, TheDialogStaysOpenUntilTheChoiceIsCompleteAndNoWritesNothing) {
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

        // An empty address: "Invalid IP Address." and the dialog stays.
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
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, CellCentre(kNotConfiguredRow, 2));
    ASSERT_TRUE(*seen);
    for (const auto& box : boxes) EXPECT_TRUE(*box);
    EXPECT_EQ(kea->RunningDhcp4(), before);
    EXPECT_EQ(list->GetItemText(kNotConfiguredRow, CPXEScopeListDlg::StatusColumn), L"Not Configured");
    EXPECT_EQ(window->Session().Core().GetPxeIpAddress(), L"127.0.0.1");
}

TEST_F(ScopeFlowTest, AFailedWriteShowsTheErrorBannerAfterTheRefresh) {
    kea->StopDhcp4();  // the agent still answers, the server behind it does not
    WriteModes(kNotConfiguredRow, {BootMode::Legacy});
    EXPECT_EQ(window->BannerKind(), StatusKind::Error);
    EXPECT_TRUE(window->BannerVisible());
    const std::wstring prefix = L"Failed to update the boot configuration for Legacy. ";
    EXPECT_TRUE(StartsWith(window->BannerText(), prefix)) << Tessaly::ToUtf8(window->BannerText());
    EXPECT_GT(window->BannerText().size(), prefix.size()) << "the banner names the reason";
    EXPECT_EQ(window->Session().Core().GetPxeIpAddress(), L"127.0.0.1");
    EXPECT_EQ(list->GetItemCount(), 4) << "the list keeps the last good read";
}

// This machine has an Ethernet adapter with a fixed address, and the user logs on to the
// DHCP server on this machine as 127.0.0.1.
class ScopeFlowWithAdapterTest : public ScopeFlowTest {
protected:
    std::shared_ptr<Platform::AdapterSource> MachineAdapters() const override {
        return std::make_shared<TestSupport::FixedAdapterSource>(
            std::vector<Platform::NetworkAdapter>{TestSupport::StaticEthernetAdapter(L"10.99.0.5")});
    }
};

TEST_F(ScopeFlowWithAdapterTest, TheDialogProposesTheAdaptersAddressNotTheLoopbackOne) {
    // No PXE client reaches 127.0.0.1: the address on the first page's "PXE Server IP address"
    // line stands in for it, on both pages and in the dialog.
    EXPECT_EQ(window->Session().Core().GetPxeIpAddress(), L"10.99.0.5");
    EXPECT_EQ(LabelText(page->Control(CPXEScopeListDlg::IDC_PXE_LINE)), L"PXE Server IP address:  10.99.0.5");
    EXPECT_EQ(LabelText(Page()->Control(1050)), L"PXE Server IP address: 10.99.0.5");
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return LabelText(Page()->Control(1069)) == L"PXE Server IP address:  10.99.0.5"; }, 5000));
    ModalScript script;
    auto seen = script.When<CUpdatePopUP>([&](CUpdatePopUP* dialog) {
        EXPECT_EQ(dialog->AddressField()->Text(), L"10.99.0.5");
        QTest::mouseClick(dialog->Control(CUpdatePopUP::IDC_CANCEL), Qt::LeftButton);
    });
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, CellCentre(kNotConfiguredRow, 1));
    EXPECT_TRUE(*seen);
}

using Reply = TestSupport::FakeControlAgent::Reply;

// The window reaches Kea through a stand-in agent that passes every command on, except a
// config-get the test picks, which gets HTTP 500 instead.
class FailingReadTest : public WindowFixture {
protected:
    std::uint16_t AgentPort() override {
        agent = std::make_unique<TestSupport::FakeControlAgent>(
            [this](const std::string& command, int nth, const std::string&) {
                if (command == "config-write") written = true;
                const bool fail = command == "config-get" && failRead && failRead(nth, getsAfterWrite);
                if (command == "config-get" && written) ++getsAfterWrite;
                Reply reply;
                if (fail) {
                    reply.status = 500;
                    reply.body = TestSupport::KeaAnswer(1, "internal error");
                } else {
                    reply.forward = true;
                }
                return reply;
            },
            [this](const std::string& body) { return kea->Post(body); });
        return agent->port();
    }

    // Whether the config-get with this index (and this many after the first write) fails.
    std::function<bool(int nth, int getsAfterWrite)> failRead;
    bool written = false;
    int getsAfterWrite = 0;
    std::unique_ptr<TestSupport::FakeControlAgent> agent;
};

TEST_F(FailingReadTest, AReadFailingAtLoginShowsTheErrorAndStaysOnTheLoginForm) {
    failRead = [](int nth, int) { return nth == 0; };
    TypeLogin("127.0.0.1", kea->user(), kea->password());
    PressEnterAndWaitForLogin();
    EXPECT_EQ(window->BannerKind(), StatusKind::Error);
    const std::wstring text = window->BannerText();
    EXPECT_TRUE(StartsWith(text, L"Failed to read the configuration of the DHCP server. ")) << Tessaly::ToUtf8(text);
    EXPECT_NE(text.find(L"500"), std::wstring::npos) << "the banner says what the agent answered";
    EXPECT_EQ(window->CurrentPage(), PageIndex::Troubleshoot);
    EXPECT_TRUE(Page()->Control(1051)->isVisible()) << "the login form stays";
    EXPECT_FALSE(window->Session().LoginInProgress()) << "a new login may start";

    // The next try reads; the scope list shows.
    TypeLogin("127.0.0.1", kea->user(), kea->password());
    PressEnterAndWaitForLogin();
    EXPECT_EQ(window->BannerKind(), StatusKind::Success);
    EXPECT_EQ(window->CurrentPage(), PageIndex::ScopeList);
}

TEST_F(FailingReadTest, AReadBackFailingAfterTheWritesSaysSoAfterTheRefresh) {
    // The first read after the writes checks them; the one after it reads the scopes again.
    failRead = [](int, int getsAfterWrite) { return getsAfterWrite >= 1; };
    TypeLogin("127.0.0.1", kea->user(), kea->password());
    PressEnterAndWaitForLogin();
    ASSERT_EQ(window->CurrentPage(), PageIndex::ScopeList);
    CGridListCtrlEx* list = window->PageHost()->ScopeListPage()->ScopeList();
    ASSERT_EQ(list->GetItemText(2, CPXEScopeListDlg::ScopeColumn), L"172.16.0.0");

    ModalScript script;
    std::shared_ptr<bool> answered;
    auto seen = script.When<CUpdatePopUP>([&](CUpdatePopUP* dialog) {
        QTest::mouseClick(dialog->ModeCheckBox(BootMode::Legacy), Qt::LeftButton);
        answered = script.When<QMessageBox>(
            [](QMessageBox* box) { QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton); });
        QTest::mouseClick(dialog->Control(CUpdatePopUP::IDC_UPDATE), Qt::LeftButton);
    });
    list->scrollTo(list->model()->index(2, 1));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(2, 1)).center());
    ASSERT_TRUE(*seen);
    ASSERT_TRUE(answered && *answered);
    WaitForWork();

    EXPECT_EQ(PoliciesOfScope(kea->RunningDhcp4(), "172.16.0.0"),
              (std::map<std::string, std::string>{{"PXEClient (BIOS x86 & x64)", "127.0.0.1"}}))
        << "the write itself went through";
    EXPECT_GE(getsAfterWrite, 2) << "the scopes were read again";
    EXPECT_EQ(window->BannerKind(), StatusKind::Error);
    const std::wstring text = window->BannerText();
    EXPECT_TRUE(StartsWith(text, L"The result could not be read back from the DHCP server. ")) << Tessaly::ToUtf8(text);
}

// An agent without authentication takes any user name and password.
class OpenAgentTest : public WindowFixture {
protected:
    TestSupport::KeaTestOptions KeaOptions() const override {
        TestSupport::KeaTestOptions options;
        options.withoutAuthentication = true;
        return options;
    }
};

TEST_F(OpenAgentTest, TheSuccessIsFollowedByAWarningThatStays) {
    // The success banner keeps its full time until it was checked (a slow machine, such as a
    // sanitizer build, may take longer than a short interval to get here); then a short
    // interval restarts its timer.
    TypeLogin("127.0.0.1", "nobody", "anything");
    PressEnterAndWaitForLogin();
    EXPECT_EQ(window->CurrentPage(), PageIndex::ScopeList);
    EXPECT_EQ(window->BannerKind(), StatusKind::Success);
    EXPECT_EQ(window->BannerText(), Dhcp::kConnectedText);
    ASSERT_TRUE(window->BannerTimerActive());
    window->SetSuccessBannerInterval(200);

    ASSERT_TRUE(QTest::qWaitFor([this] { return window->BannerKind() == StatusKind::Warning; }, 5000));
    EXPECT_EQ(window->BannerText(), CIMVPXEConfiguratorDlg::kNoAuthenticationBannerText);
    EXPECT_EQ(window->BannerToolTip(), QString::fromWCharArray(Dhcp::kNoAuthenticationWarningText))
        << "the whole text is one hover away";
    EXPECT_TRUE(window->BannerVisible());
    EXPECT_FALSE(window->BannerTimerActive()) << "a warning stays";
    QTest::qWait(400);
    EXPECT_TRUE(window->BannerVisible());
    EXPECT_EQ(window->BannerKind(), StatusKind::Warning);

    // Back to the login form: the warning was about the server the user left.
    Controls::PostPxeMessage(window.get(), WM_PXE_SHOW_TROUBLESHOOT, 2);
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->CurrentPage() == PageIndex::Troubleshoot; }, 5000));
    EXPECT_FALSE(window->BannerVisible());
}

// With authentication the same login gives no warning.
TEST_F(ScopeFlowTest, AnAgentThatChecksCredentialsGivesNoWarning) {
    EXPECT_EQ(window->BannerKind(), StatusKind::Success);
    EXPECT_TRUE(window->PendingWarning().empty());
}

}  // namespace
