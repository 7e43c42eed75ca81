#include "ui/IMVPXEConfiguratorApp.h"

#include <QIcon>
#include <QMessageBox>

#include "foundation/LogWrapper.h"
#include "ui/IMVPXEConfiguratorDlg.h"

CIMVPXEConfiguratorApp::CIMVPXEConfiguratorApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("imv-pxe-tool"));
    setApplicationDisplayName(QStringLiteral("PXE Troubleshooting Tool"));
}

int CIMVPXEConfiguratorApp::InitInstance(Frontend::MachinePorts machine) {
    // A user's window may not write the product's log folder: it then logs in the user's
    // own state folder, and it never runs without a log.
    if (!Tessaly::InitializeLoggerWithFallback(L"IMV_PXE_Tool", Tessaly::UserStateLogFolder())) {
        QMessageBox::critical(nullptr, QStringLiteral("PXE Troubleshooting Tool"),
                              QStringLiteral("Unable to start Logging Engine: neither the product's log folder nor "
                                             "%1 can be written.")
                                  .arg(QString::fromStdWString(Tessaly::UserStateLogFolder())));
        return 3;
    }

    const Frontend::DhcpServerPortsLoad load = machine.dhcpServer({});
    if (!load.ok) {
        QMessageBox::critical(
            nullptr, QStringLiteral("PXE Troubleshooting Tool"),
            QStringLiteral("Cannot use the settings file %1: %2")
                .arg(QString::fromStdString(machine.settingsFile), QString::fromStdString(load.error)));
        return 3;
    }
    CIMVPXEConfiguratorDlg window(load.ports, std::move(machine));
    window.exec();
    return 0;
}
