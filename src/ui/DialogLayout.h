#pragma once
// Dialog templates as tables, and dialog units turned into pixels the way
// Windows does it for the templates' font "MS Shell Dlg" 8.
//
// A dialog unit is a quarter of the dialog font's average character width
// horizontally and an eighth of its height vertically. Each window keeps one
// table per template (control id, rectangle in dialog units, class, text), so a
// change of the layout is one edit in that table.

#include <QRect>
#include <QSize>
#include <QString>
#include <map>
#include <span>

#include <QWidget>

namespace Ui {

/// The dialog font's base units in pixels: average character width and height.
struct DialogBaseUnits {
    int x = 0;
    int y = 0;
};

/// The base units of "MS Shell Dlg" 8 as the controls render it (its metric-compatible
/// face on Linux): x from the width of "A".."Z","a".."z" as Windows averages it
/// ((width / 26 + 1) / 2), y the font's height (ascent + descent). Computed once.
DialogBaseUnits DialogFontBaseUnits();

/// MulDiv(value, baseX, 4) and MulDiv(value, baseY, 8): rounded to the nearest pixel,
/// halves away from zero.
int DialogXToPixels(int x, const DialogBaseUnits& base = DialogFontBaseUnits());
int DialogYToPixels(int y, const DialogBaseUnits& base = DialogFontBaseUnits());

/// A rectangle in dialog units (left, top, width, height) in pixels; each edge is
/// converted on its own, as MapDialogRect does.
QRect DialogRectToPixels(const QRect& dialogUnits, const DialogBaseUnits& base = DialogFontBaseUnits());
QSize DialogSizeToPixels(const QSize& dialogUnits, const DialogBaseUnits& base = DialogFontBaseUnits());

/// The class a template's control is made of.
enum class ControlClass {
    JpegFrame,           ///< CJpegFrame (picture or banner)
    JpegButton,          ///< CJpegButton
    TransparentStatic,   ///< CTransparentStatic label
    TransparentStatic2,  ///< CTransparentStatic2 label
    Link,                ///< CLinkStatic: a label whose <a>...</a> parts are links
    XPGroupBox,          ///< CXPGroupBox
    GroupBox,            ///< a plain group box frame
    ListboxEx,           ///< ListboxEx
    GridList,            ///< CGridListCtrlEx
    ComboBox,            ///< editable drop-down list
    Edit,                ///< single-line edit
    PasswordEdit,        ///< single-line edit that masks its text
    IpAddress,           ///< IPv4 address field
    CheckBox,            ///< check box
    PictureEx,           ///< CPictureEx (animation)
    PageHost,            ///< a plain child window that hosts pages
};

/// One control of a template: id, rectangle in dialog units, class and initial text.
struct DialogControl {
    int id = 0;
    QRect rect;  ///< dialog units
    ControlClass kind = ControlClass::TransparentStatic2;
    const char* text = "";  ///< UTF-8
};

/// A template: its id, size in dialog units and controls in creation (z) order.
struct DialogTemplate {
    int id = 0;
    QSize size;  ///< dialog units
    std::span<const DialogControl> controls;

    /// The control with that id, or null.
    const DialogControl* Find(int controlId) const;
    /// The template's size in pixels.
    QSize PixelSize(const DialogBaseUnits& base = DialogFontBaseUnits()) const;
};

/// Makes the widget of a control's class as a child of parent, with its object name
/// set to the id ("1051"), its geometry converted to pixels and its text set.
QWidget* CreateControl(const DialogControl& control, QWidget* parent,
                       const DialogBaseUnits& base = DialogFontBaseUnits());

/// Places an existing widget at a control's rectangle.
void PlaceControl(QWidget* widget, const DialogControl& control, const DialogBaseUnits& base = DialogFontBaseUnits());

/// The widgets of one template, made from its table, found by control id.
class DialogControls {
public:
    /// Creates every control of the template as a child of parent, in table order.
    void Create(const DialogTemplate& dialog, QWidget* parent, const DialogBaseUnits& base = DialogFontBaseUnits());

    /// The control's widget, or null when the template has no such id.
    QWidget* Item(int controlId) const;

    /// The control's widget as its class; null when it is not of that class.
    template <class T>
    T* Get(int controlId) const {
        return qobject_cast<T*>(Item(controlId));
    }

private:
    std::map<int, QWidget*> items_;
};

}  // namespace Ui
