#include "controls/ListboxEx.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionSlider>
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

/// The list box's scroll bar as a list box draws it: a grey thumb on a light track. The
/// platform style draws its thumb lighter than the track, so on this light list the empty
/// part of the track reads as the thumb, at the wrong end.
class ListScrollBarStyle final : public QProxyStyle {
public:
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || bar == nullptr || bar->maximum <= bar->minimum) return;
        const QRect groove = subControlRect(control, option, SC_ScrollBarGroove, widget);
        const QRect thumb = subControlRect(control, option, SC_ScrollBarSlider, widget);
        painter->save();
        painter->fillRect(groove, kTrack);
        const bool pressed = (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & State_Sunken);
        const bool hovered = (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & State_MouseOver);
        painter->fillRect(thumb.adjusted(2, 0, -2, 0), pressed ? kThumbPressed : hovered ? kThumbHover : kThumb);
        painter->restore();
    }

    static inline const QColor kTrack{240, 240, 240};
    static inline const QColor kThumb{205, 205, 205};
    static inline const QColor kThumbHover{166, 166, 166};
    static inline const QColor kThumbPressed{96, 96, 96};
};

}  // namespace

ListboxEx::ListboxEx(QWidget* parent) : QListWidget(parent) {
    auto* scrollStyle = new ListScrollBarStyle;
    scrollStyle->setParent(this);
    verticalScrollBar()->setStyle(scrollStyle);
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
