/*
 * Checks two label classes, a group box and a list box by rendering them over a strongly coloured
 * parent and looking at single pixels, colour counts and the bounds of the text. A pixel in the
 * parent's colour proves that a control left its background alone. The group box tests first fix
 * the layout arithmetic as a table and then use the same layout function to find where to sample
 * the painted box. The list box tests cover item painting and the rule that selections made from
 * code send no notification while those made by mouse or keyboard do.
 */
#include <gtest/gtest.h>
#include <QMouseEvent>

#include "ControlsTestSupport.h"
#include "controls/ListboxEx.h"
#include "controls/TransparentStatic.h"
#include "controls/XPGroupBox.h"

namespace {

using ControlsTest::CountPixels;
using ControlsTest::InkBounds;
using ControlsTest::PixelAt;
using ControlsTest::Render;

const QColor kParent(200, 30, 30);

// Shared fixture for the label and group box suites, which are aliases of it. Controls created
// with new on this parent are deleted along with it.
class OnColouredParent : public ::testing::Test {
protected:
    OnColouredParent() { ControlsTest::PaintPlain(parent, {400, 300}, kParent); }
    QWidget parent;
};

using TransparentStaticTest = OnColouredParent;

TEST_F(TransparentStaticTest, TextOverTheParentAndNoTraceOfALongerOldText) {
    auto* label = new CTransparentStatic(&parent);
    label->setGeometry(10, 10, 300, 20);
    label->textColor = Controls::MakeColorRef(0, 0, 255);
    label->SetText(L"A rather long label text that is replaced");
    QImage image = Render(parent);
    // Remembers how far the long text reached, as the yardstick for the short one below.
    const QRect longInk = InkBounds(image, QRect(10, 10, 300, 20), kParent);
    ASSERT_TRUE(longInk.isValid());
    EXPECT_GT(CountPixels(image, QRect(10, 10, 300, 20), QColor(0, 0, 255)), 0);

    label->SetText(L"Short");
    image = Render(parent);
    const QRect shortInk = InkBounds(image, QRect(10, 10, 300, 20), kParent);
    ASSERT_TRUE(shortInk.isValid());
    EXPECT_LT(shortInk.right(), longInk.right() - 100) << "the parent repainted under the old text";
    // This samples the label's last row: it covers y 10 to 29, and 12 + 17 = 29. Text written from
    // the top leaves that row free near the left edge.
    EXPECT_EQ(PixelAt(image, 12, 12 + 17), kParent) << "no background of its own";
}

TEST_F(TransparentStaticTest, FontWeightKeepsFaceAndSize) {
    auto* label = new CTransparentStatic(&parent);
    // A copy taken before the change, so that size and family can be compared with the label's
    // later font.
    const QFont before = label->font();
    label->SetFontWeight(600);
    EXPECT_EQ(label->font().weight(), QFont::DemiBold);
    EXPECT_EQ(label->font().pixelSize(), before.pixelSize());
    EXPECT_EQ(label->font().family(), before.family());
    label->SetFontWeight(700);
    EXPECT_EQ(label->font().weight(), QFont::Bold);
}

TEST_F(TransparentStaticTest, Static2CursorBrushAndFonts) {
    auto* link = new CTransparentStatic2(&parent);
    auto* plain = new CTransparentStatic2(&parent);
    link->setGeometry(10, 10, 100, 20);
    plain->setGeometry(10, 40, 100, 20);
    // This cursor is a data member that hides QWidget::cursor(), which is why the checks below
    // name the base class. The value reaches the widget when the pointer enters it, so the enter
    // event has to be sent before looking.
    link->cursor = QCursor(Qt::PointingHandCursor);
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(link, &enter);
    QCoreApplication::sendEvent(plain, &enter);
    EXPECT_EQ(link->QWidget::cursor().shape(), Qt::PointingHandCursor);
    // No cursor was assigned to this label, and entering it leaves the ordinary arrow.
    EXPECT_EQ(plain->QWidget::cursor().shape(), Qt::ArrowCursor);

    // Index 5 is the default and stands for the hollow brush, which fills nothing. The sampled
    // point 15, 45 is 5, 5 inside this label.
    EXPECT_EQ(plain->brushIndex, 5);
    EXPECT_EQ(PixelAt(Render(parent), 15, 45), kParent) << "hollow brush: the parent's pixels";
    plain->brushIndex = 0;
    EXPECT_EQ(PixelAt(Render(parent), 15, 45), QColor(Qt::white)) << "stock white brush";

    int clicks = 0;
    QObject::connect(link, &CTransparentStatic2::clicked, [&clicks] { ++clicks; });
    // A release of the left button is enough for a click: no press is sent beforehand.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), link->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(link, &release);
    EXPECT_EQ(clicks, 1);

    // Measured before the face and weight change, so the later comparison covers SetFontStyle and
    // EnlargeFont together.
    const int height = QFontMetrics(plain->font()).height();
    plain->SetFontStyle(700, L"Lato");
    EXPECT_EQ(plain->font().family(), QStringLiteral("Lato"));
    EXPECT_EQ(plain->font().weight(), QFont::Bold);
    plain->EnlargeFont();
    // Only more than 3 pixels of growth are demanded, which leaves room for the font's own metrics
    // to differ from the requested height.
    EXPECT_GT(QFontMetrics(plain->font()).height(), height + 3) << "cell height |height| + 6";
    EXPECT_EQ(plain->font().family(), QStringLiteral("Lato"));
}

// Dialog labels are often taller than their text; a static writes from the top.
TEST_F(TransparentStaticTest, BothLabelsWriteFromTheTopOfTheirRectangle) {
    auto* first = new CTransparentStatic(&parent);
    auto* second = new CTransparentStatic2(&parent);
    auto* centred = new CTransparentStatic2(&parent);
    // Names a horizontal alignment only. QLabel centres text vertically by default, which in an 80
    // pixel high label would put it near the middle, so the labels have to take care of the top
    // position themselves.
    centred->setAlignment(Qt::AlignHCenter);  // a centred static (SS_CENTER)
    const struct {
        QLabel* label;
        QRect place;
        bool centredHorizontally;
    } cases[] = {{first, QRect(10, 10, 300, 80), false},
                 {second, QRect(10, 100, 300, 80), false},
                 {centred, QRect(10, 190, 300, 80), true}};
    for (const auto& c : cases) {
        c.label->setGeometry(c.place);
        c.label->setText(QStringLiteral("Selected Scope IP: "));
    }
    first->textColor = second->textColor = centred->textColor = Controls::MakeColorRef(0, 0, 0);
    const QImage image = Render(parent);
    for (const auto& c : cases) {
        // The top coordinate, 10, 100 or 190, tells in a failure message which label was being
        // checked.
        SCOPED_TRACE(c.place.top());
        const QRect ink = InkBounds(image, c.place, kParent);
        ASSERT_TRUE(ink.isValid());
        EXPECT_LT(ink.top() - c.place.top(), 6) << "text at the top, not centred in 80 pixels";
        const int leftRoom = ink.left() - c.place.left();
        // QRect::right is the last column inside the rectangle, so both values count free columns
        // and can be compared directly.
        const int rightRoom = c.place.right() - ink.right();
        if (c.centredHorizontally) {
            EXPECT_LE(std::abs(leftRoom - rightRoom), 3);
        } else {
            EXPECT_LT(leftRoom, 4);
        }
    }
}

using GroupBoxTest = OnColouredParent;

// A box over the whole of a 300x120 host in the parent's colour: black frame, yellow caption
// bar, green body, blue caption text.
CXPGroupBox* ColouredBox(QWidget& host, int style) {
    ControlsTest::PaintPlain(host, {300, 120}, kParent);
    auto* box = new CXPGroupBox(&host);
    box->setGeometry(0, 0, 300, 120);
    box->SetBoxStyle(style)
        .SetBorderColor(Controls::MakeColorRef(0, 0, 0))
        .SetBackgroundColors(Controls::MakeColorRef(255, 255, 0), Controls::MakeColorRef(0, 255, 0))
        .SetTitleTextColor(Controls::MakeColorRef(0, 0, 255));
    return box;
}

TEST_F(GroupBoxTest, LayoutOfBothStylesAndAlignments) {
    // The layout works on the client area shrunk by 1 pixel on each side, giving a width of 199 -
    // 1 = 198.
    const QRect client(0, 0, 200, 100);  // R = 1, 1, 199, 99 (edges)
    struct Case {
        int style, alignment, tw, th;
        // The body stays empty in the classic style, where only the caption bar style separates it
        // from the caption.
        QRect caption, outline, body;
    };
    // Worked numbers: a centred caption starts at 1 + (198 - 50) / 2 = 75. Right-aligned it starts
    // at 199 - 10 - 50 = 139 in the classic style and at 199 - 2 - 50 = 147 in the bar style. The
    // classic frame's top is 1 + 14 / 2 = 8, leaving 99 - 8 = 91 in height. The bar style's body
    // starts at 1 + 14 + 4 = 19, or at 5 when the caption is empty.
    const Case cases[] = {
        // classic frame: caption 10 px in, frame top through the caption's middle
        {0, 0, 50, 14, QRect(11, 1, 50, 14), QRect(1, 8, 198, 91), QRect()},
        {0, 1, 50, 14, QRect(75, 1, 50, 14), QRect(1, 8, 198, 91), QRect()},
        {0, 2, 50, 14, QRect(139, 1, 50, 14), QRect(1, 8, 198, 91), QRect()},
        {0, 5, 50, 14, QRect(11, 1, 50, 14), QRect(1, 8, 198, 91), QRect()},
        {0, 0, 0, 0, QRect(11, 1, 0, 0), QRect(1, 1, 198, 98), QRect()},
        // caption bar: caption 2 px in and 2 down, body 18 px below R.top for th 14
        {1, 0, 50, 14, QRect(3, 3, 50, 14), QRect(1, 1, 198, 98), QRect(1, 19, 198, 80)},
        {1, 1, 50, 14, QRect(75, 3, 50, 14), QRect(1, 1, 198, 98), QRect(1, 19, 198, 80)},
        {1, 2, 50, 14, QRect(147, 3, 50, 14), QRect(1, 1, 198, 98), QRect(1, 19, 198, 80)},
        {1, 0, 0, 0, QRect(3, 3, 0, 0), QRect(1, 1, 198, 98), QRect(1, 5, 198, 94)},
    };
    for (const Case& c : cases) {
        // Layout is handed an alignment from 0 to 2, so the out-of-range 5 is turned into 0 here.
        // That the setter does the same is checked in the next test.
        const int alignment = c.alignment == 5 ? 0 : c.alignment;
        const auto geometry = CXPGroupBox::Layout(client, c.tw, c.th, c.style, alignment);
        EXPECT_EQ(geometry.caption, c.caption) << c.style << "/" << c.alignment;
        EXPECT_EQ(geometry.outline, c.outline) << c.style << "/" << c.alignment;
        EXPECT_EQ(geometry.body, c.body) << c.style << "/" << c.alignment;
    }
}

TEST_F(GroupBoxTest, SettersChainAndNormalise) {
    auto* box = new CXPGroupBox(&parent);
    box->SetBorderColor(0xE9E3E0).SetBackgroundColors(0xFFF9F4, 0xF8EDE0).SetTitleAlignment(5).SetTitle(L"Details");
    // An alignment outside the known values falls back to 0, which is left.
    EXPECT_EQ(box->TitleAlignment(), 0);
    // One space is added on either side of the title. Code that measures the caption has to use
    // TitleText, padding included, or its width comes out too small.
    EXPECT_EQ(box->TitleText(), QStringLiteral(" Details "));
    EXPECT_EQ(box->BorderColor(), 0xE9E3E0u);
    EXPECT_EQ(box->TitleBackColor(), 0xFFF9F4u);
    EXPECT_EQ(box->ClientBackColor(), 0xF8EDE0u);
    // The single-colour setter writes both the caption and the body colour, replacing the two set
    // above.
    box->SetBackgroundColor(0xFFFFFF).SetTitleAlignment(2).SetTitleBold(true).SetTitleItalic(true).SetTitleUnderline(
        true);
    EXPECT_EQ(box->TitleBackColor(), 0xFFFFFFu);
    EXPECT_EQ(box->ClientBackColor(), 0xFFFFFFu);
    EXPECT_EQ(box->TitleAlignment(), 2);
    EXPECT_EQ(box->TitleLogFont().weight, 700);
    EXPECT_TRUE(box->TitleLogFont().italic && box->TitleLogFont().underline);
    // The point size is set after the font, so it decides the final height: 12 points are passed
    // on as 120 tenths.
    box->SetTitleFont(L"A face name that is far longer than thirty-one characters", 0).SetTitlePointSize(12);
    // A Windows LOGFONT holds 32 characters for the face name including the terminator, which
    // leaves 31 for the name itself.
    EXPECT_EQ(box->TitleLogFont().faceName.size(), 31);
    EXPECT_EQ(box->TitleLogFont().height, Controls::PointTenthsToLogHeight(120));
}

TEST_F(GroupBoxTest, ClassicFrameWithEmptyCaptionIsFilledFromTheTop) {
    auto* box = new CXPGroupBox(&parent);
    box->setGeometry(20, 20, 200, 100);
    box->SetBorderColor(Controls::MakeColorRef(0, 0, 0)).SetBackgroundColor(Controls::MakeColorRef(0, 255, 0));
    const QImage image = Render(parent);
    // With no caption there is no text height to halve, so the frame's top stays at R.top. R spans
    // 1 to 199 in a box 200 wide, which makes 198 the last column painted.
    EXPECT_EQ(PixelAt(image, 20 + 100, 20 + 1), QColor(0, 0, 0)) << "top edge at R.top";
    EXPECT_EQ(PixelAt(image, 20 + 1, 20 + 50), QColor(0, 0, 0)) << "left edge at R.left";
    EXPECT_EQ(PixelAt(image, 20 + 198, 20 + 50), QColor(0, 0, 0)) << "right edge at R.right - 1";
    EXPECT_EQ(PixelAt(image, 20 + 100, 20 + 50), QColor(0, 255, 0)) << "body colour";
    EXPECT_EQ(PixelAt(image, 20 + 0, 20 + 50), kParent) << "outside R";
    EXPECT_EQ(PixelAt(image, 20 + 1, 20 + 1), kParent) << "rounded corner";
}

// "Current Values" of the update dialog: frame and caption over the background picture.
TEST_F(GroupBoxTest, TransparentBoxDrawsFrameAndCaptionOverTheParent) {
    const QColor frame(0, 0, 0);
    for (int style : {0, 1}) {
        SCOPED_TRACE(style);
        QWidget host;
        auto* box = ColouredBox(host, style);
        // The colours from the helper stay set, so the fill checks below prove that transparency
        // suppresses them, not that they were missing.
        box->SetTitle(L"Current Values").SetBackgroundTransparent(true);
        const QImage image = Render(host);
        // Repeats the measurement with the box's own font and padded title, so that the caption is
        // found without depending on the fonts installed.
        const QFontMetrics metrics(Controls::ToQFont(box->TitleLogFont()));
        const auto geometry =
            CXPGroupBox::Layout(box->rect(), metrics.horizontalAdvance(box->TitleText()), metrics.height(), style, 0);
        EXPECT_EQ(PixelAt(image, 150, 80), kParent) << "the body shows the parent";
        EXPECT_EQ(PixelAt(image, 1, 80), frame) << "left edge";
        // The title is left-aligned and short, so x 250 lies well to its right, where the edge
        // must be unbroken.
        EXPECT_EQ(PixelAt(image, 250, geometry.outline.top()), frame) << "top edge beside the caption";
        // Smoothed text blends blue with the red parent, so near-blue pixels count too. The limits
        // still exclude the parent, whose blue is 30 and red 200.
        int bluish = 0;
        // Widened by 1 pixel all round, since smoothing may spill slightly over the measured
        // rectangle.
        const QRect captionArea = geometry.caption.adjusted(-1, -1, 1, 1);
        for (int y = captionArea.top(); y <= captionArea.bottom(); ++y)
            for (int x = captionArea.left(); x <= captionArea.right(); ++x) {
                const QColor c = PixelAt(image, x, y);
                bluish += c.blue() > 150 && c.red() < 120 ? 1 : 0;
            }
        EXPECT_GT(bluish, 10) << "caption drawn";
        EXPECT_EQ(CountPixels(image, QRect(0, 0, 300, 120), QColor(255, 255, 0)), 0) << "no caption bar fill";
        EXPECT_EQ(CountPixels(image, QRect(0, 0, 300, 120), QColor(0, 255, 0)), 0) << "no body fill";
        // Only the classic frame runs through the caption's middle and needs a gap there. In the
        // bar style the outline's top is 2 pixels above the caption. The strip counted is one row
        // high and as wide as the caption.
        if (style == 0) {
            EXPECT_EQ(
                CountPixels(image, QRect(geometry.caption.left(), geometry.outline.top(), geometry.caption.width(), 1),
                            frame),
                0)
                << "the edge stops at the caption";
        }
    }
}

TEST_F(GroupBoxTest, CaptionPaintsInItsAlignedRectangleInBothStyles) {
    for (int style : {0, 1}) {
        for (int alignment : {0, 1, 2}) {
            // A fresh host for each of the six combinations, so no setting carries over from one
            // to the next.
            QWidget host;
            auto* box = ColouredBox(host, style);
            box->SetTitleAlignment(alignment).SetTitle(L"Details");
            const QImage image = Render(host);
            const QFontMetrics metrics(Controls::ToQFont(box->TitleLogFont()));
            const auto geometry = CXPGroupBox::Layout(box->rect(), metrics.horizontalAdvance(box->TitleText()),
                                                      metrics.height(), style, alignment);
            int inside = 0;
            int outside = 0;
            // The top 40 rows are enough to hold the caption in both styles, and scanning their
            // full width also catches text painted at the wrong alignment.
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 300; ++x) {
                    const QColor c = PixelAt(image, x, y);
                    // Takes only nearly pure blue, the solid core of the letters. The conditional
                    // expression then picks which of the two counters is incremented.
                    if (c.blue() > 200 && c.red() < 60 && c.green() < 60) {
                        (geometry.caption.adjusted(-1, -1, 1, 1).contains(x, y) ? inside : outside)++;
                    }
                }
            EXPECT_GT(inside, 0) << "style " << style << " alignment " << alignment;
            EXPECT_EQ(outside, 0) << "style " << style << " alignment " << alignment;
            if (style != 0) {
                EXPECT_EQ(PixelAt(image, 150, geometry.body.top()), QColor(0, 0, 0)) << "body outline";
                EXPECT_EQ(PixelAt(image, 150, geometry.body.top() + 10), QColor(0, 255, 0)) << "body colour";
                // Samples 20 pixels to the right of the caption, 2 rows above the body. A
                // right-aligned caption ends at column 296, and 316 would be outside the box, so x
                // 5 on the left is used instead.
                EXPECT_EQ(PixelAt(image, geometry.caption.right() + 20 < 297 ? geometry.caption.right() + 20 : 5,
                                  geometry.body.top() - 2),
                          QColor(255, 255, 0))
                    << "caption bar colour";
            } else {
                const int edge = geometry.outline.top();
                // Picks the side away from the caption: a right-aligned one ends at column 288,
                // too close to 290 for a clear reading, so the left end is sampled.
                const int x = alignment == 2 ? 5 : 290;
                EXPECT_EQ(PixelAt(image, x, edge), QColor(0, 0, 0)) << "frame top through the caption's middle";
            }
        }
    }
}

TEST(ListboxExTest, ItemsAreEightyPixelsHighWithTheirColours) {
    ListboxEx list;
    list.resize(200, 400);
    list.show();
    for (const wchar_t* text : {L"PXE Server", L"Antivirus", L"Firewall", L"PXE Media"}) list.AddItem(text);
    ASSERT_EQ(list.count(), 4);
    // The text is kept apart from the item's own, which stays empty, so it has to be read through
    // ItemText. A row that does not exist gives an empty string.
    EXPECT_EQ(list.item(2)->text(), QString()) << "the list text is empty";
    EXPECT_EQ(list.ItemText(2), L"Firewall");
    EXPECT_EQ(list.ItemText(9), L"");
    int total = 0;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list.visualItemRect(list.item(i)).height(), 80);
        total += list.visualItemRect(list.item(i)).height();
    }
    // Four items of 80 pixels need 320, which fits the list's height of 400 without scrolling.
    EXPECT_EQ(total, 320);

    list.setCurrentRow(1);
    // The viewport is grabbed, not the whole list, because visualItemRect gives viewport
    // coordinates.
    const QImage image = list.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect selected = list.visualItemRect(list.item(1));
    const QRect other = list.visualItemRect(list.item(2));
    // Two pixels in from the corner lies on the item's background, clear of the centred text.
    // Selected and unselected items have different backgrounds as well as different text colours.
    EXPECT_EQ(PixelAt(image, selected.left() + 2, selected.top() + 2), QColor(255, 255, 255));
    EXPECT_GT(CountPixels(image, selected, QColor(111, 161, 210)), 0) << "selected text colour";
    EXPECT_EQ(PixelAt(image, other.left() + 2, other.top() + 2), QColor(244, 249, 255));
    EXPECT_EQ(CountPixels(image, other, QColor(111, 161, 210)), 0);
    const QRect ink = InkBounds(image, other, QColor(244, 249, 255));
    ASSERT_TRUE(ink.isValid());
    EXPECT_LE(std::abs((ink.top() - other.top()) - (other.bottom() - ink.bottom())), 3) << "centred vertically";
}

}  // namespace

namespace {

// The summary page selects a category itself and then runs its handling once; only a
// user's selection may notify it.
TEST(ListboxExTest, OnlyAUsersSelectionNotifies) {
    ListboxEx list;
    list.resize(200, 400);
    for (const wchar_t* text : {L"PXE Server", L"Antivirus", L"Firewall", L"PXE Media"}) list.AddItem(text);
    list.show();
    std::vector<int> notified;
    // Records what GetCurSel returns inside the handler, to be compared with the announced index
    // at the end.
    std::vector<int> selectedDuringNotification;
    QObject::connect(&list, &ListboxEx::selChange, [&](int index) {
        notified.push_back(index);
        selectedDuringNotification.push_back(list.GetCurSel());
    });
    // Mouse events of an item view arrive at its viewport, so they are sent there and the
    // positions are in viewport coordinates. The press lists the left button as held, the release
    // lists none.
    const auto click = [&list](QPoint pos) {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, QPointF(pos), list.viewport()->mapToGlobal(QPointF(pos)), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(list.viewport(), &event);
        }
    };
    const auto centreOf = [&list](int row) { return list.visualItemRect(list.item(row)).center(); };

    EXPECT_EQ(list.GetCurSel(), -1);
    // SetCurSel returns the row it selected. Both it and the inherited setCurrentRow must stay
    // silent.
    EXPECT_EQ(list.SetCurSel(2), 2);
    list.setCurrentRow(3);
    EXPECT_EQ(list.GetCurSel(), 3);
    EXPECT_TRUE(notified.empty()) << "selections from code notify nobody";

    click(centreOf(1));
    EXPECT_EQ(notified, std::vector<int>{1});
    EXPECT_EQ(list.GetCurSel(), 1);
    // The current row does not change here, yet a second notification is expected, so the signal
    // cannot hang on a change of row alone.
    click(centreOf(1));
    EXPECT_EQ(notified, (std::vector<int>{1, 1})) << "the selected entry clicked again";

    // Keyboard selection counts as the user's too: Down moves from row 1 to row 2. Keys go to the
    // list itself, not to its viewport.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(&list, &down);
    EXPECT_EQ(notified, (std::vector<int>{1, 1, 2}));

    // The point is at y 4 * 80 + 20 = 340, below the last entry's end at 320 but still inside the
    // list.
    click(QPoint(10, 4 * ListboxEx::kItemHeight + 20));
    EXPECT_EQ(notified.size(), 3u) << "below the entries";
    EXPECT_EQ(list.GetCurSel(), 2) << "a click below the entries keeps the selection";
    // There are only four entries, so row 7 is refused with -1. The call also clears the selection
    // that was there, again without a notification.
    EXPECT_EQ(list.SetCurSel(7), -1);
    EXPECT_EQ(list.GetCurSel(), -1);
    EXPECT_EQ(notified.size(), 3u);
    // Equal sequences mean that the list had already stored the new row when it sent the signal,
    // so a handler may call GetCurSel instead of using the index.
    EXPECT_EQ(selectedDuringNotification, notified) << "the receiver reads the new selection";
}

}  // namespace
