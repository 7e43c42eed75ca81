// Renders the window's pages into PNG files for the documentation, from the real
// window against a private Kea and a fake systemd on which a deployment server with
// its PXE service and a published medium run:
//   imv_window_screenshots OUTPUT_FOLDER
// Run it in the folder that holds Images/ (the build folder).

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../BootTestSegment.h"
#include "adapters/system/SdBusServiceManager.h"
#include "controls/GridListCtrlEx.h"
#include "controls/WindowMessages.h"
#include "diagnostics/ServerProducts.h"
#include "frontend/DhcpWiring.h"
#include "frontend/LinuxMachine.h"
#include "support/FakeSystemd.h"
#include "support/FixedAdapterSource.h"
#include "support/KeaTestServer.h"
#include "support/TempDir.h"
#include "ui/BootTimelineDlg.h"
#include "ui/IMVPXEConfiguratorDlg.h"
#include "ui/PXEBootTestDlg.h"
#include "ui/PXEScopeListDlg.h"
#include "ui/PXETroubleshootDlg.h"
#include "ui/UpdatePopUP.h"

using namespace Dhcp;

using namespace Diagnostics;

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

/// The PXE server of the pictures: the address of this (pictured) machine's one Ethernet
/// adapter, the same whatever machine renders them.
constexpr const wchar_t* kPxeServer = L"192.168.20.5";

// Takes the ports made for the given bus and swaps only the adapter source, so the services still
// come from that bus while the adapter list is fixed. The boot test scene in main does not use it,
// because that page needs an interface that really exists.
Frontend::MachinePorts PicturedMachine(const std::string& systemBus) {
    Frontend::MachinePorts ports = Frontend::MakeLinuxMachinePorts(systemBus);
    ports.adapters = std::make_shared<TestSupport::FixedAdapterSource>(
        std::vector<Platform::NetworkAdapter>{TestSupport::StaticEthernetAdapter(kPxeServer)});
    return ports;
}

json DemoScopes() {
    const auto subnet = [](int id, const std::string& cidr) { return json{{"id", id}, {"subnet", cidr}}; };
    json configured = subnet(1, "192.168.10.0/24");
    // Option 66 names the TFTP server and 67 the boot file. They are set on the subnet itself, so
    // no other scope inherits them.
    configured["option-data"] =
        json::array({{{"code", 66}, {"data", "192.168.10.5"}}, {{"code", 67}, {"data", "boot\\pxeboot.n12"}}});
    return {{"subnet4", json::array({configured, subnet(2, "192.168.20.0/24"), subnet(3, "10.30.0.0/16"),
                                     subnet(4, "172.16.40.0/24"), subnet(5, "172.16.41.0/24")})}};
}

// Sends key events instead of setting the text, so the widget reacts as it does to a user. The box
// is not cleared first: the keys go in where the cursor stands.
void Type(QWidget* widget, const QString& text) {
    widget->setFocus();
    QTest::keyClicks(widget, text);
}

// Writes the path to standard output only once the file is written; a failure goes to standard
// error and comes back as false, which main gathers in its exit code.
bool SavePicture(const QPixmap& picture, const QString& folder, const char* name) {
    const QString path = QDir(folder).filePath(QString::fromLatin1(name));
    if (!picture.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Handles the waiting events and then lets the event loop run for 150 ms, so that pending layout
// and paint work is done before the window is grabbed.
bool Save(QWidget& window, const QString& folder, const char* name) {
    QApplication::processEvents();
    QTest::qWait(150);
    return SavePicture(window.grab(), folder, name);
}

/// The window with a dialog of its own drawn where it stands over it.
QPixmap GrabWithDialog(QWidget& window, QWidget& dialog) {
    // The same settling time as in Save, here for two windows at once.
    QApplication::processEvents();
    QTest::qWait(150);
    // Grabbing a widget renders it and its children, but a dialog is a top-level window of its own
    // and would be absent. It is therefore grabbed separately and painted on top.
    QPixmap picture = window.grab();
    QPainter painter(&picture);
    // Both positions are in screen coordinates, so their difference is the place inside the
    // picture. A window at (100, 50) and a dialog at (300, 200) give (200, 150).
    painter.drawPixmap(dialog.geometry().topLeft() - window.geometry().topLeft(), dialog.grab());
    return picture;
}

/// Logs on with the test credentials through a session of its own and writes boot modes
/// into some scopes, through the same update flow as the window.
bool ConfigureSomeScopes(const TestSupport::KeaTestServer& kea, const Platform::Linux::KeaSettings& settings,
                         const std::string& systemBus) {
    // A wiring apart from the window's: the logon made here ends with this function, and the
    // window still starts at its login form.
    Frontend::DhcpWiring other(Frontend::MakeKeaServerPorts(settings), PicturedMachine(systemBus));
    // The credentials are widened one char at a time, which fits ASCII text only.
    const auto login = other.Session().Login(std::wstring(kea.user().begin(), kea.user().end()),
                                             std::wstring(kea.password().begin(), kea.password().end()), L"127.0.0.1",
                                             1, LocalAdapterTable{});
    if (login.kind != Dhcp::LoginOutcome::Kind::Connected) return false;
    const struct {
        const wchar_t* scope;
        const wchar_t* pxeServer;
        std::vector<BootMode> modes;
    } writes[] = {
        {L"192.168.20.0", kPxeServer, {BootMode::Legacy, BootMode::UefiX86, BootMode::UefiX64}},
        {L"10.30.0.0", kPxeServer, {BootMode::Legacy, BootMode::UefiX64}},
        {L"172.16.41.0", L"172.16.41.10", {BootMode::UefiX64}},
    };
    // One scope update gives several results, and the first code other than 0 ends the whole run.
    // Writes made before it stay in Kea.
    for (const auto& write : writes)
        for (const auto& result : other.Session().UpdateScope(write.scope, write.pxeServer, write.modes))
            if (result.code != 0) return false;
    return true;
}

/// Types the login as a user does.
void TypeLogin(CIMVPXEConfiguratorDlg& window, const std::string& user, const std::string& password) {
    // Fills server, user and password but sends nothing, so the filled form can be pictured before
    // LogOn submits it.
    CPXETroubleshootDlg* page = window.PageHost()->TroubleshootPage();
    Type(qobject_cast<QComboBox*>(page->Control(1051)), QStringLiteral("127.0.0.1"));
    Type(page->Control(1053), QString::fromStdString(user));
    Type(page->Control(1054), QString::fromStdString(password));
}

/// Presses Enter in the password box; false when the scope list did not come.
bool LogOn(CIMVPXEConfiguratorDlg& window) {
    // The form must be filled before this. The key goes straight to the password box, wherever the
    // focus is.
    QTest::keyClick(window.PageHost()->TroubleshootPage()->Control(1054), Qt::Key_Return);
    // qWaitFor keeps the event loop running while it waits, which the window needs to show the
    // result of the logon. The page change is the sign of success; after 60 seconds the logon
    // counts as failed.
    if (QTest::qWaitFor([&] { return window.CurrentPage() == PageIndex::ScopeList; }, 60000)) return true;
    std::fprintf(stderr, "the login did not reach the scope list\n");
    return false;
}

/// A machine with a deployment server, its PXE service and a published medium.
void InstallDeploymentServer(TestSupport::FakeSystemd& systemd, const fs::path& root) {
    // Creates the bin folder and registers a running unit whose program lies in it. For
    // "Imrova/PXEService" the unit names root/Imrova/PXEService/bin/program; the program file
    // itself is not created.
    const auto service = [&](const wchar_t* name, const fs::path& folder) {
        fs::create_directories(root / folder / "bin");
        systemd.SetUnit(Platform::Linux::SystemdUnitNameForService(name),
                        TestSupport::FakeSystemd::RunningService((root / folder / "bin" / "program").string()));
    };
    // The PXE service's folder lies inside that of the deployment server, and the settings file
    // below goes under the same root.
    service(kDeploymentServerServiceName, "Imrova");
    service(kPxeServiceName, "Imrova/PXEService");
    // An ofstream creates no folders, so this one must exist before the settings are written.
    fs::create_directories(root / "Imrova/conf/Imrova");
    // The stream is a temporary: it is flushed and closed at the end of the statement, so the file
    // is complete before a window is built.
    std::ofstream(root / "Imrova/conf/Imrova/tftpSettings.conf")
        << "TFTP_ROOT_DIRECTORY=/srv/imrova/Win10/PXE_BOOT/Boot\n";
}

}  // namespace

// Runs four scenes, each in a block with its own window and fake systemd. A failed setup or wait
// mostly returns 1 at once, while a failed picture only clears ok, so the remaining pictures are
// still made. The first Kea serves all scenes but the third, and the boot modes written in the
// first scene stay in it.
int main(int argc, char** argv) {
    // Offscreen on a full-HD screen of 96 dots per inch, as the window is designed for.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen:configfile=" IMV_OFFSCREEN_SCREEN, 1);
    // The platform variable must be set by now, because the constructor loads the platform plugin.
    // It also takes Qt's own options out of argc and argv, so the check below counts only what is
    // left.
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: imv_window_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);

    TestSupport::KeaTestServer kea(DemoScopes());
    std::string error;
    if (!kea.Start(error)) {
        std::fprintf(stderr, "Kea did not start: %s\n", error.c_str());
        return 1;
    }
    Platform::Linux::KeaSettings settings;
    settings.port = kea.port();
    settings.scheme = Platform::Linux::KeaScheme::Http;
    bool ok = true;

    {
        // The window is declared after the folder and the fake systemd, so it is destroyed before
        // them and never outlives what it looks at.
        TestSupport::TempDir root;
        TestSupport::FakeSystemd systemd;
        InstallDeploymentServer(systemd, root.path());
        // Done before the window logs on, so that its first read of the scopes already finds the
        // boot modes.
        if (!ConfigureSomeScopes(kea, settings, systemd.Address())) {
            std::fprintf(stderr, "the scopes could not be configured\n");
            return 1;
        }
        CIMVPXEConfiguratorDlg window(Frontend::MakeKeaServerPorts(settings), PicturedMachine(systemd.Address()));
        window.show();
        CPXETroubleshootDlg* page = window.PageHost()->TroubleshootPage();
        // The troubleshoot run comes first, so that its results are there for the login picture
        // and the summary pages below.
        QTest::mouseClick(page->Control(1033), Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return !window.WorkRunning(); }, 60000)) {
            std::fprintf(stderr, "the troubleshoot run did not end within a minute\n");
            return 1;
        }
        TypeLogin(window, kea.user(), kea.password());
        ok &= Save(window, folder, "window-login.png");
        if (!LogOn(window)) return 1;
        ok &= Save(window, folder, "window-scope-list.png");

        // The update dialog on the partially configured scope 10.30.0.0 (the first row).
        CPXEScopeListDlg* list = window.PageHost()->ScopeListPage();
        // ConfigureScope shows the dialog modally and comes back only once it is closed. The
        // picture is therefore taken from a timer that fires in the dialog's own event loop.
        bool grabbed = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<CUpdatePopUP*>(QApplication::activeModalWidget());
            // Ticks before the dialog is up, or while some other modal window is active, do
            // nothing and leave the timer running.
            if (dialog == nullptr || !dialog->isVisible()) return;
            // Must come before the grab: GrabWithDialog runs the event loop for 150 ms, in which a
            // 20 ms timer would enter this handler again.
            poll.stop();
            grabbed = SavePicture(GrabWithDialog(window, *dialog), folder, "window-update-dialog.png");
            // Cancel closes the dialog without an update and lets ConfigureScope return.
            QTest::mouseClick(dialog->Control(CUpdatePopUP::IDC_CANCEL), Qt::LeftButton);
        });
        poll.start();
        list->ConfigureScope(0);
        // Still false when no dialog was pictured, so a missing dialog fails the run as well.
        ok &= grabbed;

        // The index is the category sent with the message, from 0 for the PXE server to 3 for the
        // media, so the order of the names matters.
        const char* names[] = {"window-summary-pxe-server.png", "window-summary-antivirus.png",
                               "window-summary-firewall.png", "window-summary-pxe-media.png"};
        for (int category = 0; category < 4; ++category) {
            Controls::SendPxeMessage(&window, WM_PXE_SHOW_SUMMARY, category);
            ok &= Save(window, folder, names[category]);
        }
        Controls::SendPxeMessage(&window, WM_PXE_SHOW_TROUBLESHOOT, 1);
        ok &= Save(window, folder, "window-dhcp-summary.png");
    }
    {
        // No unit is registered here, which is what makes this the picture of a machine without a
        // deployment server.
        TestSupport::FakeSystemd systemd;
        CIMVPXEConfiguratorDlg window(Frontend::MakeKeaServerPorts(settings), PicturedMachine(systemd.Address()));
        window.show();
        ok &= Save(window, folder, "window-no-server.png");
    }
    {
        // An agent without authentication: after the success, the warning that stays.
        TestSupport::KeaTestOptions options;
        options.withoutAuthentication = true;
        TestSupport::KeaTestServer open(DemoScopes(), options);
        if (!open.Start(error)) {
            std::fprintf(stderr, "Kea did not start: %s\n", error.c_str());
            return 1;
        }
        // Only the port differs from the shared settings. This Kea has fresh demo scopes, without
        // the boot modes written above.
        Platform::Linux::KeaSettings openSettings = settings;
        openSettings.port = open.port();
        TestSupport::TempDir root;
        TestSupport::FakeSystemd systemd;
        InstallDeploymentServer(systemd, root.path());
        CIMVPXEConfiguratorDlg window(Frontend::MakeKeaServerPorts(openSettings), PicturedMachine(systemd.Address()));
        // Shortens the time the success banner stays, so the warning that follows it comes soon.
        window.SetSuccessBannerInterval(100);
        window.show();
        // Any credentials will do, as this agent asks for none.
        TypeLogin(window, "nobody", "anything");
        if (!LogOn(window)) return 1;
        if (!QTest::qWaitFor([&] { return window.BannerKind() == StatusKind::Warning; }, 10000)) {
            std::fprintf(stderr, "no warning after the login\n");
            return 1;
        }
        ok &= Save(window, folder, "window-no-authentication.png");
    }
    {
        // The PXE boot test page on a PXE segment of its own: a test, then a watch with rows.
        TestSupport::TempDir root;
        TestSupport::FakeSystemd systemd;
        InstallDeploymentServer(systemd, root.path());
        UiTest::BootTestSegment segment;
        if (!segment.Start(systemd.Address(), error)) {
            std::fprintf(stderr, "the PXE segment did not start: %s\n", error.c_str());
            return 1;
        }
        // Uses the machine's real adapters, since the test runs over the interface c0 and not over
        // a pictured one.
        CIMVPXEConfiguratorDlg window(Frontend::MakeKeaServerPorts(settings),
                                      Frontend::MakeLinuxMachinePorts(systemd.Address()));
        window.show();
        if (!segment.EnterClientSide()) {
            std::fprintf(stderr, "cannot enter the client side of the segment\n");
            return 1;
        }
        Controls::SendPxeMessage(&window, WM_PXE_SHOW_BOOT_TEST);
        CPXEBootTestDlg* page = window.PageHost()->BootTestPage();
        auto* box = qobject_cast<QComboBox*>(page->Control(CPXEBootTestDlg::IDC_INTERFACE));
        // c0 is looked up only after the client side was entered. If it is missing, findText gives
        // -1 and the box is left without a selection.
        box->setCurrentIndex(box->findText(QStringLiteral("c0")));
        page->SetProbeTimeout(std::chrono::seconds(2));
        const auto idle = [&] { return page->Running() == CPXEBootTestDlg::Job::None; };
        QTest::mouseClick(page->Control(CPXEBootTestDlg::IDC_TEST), Qt::LeftButton);
        if (!QTest::qWaitFor(idle, 30000)) return 1;
        ok &= Save(window, folder, "window-boot-test.png");

        QTest::mouseClick(page->Control(CPXEBootTestDlg::IDC_WATCH), Qt::LeftButton);
        // Gives the watch time to start listening; a boot sent earlier could be missed.
        QTest::qWait(500);
        TestSupport::PxeBootOutcome outcome;
        bool booted = true;
        // One legacy client (architecture 0) and one UEFI x64 client (7), one after the other, so
        // the watch ends up with two rows.
        for (const auto& [mac, architecture] :
             {std::pair{UiTest::kLegacyClientMac, 0}, std::pair{UiTest::kUefiClientMac, 7}}) {
            std::atomic<bool> done{false};
            // The boot blocks, so it has a thread of its own while this thread keeps the window's
            // event loop running. mac and architecture are copied by name, because C++17 does not
            // let a lambda capture structured bindings directly.
            std::thread boot([&, mac = mac, architecture = architecture] {
                booted &= segment.Boot(mac, static_cast<std::uint16_t>(architecture), outcome, error);
                done = true;
            });
            booted &= QTest::qWaitFor([&] { return done.load(); }, 60000);
            // Needed before the next pass, as both boots write the same outcome and error.
            boot.join();
        }
        if (!booted || !QTest::qWaitFor([&] { return page->ClientsList()->GetItemCount() == 2; }, 10000)) {
            std::fprintf(stderr, "the watch saw no boots: %s\n", error.c_str());
            return 1;
        }
        QTest::qWait(500);
        ok &= Save(window, folder, "window-boot-watch.png");

        // The same polling as for the update dialog: ShowTimeline(0) is modal too, and OK ends it.
        bool timeline = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<CBootTimelineDlg*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible()) return;
            poll.stop();
            timeline = SavePicture(GrabWithDialog(window, *dialog), folder, "window-boot-timeline.png");
            QTest::mouseClick(dialog->Control(CBootTimelineDlg::IDC_OK), Qt::LeftButton);
        });
        poll.start();
        page->ShowTimeline(0);
        ok &= timeline;
        // The watch is stopped and seen to be idle before the client side is left and the window
        // destroyed.
        page->Stop();
        ok &= QTest::qWaitFor(idle, 10000);
        segment.LeaveClientSide();
    }
    return ok ? 0 : 1;
}
