// Runs the window's tests inside one QApplication, offscreen unless told otherwise,
// in the folder that holds Images/ as the tool is started.
#include <gtest/gtest.h>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "UserActions.h"
#include "adapters/system/LinuxPlatform.h"

int main(int argc, char** argv) {
    // Offscreen, on a full-HD screen of 96 dots per inch as the window is designed for
    // (the default offscreen screen is smaller and would shrink the window).
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform == nullptr || std::string(platform) == "offscreen")
        setenv("QT_QPA_PLATFORM", "offscreen:configfile=" IMV_OFFSCREEN_SCREEN, 1);
    std::filesystem::current_path(IMV_PICTURES_PARENT);
    // The message table gives the failure texts the window shows.
    Platform::Linux::InstallLinuxPlatform();
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // A message box no step of the test waits for would wait for an answer until the suite
    // times out: it fails the running test at once and is closed (as Cancel), so the test
    // goes on and ends.
    QTimer unexpectedBoxes;
    unexpectedBoxes.setInterval(50);
    QObject::connect(&unexpectedBoxes, &QTimer::timeout, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible() || UiTest::ModalScript::Awaits(box)) return;
        ADD_FAILURE() << "a message box the test did not expect opened: \"" << box->windowTitle().toStdString()
                      << "\": " << box->text().toStdString();
        box->done(QMessageBox::Cancel);
    });
    unexpectedBoxes.start();
    return RUN_ALL_TESTS();
}
