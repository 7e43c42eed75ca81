/*
 * Drives the grid list as a page and a user would, with synthetic mouse and help events, and
 * checks what it stores, what it draws and what it tells its owner. The main fixture builds a
 * three-row scope list whose owner records every click message, so a test sends events to the
 * viewport and then reads the record. Expected positions are taken from the grid's own cell and
 * text rectangles, and drawing is checked on a grabbed image of the viewport. Separate grids cover
 * column formats, deleting columns and fitting widths.
 */
#include <gtest/gtest.h>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>
#include <numeric>
#include <thread>

#include "ControlsTestSupport.h"
#include "controls/GridListCtrlEx.h"
#include "controls/StatusIcons.h"
#include "controls/WindowMessages.h"

namespace {

using ControlsTest::CountPixels;
using ControlsTest::PixelAt;

// The page that owns the list: records the click messages as they arrive.
class OwnerPage : public QObject {
public:
    // Keeps the two message parameters under the meaning the grid gives them: wParam is the row
    // and lParam the column. They are signed because a click below the rows sends -1 as the row.
    struct Message {
        int number;
        std::intptr_t row;
        std::intptr_t column;
    };
    std::vector<Message> received;

protected:
    // The cast is valid only after the type check, so other events must leave first. Returning
    // true marks the message as handled.
    bool event(QEvent* event) override {
        if (!Controls::PxeMessageEvent::IsPxeMessage(event->type())) return QObject::event(event);
        const auto* message = static_cast<Controls::PxeMessageEvent*>(event);
        received.push_back({message->message(), message->wParam(), message->lParam()});
        return true;
    }
};

// A scope list as the scope list page sets it up.
class GridListTest : public ::testing::Test {
protected:
    // Column 0 is the hidden label column, so the visible columns start at 1. The item text of
    // InsertItem lands in column 0, which is why the scope is set a second time for column 1.
    GridListTest() {
        grid.resize(1000, 300);
        grid.SetOwner(&owner);
        grid.SetStatusTooltips(true);
        grid.SetCellMargin(2.1);
        auto* rows = new CGridRowTraitXP;
        rows->SetAltRowColors(true, Controls::MakeColorRef(0, 0, 0), Controls::MakeColorRef(246, 250, 255));
        grid.SetDefaultRowTrait(rows);
        grid.EnableVisualStyles(true);
        grid.InsertHiddenLabelColumn();
        grid.InsertColumnTrait(1, L"Scope ", CGridListCtrlEx::kFormatLeft, 180, new CGridColumnTraitText);
        grid.InsertColumnTrait(2, L"Status", CGridListCtrlEx::kFormatLeft, 180, new CGridColumnTraitText);
        grid.InsertColumnTrait(3, L"Action", CGridListCtrlEx::kFormatLeft, 180, new CGridColumnTraitHyperLink);
        grid.SetImageList(Controls::ScopeIconList());
        // An icon number of 0 means no icon. The first row has none for its scope, which gives the
        // tests a cell that falls back to its text.
        const struct {
            const wchar_t* scope;
            int scopeIcon;
            const wchar_t* status;
            int statusIcon;
        } rows_[] = {{L"10.0.0.0", 0, L"Fully Configured", 1},
                     {L"192.168.1.0", 4, L"Not Configured", 2},
                     {L"192.168.2.0", 5, L"Partially Configured", 3}};
        for (int i = 0; i < 3; ++i) {
            // Inserting at the current count appends, and the returned row is used for all later
            // calls.
            const int row = grid.InsertItem(grid.GetItemCount(), rows_[i].scope);
            grid.SetItemData(row, i);
            grid.SetItemText(row, 1, rows_[i].scope);
            if (rows_[i].scopeIcon != 0) grid.SetCellImage(row, 1, rows_[i].scopeIcon);
            grid.SetItemText(row, 2, rows_[i].status);
            grid.SetCellImage(row, 2, rows_[i].statusIcon);
            grid.SetItemText(row, 3, L"Update");
        }
        // The tests read cell rectangles and grab the viewport, so the grid is shown before they
        // start.
        grid.show();
    }
    // The event goes to the viewport, which is where an item view receives the mouse, and
    // sendEvent returns only after it was handled. Messages to the owner can thus be checked
    // directly after a call. A move carries no button, even between a press and a release.
    void Mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
        const Qt::MouseButtons buttons = type == QEvent::MouseMove ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, QPointF(pos), grid.viewport()->mapToGlobal(QPointF(pos)),
                          type == QEvent::MouseMove ? Qt::NoButton : button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(grid.viewport(), &event);
    }
    QRect CellRect(int row, int column) { return grid.visualRect(grid.model()->index(row, column)); }

    // The grid keeps a pointer to the owner. Declared in this order, the grid is destroyed first
    // and the owner outlives it.
    OwnerPage owner;
    CGridListCtrlEx grid;
};

TEST_F(GridListTest, ItemsCarryTextDataAndIcons) {
    EXPECT_EQ(grid.GetItemCount(), 3);
    EXPECT_EQ(grid.GetItemText(1, 0), L"192.168.1.0");
    EXPECT_EQ(grid.GetItemText(1, 2), L"Not Configured");
    EXPECT_EQ(grid.GetItemData(2), 2);
    EXPECT_EQ(grid.GetCellImage(2, 1), 5);
    // A cell that never got an icon reads as 0, the same value as no icon.
    EXPECT_EQ(grid.GetCellImage(0, 1), 0);
    EXPECT_TRUE(grid.isColumnHidden(0));
    EXPECT_EQ(grid.columnWidth(1), 180);
    // Row 7 does not exist; reading it gives an empty text and no failure.
    EXPECT_EQ(grid.GetItemText(7, 1), L"");
    EXPECT_GE(grid.rowHeight(0), CGridListCtrlEx::kIconSize);
    EXPECT_TRUE(grid.CellIconRect(0, 1).isEmpty()) << "no icon on a fully configured ordinary scope";
    EXPECT_EQ(grid.CellIconRect(1, 1).size(), QSize(20, 20));
}

TEST_F(GridListTest, MadeRowCellsReplaceARowsCellsAndForgettingTheRowStateKeepsTheRows) {
    // Gives ForgetRowState a selection and a current row to clear at the end of the test.
    grid.selectRow(1);
    // Made on another thread, as a worker makes them, and taken in on this one.
    CGridRowCells cells;
    // The cells are an object of their own, not tied to the widget, so another thread can fill
    // them. The join comes before the hand-over, so the two threads never touch them at the same
    // time and no lock is needed.
    std::thread([&cells] {
        cells.SetCell(0, L"172.16.0.0");
        cells.SetItemData(41);
        cells.SetCell(2, L"Fully Configured", 1);
    }).join();
    // The whole row is replaced, not merged: columns 1 and 3 were not set in the new cells and
    // lose their old text and icon.
    ASSERT_TRUE(grid.SetRowCells(1, std::move(cells)));
    EXPECT_EQ(grid.GetItemText(1, 0), L"172.16.0.0");
    EXPECT_EQ(grid.GetItemData(1), 41);
    EXPECT_EQ(grid.GetItemText(1, 1), L"") << "a column left out is emptied";
    EXPECT_EQ(grid.GetCellImage(1, 1), 0);
    EXPECT_EQ(grid.GetItemText(1, 2), L"Fully Configured");
    EXPECT_EQ(grid.GetCellImage(1, 2), 1);
    EXPECT_EQ(grid.GetItemText(1, 3), L"");
    EXPECT_EQ(grid.GetItemText(2, 1), L"192.168.2.0") << "other rows keep theirs";

    CGridRowCells outside;
    outside.SetCell(1, L"x");
    // Three rows have the indexes 0 to 2, so 3 is just outside. Row and column limits are tested
    // apart, each with the other value in range.
    EXPECT_FALSE(grid.SetRowCells(3, std::move(outside)));
    CGridRowCells tooWide;
    // With four columns the last index is 3. Such cells are refused as a whole, and the check
    // below shows that the row's old text survives.
    tooWide.SetCell(4, L"x");
    EXPECT_FALSE(grid.SetRowCells(0, std::move(tooWide)));
    EXPECT_EQ(grid.GetItemText(0, 1), L"10.0.0.0");

    grid.ForgetRowState();
    EXPECT_TRUE(grid.selectionModel()->selectedRows().isEmpty());
    EXPECT_FALSE(grid.currentIndex().isValid());
    EXPECT_EQ(grid.GetItemCount(), 3);
}

// The colours are checked twice, as the value the grid reports and as pixels in the grabbed image,
// so a colour that is computed but not used for drawing is found too.
TEST_F(GridListTest, StatusCellsDrawTheirTextInTheStatusColours) {
    EXPECT_EQ(grid.CellTextColor(0, 2), QColor(111, 189, 132));
    EXPECT_EQ(grid.CellTextColor(1, 2), QColor(206, 51, 51));
    EXPECT_EQ(grid.CellTextColor(2, 2), QColor(207, 126, 56));
    EXPECT_EQ(grid.CellTextColor(0, 1), QColor(0, 0, 0));
    EXPECT_EQ(grid.CellTextColor(0, 3), QColor(22, 74, 170)) << "link colour";

    const QImage image = grid.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // One pixel of the exact colour is enough, because smoothed glyph edges blend with the
    // background and have other values.
    EXPECT_GT(CountPixels(image, CellRect(0, 2), QColor(111, 189, 132)), 0);
    EXPECT_GT(CountPixels(image, CellRect(1, 2), QColor(206, 51, 51)), 0);
    EXPECT_GT(CountPixels(image, CellRect(2, 2), QColor(207, 126, 56)), 0);
    EXPECT_GT(CountPixels(image, CellRect(0, 3), QColor(22, 74, 170)), 0);
    // The sample point lies near the upper right corner of a left-aligned column, away from the
    // text, so it shows the plain row background. Row 1 carries the tint passed to
    // SetAltRowColors, and row 2 stays white.
    const QRect odd = CellRect(1, 3);
    EXPECT_EQ(PixelAt(image, odd.right() - 2, odd.top() + 2), QColor(246, 250, 255)) << "odd rows tinted";
    const QRect even = CellRect(2, 3);
    EXPECT_EQ(PixelAt(image, even.right() - 2, even.top() + 2), QColor(255, 255, 255));
}

TEST_F(GridListTest, TooltipsByIconWhenStatusTooltipsAreOn) {
    // Asks at the centre of the cell, which may lie outside the text, so the tooltip has to depend
    // on the cell and not on the drawn words.
    const auto at = [this](int row, int column) { return grid.ToolTipTextAt(CellRect(row, column).center()); };
    EXPECT_EQ(at(0, 2), L"All configurations of the scope matches with the PXE Server's configurations");
    EXPECT_EQ(at(1, 2), L"No configurations of the scope matches with the PXE Server's configurations");
    EXPECT_EQ(at(2, 2), L"Some configurations of the scope matches with the PXE Server's configurations");
    EXPECT_EQ(at(1, 1), L"Server Scope Configurations will be applicable for the non-configured boot modes");
    EXPECT_EQ(at(2, 1), L"Server Scope (Default scope) used when a scope is not configured.");
    EXPECT_EQ(at(0, 1), L"10.0.0.0") << "no icon: the cell's text";
    // The three rows do not reach the bottom of the viewport, so this point belongs to no cell.
    EXPECT_EQ(grid.ToolTipTextAt(QPoint(5, grid.viewport()->height() - 2)), L"") << "below the rows";
    grid.SetItemText(0, 3, L"");
    EXPECT_EQ(at(0, 3), L"") << "empty text, no icon: no tooltip";

    // With the switch off the icons stay in place, but the tooltip goes back to the cell's text.
    grid.SetStatusTooltips(false);
    EXPECT_EQ(at(0, 2), L"Fully Configured");
    EXPECT_EQ(at(2, 1), L"192.168.2.0");
}

TEST_F(GridListTest, TooltipEventShowsTheChosenTextAndStatusTooltipsStartOff) {
    const QPoint pos = CellRect(2, 1).center();
    // Sends the event Qt itself would send after a rest of the mouse. This covers the way from the
    // event to the shown tooltip, which asking ToolTipTextAt directly leaves out.
    QHelpEvent help(QEvent::ToolTip, pos, grid.viewport()->mapToGlobal(pos));
    QCoreApplication::sendEvent(grid.viewport(), &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Server Scope (Default scope) used when a scope is not configured."));

    // A second grid without SetOwner and SetStatusTooltips shows the starting state. Its cell has
    // icon 2, so only the switch being off explains why the plain text is returned.
    CGridListCtrlEx fresh;
    fresh.resize(400, 200);
    fresh.InsertHiddenLabelColumn();
    fresh.InsertColumnTrait(1, L"Status", CGridListCtrlEx::kFormatLeft, 200);
    fresh.SetImageList(Controls::VerdictIconList());
    fresh.InsertItem(0, L"x");
    fresh.SetItemText(0, 1, L"Failure");
    fresh.SetCellImage(0, 1, 2);
    fresh.show();
    const QRect cell = fresh.visualRect(fresh.model()->index(0, 1));
    EXPECT_EQ(fresh.ToolTipTextAt(cell.center()), L"Failure");
    EXPECT_EQ(fresh.Owner(), nullptr) << "no parent, no owner";
}

TEST_F(GridListTest, LinkClickOnlyOnTheTextAndSentSynchronously) {
    const QRect text = grid.CellTextRect(1, 3);
    const QRect cell = CellRect(1, 3);
    ASSERT_TRUE(cell.contains(text));
    // Makes sure the clicks 15 pixels to the right of the text still fall into this cell.
    // Otherwise they would prove nothing about its empty part.
    ASSERT_LT(text.right() + 20, cell.right()) << "the cell has an empty part";

    Mouse(QEvent::MouseButtonPress, QPoint(text.right() + 15, text.center().y()));
    Mouse(QEvent::MouseButtonRelease, QPoint(text.right() + 15, text.center().y()));
    EXPECT_TRUE(owner.received.empty()) << "empty part of the cell";

    Mouse(QEvent::MouseButtonPress, text.center());
    EXPECT_TRUE(owner.received.empty()) << "a press alone is no click";
    Mouse(QEvent::MouseButtonRelease, text.center());
    // No event loop runs between the release and this check, so a message that was only posted
    // would not have arrived yet.
    ASSERT_EQ(owner.received.size(), 1u) << "delivered before the click returns";
    EXPECT_EQ(owner.received[0].number, WM_PXE_GRID_LINK_CLICK);
    EXPECT_EQ(owner.received[0].row, 1);
    EXPECT_EQ(owner.received[0].column, 3);

    Mouse(QEvent::MouseButtonPress, grid.CellTextRect(1, 2).center());
    Mouse(QEvent::MouseButtonRelease, grid.CellTextRect(1, 2).center());
    EXPECT_EQ(owner.received.size(), 1u) << "a text column is no link";
}

// Every case presses on the link of row 1 and differs only in where the button is let go. The grid
// must remember the pressed cell, as the release position alone could not tell a click from a drag
// onto another row's link.
TEST_F(GridListTest, ALinkClicksOnlyWhenReleasedOverTheTextItWasPressedOn) {
    struct Case {
        const char* what;
        QPoint release;
        bool clicks;
    };
    const QRect text = grid.CellTextRect(1, 3);
    const Case cases[] = {
        {"released where pressed", text.center(), true},
        {"moved within the text", QPoint(text.left() + 1, text.center().y()), true},
        {"moved to the cell's empty part", QPoint(text.right() + 15, text.center().y()), false},
        {"moved to another row's link", grid.CellTextRect(2, 3).center(), false},
        {"moved to another column", grid.CellTextRect(1, 2).center(), false},
        {"moved out of the list", QPoint(-5, -5), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The record is shared by all cases, so it is emptied to keep an earlier click from being
        // counted again.
        owner.received.clear();
        Mouse(QEvent::MouseButtonPress, text.center());
        Mouse(QEvent::MouseMove, c.release);
        Mouse(QEvent::MouseButtonRelease, c.release);
        ASSERT_EQ(owner.received.size(), c.clicks ? 1u : 0u);
        if (c.clicks) {
            EXPECT_EQ(owner.received[0].row, 1);
        }
    }
    // Pressed elsewhere, released over a link: no click either.
    owner.received.clear();
    // The reverse direction: the release is over a link, but the press was on a plain text column
    // of another row.
    Mouse(QEvent::MouseButtonPress, grid.CellTextRect(2, 2).center());
    Mouse(QEvent::MouseButtonRelease, text.center());
    EXPECT_TRUE(owner.received.empty());
    // Another button on the link: no click.
    Mouse(QEvent::MouseButtonPress, text.center(), Qt::RightButton);
    // Both events are in the right place here, so only the button can be the reason that nothing
    // is sent.
    Mouse(QEvent::MouseButtonRelease, text.center(), Qt::RightButton);
    EXPECT_TRUE(owner.received.empty());
}

TEST_F(GridListTest, DoubleClickSendsRowAndColumnOrMinusOne) {
    Mouse(QEvent::MouseButtonDblClick, CellRect(2, 1).center());
    ASSERT_EQ(owner.received.size(), 1u);
    EXPECT_EQ(owner.received[0].number, WM_PXE_GRID_CLICK);
    EXPECT_EQ(owner.received[0].row, 2);
    EXPECT_EQ(owner.received[0].column, 1);

    // The point has the x of column 2 but lies below the last row. The column is still found from
    // x alone, while the row becomes -1.
    Mouse(QEvent::MouseButtonDblClick, QPoint(CellRect(2, 2).center().x(), grid.viewport()->height() - 3));
    ASSERT_EQ(owner.received.size(), 2u);
    EXPECT_EQ(owner.received[1].row, -1);
    EXPECT_EQ(owner.received[1].column, 2);
}

TEST_F(GridListTest, HoverOverLinkTextUsesTheHoverColour) {
    // Moves over the text itself, as the hover colour belongs to the text and not to the whole
    // cell. The link in the next row must keep its normal colour.
    Mouse(QEvent::MouseMove, grid.CellTextRect(0, 3).center());
    EXPECT_EQ(grid.CellTextColor(0, 3), QColor(0, 85, 255));
    EXPECT_EQ(grid.CellTextColor(1, 3), QColor(22, 74, 170));
    const QImage image = grid.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_GT(CountPixels(image, CellRect(0, 3), QColor(0, 85, 255)), 0);
    // Three pixels from the right edge is still inside the cell but off the text, so the normal
    // colour has to return without the mouse leaving the cell.
    Mouse(QEvent::MouseMove, QPoint(CellRect(0, 3).right() - 3, CellRect(0, 3).center().y()));
    EXPECT_EQ(grid.CellTextColor(0, 3), QColor(22, 74, 170));
}

TEST_F(GridListTest, EmptyListShowsItsEmptyText) {
    EXPECT_EQ(grid.EmptyMarkupText(), L"There are no Details to show.");
    grid.DeleteAllItems();
    EXPECT_EQ(grid.GetItemCount(), 0);
    const QImage image = grid.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // With no rows, the empty text is the expected source of dark pixels in the viewport. The
    // count of more than 20 asks for real strokes and not a stray pixel, without depending on the
    // font.
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
    EXPECT_GT(dark, 20) << "the empty text is drawn";
    grid.SetEmptyMarkupText(L"Click \"Start Troubleshoot\" to Troubleshoot.");
    EXPECT_EQ(grid.EmptyMarkupText(), L"Click \"Start Troubleshoot\" to Troubleshoot.");
}

// The summary grid's layout: every visible column centred, header and cells.
TEST(GridListFormat, ColumnFormatPlacesHeaderAndCellText) {
    const struct {
        int format;
        Qt::Alignment header;
    } cases[] = {{CGridListCtrlEx::kFormatLeft, Qt::AlignLeft},
                 {CGridListCtrlEx::kFormatCenter, Qt::AlignHCenter},
                 {CGridListCtrlEx::kFormatRight, Qt::AlignRight}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        CGridListCtrlEx grid;
        grid.resize(700, 200);
        grid.EnableVisualStyles(true);  // no grid lines in the cells
        grid.InsertHiddenLabelColumn();
        grid.InsertColumnTrait(1, L"Name", c.format, 300, new CGridColumnTraitText);
        grid.InsertColumnTrait(2, L"Value", c.format, 300, new CGridColumnTraitText);
        grid.InsertItem(0, L"Application PID");
        grid.SetItemText(0, 1, L"Application PID");
        grid.SetItemText(0, 2, L"4711");
        grid.show();
        EXPECT_EQ(grid.ColumnFormat(2), c.format);
        // The stored alignment can also hold a vertical part, so only the horizontal bits are
        // compared.
        EXPECT_EQ(grid.horizontalHeaderItem(1)->textAlignment() & Qt::AlignHorizontal_Mask, c.header);

        const QRect cell = grid.visualRect(grid.model()->index(0, 2));
        const QRect text = grid.CellTextRect(0, 2);
        // The room on both sides of the text shows the alignment without knowing the text's width.
        // The column is 300 pixels wide and 4711 is short, so a left or right alignment leaves
        // more than 200 pixels on the other side.
        const int leftRoom = text.left() - cell.left();
        const int rightRoom = cell.right() - text.right();
        if (c.format == CGridListCtrlEx::kFormatCenter) {
            // A width that does not divide evenly leaves a pixel more on one side, hence the small
            // tolerance.
            EXPECT_LE(std::abs(leftRoom - rightRoom), 2);
        } else if (c.format == CGridListCtrlEx::kFormatRight) {
            EXPECT_LT(rightRoom, 10);
            EXPECT_GT(leftRoom, 200);
        } else {
            EXPECT_LT(leftRoom, 10);
            EXPECT_GT(rightRoom, 200);
        }
        // What is drawn follows the same rectangle.
        const QImage image = grid.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Everything that is not white counts as ink. This works because the grid has no lines in
        // its cells and no row tint was set. The check that follows allows one pixel around the
        // rectangle for smoothed edges.
        const QRect ink = ControlsTest::InkBounds(image, cell, Qt::white);
        ASSERT_TRUE(ink.isValid());
        EXPECT_TRUE(text.adjusted(-1, -1, 1, 1).contains(ink)) << "ink outside the text rectangle";
    }
}

// The summary page empties the grid by deleting column 0 until none is left, then
// builds another category's columns; nothing of the old layout may stay behind.
TEST(GridListFormat, DeletingColumnsKeepsTraitsAndFormatsInStep) {
    CGridListCtrlEx grid;
    grid.resize(900, 200);
    grid.InsertHiddenLabelColumn();
    grid.InsertColumnTrait(1, L"Scope", CGridListCtrlEx::kFormatRight, 150, new CGridColumnTraitText);
    grid.InsertColumnTrait(2, L"Action", CGridListCtrlEx::kFormatCenter, 150, new CGridColumnTraitHyperLink);
    grid.InsertItem(0, L"10.0.0.0");
    grid.SetItemText(0, 1, L"10.0.0.0");
    grid.SetItemText(0, 2, L"Update");
    grid.show();

    // After this the old column 1 is column 0 and the old column 2 is column 1. Texts, formats,
    // traits and the hidden state must all shift by one together; if one of them stayed, the link
    // would sit on the wrong column.
    ASSERT_TRUE(grid.DeleteColumn(0));
    EXPECT_EQ(grid.columnCount(), 2);
    EXPECT_FALSE(grid.isColumnHidden(0)) << "the hidden label column went, not its hidden state";
    EXPECT_EQ(grid.GetItemText(0, 0), L"10.0.0.0");
    EXPECT_EQ(grid.ColumnFormat(0), CGridListCtrlEx::kFormatRight);
    EXPECT_FALSE(grid.IsHyperLinkColumn(0));
    EXPECT_TRUE(grid.IsHyperLinkColumn(1)) << "the link trait moved with its column";
    EXPECT_EQ(grid.ColumnFormat(1), CGridListCtrlEx::kFormatCenter);
    EXPECT_EQ(grid.horizontalHeaderItem(1)->text(), QStringLiteral("Action"));

    // The rows go before the columns. The loop then ends by itself, because DeleteColumn returns
    // false once no column is left.
    grid.DeleteAllItems();
    int deleted = 0;
    while (grid.DeleteColumn(0)) ++deleted;
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(grid.columnCount(), 0);
    EXPECT_FALSE(grid.DeleteColumn(0));
    // Asking about a column that no longer exists gives false, so no trait is left from the old
    // layout.
    EXPECT_FALSE(grid.IsHyperLinkColumn(0));

    // The next category's layout gets its own traits and formats.
    grid.InsertHiddenLabelColumn();
    grid.InsertColumnTrait(1, L"Name", CGridListCtrlEx::kFormatCenter, 300, new CGridColumnTraitText);
    grid.InsertColumnTrait(2, L"Value", CGridListCtrlEx::kFormatCenter, 300, new CGridColumnTraitText);
    EXPECT_TRUE(grid.isColumnHidden(0));
    EXPECT_FALSE(grid.isColumnHidden(1));
    // Column 2 was the link column of the first layout, so a trait kept by index would show up
    // exactly here, and as link colour in the last check.
    EXPECT_FALSE(grid.IsHyperLinkColumn(2));
    EXPECT_EQ(grid.ColumnFormat(2), CGridListCtrlEx::kFormatCenter);
    grid.InsertItem(0, L"Name");
    grid.SetItemText(0, 2, L"Value");
    EXPECT_EQ(grid.CellTextColor(0, 2), QColor(0, 0, 0)) << "no link colour left over";
}

}  // namespace

namespace {

// Columns designed wider or narrower than the list are scaled together to its width, in
// their proportions; hidden columns stay hidden and the sideways scroll bar never shows.
TEST(GridListFit, ShownColumnsFillTheListWidthInProportion) {
    struct Case {
        const char* what;
        std::vector<int> designed;
    };
    // The designed widths add up to 980, 120 and 1000 against a list of 728, so the cases cover
    // shrinking, stretching and a single column that takes the full width.
    const Case cases[] = {
        {"wider than the list", {180, 210, 230, 180, 180}},
        {"narrower than the list", {60, 60}},
        {"one column", {1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGridListCtrlEx grid;
        grid.resize(728, 300);
        grid.InsertHiddenLabelColumn();
        for (std::size_t i = 0; i < c.designed.size(); ++i)
            grid.InsertColumnTrait(static_cast<int>(i) + 1, L"Title", CGridListCtrlEx::kFormatLeft, c.designed[i]);
        for (int row = 0; row < 40; ++row) grid.InsertItem(row, L"row");  // enough for a vertical scroll bar
        // The fit is asked for before the grid is shown, when the vertical scroll bar has not yet
        // taken its share. The widths must therefore follow the viewport's later size, and
        // processing the events lets the layout settle before measuring.
        grid.FitColumnsToWidth();
        grid.show();
        QCoreApplication::processEvents();

        int total = 0;
        for (int column = 1; column < grid.columnCount(); ++column) total += grid.columnWidth(column);
        // Compared with the viewport and not with 728, because the frame and the scroll bar take
        // part of the list's width. The sum must be exact, so rounding may not leave a gap.
        EXPECT_EQ(total, grid.viewport()->width()) << "the shown columns fill the list";
        EXPECT_TRUE(grid.isColumnHidden(0));
        EXPECT_FALSE(grid.horizontalScrollBar()->isVisible());
        const int designedTotal = std::accumulate(c.designed.begin(), c.designed.end(), 0);
        // Each column keeps its share within one pixel, since widths are whole numbers. With a
        // total of 714, for example, a designed 180 of 980 would be 131.14, so 131 or 132 passes.
        for (std::size_t i = 0; i < c.designed.size(); ++i)
            EXPECT_NEAR(grid.columnWidth(static_cast<int>(i) + 1),
                        static_cast<double>(c.designed[i]) * total / designedTotal, 1.0)
                << "column " << i + 1;
    }
}

}  // namespace
