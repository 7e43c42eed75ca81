/*
 * Converts layouts given in dialog units to pixels and creates the Qt widgets they describe. The
 * base units are measured once from the dialog font, and the conversions scale by them with
 * rounding. CreateControl picks a widget class by control kind, then names, fonts and places the
 * result; DialogControls does this for a whole template and keeps the widgets by id. The widgets
 * belong to the parent they are created with, so the id map is only for lookup.
 */
#include "ui/DialogLayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <cmath>
#include <cstdlib>

#include "controls/ControlFonts.h"
#include "controls/GridListCtrlEx.h"
#include "controls/JpegButton.h"
#include "controls/JpegFrame.h"
#include "controls/LinkStatic.h"
#include "controls/ListboxEx.h"
#include "controls/PictureEx.h"
#include "controls/TransparentStatic.h"
#include "controls/XPGroupBox.h"

namespace Ui {
namespace {

// Rounds to the nearest integer, halves away from zero: 9 * 6 / 4 is 13.5 and gives 14, and -9
// gives -14. The product is formed in 64 bits so that it cannot overflow before the division. The
// denominator must be positive; callers here pass 4 and 8.
int MulDiv(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    const long long rounded = product >= 0 ? (product + half) / denominator : -((-product + half) / denominator);
    return static_cast<int>(rounded);
}

}  // namespace

DialogBaseUnits DialogFontBaseUnits() {
    // With Liberation Sans at 11 pixels (8 points at 96 dots per inch) these are 6 x 12:
    // the width of Windows' "MS Shell Dlg" 8, one pixel less in height than its 13, so a
    // window is a little lower than on Windows.
    static const DialogBaseUnits units = [] {
        // Font metrics need the Qt application object, so it must exist before the first call. The
        // result is then kept for the life of the process.
        const QFontMetrics metrics(Controls::ToQFont(Controls::DialogLogFont()));
        const int width =
            metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        // The average width of the 52 letters, rounded: dividing by 26 gives the width of two
        // letters, and adding 1 before halving rounds up. A total of 312 pixels gives 12 and then
        // 6; 338 gives 13 and then 7.
        return DialogBaseUnits{(width / 26 + 1) / 2, metrics.height()};
    }();
    return units;
}

// A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
// height, so at 6 x 12 both come to 1.5 pixels.
int DialogXToPixels(int x, const DialogBaseUnits& base) { return MulDiv(x, base.x, 4); }
int DialogYToPixels(int y, const DialogBaseUnits& base) { return MulDiv(y, base.y, 8); }

// Converts the edges and subtracts, rather than converting the width, so that controls sharing an
// edge in dialog units share it in pixels too. At base width 6, x 503 with width 9 runs from 755
// to 768, 13 pixels, while the width alone would round to 14. The far edge is x() + width()
// because QRect::right() is one less.
QRect DialogRectToPixels(const QRect& dialogUnits, const DialogBaseUnits& base) {
    const int left = DialogXToPixels(dialogUnits.x(), base);
    const int top = DialogYToPixels(dialogUnits.y(), base);
    const int right = DialogXToPixels(dialogUnits.x() + dialogUnits.width(), base);
    const int bottom = DialogYToPixels(dialogUnits.y() + dialogUnits.height(), base);
    return QRect(left, top, right - left, bottom - top);
}

QSize DialogSizeToPixels(const QSize& dialogUnits, const DialogBaseUnits& base) {
    return QSize(DialogXToPixels(dialogUnits.width(), base), DialogYToPixels(dialogUnits.height(), base));
}

// Returns a pointer to the entry itself, not a copy; with a repeated id the first entry wins.
const DialogControl* DialogTemplate::Find(int controlId) const {
    for (const DialogControl& control : controls)
        if (control.id == controlId) return &control;
    return nullptr;
}

QSize DialogTemplate::PixelSize(const DialogBaseUnits& base) const { return DialogSizeToPixels(size, base); }

void PlaceControl(QWidget* widget, const DialogControl& control, const DialogBaseUnits& base) {
    // Null is accepted, so the result of an id lookup can be passed straight in.
    if (widget != nullptr) widget->setGeometry(DialogRectToPixels(control.rect, base));
}

QWidget* CreateControl(const DialogControl& control, QWidget* parent, const DialogBaseUnits& base) {
    const QString text = QString::fromUtf8(control.text);
    QWidget* widget = nullptr;
    // There is no default case: a new ControlClass value needs its own case that sets widget,
    // since the code after the switch uses it unchecked.
    switch (control.kind) {
        case ControlClass::JpegFrame:
            widget = new CJpegFrame(parent);
            break;
        case ControlClass::JpegButton:
            widget = new CJpegButton(parent);
            break;
        case ControlClass::TransparentStatic: {
            auto* label = new CTransparentStatic(parent);
            label->setText(text);
            widget = label;
            break;
        }
        case ControlClass::TransparentStatic2: {
            auto* label = new CTransparentStatic2(parent);
            label->setText(text);
            widget = label;
            break;
        }
        case ControlClass::Link: {
            auto* link = new CLinkStatic(parent);
            link->setText(text);
            widget = link;
            break;
        }
        case ControlClass::XPGroupBox:
            widget = new CXPGroupBox(parent);
            break;
        case ControlClass::GroupBox:
            widget = new QGroupBox(text, parent);
            break;
        case ControlClass::ListboxEx:
            widget = new ListboxEx(parent);
            break;
        case ControlClass::GridList:
            widget = new CGridListCtrlEx(parent);
            break;
        case ControlClass::ComboBox: {
            auto* box = new QComboBox(parent);
            box->setEditable(true);
            widget = box;
            break;
        }
        // An address field is an ordinary line edit here, with no mask or validator attached.
        case ControlClass::Edit:
        case ControlClass::IpAddress:
            widget = new QLineEdit(text, parent);
            break;
        // The template text is not applied to a password field, which starts out empty.
        case ControlClass::PasswordEdit: {
            auto* edit = new QLineEdit(parent);
            edit->setEchoMode(QLineEdit::Password);
            widget = edit;
            break;
        }
        case ControlClass::CheckBox:
            widget = new QCheckBox(text, parent);
            break;
        case ControlClass::PictureEx:
            widget = new CPictureEx(parent);
            break;
        case ControlClass::PageHost:
            widget = new QWidget(parent);
            break;
    }
    // The id in decimal becomes the object name, so control 1085 can also be found as "1085"
    // through Qt's findChild.
    widget->setObjectName(QString::number(control.id));
    // This is the same font the default base units are measured from, which keeps the text in
    // proportion to the rectangle.
    widget->setFont(Controls::ToQFont(Controls::DialogLogFont()));
    PlaceControl(widget, control, base);
    return widget;
}

void DialogControls::Create(const DialogTemplate& dialog, QWidget* parent, const DialogBaseUnits& base) {
    // A repeated id, or a second call with the same template, replaces the map entry, but the
    // earlier widget lives on under its parent.
    for (const DialogControl& control : dialog.controls) items_[control.id] = CreateControl(control, parent, base);
}

// Gives null for an id that was never created, so callers must check before using the result.
QWidget* DialogControls::Item(int controlId) const {
    const auto found = items_.find(controlId);
    return found != items_.end() ? found->second : nullptr;
}

}  // namespace Ui
