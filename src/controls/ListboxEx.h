#pragma once
// An owner-drawn list box with tall, centred items.

#include <QListWidget>
#include <string>

/// A list whose items are 80 pixels high with their text centred: the selected item
/// in RGB(111, 161, 210) on white, the others in the window text colour on
/// RGB(244, 249, 255). Each item's list text is empty; its real text is its item data.
///
/// selChange() is the list box's selection notification: it reports a selection the
/// user made with the mouse or the keyboard, never one made from code (SetCurSel,
/// setCurrentRow), so that a page that selects an entry itself decides alone whether
/// its selection handling runs.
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

    /// Selects the item at index (none for -1 or an index out of range) without
    /// notifying anyone; returns the index selected or -1.
    int SetCurSel(int index);
    /// The selected item's index, or -1.
    int GetCurSel() const;

signals:
    /// The user selected the item at index, by a click on an item (also the selected
    /// one: the page then reads its data again) or by a key that moved the selection.
    void selChange(int index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // True only while the list handles a user's mouse or key input.
    bool userInput_ = false;
    bool notifiedThisInput_ = false;
};
