/*
 * Brings the tool up in a fixed order: platform, log, DHCP server settings, then the main window.
 * A log or settings failure ends the start with a message box and status 3, before the main window
 * is built.
 */
#include "ui/IMVPXEConfiguratorApp.h"

#include <QIcon>
#include <QMessageBox>

#include "adapters/system/LinuxPlatform.h"
#include "foundation/LogWrapper.h"
#include "frontend/DhcpWiring.h"
#include "ui/IMVPXEConfiguratorDlg.h"

CIMVPXEConfiguratorApp::CIMVPXEConfiguratorApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("imv-pxe-tool"));
    setApplicationDisplayName(QStringLiteral("PXE Troubleshooting Tool"));
}

int CIMVPXEConfiguratorApp::InitInstance() {
    Platform::Linux::InstallLinuxPlatform();
    // A user's window may not write the product's log folder: it then logs in the user's
    // own state folder, and it never runs without a log.
    if (!Tessaly::InitializeLoggerWithFallback(L"IMV_PXE_Tool", Tessaly::UserStateLogFolder())) {
        QMessageBox::critical(nullptr, QStringLiteral("PXE Troubleshooting Tool"),
                              QStringLiteral("Unable to start Logging Engine: neither the product's log folder nor "
                                             "%1 can be written.")
                                  .arg(QString::fromStdWString(Tessaly::UserStateLogFolder())));
        return 3;
    }

    const Platform::Linux::KeaSettingsLoad load = Frontend::LoadKeaSettings();
    if (!load.ok) {
        QMessageBox::critical(
            nullptr, QStringLiteral("PXE Troubleshooting Tool"),
            QStringLiteral("Cannot use the settings file %1: %2")
                .arg(QString::fromUtf8(Platform::Linux::kDefaultToolSettingsFile), QString::fromStdString(load.error)));
        // The same status as for a failed log, so only the message box tells the two apart.
        return 3;
    }
    // A local object, so its destructor cancels and joins a worker still running before this
    // method returns.
    CIMVPXEConfiguratorDlg window(load.settings, Frontend::MakeLinuxMachinePorts());
    window.exec();
    // The dialog's result is dropped: the close button rejects the dialog, yet that is a normal
    // end.
    return 0;
}
