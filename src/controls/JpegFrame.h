#pragma once
// A picture frame: a picture stretched to the frame with a text over it, or a
// rounded, outlined box with a text (the status banners and warning bars).

#include <QBrush>
#include <QByteArray>
#include <QImage>
#include <QPainterPath>
#include <QPen>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <string>

#include "controls/ColorRef.h"
#include "controls/ControlFonts.h"

class QPainter;

/// The painter of a CJpegFrame: holds the picture, the text, the font description and
/// the box settings, and draws them. The box properties are public and take effect at
/// the next drawing.
class CJpegHadler {
public:
    CJpegHadler();
    virtual ~CJpegHadler();
    CJpegHadler(const CJpegHadler&) = delete;
    CJpegHadler& operator=(const CJpegHadler&) = delete;

    /// Binds the painter to its window (which stands for the window and its device
    /// context) and takes its client rectangle; the font becomes the default GUI font
    /// with weight 400, cell height |height| + 2 and face "Lato". False without window.
    bool Attach(QWidget* window);

    /// Stores the text, then reads the picture file whole and has the window redrawn.
    /// False when nothing is attached or the file is missing or empty; the text is
    /// kept either way and the previous picture is released only when the new one is read.
    bool LoadImage(const std::wstring& path, const std::wstring& text, Controls::Argb textColor);

    /// Draws into rect: the picture stretched over it (if any), then the text, centred,
    /// or when boxed, the filled and outlined rounded box with the text left-aligned and
    /// vertically centred after the border and the indent. Drawing errors are ignored.
    void Draw(QPainter& painter, const QRect& rect, Controls::Argb textColor);

    /// Fills the rounded rectangle path of rect and radius with brush.
    void FillRoundRect(QPainter& painter, const QBrush& brush, const QRect& rect, int radius);
    /// Outlines the rounded rectangle path of rect and radius with pen.
    void DrawRoundRect(QPainter& painter, const QPen& pen, const QRect& rect, int radius);
    /// Drops the picture, if any.
    void ReleaseImage();

    void SetText(const std::wstring& text) { text_ = text; }
    const std::wstring& Text() const { return text_; }
    bool HasImage() const { return !image_.isEmpty(); }
    bool IsAttached() const { return window_ != nullptr; }
    /// The font description the next drawing uses (face "Lato" is always applied).
    Controls::LogFont& FontDescription() { return font_; }

    /// The rounded rectangle as drawn: lines and quarter arcs of diameter 2 x radius,
    /// clockwise from the top edge; radius 0 gives square corners.
    static QPainterPath RoundRectPath(const QRect& rect, int radius);

    /// Where the boxed text goes inside a box of the given size: x = borderWidth +
    /// textIndent, y = borderWidth, width = W - borderWidth - textIndent, height =
    /// H - borderWidth - 1.
    QRectF BoxTextRect(QSize box) const;

    bool boxed = false;
    Controls::Argb fillColor = 0;
    Controls::Argb borderColor = 0;
    int borderWidth = 0;
    int textIndent = 0;
    std::uint8_t cornerRadius = 0;

private:
    QWidget* window_ = nullptr;
    QRect rect_;
    QByteArray image_;
    // image_ decoded once when it is read: the frame repaints whenever a label over it
    // changes, and decoding the file at every paint held the window's thread.
    QImage decoded_;
    Controls::LogFont font_;
    std::wstring text_;
};

/// A static control that shows a picture and a text through its CJpegHadler. It paints
/// nothing until SetImage was called.
class CJpegFrame : public QWidget {
    Q_OBJECT
public:
    explicit CJpegFrame(QWidget* parent = nullptr);
    ~CJpegFrame() override;

    /// Attaches the painter and loads the picture with the text; always true (a missing
    /// picture leaves the frame with its box and text only).
    bool SetImage(const std::wstring& path, const std::wstring& text, Controls::Argb textColor);
    /// Replaces the text; it shows at the next paint.
    void SetText(const std::wstring& text);

    CJpegHadler& Handler() { return handler_; }
    const CJpegHadler& Handler() const { return handler_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CJpegHadler handler_;
    QRect lastPaintRect_;
};
