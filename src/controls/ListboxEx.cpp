#include "controls/ListboxEx.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "controls/ColorRef.h"
#include "controls/ControlFonts.h"

namespace {

const QColor kSelectedBack(255, 255, 255);
const QColor kSelectedText(111, 161, 210);
const QColor kItemBack = Controls::FromColorRef(0xFFF9F4);

// Paints every item itself: fill, then the carried text centred on one line.
class ListboxExDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!index.isValid() || index.row() < 0) return;
        painter->save();
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        painter->fillRect(option.rect, selected ? kSelectedBack : kItemBack);
        painter->setPen(selected ? kSelectedText : Controls::FromColorRef(Controls::SystemColor::WindowText));
        painter->setFont(option.font);
        painter->drawText(option.rect, Qt::AlignCenter | Qt::TextSingleLine,
                          index.data(ListboxEx::kTextRole).toString());
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return QSize(option.rect.width(), ListboxEx::kItemHeight);
    }
};

}  // namespace

ListboxEx::ListboxEx(QWidget* parent) : QListWidget(parent) {
    setFont(Controls::ToQFont(Controls::DialogLogFont()));
    setItemDelegate(new ListboxExDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The notification follows the selection, not the current row: a click makes the row
    // current before it selects it, and the receiver must read the new selection.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const int row = GetCurSel();
        if (!userInput_ || row < 0) return;
        notifiedThisInput_ = true;
        emit selChange(row);
    });
}

ListboxEx::~ListboxEx() = default;

int ListboxEx::AddItem(const std::wstring& text) {
    auto* item = new QListWidgetItem(QString());
    item->setData(kTextRole, QString::fromStdWString(text));
    addItem(item);
    return count() - 1;
}

std::wstring ListboxEx::ItemText(int index) const {
    const QListWidgetItem* entry = item(index);
    return entry != nullptr ? entry->data(kTextRole).toString().toStdWString() : std::wstring();
}

int ListboxEx::SetCurSel(int index) {
    if (index < 0 || index >= count()) {
        setCurrentRow(-1);
        clearSelection();
        return -1;
    }
    setCurrentRow(index);
    return index;
}

int ListboxEx::GetCurSel() const {
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.front());
}

void ListboxEx::mousePressEvent(QMouseEvent* event) {
    // A click below the entries keeps the selection, as on a list box.
    if (!indexAt(event->position().toPoint()).isValid()) {
        event->accept();
        return;
    }
    userInput_ = true;
    notifiedThisInput_ = false;
    QListWidget::mousePressEvent(event);
    userInput_ = false;
    // A click on the entry that is already selected selects it again.
    if (!notifiedThisInput_ && event->button() == Qt::LeftButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid() && index.row() == currentRow()) emit selChange(index.row());
    }
}

void ListboxEx::mouseMoveEvent(QMouseEvent* event) {
    // Dragging with the button down moves the selection, as on a list box.
    userInput_ = event->buttons().testFlag(Qt::LeftButton);
    QListWidget::mouseMoveEvent(event);
    userInput_ = false;
}

void ListboxEx::keyPressEvent(QKeyEvent* event) {
    userInput_ = true;
    QListWidget::keyPressEvent(event);
    userInput_ = false;
}
