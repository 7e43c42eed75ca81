// The PXE boot test page as a user drives it, on a real PXE segment in network
// namespaces of the test's own: Kea configured by the tool's update flow, tftpd-hpa with
// the BIOS boot file only, a dnsmasq proxyDHCP server, and a scripted client that boots.
// The window runs on the client side (c0): its page's threads start there.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <future>

#include "BootTestSegment.h"
#include "adapters/system/SdBusServiceManager.h"
#include "controls/GridListCtrlEx.h"
#include "controls/JpegButton.h"
#include "controls/LinkStatic.h"
#include "diagnostics/ServerProducts.h"
#include "foundation/TextEncoding.h"
#include "frontend/LinuxMachine.h"
#include "support/FakeSystemd.h"
#include "ui/BootTimelineDlg.h"
#include "ui/IMVPXEConfiguratorDlg.h"
#include "ui/PXEBootTestDlg.h"
#include "ui/PXEScopeListDlg.h"
#include "ui/PXETroubleshootDlg.h"

namespace {

using namespace std::chrono_literals;
using Page = CPXEBootTestDlg;

// An upper bound only: the wait ends as soon as the page is idle, so the 30 s are spent just when
// a job hangs. It has to stay well above the probe timeouts the tests set before RunToEnd, 3 s at
// most.
constexpr int kJobTimeoutMs = 30000;

// The mouse events are delivered before this returns, so a test can look at Running() or the
// banner on the very next line.
void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center()); }

// Aims at the first link's own rectangle, not the widget's centre, because the link text need not
// fill the control. A failed assertion leaves only this helper; the caller goes on and fails at
// its own wait for the page change.
void ClickLink(QWidget* control) {
    auto* link = qobject_cast<CLinkStatic*>(control);
    ASSERT_NE(link, nullptr);
    QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, link->LinkRect(0).center());
}

std::wstring Cell(CGridListCtrlEx* list, int row, int column) { return list->GetItemText(row, column); }

/// The calling thread without CAP_NET_RAW in its effective set (the permitted set keeps it,
/// so the destructor can give it back): what a user without the right to open a packet
/// socket has. Threads it starts inherit that.
class WithoutRawNetworkAccess {
public:
    // Uses the raw system calls, which act on the calling thread alone. Version 3 of the interface
    // spreads the capabilities over two 32-bit words, hence the arrays of two, and pid 0 means the
    // caller. CAP_NET_RAW is 13: word 13 / 32 = 0, bit 13 % 32 = 13, so the mask clears 0x2000 in
    // the first word and leaves the rest alone.
    WithoutRawNetworkAccess() {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        ok_ = ::syscall(SYS_capget, &header_, saved_) == 0;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[CAP_NET_RAW / 32].effective &= ~(1u << (CAP_NET_RAW % 32));
        // Runs only when the read worked; otherwise the reduced set would be built from zeros and
        // would take every capability away.
        ok_ = ok_ && ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~WithoutRawNetworkAccess() {
        // Restores only what was really read and changed. After a failed read saved_ may still be
        // all zeros, and writing that back would strip the thread.
        if (ok_) ::syscall(SYS_capset, &header_, saved_);
    }
    bool ok() const { return ok_; }

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool ok_ = false;
};

/// The main window with a deployment server on a fake systemd, on the page's real ports.
class BootTestWindow {
public:
    // The unit is registered before Open builds the window, so the machine ports find a running
    // deployment server from their first lookup.
    BootTestWindow() {
        systemd.SetUnit(Platform::Linux::SystemdUnitNameForService(Diagnostics::kDeploymentServerServiceName),
                        TestSupport::FakeSystemd::RunningService("/opt/Imrova/bin/server"));
    }
    // Kept apart from the constructor for two reasons: the fixture needs the fake systemd's
    // address to start the servers before there is a window, and a fatal gtest assertion needs a
    // function that returns void.
    void Open() {
        Platform::Linux::KeaSettings settings;
        settings.scheme = Platform::Linux::KeaScheme::Http;
        window = std::make_unique<CIMVPXEConfiguratorDlg>(Frontend::MakeKeaServerPorts(settings),
                                                          Frontend::MakeLinuxMachinePorts(systemd.Address()));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Declared before the window so that it is destroyed after it: the window's ports talk to this
    // bus until they are gone.
    TestSupport::FakeSystemd systemd;
    std::unique_ptr<CIMVPXEConfiguratorDlg> window;
};

// Gives each test a running segment, an open window on the boot test page and c0 chosen as the
// interface. The order matters: servers first, then the window, then the namespace change, then
// the click that leads to the page, so that the page's jobs start on the client side.
class BootTestPageOnSegment : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(segment.Start(host.systemd.Address(), error)) << error;
        host.Open();
        // From here on the window's thread, and every thread it starts, is on the client side.
        ASSERT_TRUE(segment.EnterClientSide());
        ClickLink(host.window->PageHost()->TroubleshootPage()->Control(1099));
        ASSERT_TRUE(QTest::qWaitFor([&] { return host.window->CurrentPage() == PageIndex::BootTest; }, 5000));
        page = host.window->PageHost()->BootTestPage();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(page->isVisible());
        auto* box = qobject_cast<QComboBox*>(page->Control(Page::IDC_INTERFACE));
        ASSERT_EQ(box->findText(QStringLiteral("lo")), -1) << "the loopback is no PXE link";
        const int c0 = box->findText(QStringLiteral("c0"));
        ASSERT_GE(c0, 0) << "the client side's up interface is offered";
        box->setCurrentIndex(c0);
    }
    void TearDown() override {
        // The window goes first, which ends a job still running while its thread is on the client
        // side; only then does the thread return to its own namespace. Both steps do nothing when
        // already done, so a test may close the window itself.
        host.window.reset();
        segment.LeaveClientSide();
    }

    /// Clicks the button and waits for the job it starts to end.
    bool RunToEnd(int button) {
        // A click that starts nothing also gives true, since the page is idle already. True
        // therefore means idle within the time limit, and callers check the lists or the banner
        // for what the job did.
        Click(page->Control(button));
        return QTest::qWaitFor([&] { return page->Running() == Page::Job::None; }, kJobTimeoutMs);
    }

    /// The client list's row of a MAC, or -1.
    int ClientRow(const std::wstring& mac) const {
        // Searches by text at each call, so callers need not rely on a row keeping its number
        // while a watch adds clients. The MAC must be spelled as the list shows it, in lower case
        // with colons.
        for (int row = 0; row < page->ClientsList()->GetItemCount(); ++row)
            if (Cell(page->ClientsList(), row, Page::ClClient) == mac) return row;
        return -1;
    }

    // Members are destroyed in reverse order, so the segment with its servers ends before the fake
    // systemd whose address it was started with.
    BootTestWindow host;
    UiTest::BootTestSegment segment;
    Page* page = nullptr;
};

// Leaves the firmware boxes as the page sets them, so the three rows also show that all types are
// checked at the start. The three outcomes follow from the segment: Legacy has a boot file that
// TFTP serves, UEFI x86 was left out of the scope update, and UEFI x64 is given a file name that
// the TFTP server does not hold.
TEST_F(BootTestPageOnSegment, TestShowsAVerdictPerFirmwareTypeAndEveryAnswer) {
    page->SetProbeTimeout(3s);
    ASSERT_TRUE(RunToEnd(Page::IDC_TEST));
    CGridListCtrlEx* firmware = page->FirmwareList();
    ASSERT_EQ(firmware->GetItemCount(), 3);
    // One line per firmware row, in the list's order. Icon 1 goes with success and 2 with failure.
    // The last column is only the start of the cell's text; 30832 is the size of the file the
    // segment writes, kLegacyFileSize.
    const struct {
        const wchar_t* name;
        const wchar_t* status;
        int icon;
        const wchar_t* bootFile;
        const wchar_t* sizeOrError;
    } expected[] = {
        {L"Legacy BIOS", L"Success", 1, L"boot\\pxeboot.n12", L"30832"},
        {L"UEFI x86", L"Failure", 2, L"", L"-"},  // an address, but no boot file for this type
        {L"UEFI x64", L"Failure", 2, L"EFI\\Boot\\bootx64.efi", L"File not found"},
    };
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        const auto& e = expected[row];
        EXPECT_EQ(Cell(firmware, row, Page::FwFirmware), e.name);
        EXPECT_EQ(Cell(firmware, row, Page::FwStatus), e.status);
        EXPECT_EQ(firmware->GetCellImage(row, Page::FwStatus), e.icon);
        EXPECT_EQ(Cell(firmware, row, Page::FwBootFile), e.bootFile);
        // rfind with position 0 can match only at the start, so this is a prefix test: text after
        // "File not found" is allowed.
        EXPECT_EQ(Cell(firmware, row, Page::FwSizeOrError).rfind(e.sizeOrError, 0), 0u)
            << Tessaly::ToUtf8(Cell(firmware, row, Page::FwSizeOrError));
        EXPECT_FALSE(Cell(firmware, row, Page::FwRemarks).empty());
    }
    EXPECT_EQ(Cell(firmware, 0, Page::FwTftpServer), L"192.168.50.1");
    // Red for the failures, green for the success: the cells' colours follow the icons.
    EXPECT_NE(firmware->CellTextColor(0, Page::FwStatus), firmware->CellTextColor(2, Page::FwStatus));

    // Every answer: Kea's offers for the three types and the proxyDHCP server's for UEFI x64.
    CGridListCtrlEx* answers = page->AnswersList();
    // Counts by server address instead of by row, because the order in which answers arrive is not
    // fixed. Expected are 3 from Kea, one per type, and 1 from the proxy.
    int kea = 0, proxy = 0;
    for (int row = 0; row < answers->GetItemCount(); ++row) {
        const std::wstring server = Cell(answers, row, Page::AnServer);
        const std::wstring kind = Cell(answers, row, Page::AnKind);
        if (server == L"192.168.50.1") {
            ++kea;
            EXPECT_EQ(kind, L"DHCP");
            EXPECT_EQ(Cell(answers, row, Page::AnAddress).rfind(L"192.168.50.", 0), 0u);
            // Options 66 and 67 carry the TFTP server and the boot file name. The Legacy row must
            // show both just as the scope update wrote them.
            if (Cell(answers, row, Page::AnFirmware) == L"Legacy BIOS") {
                EXPECT_EQ(Cell(answers, row, Page::AnOption66), L"192.168.50.1");
                EXPECT_EQ(Cell(answers, row, Page::AnOption67), L"boot\\pxeboot.n12");
            }
        } else if (server == L"192.168.50.3") {
            ++proxy;
            EXPECT_EQ(kind.rfind(L"proxyDHCP", 0), 0u) << Tessaly::ToUtf8(kind);
            EXPECT_EQ(Cell(answers, row, Page::AnFirmware), L"UEFI x64");
            EXPECT_EQ(Cell(answers, row, Page::AnAddress), L"-") << "a proxyDHCP answer offers no address";
        }
    }
    EXPECT_EQ(kea, 3);
    EXPECT_EQ(proxy, 1);
    EXPECT_FALSE(host.window->BannerVisible()) << "a test that ran shows no error";
}

// Only the checked firmware types are tested; with none checked the page asks for one.
TEST_F(BootTestPageOnSegment, TestsTheCheckedFirmwareTypesOnly) {
    // Cleared directly, not by clicks, so the boxes end up unchecked whatever their state was.
    for (int id : {Page::IDC_LEGACY, Page::IDC_UEFI_X86, Page::IDC_UEFI_X64})
        qobject_cast<QCheckBox*>(page->Control(id))->setChecked(false);
    Click(page->Control(Page::IDC_TEST));
    EXPECT_EQ(page->Running(), Page::Job::None);
    ASSERT_TRUE(host.window->BannerVisible());
    EXPECT_EQ(host.window->BannerKind(), StatusKind::Warning);
    EXPECT_EQ(host.window->BannerText(), L"Select at least one firmware type to test.");

    Click(page->Control(Page::IDC_UEFI_X64));
    // Guards the click above: had it missed the box, no type would be checked, no job would start
    // and RunToEnd would still return true.
    ASSERT_TRUE(qobject_cast<QCheckBox*>(page->Control(Page::IDC_UEFI_X64))->isChecked());
    page->SetProbeTimeout(2s);
    ASSERT_TRUE(RunToEnd(Page::IDC_TEST));
    ASSERT_EQ(page->FirmwareList()->GetItemCount(), 1);
    EXPECT_EQ(Cell(page->FirmwareList(), 0, Page::FwFirmware), L"UEFI x64");
    EXPECT_FALSE(host.window->BannerVisible()) << "the page's warning goes when a test starts";
    // Kea and the proxy may both answer here, so the number of rows is left open; what counts is
    // that none belongs to an unchecked type.
    for (int row = 0; row < page->AnswersList()->GetItemCount(); ++row)
        EXPECT_EQ(Cell(page->AnswersList(), row, Page::AnFirmware), L"UEFI x64");
}

TEST_F(BootTestPageOnSegment, WatchFollowsClientsAsTheyBootUntilStop) {
    // The same button starts and stops the watch, so this click and the later one on IDC_WATCH
    // have opposite effects.
    Click(page->Control(Page::IDC_WATCH));
    ASSERT_EQ(page->Running(), Page::Job::Watch);
    EXPECT_FALSE(page->Control(Page::IDC_TEST)->isEnabled()) << "one job at a time";
    EXPECT_TRUE(page->Control(Page::IDC_LOADER)->isVisible());
    QTest::qWait(500);  // the capture is open well before this

    // Declared before the future on purpose. The destructor of a future from std::async waits for
    // its thread, so even if an assertion leaves the test early, the boots end before the
    // variables they write to are gone.
    TestSupport::PxeBootOutcome legacy, uefi;
    std::string legacyError, uefiError;
    // The boots run on a thread of their own so that this one can keep handling the window's
    // events. The async policy is needed: a deferred task would never report ready and the wait
    // below would run out its 60 s.
    auto boots = std::async(std::launch::async, [&] {
        // The second client boots only after the first succeeded. 0 and 7 are the architecture
        // numbers the clients announce, shown by the page as Legacy BIOS and UEFI x64.
        return segment.Boot(UiTest::kLegacyClientMac, 0, legacy, legacyError) &&
               segment.Boot(UiTest::kUefiClientMac, 7, uefi, uefiError);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return boots.wait_for(0s) == std::future_status::ready; }, 60000));
    ASSERT_TRUE(boots.get()) << legacyError << uefiError;
    ASSERT_TRUE(legacy.complete);
    // TFTP error 1 is "file not found". Boot still returned true for this client: a refused
    // download is an outcome to inspect, not an error of the run.
    ASSERT_EQ(uefi.tftpErrorCode, 1);

    // The rows come while the watch runs, as the events arrive.
    CGridListCtrlEx* clients = page->ClientsList();
    const std::wstring legacyMac = L"52:54:00:0b:10:01", uefiMac = L"52:54:00:0b:10:07";
    // Waits for the final statuses as well as the rows, because a client can be listed before its
    // boot has ended.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const int l = ClientRow(legacyMac), u = ClientRow(uefiMac);
            return l >= 0 && u >= 0 && Cell(clients, l, Page::ClStatus) == L"Success" &&
                   Cell(clients, u, Page::ClStatus) == L"Failure";
        },
        10000));
    EXPECT_EQ(page->Running(), Page::Job::Watch) << "still watching";
    const int l = ClientRow(legacyMac), u = ClientRow(uefiMac);
    EXPECT_EQ(Cell(clients, l, Page::ClFirmware), L"Legacy BIOS");
    EXPECT_EQ(Cell(clients, l, Page::ClBytes), std::to_wstring(UiTest::kLegacyFileSize));
    EXPECT_EQ(Cell(clients, l, Page::ClBootFile), L"boot\\pxeboot.n12");
    EXPECT_EQ(clients->GetCellImage(l, Page::ClStatus), 1);
    EXPECT_EQ(Cell(clients, u, Page::ClFirmware), L"UEFI x64");
    EXPECT_EQ(clients->GetCellImage(u, Page::ClStatus), 2);
    EXPECT_NE(Cell(clients, u, Page::ClRemarks).find(L"File not found"), std::wstring::npos);

    // A double-click on a row opens its timeline.
    std::vector<std::wstring> shown;
    // The dialog is modal, so the double-click below returns only once it is closed. The timer is
    // therefore started first and does its work inside the dialog's event loop: it copies the
    // events, then presses OK.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<CBootTimelineDlg*>(QApplication::activeModalWidget());
        // Not open yet, so the next tick, 20 ms later, tries again. Once the dialog is there the
        // timer stops before the click, so the rows are copied once.
        if (dialog == nullptr || !dialog->isVisible()) return;
        poll.stop();
        for (int row = 0; row < dialog->Events()->GetItemCount(); ++row)
            shown.push_back(dialog->Events()->GetItemText(row, CBootTimelineDlg::EventColumn));
        Click(dialog->Control(CBootTimelineDlg::IDC_OK));
    });
    poll.start();
    // An item view takes mouse events on its viewport, and visualRect gives coordinates relative
    // to it, so both the target and the point use the viewport.
    const QRect cell = clients->visualRect(clients->model()->index(l, Page::ClClient));
    QTest::mouseDClick(clients->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    ASSERT_FALSE(shown.empty()) << "no timeline dialog";
    // Looks only for the presence of each step: repeats, other events and the order do not matter.
    for (const wchar_t* step : {L"DISCOVER", L"OFFER", L"REQUEST", L"ACK", L"RRQ", L"END"})
        EXPECT_NE(std::find(shown.begin(), shown.end(), step), shown.end()) << Tessaly::ToUtf8(step);

    // Stop ends the watch at once: the capture's wait is woken, not waited out.
    const auto stopped = std::chrono::steady_clock::now();
    Click(page->Control(Page::IDC_WATCH));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->Running() == Page::Job::None; }, 5000));
    const auto took = std::chrono::steady_clock::now() - stopped;
    RecordProperty("stopMilliseconds",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    // Stricter than the 5 s wait above, so a slow stop is reported with its time while the
    // remaining checks still run.
    EXPECT_LT(took, 2s);
    EXPECT_EQ(Cell(clients, ClientRow(legacyMac), Page::ClStatus), L"Success") << "the rows stay";
    EXPECT_FALSE(page->Control(Page::IDC_LOADER)->isVisible());
    EXPECT_TRUE(page->Control(Page::IDC_TEST)->isEnabled());
}

TEST_F(BootTestPageOnSegment, StopEndsATestAtOnce) {
    // Far longer than the stop may take, so a quick end can only come from the Stop click and not
    // from the probe running out.
    page->SetProbeTimeout(20s);
    // A hurried double-click starts the test once and does not stop it.
    Click(page->Control(Page::IDC_TEST));
    Click(page->Control(Page::IDC_TEST));
    ASSERT_EQ(page->Running(), Page::Job::Test);
    // Lets a stop wrongly taken from the second click show itself, and puts enough time between
    // the clicks for the third one to count as Stop.
    QTest::qWait(600);
    ASSERT_EQ(page->Running(), Page::Job::Test);
    const auto stopped = std::chrono::steady_clock::now();
    Click(page->Control(Page::IDC_TEST));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->Running() == Page::Job::None; }, 10000));
    const auto took = std::chrono::steady_clock::now() - stopped;
    RecordProperty("stopMilliseconds",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    EXPECT_LT(took, 2s) << "not the probe's 20 s wait";
    // The list has no rows at all, not rows marked as failed; its empty text gives the reason
    // instead.
    EXPECT_EQ(page->FirmwareList()->GetItemCount(), 0) << "a stopped test judges nothing";
    EXPECT_EQ(page->FirmwareList()->EmptyMarkupText(), L"The test was stopped before its verdicts.");
    EXPECT_FALSE(host.window->BannerVisible());
}

TEST_F(BootTestPageOnSegment, ClosingTheWindowEndsARunningWatchAtOnce) {
    Click(page->Control(Page::IDC_WATCH));
    ASSERT_EQ(page->Running(), Page::Job::Watch);
    QTest::qWait(300);
    const auto closing = std::chrono::steady_clock::now();
    // Destroying the window has to end the watch and its wait. From here on page points to a
    // destroyed object and must not be used; TearDown's own reset then finds nothing to do.
    host.window.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 2s);
}

TEST_F(BootTestPageOnSegment, SaysInTheErrorBannerWhenThePacketSocketCannotBeOpened) {
    // Created after SetUp, whose servers are up by then, and before the clicks, since the jobs'
    // threads take over the capabilities of the thread that starts them. It ends with the test
    // body, so TearDown has the full set again.
    WithoutRawNetworkAccess unprivileged;
    ASSERT_TRUE(unprivileged.ok());
    const std::pair<int, const wchar_t*> jobs[] = {{Page::IDC_TEST, L"The probe"}, {Page::IDC_WATCH, L"The watch"}};
    for (const auto& [button, job] : jobs) {
        SCOPED_TRACE(Tessaly::ToUtf8(job));
        ASSERT_TRUE(RunToEnd(button));
        ASSERT_TRUE(host.window->BannerVisible());
        EXPECT_EQ(host.window->BannerKind(), StatusKind::Error);
        // The job's name in the text proves that the banner is new: in the second round one left
        // over from the probe would not match "The watch".
        EXPECT_EQ(
            host.window->BannerText(),
            std::wstring(job) + L" needs raw network access: run it as root (or with CAP_NET_RAW). Access is denied.");
        EXPECT_EQ(page->FirmwareList()->GetItemCount(), 0);
    }
}

// The page is reached from the troubleshoot page and from the scope list, and Home leads back.
TEST(BootTestPageNavigation, ReachedFromTheTroubleshootPageAndTheScopeList) {
    // Uses the window without a segment, as no job is started: only the page changes are tested,
    // in the namespace the test program runs in.
    BootTestWindow host;
    host.Open();
    CIMVPXEConfiguratorDlg& window = *host.window;
    QWidget* link = window.PageHost()->TroubleshootPage()->Control(1099);
    ASSERT_TRUE(link->isVisible());
    EXPECT_EQ(qobject_cast<CLinkStatic*>(link)->ShownText(), QStringLiteral("Test PXE Boot"));
    ClickLink(link);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.CurrentPage() == PageIndex::BootTest; }, 5000));
    Page* page = window.PageHost()->BootTestPage();
    ASSERT_TRUE(page->isVisible());
    EXPECT_FALSE(window.PageHost()->TroubleshootPage()->isVisible());

    Click(page->Control(Page::IDC_HOME_BUTTON));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.CurrentPage() == PageIndex::Troubleshoot; }, 5000));
    EXPECT_FALSE(page->isVisible());

    // Sent, not posted: the scope list page has to be in place before the next line clicks a link
    // on it.
    Controls::SendPxeMessage(&window, WM_PXE_SHOW_SCOPE_LIST);
    ClickLink(window.PageHost()->ScopeListPage()->Control(CPXEScopeListDlg::IDC_BOOT_TEST_LINK));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.CurrentPage() == PageIndex::BootTest; }, 5000));
    // The same pointer on the second visit shows that the page object survives leaving it, so
    // pointers to it stay good while the window lives.
    EXPECT_EQ(window.PageHost()->BootTestPage(), page) << "made once, kept";
    EXPECT_TRUE(page->isVisible());
}

}  // namespace
