/*
 * Drives a picture button with synthetic mouse, leave and enable events, then reads its look back
 * from pixels of the rendered parent. The fixture writes four solid pictures in different colours,
 * so a single sampled pixel tells which state's picture is on show, and the parent's own colour
 * means that nothing was painted there. A test first gives the button its pictures and caption
 * with SetImages, then sends events and compares both the reported state and the face. The caption
 * is checked apart from that, by counting or bounding the pixels that differ from the face.
 */
#include <gtest/gtest.h>
#include <QMouseEvent>

#include "ControlsTestSupport.h"
#include "controls/JpegButton.h"

namespace {

using ControlsTest::CountPixels;
using ControlsTest::InkBounds;
using ControlsTest::PixelAt;
using ControlsTest::Render;

const QColor kParent(10, 20, 30);
const QColor kHoverFace(0, 160, 0);
const QColor kNormalFace(200, 0, 0);
const QColor kPressedFace(0, 0, 200);
const QColor kDisabledFace(220, 220, 0);

// Delivers the event synchronously, so the caller can check the state on the next line. Only a
// press lists the button among those held down: on a release it is the cause of the event but is
// no longer held, and a move carries no button at all.
void Send(QWidget& widget, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::NoButton) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent event(type, QPointF(pos), widget.mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

void SendLeave(QWidget& widget) {
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(&widget, &event);
}

class JpegButtonTest : public ::testing::Test {
protected:
    // The parent is declared before the button, so it already exists when its address is passed
    // here. It owns the button, which is why the raw pointer is not deleted. The picture files
    // must be on disk before a test calls SetImages.
    JpegButtonTest() : button(new CJpegButton(&parent)) {
        dir.WriteSolidPicture("Images/hover.png", {8, 8}, kHoverFace);
        dir.WriteSolidPicture("Images/normal.png", {8, 8}, kNormalFace);
        dir.WriteSolidPicture("Images/pressed.png", {8, 8}, kPressedFace);
        dir.WriteSolidPicture("Images/disabled.png", {8, 8}, kDisabledFace);
        ControlsTest::PaintPlain(parent, {140, 50}, kParent);
        button->setGeometry(10, 10, 120, 30);
    }
    // A corner of the face, away from the caption.
    QColor Face() {
        // The point 12, 12 of the parent is 2, 2 inside the button, which sits at 10, 10.
        // Rendering the parent instead of the button lets an unpainted face show up as the
        // parent's colour.
        const QImage image = Render(parent);
        return PixelAt(image, 12, 12);
    }

    ControlsTest::ScopedWorkingDir dir;
    QWidget parent;
    CJpegButton* button;
};

TEST_F(JpegButtonTest, FaceFollowsThePointerAndShowsNormalAfterAClick) {
    // The hover picture comes before the normal one in the argument list. This overload takes no
    // pressed or disabled picture.
    ASSERT_TRUE(button->SetImages(L"Images\\hover.png", L"Images\\normal.png", L"Go"));
    EXPECT_EQ(button->State(), Normal);
    EXPECT_EQ(Face(), kNormalFace);

    Send(*button, QEvent::MouseMove, {20, 15});
    EXPECT_EQ(button->State(), Hover);
    EXPECT_EQ(Face(), kHoverFace);

    SendLeave(*button);
    EXPECT_EQ(Face(), kNormalFace);

    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
    // The leave put the face back to normal, so the pointer has to move in again for the press to
    // start from the hover look.
    Send(*button, QEvent::MouseMove, {20, 15});
    Send(*button, QEvent::MouseButtonPress, {20, 15}, Qt::LeftButton);
    EXPECT_EQ(button->State(), Pressed);
    EXPECT_EQ(Face(), kHoverFace) << "two pictures only: pressing keeps the last look";
    Send(*button, QEvent::MouseButtonRelease, {20, 15}, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button->State(), Normal) << "after a click the face is normal while the pointer rests";
    EXPECT_EQ(Face(), kNormalFace);
    Send(*button, QEvent::MouseMove, {21, 15});
    EXPECT_EQ(Face(), kHoverFace) << "until the pointer moves again";
}

TEST_F(JpegButtonTest, FourPicturesShowPressedAndDisabledWithAGreyCaption) {
    button->SetWhiteText();
    ASSERT_TRUE(button->SetImages(L"Images\\hover.png", L"Images\\normal.png", L"Images\\pressed.png",
                                  L"Images\\disabled.png", L"Troubleshoot"));
    // The button's geometry in parent coordinates, since the rendered image is the parent's.
    const QRect captionArea(10, 10, 120, 30);
    // None of the four faces is white, so a white pixel inside the button can only belong to the
    // caption.
    EXPECT_GT(CountPixels(Render(parent), captionArea, Qt::white), 0) << "white caption while enabled";

    Send(*button, QEvent::MouseButtonPress, {20, 15}, Qt::LeftButton);
    EXPECT_EQ(Face(), kPressedFace);
    Send(*button, QEvent::MouseButtonRelease, {20, 15}, Qt::LeftButton);

    button->setEnabled(false);
    EXPECT_EQ(button->State(), Disabled);
    QImage image = Render(parent);
    EXPECT_EQ(PixelAt(image, 12, 12), kDisabledFace);
    EXPECT_GT(CountPixels(image, captionArea, QColor(0x80, 0x80, 0x80)), 0) << "grey caption";
    EXPECT_EQ(CountPixels(image, captionArea, Qt::white), 0);

    button->setEnabled(true);
    EXPECT_EQ(button->State(), Normal);
    image = Render(parent);
    EXPECT_EQ(PixelAt(image, 12, 12), kNormalFace);
    EXPECT_GT(CountPixels(image, captionArea, Qt::white), 0);
}

TEST_F(JpegButtonTest, DisabledFaceStaysWhateverThePointerDoes) {
    ASSERT_TRUE(button->SetImages(L"Images\\hover.png", L"Images\\normal.png", L"Images\\pressed.png",
                                  L"Images\\disabled.png", L"Troubleshoot"));
    // Disabled while the pointer rests on it (the page disables the button it runs).
    Send(*button, QEvent::MouseMove, {20, 15});
    // Stops the test here unless hovering worked, because the checks below are about leaving a
    // disabled button from the hover look.
    ASSERT_EQ(Face(), kHoverFace);
    button->setEnabled(false);
    SendLeave(*button);
    EXPECT_EQ(button->State(), Disabled);
    EXPECT_EQ(Face(), kDisabledFace) << "leaving must not bring back the normal face";
    Send(*button, QEvent::MouseMove, {21, 15});
    EXPECT_EQ(Face(), kDisabledFace);
    button->setEnabled(true);
    EXPECT_EQ(Face(), kNormalFace);

    // Disabled by its own click handler: the release must not paint over it.
    QObject::connect(button, &QAbstractButton::clicked, button, [this] { button->setEnabled(false); });
    Send(*button, QEvent::MouseButtonPress, {20, 15}, Qt::LeftButton);
    Send(*button, QEvent::MouseButtonRelease, {20, 15}, Qt::LeftButton);
    SendLeave(*button);
    EXPECT_EQ(Face(), kDisabledFace);

    // Pictures given to a button that is already disabled.
    CJpegButton late(&parent);
    late.setGeometry(10, 10, 120, 30);
    late.setEnabled(false);
    late.SetImages(L"Images\\hover.png", L"Images\\normal.png", L"Images\\pressed.png", L"Images\\disabled.png",
                   L"Late");
    EXPECT_EQ(late.State(), Disabled);
    EXPECT_EQ(Face(), kDisabledFace);
}

TEST_F(JpegButtonTest, CaptionIsCentredFromHalfHeightMinusHalfFontHeight) {
    // Both halves are rounded down before subtracting: 30 / 2 - 15 / 2 = 15 - 7 = 8, and 31 / 2 -
    // 13 / 2 = 15 - 6 = 9. The rectangle keeps the full client height, so its bottom lies below
    // the client area.
    EXPECT_EQ(CJpegButton::CaptionLayoutRect({100, 30}, 15), QRectF(0, 8, 100, 30));
    EXPECT_EQ(CJpegButton::CaptionLayoutRect({100, 31}, 13), QRectF(0, 9, 100, 31));

    ASSERT_TRUE(button->SetImages(L"Images\\hover.png", L"Images\\normal.png", L"Login"));
    const int fontHeight = button->CaptionFont().height;
    EXPECT_EQ(fontHeight, std::abs(Controls::DefaultGuiLogFont().height) + 2);
    EXPECT_EQ(button->CaptionFont().weight, 700);
    EXPECT_EQ(button->CaptionFont().faceName, QStringLiteral("Lato"));

    const QImage image = Render(parent);
    // Whatever differs from the normal face inside the button counts as caption.
    const QRect ink = InkBounds(image, QRect(10, 10, 120, 30), kNormalFace);
    ASSERT_TRUE(ink.isValid());
    const QRectF layout = CJpegButton::CaptionLayoutRect({120, 30}, fontHeight);
    // Glyphs begin somewhat below the top of their line, so the first inked row may lie up to half
    // a font height under the layout's top.
    EXPECT_GE(ink.top() - 10, layout.top()) << "the caption starts at the layout rectangle's top";
    EXPECT_LE(ink.top() - 10, layout.top() + fontHeight / 2);
    const int leftMargin = ink.left() - 10;
    // The button's last column is 10 + 120 - 1 = 129, so this counts the free columns right of the
    // ink, just as leftMargin counts those on the left.
    const int rightMargin = 10 + 120 - 1 - ink.right();
    EXPECT_LE(std::abs(leftMargin - rightMargin), 2) << "centred horizontally";
}

TEST_F(JpegButtonTest, MissingPicturesLeaveTheButtonBlankAndWorking) {
    // A single state picture is refused before SetImages has run, even though the file exists.
    EXPECT_FALSE(button->LoadStateImage(L"Images\\normal.png", Normal)) << "not prepared yet";
    EXPECT_FALSE(button->SetImages(L"Images\\nope.png", L"Images\\nope2.png", L"Go"));
    EXPECT_EQ(Face(), kParent);
    Send(*button, QEvent::MouseMove, {20, 15});
    EXPECT_EQ(Face(), kParent);
    int clicks = 0;
    // The clicked signal does not depend on pictures: a press and release still count once on a
    // blank button.
    QObject::connect(button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
    Send(*button, QEvent::MouseButtonPress, {20, 15}, Qt::LeftButton);
    Send(*button, QEvent::MouseButtonRelease, {20, 15}, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

}  // namespace
