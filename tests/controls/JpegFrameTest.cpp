/*
 * Checks a frame that paints either a stretched picture or a filled, outlined box, with text on
 * top, through its handler object. Settings such as colours, border and corner radius are written
 * to the handler, SetImage then supplies picture and text, and nothing is painted before that
 * call. The tests render the parent and compare pixels at chosen edges and corners, while the text
 * rectangle and the rounded path are also checked as plain geometry.
 */
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "controls/JpegFrame.h"

namespace {

using ControlsTest::CountPixels;
using ControlsTest::InkBounds;
using ControlsTest::PixelAt;
using ControlsTest::Render;

const QColor kParent(10, 20, 30);
constexpr Controls::Argb kFill = 0xFFFFFAF5;
constexpr Controls::Argb kBorder = 0xFFCF7E38;

class JpegFrameTest : public ::testing::Test {
protected:
    JpegFrameTest() : frame(new CJpegFrame(&parent)) {
        ControlsTest::PaintPlain(parent, {520, 60}, kParent);
        frame->setGeometry(10, 10, 500, 40);
    }
    // Configures the handler first and calls SetImage last, which is what makes the box appear.
    // With an empty picture path the call still has to succeed, since the box needs no picture.
    // The radius is narrowed to eight bits, so it must stay within 0 to 255.
    void MakeBanner(int radius) {
        CJpegHadler& banner = frame->Handler();
        banner.boxed = true;
        banner.fillColor = kFill;
        banner.borderColor = kBorder;
        banner.borderWidth = 2;
        banner.textIndent = 40;
        banner.cornerRadius = static_cast<std::uint8_t>(radius);
        EXPECT_TRUE(frame->SetImage(L"", L"DHCP Server Connected Successfully!", 0xFF000000));
    }
    // Pixel of the frame at frame coordinates.
    QColor At(const QImage& image, int x, int y) { return PixelAt(image, 10 + x, 10 + y); }

    ControlsTest::ScopedWorkingDir dir;
    QWidget parent;
    CJpegFrame* frame;
};

TEST_F(JpegFrameTest, BoxedTextRectangleFollowsBorderAndIndent) {
    MakeBanner(5);
    // Text starts at x 2 + 40 = 42, border plus indent, and runs to the right end of the frame:
    // 500 - 42 = 458. Vertically it spans 2 to 39, which is 37 high.
    EXPECT_EQ(frame->Handler().BoxTextRect({500, 40}), QRectF(42, 2, 458, 37));
}

TEST_F(JpegFrameTest, BannerIsARoundedOutlinedBoxWithTextLeftAlignedAfterTheIndent) {
    MakeBanner(5);
    const QImage image = Render(parent);
    const QColor fill = Controls::FromArgb(kFill);
    const QColor border = Controls::FromArgb(kBorder);
    EXPECT_EQ(At(image, 0, 0), kParent) << "rounded corner: the parent shows";
    EXPECT_EQ(At(image, 499, 39), kParent);
    EXPECT_EQ(At(image, 0, 20), border) << "left edge";
    EXPECT_EQ(At(image, 499, 20), border) << "right edge on the last column";
    EXPECT_EQ(At(image, 250, 0), border) << "top edge";
    EXPECT_EQ(At(image, 250, 39), border) << "bottom edge on the last row";
    EXPECT_EQ(At(image, 20, 20), fill) << "the indent stays empty";

    // The search area is inset by 3 pixels on the four sides, so the border, 2 pixels wide, is not
    // taken for text.
    const QRect ink = InkBounds(image, QRect(10 + 3, 10 + 3, 494, 34), fill);
    ASSERT_TRUE(ink.isValid());
    EXPECT_GE(ink.left() - 10, 42);
    EXPECT_LE(ink.left() - 10, 46) << "left-aligned at x 42";
    const int above = ink.top() - 10 - 2;
    // QRect::bottom is the last inked row, so 1 is added to get the edge below it. The gap is then
    // measured to the text rectangle's lower edge, 2 + 37 = 39.
    const int below = 2 + 37 - (ink.bottom() - 10 + 1);
    EXPECT_LE(std::abs(above - below), 4) << "vertically centred in y 2..39";
}

TEST_F(JpegFrameTest, RadiusZeroGivesSquareCorners) {
    MakeBanner(0);
    const QImage image = Render(parent);
    const QColor border = Controls::FromArgb(kBorder);
    EXPECT_EQ(At(image, 0, 0), border);
    EXPECT_EQ(At(image, 499, 0), border);
    EXPECT_EQ(At(image, 0, 39), border);
    EXPECT_EQ(At(image, 499, 39), border);
}

TEST_F(JpegFrameTest, RoundRectPathRunsThroughTheCornersAndArcs) {
    const QPainterPath square = CJpegHadler::RoundRectPath(QRect(0, 0, 500, 40), 0);
    EXPECT_EQ(square.boundingRect(), QRectF(0, 0, 500, 40));
    EXPECT_TRUE(square.contains(QPointF(0.5, 0.5)));
    const QPainterPath rounded = CJpegHadler::RoundRectPath(QRect(0, 0, 500, 40), 5);
    EXPECT_EQ(rounded.boundingRect(), QRectF(0, 0, 500, 40));
    // The arc's centre is 5, 5, and this point is about 6.4 away from it, beyond the radius of 5.
    // The opposite corner below is the mirror image, with its centre at 495, 35.
    EXPECT_FALSE(rounded.contains(QPointF(0.5, 0.5))) << "corner cut by the arc";
    EXPECT_TRUE(rounded.contains(QPointF(5, 5)));
    EXPECT_FALSE(rounded.contains(QPointF(499.5, 39.5)));
}

TEST_F(JpegFrameTest, PictureIsStretchedWithCentredText) {
    // A 7 by 3 picture has quite another shape than the 500 by 40 frame, so finding its colour in
    // both opposite corners shows that it is stretched without keeping its proportions.
    dir.WriteSolidPicture("Images/band.png", {7, 3}, QColor(0, 128, 255));
    EXPECT_TRUE(frame->SetImage(L"Images\\band.png", L"Title", 0xFF000000));
    const QImage image = Render(parent);
    EXPECT_EQ(At(image, 0, 0), QColor(0, 128, 255));
    EXPECT_EQ(At(image, 499, 39), QColor(0, 128, 255));
    const QRect ink = InkBounds(image, QRect(10, 10, 500, 40), QColor(0, 128, 255));
    ASSERT_TRUE(ink.isValid());
    EXPECT_LE(std::abs((ink.left() - 10) - (500 - (ink.right() - 10 + 1))), 2) << "centred";
}

TEST_F(JpegFrameTest, NothingIsPaintedWithoutSetImageAndAMissingPictureKeepsTheBox) {
    frame->Handler().boxed = true;
    frame->Handler().fillColor = kFill;
    // Handler settings alone paint nothing: the whole 500 by 40 area still has the parent's
    // colour.
    EXPECT_EQ(CountPixels(Render(parent), QRect(10, 10, 500, 40), kParent), 500 * 40);

    // In boxed mode a picture that cannot be loaded is no failure: the call returns true and the
    // fill is painted without it.
    EXPECT_TRUE(frame->SetImage(L"Images\\missing.png", L"", 0xFF000000));
    EXPECT_FALSE(frame->Handler().HasImage());
    EXPECT_EQ(At(Render(parent), 250, 20), Controls::FromArgb(kFill));
}

TEST_F(JpegFrameTest, HandlerRefusesWithoutWindowAndKeepsTextOnAFailedLoad) {
    CJpegHadler handler;
    EXPECT_FALSE(handler.Attach(nullptr));
    // Without a window the call is refused before the text is stored. Once attached, the same call
    // still returns false for the missing picture, but the text is kept.
    EXPECT_FALSE(handler.LoadImage(L"Images\\x.png", L"text", 0xFF000000));
    EXPECT_TRUE(handler.Text().empty());
    ASSERT_TRUE(handler.Attach(frame));
    EXPECT_EQ(handler.FontDescription().faceName, QStringLiteral("Lato"));
    EXPECT_EQ(handler.FontDescription().weight, 400);
    EXPECT_FALSE(handler.LoadImage(L"Images\\x.png", L"text", 0xFF000000));
    EXPECT_EQ(handler.Text(), L"text");
}

}  // namespace
