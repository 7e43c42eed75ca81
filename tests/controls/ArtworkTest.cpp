/*
 * Checks the pictures and icons that the controls load, as built files and not as test doubles.
 * The fixture moves the process into the parent of the images folder, so that the relative names
 * resolve; the tests then read files through ReadPictureFile and decode them with Qt. Some tests
 * go beyond decoding and measure contrast, shape or opacity by looking at pixels. The last one
 * runs the gallery program as a separate process and inspects the picture it writes.
 */
#include <gtest/gtest.h>
#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

#include "ControlsTestSupport.h"
#include "controls/PictureEx.h"
#include "controls/PictureFiles.h"
#include "controls/StatusIcons.h"

namespace {

// The working directory of a program that runs from the build folder.
class BuiltPictures : public ::testing::Test {
protected:
    // The old directory is saved in the initializer list, before the body changes it. The current
    // directory belongs to the whole process, so tests of this fixture cannot share a process with
    // threads that use relative paths.
    BuiltPictures() : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(std::filesystem::path(IMV_IMAGES_DIR).parent_path());
    }
    ~BuiltPictures() override { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

// The list mixes forms on purpose to be kept: backslashes and a forward slash, and alert_orange
// beside alert_Orange. All of them must lead to a file, also on a system where paths use slashes
// and case matters.
TEST_F(BuiltPictures, EveryNamedPictureIsBuiltAndDecodes) {
    const wchar_t* names[] = {L"Images\\table-head-bg.png",
                              L"Images\\imrova.png",
                              L"Images\\delete_1.png",
                              L"Images\\minimize.png",
                              L"Images\\alert_orange.png",
                              L"Images\\alert_Orange.png",
                              L"Images\\alert_red.png",
                              L"Images\\success_tick.png",
                              L"Images\\images-skyBluePlain.png",
                              L"Images\\BKPicPxe.png",
                              L"Images\\computer.png",
                              L"Images\\troubleshoot.png",
                              L"Images\\troubleshoot_retry.png",
                              L"Images\\DHCPMainServer.png",
                              L"Images\\login_btn.png",
                              L"Images\\loader.gif",
                              L"Images\\dhcp.png",
                              L"Images\\show_password.png",
                              L"Images\\hide_password.png",
                              L"Images\\home.png",
                              L"Images\\BkContainer.png",
                              L"Images/UpdatePopup_bk.png",
                              L"Images\\back_btn.png"};
    for (const wchar_t* name : names) {
        const auto bytes = Controls::ReadPictureFile(name);
        // Fatal, because the next line dereferences the bytes. A picture that is found but cannot
        // be decoded is reported without stopping the loop.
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

// How many pixels of a picture drawn over a background stand out from it clearly
// (a difference of at least 60 in some channel).
int VisiblePixels(const QImage& background, const QImage& picture, QSize size) {
    // The background is stretched to the size of the button and made opaque, so transparent parts
    // of the picture leave its pixels as they are and count as no difference.
    QImage canvas = background.scaled(size).convertToFormat(QImage::Format_RGB32);
    const QImage untouched = canvas.copy();
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), size), picture);
    painter.end();
    int visible = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const QColor a(canvas.pixel(x, y));
            const QColor b(untouched.pixel(x, y));
            // The strongest channel decides, not the sum. For (40, 40, 40) against (90, 105, 40)
            // the differences are 50, 65 and 0, so the pixel counts with 65; three differences of
            // 50 would not count.
            const int difference =
                std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
            visible += difference >= 60 ? 1 : 0;
        }
    return visible;
}

// Returns a null image both when the file is missing and when it cannot be decoded, so callers
// assert on isNull before they measure anything.
QImage Built(const wchar_t* name) {
    const auto bytes = Controls::ReadPictureFile(name);
    return bytes ? QImage::fromData(*bytes) : QImage();
}

// The close cross sits on the main window's dark header and on the update dialog's
// light title band; on both it must show, at the sizes the windows give it.
TEST_F(BuiltPictures, CloseCrossShowsOnTheDarkHeaderAndTheLightTitleBand) {
    const QImage cross = Built(L"Images\\delete_1.png");
    const QImage header = Built(L"Images\\table-head-bg.png");
    const QImage band = Built(L"Images/UpdatePopup_bk.png");
    ASSERT_FALSE(cross.isNull() || header.isNull() || band.isNull());
    // The limit grows with the size: more than 13 visible pixels of 108 at 9 x 12, more than 32 of
    // 256 at 16 x 16 and more than 72 of 576 at 24 x 24.
    for (const QSize size : {QSize(9, 12), QSize(16, 16), QSize(24, 24)}) {
        SCOPED_TRACE(size.width());
        const int area = size.width() * size.height();
        // The header is darkest at its left and lightest at its right, where the
        // button sits; try the right end.
        const QImage headerEnd = header.copy(header.width() - 40, 10, 40, 40);
        const QImage bandEnd = band.copy(band.width() - 40, 0, 40, 36);
        EXPECT_GT(VisiblePixels(headerEnd, cross, size), area / 8) << "on the dark header";
        EXPECT_GT(VisiblePixels(bandEnd, cross, size), area / 8) << "on the light title band";
    }
}

// The Back button of the summary page is 93 x 18 dialog units with the caption in
// black: a wide, light face, not a small round icon stretched.
TEST_F(BuiltPictures, BackButtonIsAWideLightFace) {
    const QImage back = Built(L"Images\\back_btn.png");
    ASSERT_FALSE(back.isNull());
    // 93 x 18 is a ratio of about 5.2; asking for 4 leaves the artwork some freedom but still
    // rejects a square icon.
    EXPECT_GE(back.width(), 4 * back.height()) << "wide like a button (93 x 18)";
    EXPECT_GE(back.height(), 18);
    const QColor middle(back.pixel(back.width() / 2, back.height() / 2));
    EXPECT_GT(qGray(middle.rgb()), 200) << "black caption needs a light face";
}

TEST(StatusIcons, ApplicationIconHasEverySize) {
    const QIcon icon = Controls::ApplicationIcon();
    ASSERT_FALSE(icon.isNull());
    for (int size : {16, 32, 48, 256}) {
        const QImage image = icon.pixmap(size, size).toImage();
        // QIcon does not enlarge a pixmap beyond what it holds, so an exact match shows that the
        // icon really has a picture of this size. The loop below also depends on it, as it reads
        // pixels up to size.
        ASSERT_EQ(image.size(), QSize(size, size)) << size;
        int opaque = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) opaque += qAlpha(image.pixel(x, y)) > 200 ? 1 : 0;
        // More than half of the pixels must be nearly opaque, for example over 128 of 256 at size
        // 16. An empty or almost transparent picture would pass the size check alone.
        EXPECT_GT(opaque, size * size / 2) << size;
    }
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
    // The output path is absolute, as the temporary folder's path must stay valid after the cd in
    // the command. The offscreen platform lets the program run without a display. The paths stand
    // in single quotes and so must not contain one.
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
