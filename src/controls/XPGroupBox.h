#pragma once
// A group box with rounded corners, its own colours, caption font and alignment.

#include <QRect>
#include <QWidget>
#include <string>

#include "controls/ColorRef.h"
#include "controls/ControlFonts.h"

/// A group box in one of two styles: the classic frame whose top edge runs through the
/// caption (boxStyle 0), or a box with a caption bar above a square-cornered body (any
/// other boxStyle). Every setter stores its value, redraws the box and returns the box,
/// so calls can be chained.
///
/// With a transparent background the box fills nothing: frame and caption are drawn
/// over what lies under it (a dialog's background picture), and the classic frame's
/// top edge stops at the caption, as a plain dialog group box draws it.
class CXPGroupBox : public QWidget {
    Q_OBJECT
public:
    enum Alignment { Left = 0, Centre = 1, Right = 2 };

    /// The rectangles of one painting, in client coordinates.
    struct Geometry {
        QRect inner;    // the client rectangle shrunk by 1 on every side (R)
        QRect outline;  // the rounded rectangle drawn (left, top, right, bottom as passed)
        QRect body;     // caption-bar style: the square body under the bar; else empty
        QRect caption;  // where the caption is drawn, vertically centred
    };

    explicit CXPGroupBox(QWidget* parent = nullptr);
    ~CXPGroupBox() override;

    virtual CXPGroupBox& SetBorderColor(Controls::ColorRef color);
    virtual CXPGroupBox& SetTitleTextColor(Controls::ColorRef color);
    virtual CXPGroupBox& SetBackgroundColors(Controls::ColorRef captionColor, Controls::ColorRef bodyColor);
    virtual CXPGroupBox& SetBackgroundColor(Controls::ColorRef color);
    virtual CXPGroupBox& SetBoxStyle(int style);
    /// The caption becomes one blank, the text and one blank.
    virtual CXPGroupBox& SetTitle(const std::wstring& text);
    virtual CXPGroupBox& SetTitleBold(bool bold);
    virtual CXPGroupBox& SetTitleFont(const std::wstring& face, std::uint8_t charSet);
    virtual CXPGroupBox& SetTitleUnderline(bool underline);
    virtual CXPGroupBox& SetTitleItalic(bool italic);
    /// A font of that many points in the current face.
    virtual CXPGroupBox& SetTitlePointSize(int points);
    virtual CXPGroupBox& SetTitleLogFont(const Controls::LogFont& description);
    /// 1 centre, 2 right, anything else left.
    virtual CXPGroupBox& SetTitleAlignment(int alignment);
    /// Frame and caption only, over the parent's pixels (off by default).
    CXPGroupBox& SetBackgroundTransparent(bool transparent);

    /// Redraws the box now, then the parent's area under it.
    void Refresh();

    /// Where a painting puts the outline, body and caption for the client rectangle
    /// client and a caption of textWidth x textHeight pixels.
    static Geometry Layout(const QRect& client, int textWidth, int textHeight, int boxStyle, int alignment);

    const QString& TitleText() const { return titleText_; }
    const Controls::LogFont& TitleLogFont() const { return titleFont_; }
    int BoxStyle() const { return boxStyle_; }
    int TitleAlignment() const { return titleAlignment_; }
    bool BackgroundTransparent() const { return transparent_; }
    Controls::ColorRef BorderColor() const { return borderColor_; }
    Controls::ColorRef TitleBackColor() const { return titleBackColor_; }
    Controls::ColorRef ClientBackColor() const { return clientBackColor_; }
    Controls::ColorRef TitleTextColor() const { return titleTextColor_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString titleText_;
    Controls::ColorRef borderColor_;
    Controls::ColorRef titleBackColor_;
    Controls::ColorRef clientBackColor_;
    Controls::ColorRef titleTextColor_;
    int boxStyle_ = 0;
    int titleAlignment_ = Left;
    bool transparent_ = false;
    Controls::LogFont titleFont_;
};
