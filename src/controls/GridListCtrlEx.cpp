/*
 * A table widget with the manner of a Windows list control: columns and rows carry trait objects,
 * cells carry an image number and rows an integer. Cell contents live in the table's items under
 * the display role and two custom roles, while columns_ holds trait and format for each Qt column
 * and must stay in step with them. Painting, hovering and clicking all take their rectangles from
 * CellIconRect and CellTextRect, so what is drawn is also what reacts to the mouse. Link clicks
 * and double clicks are sent to the owner as messages with row and column.
 */
#include "controls/GridListCtrlEx.h"

#include <QStyle>

#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "controls/ControlFonts.h"
#include "controls/WindowMessages.h"

namespace {

// Custom roles on the table items: the image number is stored per cell, the row's integer on the
// cell in column 0.
constexpr int kIconRole = Qt::UserRole + 1;
constexpr int kItemDataRole = Qt::UserRole + 2;
constexpr int kCellPadding = 4;  // space before the icon, and between icon and text

// Only the low two bits hold the alignment, so other format flags do not disturb the choice.
// Anything but right or centre counts as left.
Qt::Alignment HorizontalAlignment(int format) {
    switch (format & 3) {  // LVCFMT_JUSTIFYMASK
        case CGridListCtrlEx::kFormatRight:
            return Qt::AlignRight;
        case CGridListCtrlEx::kFormatCenter:
            return Qt::AlignHCenter;
        default:
            return Qt::AlignLeft;
    }
}

const QColor kSuccessText(111, 189, 132);
const QColor kFailureText(206, 51, 51);
const QColor kWarningText(207, 126, 56);
const QColor kThemedSelection(204, 232, 255);
const QColor kClassicSelection(0, 120, 215);

// Indexed by the cell's image number. Image 0 means no image, so the first entry only keeps the
// numbering aligned.
const wchar_t* const kStatusTooltips[] = {
    L"",
    L"All configurations of the scope matches with the PXE Server's configurations",
    L"No configurations of the scope matches with the PXE Server's configurations",
    L"Some configurations of the scope matches with the PXE Server's configurations",
    L"Server Scope Configurations will be applicable for the non-configured boot modes",
    L"Server Scope (Default scope) used when a scope is not configured.",
};

}  // namespace

CGridColumnTrait::~CGridColumnTrait() = default;
CGridRowTrait::~CGridRowTrait() = default;

void CGridRowTraitXP::SetAltRowColors(bool enable, Controls::ColorRef textColor, Controls::ColorRef backColor) {
    altRows_ = enable;
    altText_ = textColor;
    altBack_ = backColor;
}

/// Paints the cells: background by row trait and selection, icon, then text.
class GridCellDelegate : public QStyledItemDelegate {
public:
    explicit GridCellDelegate(CGridListCtrlEx* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    // The background is settled in order of rising priority: white, the alternate row colour, then
    // the selection. The painter's state is saved and restored because the view uses the same
    // painter for the cells that follow.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int row = index.row();
        const int column = index.column();
        painter->save();
        QColor back = Qt::white;
        const auto* xp = dynamic_cast<const CGridRowTraitXP*>(grid_->rowTrait_.get());
        // Rows count from 0, so the second, fourth and so on take the alternate colour. With no
        // row trait the cast gives null and the rows stay plain.
        if (xp != nullptr && xp->AltRowColorsEnabled() && row % 2 == 1)
            back = Controls::FromColorRef(xp->AltBackColor());
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        if (selected) back = grid_->visualStyles_ ? kThemedSelection : kClassicSelection;
        painter->fillRect(option.rect, back);

        const int icon = grid_->GetCellImage(row, column);
        const QRect iconRect = grid_->CellIconRect(row, column);
        // CellIconRect is non-empty only for image numbers inside icons_, which keeps this index
        // in range.
        if (!iconRect.isEmpty()) painter->drawPixmap(iconRect, grid_->icons_[static_cast<std::size_t>(icon)]);

        const QRect textRect = grid_->CellTextRect(row, column);
        if (!textRect.isEmpty()) {
            QFont font = option.font;
            if (grid_->IsHyperLinkColumn(column)) font.setUnderline(true);
            painter->setFont(font);
            QColor color = grid_->CellTextColor(row, column);
            // The classic selection is a strong blue, so white replaces even status and link
            // colours there; the pale themed selection leaves them as they are.
            if (selected && !grid_->visualStyles_) color = Qt::white;
            painter->setPen(color);
            const QString text = index.data(Qt::DisplayRole).toString();
            const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, textRect.width());
            // Left alignment is right for each column format, because CellTextRect has already
            // moved the rectangle to where the text belongs.
            painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        }
        painter->restore();
    }

private:
    CGridListCtrlEx* grid_;
};

CGridListCtrlEx::CGridListCtrlEx(QWidget* parent)
    : QTableWidget(parent), owner_(parent), emptyText_(L"There are no Details to show.") {
    setFont(Controls::ToQFont(Controls::DialogLogFont()));
    setItemDelegate(new GridCellDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Without tracking, move events arrive only while a button is held, and links would not react
    // to hovering.
    setMouseTracking(true);
    setShowGrid(false);
    setWordWrap(false);
    verticalHeader()->hide();
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Comes after setFont, since the row height is worked out from the current font.
    SetCellMargin(1.0);
}

CGridListCtrlEx::~CGridListCtrlEx() = default;

// The factor scales the font height and the result is cut to whole pixels: 15 times 1.5 gives 22.
// Rows never get a default height below the icon plus two pixels. The height is not worked out
// again when the font changes later.
void CGridListCtrlEx::SetCellMargin(double factor) {
    cellMargin_ = factor;
    const int height = static_cast<int>(QFontMetrics(font()).height() * factor);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(std::max(height, kIconSize + 2));
}

// Takes ownership of the trait and deletes the one before it. Null is allowed and gives plain
// rows.
void CGridListCtrlEx::SetDefaultRowTrait(CGridRowTrait* trait) {
    rowTrait_.reset(trait);
    viewport()->update();
}

// Switches two looks together: themed has the pale selection and no grid lines, classic has the
// blue selection with lines.
void CGridListCtrlEx::EnableVisualStyles(bool enable) {
    visualStyles_ = enable;
    setShowGrid(!enable);
    viewport()->update();
}

// InsertItem writes its text to column 0 and the row's integer is kept there too, so with this
// column in place both stay out of sight. Columns that already exist move one to the right.
int CGridListCtrlEx::InsertHiddenLabelColumn() {
    const int column = InsertColumnTrait(0, L"", kFormatLeft, 0, new CGridColumnTraitText);
    setColumnHidden(column, true);
    return column;
}

// Scales the visible columns in proportion to their present widths so that they fill the list. A
// later call starts from the widths this one left.
void CGridListCtrlEx::FitColumnsToWidth() {
    std::vector<int> shown;
    int designed = 0;
    for (int column = 0; column < columnCount(); ++column) {
        if (isColumnHidden(column) || columnWidth(column) <= 0) continue;
        shown.push_back(column);
        designed += columnWidth(column);
    }
    if (shown.empty()) return;
    // The room inside the frame, less a vertical scroll bar that more rows will bring.
    const int available = width() - 2 * frameWidth() - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    if (available <= 0) return;
    // Rounded running totals, so that the widths add up to the room exactly.
    int before = 0;
    // Example with widths 100, 50, 50 and 301 pixels of room: the running ends are 150, 225 and
    // 301, so the columns get 150, 75 and 76. Rounding each width alone could miss the total.
    int done = 0;
    for (const int column : shown) {
        before += columnWidth(column);
        const int end = static_cast<int>(static_cast<long long>(before) * available / designed);
        setColumnWidth(column, end - done);
        done = end;
    }
}

// Takes ownership of the trait; null means a plain text column. The position is clamped to the
// existing columns, so callers should go on with the returned index rather than the one they
// passed.
int CGridListCtrlEx::InsertColumnTrait(int column, const std::wstring& title, int format, int width,
                                       CGridColumnTrait* trait) {
    // Owned from the first line on, so the trait is freed if a later step throws.
    std::unique_ptr<CGridColumnTrait> owned(trait != nullptr ? trait : new CGridColumnTraitText);
    column = std::clamp(column, 0, columnCount());
    insertColumn(column);
    auto* header = new QTableWidgetItem(QString::fromStdWString(title));
    header->setTextAlignment(HorizontalAlignment(format) | Qt::AlignVCenter);
    setHorizontalHeaderItem(column, header);
    setColumnWidth(column, width);
    // Until this insert, columns_ is one entry shorter than the table. ColumnFormat and
    // IsHyperLinkColumn check against the size of columns_, so a lookup in between stays within
    // bounds.
    columns_.insert(columns_.begin() + column, ColumnInfo{std::move(owned), format});
    return column;
}

bool CGridListCtrlEx::DeleteColumn(int column) {
    if (column < 0 || column >= columnCount()) return false;
    removeColumn(column);
    columns_.erase(columns_.begin() + column);
    // The remembered hover position could now name a different column, so it is dropped together
    // with the link cursor.
    hoveredRow_ = hoveredColumn_ = -1;
    viewport()->unsetCursor();
    return true;
}

int CGridListCtrlEx::ColumnFormat(int column) const {
    if (column < 0 || static_cast<std::size_t>(column) >= columns_.size()) return kFormatLeft;
    return columns_[static_cast<std::size_t>(column)].format;
}

// The position in the vector is the image number. Entry 0 is never drawn, because 0 stands for no
// image.
void CGridListCtrlEx::SetImageList(std::vector<QPixmap> icons) {
    icons_ = std::move(icons);
    viewport()->update();
}

// Removes the rows but keeps the columns, their headers and their traits.
bool CGridListCtrlEx::DeleteAllItems() {
    setRowCount(0);
    hoveredRow_ = hoveredColumn_ = -1;
    return true;
}

// Drops what refers to particular rows: selection, current cell, hover and a half-finished link
// click. A button released afterwards then reports no click.
void CGridListCtrlEx::ForgetRowState() {
    if (selectionModel() != nullptr) selectionModel()->clear();
    hoveredRow_ = hoveredColumn_ = -1;
    pressedLink_ = QPersistentModelIndex();
}

// An index past the end appends: 10 in a list of three rows inserts at 3, and a negative one
// inserts at the top. The return value is the row really used.
int CGridListCtrlEx::InsertItem(int index, const std::wstring& text) {
    const int row = std::clamp(index, 0, rowCount());
    insertRow(row);
    SetItemText(row, 0, text);
    return row;
}

CGridRowCells::CGridRowCells(int columns) { cells_.resize(static_cast<std::size_t>(std::max(columns, 0))); }

// Creates the cell on first use and grows the row when needed; a negative column is taken as 0.
// Columns that are never asked for stay null, which SetRowCells treats as empty.
QTableWidgetItem& CGridRowCells::Cell(int column) {
    const auto index = static_cast<std::size_t>(std::max(column, 0));
    if (cells_.size() <= index) cells_.resize(index + 1);
    if (!cells_[index]) {
        cells_[index] = std::make_unique<QTableWidgetItem>();
        cells_[index]->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
    return *cells_[index];
}

void CGridRowCells::SetCell(int column, const std::wstring& text, int image) {
    QTableWidgetItem& cell = Cell(column);
    cell.setData(Qt::DisplayRole, QString::fromStdWString(text));
    // Image 0 needs no entry, since GetCellImage reads a missing value as 0.
    if (image != 0) cell.setData(kIconRole, image);
}

void CGridRowCells::SetItemData(std::intptr_t data) {
    Cell(0).setData(kItemDataRole, QVariant::fromValue<qlonglong>(data));
}

// Replaces a whole row with cells prepared outside the table. Columns without a prepared cell are
// emptied, so nothing of the old row remains. If the row does not exist, or there are more cells
// than columns, it returns false and leaves the table untouched.
bool CGridListCtrlEx::SetRowCells(int row, CGridRowCells cells) {
    if (row < 0 || row >= rowCount() || cells.cells_.size() > static_cast<std::size_t>(columnCount())) return false;
    for (int column = 0; column < columnCount(); ++column) {
        const auto index = static_cast<std::size_t>(column);
        if (index < cells.cells_.size() && cells.cells_[index]) {
            // setItem takes ownership and deletes the item that was there, hence the release.
            setItem(row, column, cells.cells_[index].release());
        } else if (item(row, column) != nullptr) {
            // takeItem hands the item over to the caller, who has to delete it.
            delete takeItem(row, column);
        }
    }
    return true;
}

// The common path for text, image and row data. Cells are created only when a value is first set,
// so the getters have to cope with a missing item.
bool CGridListCtrlEx::SetCellData(int row, int column, int role, const QVariant& value) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return false;
    if (QTableWidgetItem* cell = item(row, column)) {
        cell->setData(role, value);
        return true;
    }
    // A new cell gets its value before the list holds it: a list of thousands of rows is
    // filled without a change notification for each flag and value of each cell.
    auto* cell = new QTableWidgetItem;
    cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    cell->setData(role, value);
    setItem(row, column, cell);
    return true;
}

bool CGridListCtrlEx::SetItemData(int row, std::intptr_t data) {
    return SetCellData(row, 0, kItemDataRole, QVariant::fromValue<qlonglong>(data));
}

// Returns 0 for a missing row or cell as well as for a stored 0, so the two cannot be told apart
// here.
std::intptr_t CGridListCtrlEx::GetItemData(int row) const {
    const QTableWidgetItem* cell = (row >= 0 && row < rowCount() && columnCount() > 0) ? item(row, 0) : nullptr;
    return cell != nullptr ? static_cast<std::intptr_t>(cell->data(kItemDataRole).toLongLong()) : 0;
}

bool CGridListCtrlEx::SetItemText(int row, int column, const std::wstring& text) {
    return SetCellData(row, column, Qt::DisplayRole, QString::fromStdWString(text));
}

std::wstring CGridListCtrlEx::GetItemText(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return {};
    const QTableWidgetItem* cell = item(row, column);
    return cell != nullptr ? cell->text().toStdWString() : std::wstring();
}

bool CGridListCtrlEx::SetCellImage(int row, int column, int image) {
    return SetCellData(row, column, kIconRole, image);
}

int CGridListCtrlEx::GetCellImage(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return 0;
    const QTableWidgetItem* cell = item(row, column);
    return cell != nullptr ? cell->data(kIconRole).toInt() : 0;
}

void CGridListCtrlEx::SetEmptyMarkupText(const std::wstring& text) {
    emptyText_ = text;
    viewport()->update();
}

// A column is a link column by the type of its trait, not by a flag; classes derived from the link
// trait count too.
bool CGridListCtrlEx::IsHyperLinkColumn(int column) const {
    if (column < 0 || static_cast<std::size_t>(column) >= columns_.size()) return false;
    return dynamic_cast<const CGridColumnTraitHyperLink*>(columns_[static_cast<std::size_t>(column)].trait.get()) !=
           nullptr;
}

// Empty when there is no valid image or the cell has no visible rectangle, so callers test the
// result instead of checking the image number again.
QRect CGridListCtrlEx::CellIconRect(int row, int column) const {
    const int icon = GetCellImage(row, column);
    if (icon <= 0 || static_cast<std::size_t>(icon) >= icons_.size()) return {};
    const QRect cell = visualRect(model()->index(row, column));
    if (cell.isEmpty()) return {};
    return QRect(cell.left() + kCellPadding, cell.top() + (cell.height() - kIconSize) / 2, kIconSize, kIconSize);
}

// Gives the box of the visible text rather than of the cell, which is why a click in the blank
// part of a link cell does nothing. Text that is too long gets the available width, and the
// delegate elides it.
QRect CGridListCtrlEx::CellTextRect(int row, int column) const {
    const QString text = QString::fromStdWString(GetItemText(row, column));
    if (text.isEmpty()) return {};
    const QRect cell = visualRect(model()->index(row, column));
    if (cell.isEmpty()) return {};
    const QRect icon = CellIconRect(row, column);
    const int areaLeft = (icon.isEmpty() ? cell.left() : icon.right() + 1) + kCellPadding;
    QFont textFont = font();
    if (IsHyperLinkColumn(column)) textFont.setUnderline(true);
    const QFontMetrics metrics(textFont);
    // QRect::right() is the last pixel inside, hence the + 1. For a cell at 100 that is 100 wide,
    // without an icon, the area starts at 104 and has 92 pixels; a 40 pixel text goes to 130 when
    // centred and to 156 when right aligned.
    const int available = cell.right() + 1 - kCellPadding - areaLeft;
    // Rounded up, so that a text that fits is never cut by a fraction of a pixel.
    const int advance = static_cast<int>(std::ceil(QFontMetricsF(textFont).horizontalAdvance(text)));
    const int width = std::min(advance, available);
    if (width <= 0) return {};
    // The icon stays at the cell's left; the text is placed by the column's format in
    // the room beside it.
    int left = areaLeft;
    const Qt::Alignment alignment = HorizontalAlignment(ColumnFormat(column));
    if (alignment == Qt::AlignHCenter) {
        left = areaLeft + (available - width) / 2;
    } else if (alignment == Qt::AlignRight) {
        left = areaLeft + available - width;
    }
    return QRect(left, cell.top() + (cell.height() - metrics.height()) / 2, width, metrics.height());
}

// The first match wins: status image 1 to 3, then link colour, then the alternate row's text
// colour, then the window text. A link with a status image therefore shows the status colour and
// does not change when hovered.
QColor CGridListCtrlEx::CellTextColor(int row, int column) const {
    switch (GetCellImage(row, column)) {
        case 1:
            return kSuccessText;
        case 2:
            return kFailureText;
        case 3:
            return kWarningText;
        default:
            break;
    }
    if (IsHyperLinkColumn(column)) {
        // The static cast holds because IsHyperLinkColumn has just tested the type.
        const auto* link =
            static_cast<const CGridColumnTraitHyperLink*>(columns_[static_cast<std::size_t>(column)].trait.get());
        return row == hoveredRow_ && column == hoveredColumn_ ? link->hoverColor : link->linkColor;
    }
    const auto* xp = dynamic_cast<const CGridRowTraitXP*>(rowTrait_.get());
    if (xp != nullptr && xp->AltRowColorsEnabled() && row % 2 == 1) return Controls::FromColorRef(xp->AltTextColor());
    return Controls::FromColorRef(Controls::SystemColor::WindowText);
}

// With status tooltips on, images 1 to 5 give their fixed sentence; other cells give their full
// text, which also helps where the column cuts it.
std::wstring CGridListCtrlEx::ToolTipTextAt(QPoint viewportPos) const {
    const QModelIndex index = indexAt(viewportPos);
    if (!index.isValid()) return {};
    if (statusTooltips_) {
        const int icon = GetCellImage(index.row(), index.column());
        if (icon >= 1 && icon <= 5) return kStatusTooltips[icon];
    }
    return GetItemText(index.row(), index.column());
}

void CGridListCtrlEx::SetHoveredLink(int row, int column) {
    // Mouse moves arrive in quick succession; leaving early when nothing changed spares a repaint
    // for each of them. Row -1 stands for no link.
    if (row == hoveredRow_ && column == hoveredColumn_) return;
    hoveredRow_ = row;
    hoveredColumn_ = column;
    if (row >= 0) {
        viewport()->setCursor(Qt::PointingHandCursor);
    } else {
        viewport()->unsetCursor();
    }
    viewport()->update();
}

QModelIndex CGridListCtrlEx::LinkTextAt(QPoint pos) const {
    const QModelIndex index = indexAt(pos);
    if (!index.isValid() || !IsHyperLinkColumn(index.column())) return {};
    return CellTextRect(index.row(), index.column()).contains(pos) ? index : QModelIndex();
}

void CGridListCtrlEx::mousePressEvent(QMouseEvent* event) {
    QTableWidget::mousePressEvent(event);
    // A link is clicked when the button goes up over the text it went down on, as links are:
    // pressing, moving away and letting go clicks nothing.
    pressedLink_ = event->button() == Qt::LeftButton ? QPersistentModelIndex(LinkTextAt(event->position().toPoint()))
                                                     : QPersistentModelIndex();
}

void CGridListCtrlEx::mouseReleaseEvent(QMouseEvent* event) {
    QTableWidget::mouseReleaseEvent(event);
    const QPersistentModelIndex pressed = pressedLink_;
    // Cleared before any of the returns, so each release ends the press, whichever button it was.
    pressedLink_ = QPersistentModelIndex();
    if (event->button() != Qt::LeftButton || !pressed.isValid()) return;
    const QModelIndex released = LinkTextAt(event->position().toPoint());
    if (released.isValid() && released == QModelIndex(pressed)) {
        Controls::SendPxeMessage(owner_, WM_PXE_GRID_LINK_CLICK, released.row(), released.column());
    }
}

// Sent for each column and button. Row or column is -1 when the position is outside the cells, so
// the receiver has to check them.
void CGridListCtrlEx::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableWidget::mouseDoubleClickEvent(event);
    const QPoint pos = event->position().toPoint();
    const int row = rowAt(pos.y());
    const int column = columnAt(pos.x());
    Controls::SendPxeMessage(owner_, WM_PXE_GRID_CLICK, row, column);
}

void CGridListCtrlEx::mouseMoveEvent(QMouseEvent* event) {
    QTableWidget::mouseMoveEvent(event);
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (index.isValid() && IsHyperLinkColumn(index.column()) &&
        CellTextRect(index.row(), index.column()).contains(pos)) {
        SetHoveredLink(index.row(), index.column());
    } else {
        SetHoveredLink(-1, -1);
    }
}

void CGridListCtrlEx::leaveEvent(QEvent* event) {
    // No move event follows once the pointer is outside, so the link would otherwise stay in its
    // hover colour.
    SetHoveredLink(-1, -1);
    QTableWidget::leaveEvent(event);
}

// Answers tooltip requests itself and returns true so that the base class adds none of its own. An
// empty text also hides a tooltip still shown from the cell before.
bool CGridListCtrlEx::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const std::wstring text = ToolTipTextAt(help->pos());
        if (text.empty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), QString::fromStdWString(text), viewport());
        }
        return true;
    }
    return QTableWidget::viewportEvent(event);
}

// The hint is drawn after the base class has finished its own painting, so it lies on top of the
// empty background. It appears only while there are no rows, and an empty text turns it off.
void CGridListCtrlEx::paintEvent(QPaintEvent* event) {
    QTableWidget::paintEvent(event);
    if (rowCount() != 0 || emptyText_.empty()) return;
    QPainter painter(viewport());
    painter.setPen(Controls::FromColorRef(Controls::SystemColor::WindowText));
    painter.setFont(font());
    const QRect area = viewport()->rect().adjusted(kCellPadding, 2 * kCellPadding, -kCellPadding, 0);
    painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, QString::fromStdWString(emptyText_));
}
