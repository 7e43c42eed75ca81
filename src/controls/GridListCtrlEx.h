#pragma once
// The grid list of the pages: a report list with column and row traits, cell icons,
// status colours and tooltips, hyperlink cells and click notifications to its owner.

#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QTableWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/ColorRef.h"

/// How a column shows and edits its cells.
class CGridColumnTrait {
public:
    virtual ~CGridColumnTrait();
};

/// Plain text cells.
class CGridColumnTraitText : public CGridColumnTrait {};

/// Cells drawn as links: underlined, RGB(22, 74, 170), RGB(0, 85, 255) while the pointer
/// is over the text. A click on the text (not on the empty part of the cell) is a link
/// click.
class CGridColumnTraitHyperLink : public CGridColumnTraitText {
public:
    QColor linkColor{22, 74, 170};
    QColor hoverColor{0, 85, 255};
};

/// How rows look.
class CGridRowTrait {
public:
    virtual ~CGridRowTrait();
};

/// Rows in the themed look, optionally with every odd row (counting from 0) tinted.
class CGridRowTraitXP : public CGridRowTrait {
public:
    /// Odd rows get the text and background colours when enabled.
    void SetAltRowColors(bool enable, Controls::ColorRef textColor, Controls::ColorRef backColor);
    bool AltRowColorsEnabled() const { return altRows_; }
    Controls::ColorRef AltTextColor() const { return altText_; }
    Controls::ColorRef AltBackColor() const { return altBack_; }

private:
    bool altRows_ = false;
    Controls::ColorRef altText_ = 0;
    Controls::ColorRef altBack_ = 0xFFFFFF;
};

/// One row's cells made away from the list, on any thread (until a list takes them with
/// SetRowCells they are plain data): a list of thousands of rows then only takes them in.
class CGridRowCells {
public:
    /// Room for that many columns' cells (more grow the row).
    explicit CGridRowCells(int columns = 0);
    /// The cell of that column: its text and icon (0: none). Columns left out stay empty.
    void SetCell(int column, const std::wstring& text, int image = 0);
    /// The row's item data (it lives in column 0's cell).
    void SetItemData(std::intptr_t data);

private:
    friend class CGridListCtrlEx;
    QTableWidgetItem& Cell(int column);
    std::vector<std::unique_ptr<QTableWidgetItem>> cells_;
};

/// The grid list. Notifications go to the owner as synchronous window messages:
/// WM_PXE_GRID_LINK_CLICK (row, column) for a click on a hyperlink cell's text (the
/// left button pressed and released over the same text), and after the list's own
/// double-click handling WM_PXE_GRID_CLICK (row under the
/// pointer or -1, column). Cells whose icon is 1, 2 or 3 draw their text in the
/// success, failure or warning colour. While the list is empty it shows its empty text.
class CGridListCtrlEx : public QTableWidget {
    Q_OBJECT
public:
    static constexpr int kIconSize = 20;
    /// Column formats (LVCFMT_LEFT, LVCFMT_RIGHT, LVCFMT_CENTER): how the header title
    /// and the cells' texts are aligned. Other bits of a format are ignored.
    static constexpr int kFormatLeft = 0;
    static constexpr int kFormatRight = 1;
    static constexpr int kFormatCenter = 2;

    explicit CGridListCtrlEx(QWidget* parent = nullptr);
    ~CGridListCtrlEx() override;

    /// The window the click messages are sent to (null: nobody).
    void SetOwner(QObject* owner) { owner_ = owner; }
    QObject* Owner() const { return owner_; }
    /// Tooltips chosen by the cell's icon instead of its text (off by default).
    void SetStatusTooltips(bool enable) { statusTooltips_ = enable; }

    /// Row height as a multiple of the font's height (never below an icon's height).
    void SetCellMargin(double factor);
    /// The trait every row uses; the list keeps it.
    void SetDefaultRowTrait(CGridRowTrait* trait);
    /// The themed (Explorer) look: light selection, no grid lines.
    void EnableVisualStyles(bool enable);
    /// Inserts column 0, which stays hidden and holds each item's own text.
    int InsertHiddenLabelColumn();
    /// Inserts a column with title, format, width in pixels and trait (the list keeps
    /// the trait); returns its index.
    int InsertColumnTrait(int column, const std::wstring& title, int format, int width,
                          CGridColumnTrait* trait = nullptr);
    /// Removes the column with its cells, format and trait; the columns after it move
    /// one index down with theirs. False when there is no such column.
    bool DeleteColumn(int column);
    /// Scales the widths of the shown columns in proportion so that together they fill the
    /// list's width, leaving room for a vertical scroll bar: every column is in view
    /// without scrolling sideways. Call it after the columns are inserted.
    void FitColumnsToWidth();
    /// The format a column was inserted with (kFormatLeft for no such column).
    int ColumnFormat(int column) const;
    /// The small icons, by index; 0 stands for no icon.
    void SetImageList(std::vector<QPixmap> icons);
    bool DeleteAllItems();
    /// What DeleteAllItems forgets besides the rows: the selection, the current item and the
    /// hovered or pressed link. For a refill that keeps the rows and sets only what changed.
    void ForgetRowState();
    /// Replaces every cell of the row with the made ones; false, and nothing changed, for a
    /// row outside the list or cells beyond the last column.
    bool SetRowCells(int row, CGridRowCells cells);
    /// Inserts a row at index (clamped to the end) with text in column 0; returns its index.
    int InsertItem(int index, const std::wstring& text);
    bool SetItemData(int row, std::intptr_t data);
    std::intptr_t GetItemData(int row) const;
    bool SetItemText(int row, int column, const std::wstring& text);
    std::wstring GetItemText(int row, int column) const;
    bool SetCellImage(int row, int column, int image);
    int GetCellImage(int row, int column) const;
    int GetItemCount() const { return rowCount(); }
    /// The text shown while the list is empty.
    void SetEmptyMarkupText(const std::wstring& text);
    const std::wstring& EmptyMarkupText() const { return emptyText_; }

    /// Where a cell's icon and text are drawn, in viewport coordinates (empty when the
    /// cell has no icon or no text).
    QRect CellIconRect(int row, int column) const;
    QRect CellTextRect(int row, int column) const;
    /// The colour a cell's text is drawn in, hover state included.
    QColor CellTextColor(int row, int column) const;
    /// The tooltip at a viewport position; empty for none.
    std::wstring ToolTipTextAt(QPoint viewportPos) const;
    /// Whether the column's trait is a hyperlink.
    bool IsHyperLinkColumn(int column) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class GridCellDelegate;
    /// Sets one role of a cell, creating the cell when it has none; false outside the list.
    bool SetCellData(int row, int column, int role, const QVariant& value);
    void SetHoveredLink(int row, int column);
    /// The hyperlink cell whose text is at a viewport position; invalid for none.
    QModelIndex LinkTextAt(QPoint pos) const;

    QObject* owner_ = nullptr;
    bool statusTooltips_ = false;
    bool visualStyles_ = false;
    double cellMargin_ = 1.0;
    std::unique_ptr<CGridRowTrait> rowTrait_;
    // One entry per column, in column order, so that inserting and deleting keep a
    // column's trait and format together.
    struct ColumnInfo {
        std::unique_ptr<CGridColumnTrait> trait;
        int format = kFormatLeft;
    };
    std::vector<ColumnInfo> columns_;
    std::vector<QPixmap> icons_;
    std::wstring emptyText_;
    int hoveredRow_ = -1;
    int hoveredColumn_ = -1;
    /// The link cell the left button went down on; a release over its text clicks it.
    QPersistentModelIndex pressedLink_;
};
