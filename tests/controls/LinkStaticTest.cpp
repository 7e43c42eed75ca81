/*
 * Checks a label whose text can hold links: how its markup is cut into segments, how it is
 * painted, and how it answers the mouse, the keyboard and cursor movement. Apart from the parsing
 * table, the tests share a fixture that places the label on a parent of one plain colour, so
 * whatever differs from that colour counts as ink. Events go straight to the label in its own
 * coordinates, while the pixel checks look at the rendered parent and so need the label's offset
 * added.
 */
#include <gtest/gtest.h>
#include <QKeyEvent>
#include <QMouseEvent>

#include "ControlsTestSupport.h"
#include "controls/LinkStatic.h"

namespace {

using ControlsTest::CountPixels;
using ControlsTest::InkBounds;
using ControlsTest::Render;
using Segment = CLinkStatic::Segment;

TEST(LinkStaticMarkup, LinksAreFoundAndTheMarkupDropped) {
    // The number in a segment is the link's index, counted from 0 in reading order, or -1 for
    // plain text. An unclosed link runs to the end of the text, and a stray closing tag vanishes
    // so that the text on both sides forms one segment. A longer tag name or a tag without its
    // closing bracket stays visible as typed.
    const struct {
        const char* markup;
        std::vector<Segment> segments;
    } cases[] = {
        {"<a>View Details</a>", {{"View Details", 0}}},
        {"<A HREF=\"x\">View Scope List</A>", {{"View Scope List", 0}}},
        {"See <a id=\"one\">one</a> and <a>two</a>.", {{"See ", -1}, {"one", 0}, {" and ", -1}, {"two", 1}, {".", -1}}},
        {"no links at all", {{"no links at all", -1}}},
        {"<a>unclosed", {{"unclosed", 0}}},
        {"stray</a> close", {{"stray close", -1}}},
        {"<abbr>not a link</abbr>", {{"<abbr>not a link</abbr>", -1}}},
        {"<a", {{"<a", -1}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CLinkStatic::ParseMarkup(QString::fromUtf8(c.markup)), c.segments) << c.markup;
    }
}

class LinkStaticTest : public ::testing::Test {
protected:
    // The label is created as a child of parent, so Qt deletes it with the parent and the fixture
    // needs no cleanup.
    LinkStaticTest() : link(new CLinkStatic(&parent)) {
        ControlsTest::PaintPlain(parent, {300, 100}, kParent);
        link->setGeometry(10, 10, 200, 40);
        // Plain text is pure black here, which lets a test prove that none of it was drawn by
        // counting black pixels.
        link->textColor = Controls::MakeColorRef(0, 0, 0);
        link->setText(QStringLiteral("<a>View Details</a>"));
        parent.show();
    }
    void Mouse(QEvent::Type type, QPoint pos) {
        // Follows Qt's rules for mouse events: a move names no button, and a release names the
        // button that went up while the set of held buttons is already empty.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent event(type, QPointF(pos), link->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
        // sendEvent returns after the event was handled, so a test can check the effect on its
        // next line.
        QCoreApplication::sendEvent(link, &event);
    }
    void Click(QPoint pos) {
        Mouse(QEvent::MouseButtonPress, pos);
        Mouse(QEvent::MouseButtonRelease, pos);
    }

    const QColor kParent{230, 240, 250};
    // Must stay declared before link, whose initialiser hands this widget's address to the label.
    QWidget parent;
    CLinkStatic* link;
};

TEST_F(LinkStaticTest, ShowsTheLinkTextInTheLinkLookFromTheTop) {
    EXPECT_EQ(link->ShownText(), QStringLiteral("View Details"));
    EXPECT_EQ(link->LinkCount(), 1);
    const QRect place(10, 10, 200, 40);
    const QImage image = Render(parent);
    const QRect ink = InkBounds(image, place, kParent);
    ASSERT_TRUE(ink.isValid());
    EXPECT_LT(ink.top() - place.top(), 6) << "from the top of the rectangle";
    EXPECT_LT(ink.left() - place.left(), 4);
    EXPECT_GT(CountPixels(image, place, link->linkColor), 10) << "link colour";
    EXPECT_EQ(CountPixels(image, place, QColor(0, 0, 0)), 0) << "no text in the plain colour";
    // The underline: a row of link-coloured pixels as wide as most of the text.
    const QRect linkRect = link->LinkRect(0).translated(place.topLeft());
    // The longest run wins because the underline's exact row is not known. For a link 80 pixels
    // wide the count must exceed 60.
    int longestRow = 0;
    for (int y = linkRect.top(); y <= linkRect.bottom(); ++y) {
        longestRow =
            std::max(longestRow, CountPixels(image, QRect(linkRect.left(), y, linkRect.width(), 1), link->linkColor));
    }
    EXPECT_GT(longestRow, linkRect.width() * 3 / 4) << "underlined";
    // The markup itself is not drawn: the ink is no wider than the shown text.
    EXPECT_LE(ink.width(), linkRect.width() + 2);
}

TEST_F(LinkStaticTest, ClickOnTheLinkNotifiesAndTheRestDoesNot) {
    std::vector<int> clicked;
    int plainClicks = 0;
    QObject::connect(link, &CLinkStatic::linkClicked, [&clicked](int index) { clicked.push_back(index); });
    QObject::connect(link, &CTransparentStatic2::clicked, [&plainClicks] { ++plainClicks; });
    const QRect linkRect = link->LinkRect(0);
    ASSERT_FALSE(linkRect.isEmpty());

    Click(QPoint(linkRect.right() + 30, linkRect.center().y()));
    // 35 is still inside the label, which is 40 pixels high, but below its single line of text.
    Click(QPoint(linkRect.center().x(), 35));
    EXPECT_TRUE(clicked.empty()) << "beside and below the link";

    // Press and release must both hit the link, so dragging off it before letting go cancels the
    // click.
    Mouse(QEvent::MouseButtonPress, linkRect.center());
    Mouse(QEvent::MouseButtonRelease, QPoint(linkRect.right() + 30, linkRect.center().y()));
    EXPECT_TRUE(clicked.empty()) << "released away from the link";

    Click(linkRect.center());
    EXPECT_EQ(clicked, std::vector<int>{0});
    // The total also covers the three earlier attempts, so clicked() stayed silent for those as
    // well.
    EXPECT_EQ(plainClicks, 1) << "the label's clicked() follows the link's";

    // Space activates the link without the mouse and reports index 0, as a click would.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(link, &space);
    EXPECT_EQ(clicked, (std::vector<int>{0, 0}));
    // The event must come back unaccepted, since that is what lets Qt offer the key to the parent
    // widget.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(link, &enter);
    EXPECT_EQ(clicked.size(), 2u) << "Enter belongs to the page";
    EXPECT_FALSE(enter.isAccepted());

    // Two links: each click names its own.
    link->setText(QStringLiteral("Open <a>one</a> or <a>two</a>"));
    clicked.clear();
    // The second link is clicked first, so a handler that just counted clicks would not yield 1,
    // 0.
    Click(link->LinkRect(1).center());
    Click(link->LinkRect(0).center());
    EXPECT_EQ(clicked, (std::vector<int>{1, 0}));
    EXPECT_LT(link->LinkRect(0).right(), link->LinkRect(1).left());
}

TEST_F(LinkStaticTest, HandCursorOverTheLinkOnly) {
    link->setText(QStringLiteral("Go to <a>View Scope List</a>"));
    Mouse(QEvent::MouseMove, link->LinkRect(0).center());
    EXPECT_EQ(link->QWidget::cursor().shape(), Qt::PointingHandCursor);
    Mouse(QEvent::MouseMove, QPoint(2, link->LinkRect(0).center().y()));
    EXPECT_EQ(link->QWidget::cursor().shape(), Qt::ArrowCursor) << "over the plain text";
}

}  // namespace
