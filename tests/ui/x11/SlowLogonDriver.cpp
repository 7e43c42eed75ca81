// The real window in a process of its own on a real X server, for the test that drives it
// with real key presses and clicks (xdotool). Reads the agent's port, the user and the
// password and the D-Bus address of a systemd from standard input (never the command
// line), fills the login form, and
// prints one line when it is ready (where the password box and the close button are, in
// screen coordinates), one when a logon has shown the scope list, and one when it closes.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "adapters/system/LinuxPlatform.h"
#include "controls/GridListCtrlEx.h"
#include "foundation/TextEncoding.h"
#include "frontend/LinuxMachine.h"
#include "ui/IMVPXEConfiguratorDlg.h"
#include "ui/PXEScopeListDlg.h"
#include "ui/PXETroubleshootDlg.h"

namespace {

void Say(const nlohmann::json& line) {
    std::printf("%s\n", line.dump().c_str());
    std::fflush(stdout);
}

nlohmann::json Centre(QWidget* widget) {
    const QPoint centre = widget->mapToGlobal(widget->rect().center());
    return {centre.x(), centre.y()};
}

}  // namespace

int main(int argc, char** argv) {
    std::string port, user, password, systemBus;
    std::getline(std::cin, port);
    std::getline(std::cin, user);
    std::getline(std::cin, password);
    std::getline(std::cin, systemBus);

    std::filesystem::current_path(IMV_PICTURES_PARENT);  // where Images/ is, as the tool is started
    Platform::Linux::InstallLinuxPlatform();
    QApplication application(argc, argv);
    Platform::Linux::KeaSettings settings;
    settings.port = static_cast<std::uint16_t>(std::stoi(port));
    settings.scheme = Platform::Linux::KeaScheme::Http;
    int exitCode = 0;
    {
        CIMVPXEConfiguratorDlg window(Frontend::MakeKeaServerPorts(settings),
                                      Frontend::MakeLinuxMachinePorts(systemBus));
        CPXETroubleshootDlg* page = window.PageHost()->TroubleshootPage();
        qobject_cast<QComboBox*>(page->Control(1051))->setEditText(QStringLiteral("127.0.0.1"));
        qobject_cast<QLineEdit*>(page->Control(1053))->setText(QString::fromStdString(user));
        auto* passwordBox = qobject_cast<QLineEdit*>(page->Control(1054));
        passwordBox->setText(QString::fromStdString(password));

        QTimer ready;
        ready.setSingleShot(true);
        QObject::connect(&ready, &QTimer::timeout, [&] {
            window.activateWindow();
            passwordBox->setFocus();
            Say({{"ready", true},
                 {"password", Centre(passwordBox)},
                 {"close", Centre(window.findChild<QWidget*>(QStringLiteral("1027")))}});
        });
        QTimer watch;
        bool reported = false;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (reported || window.CurrentPage() != PageIndex::ScopeList || window.WorkRunning()) return;
            reported = true;
            Say({{"scopes", window.PageHost()->ScopeListPage()->ScopeList()->GetItemCount()},
                 {"banner", Tessaly::ToUtf8(window.BannerText())}});
        });
        window.show();
        ready.start(300);
        watch.start(20);
        exitCode = window.exec() == QDialog::Rejected ? 0 : 1;
    }
    Say({{"closed", true}});
    return exitCode;
}
