#pragma once
// An IPv4 address field of four number boxes, as the address control of the dialogs.

#include <QFrame>
#include <array>
#include <string>

class QLineEdit;

/// Four boxes of 0-255 separated by dots. Typing a dot or a third digit moves to the next
/// box, Backspace in an empty box moves back. The text of the control is the four numbers
/// with a dot between them, an empty box counting as 0: an empty control reads "0.0.0.0".
class CIPAddressCtrl : public QFrame {
    Q_OBJECT
public:
    explicit CIPAddressCtrl(QWidget* parent = nullptr);
    ~CIPAddressCtrl() override;

    /// Fills the boxes from dotted text; anything but four numbers 0-255 leaves every box
    /// empty.
    void SetText(const std::wstring& text);
    /// The address as dotted text; "0.0.0.0" when every box is empty.
    std::wstring Text() const;
    /// True when every box is empty.
    bool IsBlank() const;
    /// Empties every box.
    void ClearAddress();

    /// Box i (0-3), for keyboard navigation and tests.
    QLineEdit* Field(int index) const { return fields_[static_cast<std::size_t>(index)]; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    int IndexOf(QObject* field) const;
    void OnFieldEdited(int index);

    std::array<QLineEdit*, 4> fields_{};
};
