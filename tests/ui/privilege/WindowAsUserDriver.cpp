// The installed window's start as a user runs it (the application object, its logging and
// its production wiring), driven once the window is up: Troubleshoot pressed, then the
// verdict rows, the PXE server details and the status banner printed as one JSON document.
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "adapters/system/LinuxPlatform.h"
#include "controls/GridListCtrlEx.h"
#include "foundation/TextEncoding.h"
#include "frontend/LinuxMachine.h"
#include "ui/IMVPXEConfiguratorApp.h"
#include "ui/IMVPXEConfiguratorDlg.h"
#include "ui/PXETroubleshootDlg.h"

using namespace Diagnostics;

namespace {

constexpr int kTroubleshootButton = 1033;
constexpr int kVerdictList = 1035;

CIMVPXEConfiguratorDlg* VisibleWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<CIMVPXEConfiguratorDlg*>(widget); window && window->isVisible()) return window;
    }
    return nullptr;
}

void PressTroubleshootAndReport() {
    CIMVPXEConfiguratorDlg* window = nullptr;
    if (!QTest::qWaitFor([&] { return (window = VisibleWindow()) != nullptr; }, 30000)) {
        std::fprintf(stderr, "the window did not appear\n");
        QApplication::exit(4);
        return;
    }
    CPXETroubleshootDlg* page = window->PageHost()->TroubleshootPage();
    QWidget* button = page->Control(kTroubleshootButton);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    // The checks run off the window's thread (the helper may wait for a password).
    if (!QTest::qWaitFor([&] { return !window->WorkRunning(); }, 120000)) {
        std::fprintf(stderr, "the troubleshoot run did not end within two minutes\n");
        QApplication::exit(4);
        return;
    }

    using Tessaly::ToUtf8;
    nlohmann::json report;
    report["uid"] = static_cast<int>(::getuid());
    report["euid"] = static_cast<int>(::geteuid());
    report["bannerVisible"] = window->BannerVisible();
    report["banner"] = ToUtf8(window->BannerText());
    auto* list = qobject_cast<CGridListCtrlEx*>(page->Control(kVerdictList));
    report["rows"] = nlohmann::json::array();
    for (int row = 0; list != nullptr && row < list->GetItemCount(); ++row) {
        report["rows"].push_back({{"name", ToUtf8(list->GetItemText(row, 1))},
                                  {"status", ToUtf8(list->GetItemText(row, 2))},
                                  {"remarks", ToUtf8(list->GetItemText(row, 3))},
                                  {"icon", list->GetCellImage(row, 2)}});
    }
    report["pxeServerDetails"] = nlohmann::json::array();
    for (const DetailPair& pair : window->State().Store().pxeServerDetails)
        report["pxeServerDetails"].push_back({ToUtf8(pair.name), ToUtf8(pair.value)});
    std::printf("%s\n", report.dump().c_str());
    std::fflush(stdout);
    window->reject();
}

}  // namespace

int main(int argc, char** argv) {
    CIMVPXEConfiguratorApp app(argc, argv);
    QTimer::singleShot(0, &app, PressTroubleshootAndReport);
    Platform::Linux::InstallLinuxPlatform();
    return app.InitInstance(Frontend::MakeLinuxMachinePorts());
}
