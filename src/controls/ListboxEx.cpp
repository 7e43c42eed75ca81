#include "controls/ListboxEx.h"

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
