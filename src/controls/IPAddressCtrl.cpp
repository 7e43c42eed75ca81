/*
 * Builds an IPv4 entry field from four line edits and converts between their digits and dotted
 * text. User edits reach OnFieldEdited, which caps the number and moves the focus on, while key
 * presses pass through eventFilter first, so that dots, spaces, arrows and Backspace can cross
 * from box to box. Both rely on the position of a box in fields_, which is also the order of the
 * address bytes. Values set by code go through SetText and do not move the focus.
 */
#include "controls/IPAddressCtrl.h"

#include <arpa/inet.h>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStringList>
#include <algorithm>
#include <cstdint>

#include "controls/ControlFonts.h"

CIPAddressCtrl::CIPAddressCtrl(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
    setFocusPolicy(Qt::StrongFocus);
    const QFont font = Controls::ToQFont(Controls::DialogLogFont());
    setFont(font);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 1, 3, 1);
    row->setSpacing(0);
    // Digits only; the value is kept within 0-255 as it is typed.
    const auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        auto* field = new QLineEdit(this);
        field->setFrame(false);
        field->setAlignment(Qt::AlignCenter);
        field->setValidator(digits);
        field->setMaxLength(3);
        field->setFont(font);
        // The boxes hold the focus and receive the keys, so navigation between them has to be
        // caught by a filter on each one.
        field->installEventFilter(this);
        fields_[i] = field;
        row->addWidget(field, 1);
        if (i + 1 < fields_.size()) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setFont(font);
            row->addWidget(dot, 0);
        }
        const int index = static_cast<int>(i);
        // textEdited fires for user edits but not for setText, so SetText does not shift the focus
        // and the correction to 255 does not call the handler again.
        connect(field, &QLineEdit::textEdited, this, [this, index] { OnFieldEdited(index); });
    }
    setFocusProxy(fields_[0]);
}

CIPAddressCtrl::~CIPAddressCtrl() = default;

void CIPAddressCtrl::SetText(const std::wstring& text) {
    in_addr address{};
    const std::string narrow(text.begin(), text.end());
    // Narrowing keeps only the low byte of a character: U+0131 would turn into 0x31, the digit 1,
    // and could pass as part of an address. Text with any non-ASCII character is therefore
    // rejected.
    const bool wide = std::any_of(text.begin(), text.end(), [](wchar_t c) { return c > 0x7F; });
    if (wide || inet_pton(AF_INET, narrow.c_str(), &address) != 1) {
        ClearAddress();
        return;
    }
    const std::uint32_t host = ntohl(address.s_addr);
    for (std::size_t i = 0; i < fields_.size(); ++i)
        fields_[i]->setText(QString::number((host >> (24 - 8 * i)) & 0xFF));
}

std::wstring CIPAddressCtrl::Text() const {
    QStringList parts;
    // Going through a number also drops leading zeros: a box holding 007 is returned as 7.
    for (const QLineEdit* field : fields_) parts << QString::number(field->text().toInt());
    return parts.join(QLatin1Char('.')).toStdWString();
}

// Tells an untouched control from one where zeros were typed, since Text gives the same result for
// both.
bool CIPAddressCtrl::IsBlank() const {
    return std::all_of(fields_.begin(), fields_.end(), [](const QLineEdit* field) { return field->text().isEmpty(); });
}

void CIPAddressCtrl::ClearAddress() {
    for (QLineEdit* field : fields_) field->clear();
}

int CIPAddressCtrl::IndexOf(QObject* field) const {
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i] == field) return static_cast<int>(i);
    return -1;
}

void CIPAddressCtrl::OnFieldEdited(int index) {
    QLineEdit* field = fields_[static_cast<std::size_t>(index)];
    // Typing 300 becomes 255, which still has three digits, so the move to the next box below
    // happens as well.
    if (field->text().toInt() > 255) field->setText(QStringLiteral("255"));
    if (field->text().size() == 3 && index + 1 < static_cast<int>(fields_.size())) {
        QLineEdit* next = fields_[static_cast<std::size_t>(index + 1)];
        next->setFocus();
        // Selecting the old number lets the next digit typed replace it.
        next->selectAll();
    }
}

bool CIPAddressCtrl::eventFilter(QObject* watched, QEvent* event) {
    const int index = IndexOf(watched);
    if (index >= 0 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        QLineEdit* field = fields_[static_cast<std::size_t>(index)];
        const bool last = index + 1 == static_cast<int>(fields_.size());
        // The key is consumed even when the box is empty, so a repeated dot does not skip a box.
        // In the last box it goes on to the line edit, whose validator refuses it.
        if ((key->key() == Qt::Key_Period || key->key() == Qt::Key_Space) && !last) {
            if (!field->text().isEmpty()) {
                QLineEdit* next = fields_[static_cast<std::size_t>(index + 1)];
                next->setFocus();
                next->selectAll();
            }
            return true;
        }
        // With a selection, Backspace must delete that text, so it stays with the line edit.
        // Otherwise the cursor only moves to the end of the previous box; this key press deletes
        // nothing there.
        if (key->key() == Qt::Key_Backspace && field->cursorPosition() == 0 && !field->hasSelectedText() && index > 0) {
            QLineEdit* previous = fields_[static_cast<std::size_t>(index - 1)];
            previous->setFocus();
            previous->setCursorPosition(previous->text().size());
            return true;
        }
        // Selecting all leaves the cursor at the end, so Right moves straight on from a box that
        // was just entered by typing.
        if (key->key() == Qt::Key_Right && field->cursorPosition() == field->text().size() && !last) {
            QLineEdit* next = fields_[static_cast<std::size_t>(index + 1)];
            next->setFocus();
            next->setCursorPosition(0);
            return true;
        }
        if (key->key() == Qt::Key_Left && field->cursorPosition() == 0 && index > 0) {
            QLineEdit* previous = fields_[static_cast<std::size_t>(index - 1)];
            previous->setFocus();
            previous->setCursorPosition(previous->text().size());
            return true;
        }
    }
    // Keys not consumed above return to the box for normal editing.
    return QFrame::eventFilter(watched, event);
}

void CIPAddressCtrl::focusInEvent(QFocusEvent* event) {
    QFrame::focusInEvent(event);
    fields_[0]->setFocus();
}
