#pragma once
// A push button whose face is a picture per state with a caption drawn over it.

#include <QAbstractButton>
#include <QByteArray>
#include <QPixmap>
#include <QRectF>
#include <array>
#include <string>

#include "controls/ColorRef.h"
#include "controls/ControlFonts.h"

/// The face state of a CJpegButton; each state has its own picture slot.
enum ButtonState { Hover = 0, Normal = 1, Disabled = 2, Pressed = 3 };

/// A button skinned with up to four pictures (hover, normal, disabled, pressed). The
/// face follows the pointer: hover while it moves over the button, pressed while the
/// left button is down, normal after a click (until the pointer moves again) and when
/// it leaves, disabled while the button is disabled (the pointer then changes nothing
/// until the button is enabled again). A state without picture keeps the
/// face's last look. A click reaches the owner as the ordinary clicked() signal.
class CJpegButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CJpegButton(QWidget* parent = nullptr);
    ~CJpegButton() override;

    /// Prepares the button, stores the caption and loads the hover and normal pictures;
    /// shows the normal face (the disabled one on a disabled button). Returns whether
    /// the normal picture was loaded.
    bool SetImages(const std::wstring& hoverPath, const std::wstring& normalPath, const std::wstring& caption);

    /// As above with all four pictures (hover, normal, pressed, disabled); returns
    /// whether the disabled picture was loaded.
    bool SetImages(const std::wstring& hoverPath, const std::wstring& normalPath, const std::wstring& pressedPath,
                   const std::wstring& disabledPath, const std::wstring& caption);

    /// Caption in opaque white from now on; always true. Call before SetImages.
    bool SetWhiteText();

    /// Takes the client size the faces are drawn at and builds the caption font
    /// (default GUI font, bold, cell height |height| + 2, face "Lato").
    void PrepareButton();

    /// Reads the picture file whole into the state's slot. False before PrepareButton,
    /// for a missing or empty file; the slot then keeps what it had.
    bool LoadStateImage(const std::wstring& path, ButtonState state);

    /// Draws the current state's picture stretched over the face with the caption; a
    /// state without picture leaves the face as it was.
    void PaintFace();

    ButtonState State() const { return state_; }
    const std::wstring& Caption() const { return caption_; }
    /// The caption font's description; its height is the fontHeight of the layout.
    const Controls::LogFont& CaptionFont() const { return captionFont_; }

    /// Where the caption is laid out: x 0, y = height/2 - fontHeight/2 (each half
    /// truncated), the full client width and height; centred horizontally, top-aligned.
    static QRectF CaptionLayoutRect(QSize client, int fontHeight);

    /// Caption colour (ARGB), opaque black unless SetWhiteText was called.
    Controls::Argb textColor = 0xFF000000;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ChangeState(ButtonState state);

    bool tracking_ = false;
    bool prepared_ = false;
    ButtonState state_ = Normal;
    std::array<QByteArray, 4> images_;
    std::wstring caption_;
    Controls::LogFont captionFont_;
    QSize clientSize_;
    QPixmap face_;
};
