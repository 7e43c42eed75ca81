#include <QImageReader>
#include <cstdlib>
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "controls/PictureEx.h"
#include "controls/PictureFiles.h"
#include "controls/StatusIcons.h"

namespace {

// The working directory of a program that runs from the build folder.
class BuiltPictures : public ::testing::Test {
protected:
    BuiltPictures() : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(std::filesystem::path(IMV_IMAGES_DIR).parent_path());
    }
    ~BuiltPictures() override { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

TEST_F(BuiltPictures, EveryNamedPictureIsBuiltAndDecodes) {
    const wchar_t* names[] = {
        L"Images\\table-head-bg.png", L"Images\\imrova.png",        L"Images\\delete_1.png",
        L"Images\\minimize.png",      L"Images\\alert_orange.png",  L"Images\\alert_Orange.png",
        L"Images\\alert_red.png",     L"Images\\success_tick.png",  L"Images\\images-skyBluePlain.png",
        L"Images\\BKPicPxe.png",      L"Images\\computer.png",      L"Images\\troubleshoot.png",
        L"Images\\troubleshoot_retry.png", L"Images\\DHCPMainServer.png", L"Images\\login_btn.png",
        L"Images\\loader.gif",        L"Images\\dhcp.png",          L"Images\\show_password.png",
        L"Images\\hide_password.png", L"Images\\home.png",          L"Images\\BkContainer.png",
        L"Images/UpdatePopup_bk.png", L"Images\\back_btn.png"};
    for (const wchar_t* name : names) {
        const auto bytes = Controls::ReadPictureFile(name);
        ASSERT_TRUE(bytes.has_value()) << Tessaly::ToUtf8(name);
        EXPECT_FALSE(QImage::fromData(*bytes).isNull()) << Tessaly::ToUtf8(name);
    }
}

TEST_F(BuiltPictures, LoaderAnimationPlaysOnWhite) {
    CPictureEx loader;
    ASSERT_TRUE(loader.LoadAnimation(L"Images\\loader.gif"));
    EXPECT_GT(loader.FrameCount(), 1);
    EXPECT_GT(CPictureEx::DisplayDelayMs(loader.FrameDelay(0)), 40);
}

TEST(StatusIcons, BothListsHoldSixIconsOfTwentyPixels) {
    for (const auto& list : {Controls::VerdictIconList(), Controls::ScopeIconList()}) {
        ASSERT_EQ(list.size(), 6u);
        for (const QPixmap& icon : list) {
            ASSERT_FALSE(icon.isNull());
            EXPECT_EQ(icon.size(), QSize(20, 20));
        }
    }
    // Index 4 differs between the lists: blue circle versus computer tower.
    EXPECT_NE(Controls::VerdictIconList()[4].toImage(), Controls::ScopeIconList()[4].toImage());
}

TEST(Gallery, RendersEveryControlIntoOnePicture) {
    TestSupport::TempDir dir;
    const auto output = dir.path() / "controls.png";
    const std::string command = "cd '" + std::filesystem::path(IMV_IMAGES_DIR).parent_path().string() +
                                "' && QT_QPA_PLATFORM=offscreen '" + IMV_GALLERY_PROGRAM + "' '" + output.string() +
                                "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const QImage image(QString::fromStdString(output.string()));
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 600);
    EXPECT_GT(image.height(), 400);
}

}  // namespace
