#pragma once
// An owner-drawn list box with tall, centred items.

#include <QListWidget>
#include <string>

/// A list whose items are 80 pixels high with their text centred: the selected item
/// in RGB(111, 161, 210) on white, the others in the window text colour on
/// RGB(244, 249, 255). Each item's list text is empty; its real text is its item data.
class ListboxEx : public QListWidget {
    Q_OBJECT
public:
    static constexpr int kItemHeight = 80;
    /// The item data role that carries an item's text.
    static constexpr int kTextRole = Qt::UserRole;

    explicit ListboxEx(QWidget* parent = nullptr);
    ~ListboxEx() override;

    /// Appends an item carrying a copy of text and returns its index.
    virtual int AddItem(const std::wstring& text);

    /// The text an item carries; empty for an index out of range.
    std::wstring ItemText(int index) const;
};
