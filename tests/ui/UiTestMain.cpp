// Runs the window's tests inside one QApplication, offscreen unless told otherwise,
// in the folder that holds Images/ as the tool is started.
#include <gtest/gtest.h>
#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "linux/LinuxPlatform.h"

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
    return RUN_ALL_TESTS();
}
