// Runs the window's tests inside one QApplication on the offscreen platform, from the
// build folder that holds Images (the pages open their pictures relative to it).
#include <gtest/gtest.h>
#include <QApplication>
#include <cstdlib>
#include <filesystem>

#include "platform/linux/LinuxPlatform.h"

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::filesystem::current_path(std::filesystem::path(IMV_IMAGES_DIR).parent_path());
    Platform::Linux::InstallLinuxPlatform();
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
