/*
 * Draws a titled group box in one of two styles: a rounded frame with the caption on its top edge
 * (style 0), or a caption strip above a body (any other value). The setters store one property,
 * call Refresh and return the box, so that calls can be chained. On each paint the title is
 * measured, Layout turns the sizes into rectangles, and paintEvent draws the shapes first and the
 * text last.
 */
#include "controls/XPGroupBox.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
// RoundRect's corner ellipse is 10 x 10.
constexpr int kCornerRadius = 5;

// A rectangle given by its left, top, right and bottom edges (right and bottom
// exclusive, as GDI takes them).
QRect FromEdges(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

// Draws a GDI-style shape outline and fill: the pixels from left to right - 1 and from
// top to bottom - 1, the pen on the outermost ones.
void DrawGdiShape(QPainter& painter, const QRect& shape, bool rounded) {
    // Qt's one-pixel outline reaches one pixel beyond the rectangle's width and height, hence the
    // - 1. A shape with left 1 and width 98 is drawn as width 97 and covers columns 1 to 98.
    const QRect pixels(shape.left(), shape.top(), shape.width() - 1, shape.height() - 1);
    if (rounded) {
        painter.drawRoundedRect(pixels, kCornerRadius, kCornerRadius);
    } else {
        painter.drawRect(pixels);
    }
}
}  // namespace

CXPGroupBox::CXPGroupBox(QWidget* parent)
    : QWidget(parent),
      borderColor_(Controls::SystemColor::ButtonShadow),
      titleBackColor_(Controls::SystemColor::ButtonFace),
      clientBackColor_(Controls::SystemColor::ButtonFace),
      titleTextColor_(Controls::SystemColor::WindowText),
      titleFont_(Controls::DialogLogFont()) {}

CXPGroupBox::~CXPGroupBox() = default;

CXPGroupBox& CXPGroupBox::SetBorderColor(Controls::ColorRef color) {
    borderColor_ = color;
    Refresh();
    return *this;
}

CXPGroupBox& CXPGroupBox::SetTitleTextColor(Controls::ColorRef color) {
    titleTextColor_ = color;
    Refresh();
    return *this;
}

CXPGroupBox& CXPGroupBox::SetBackgroundColors(Controls::ColorRef captionColor, Controls::ColorRef bodyColor) {
    titleBackColor_ = captionColor;
    clientBackColor_ = bodyColor;
    Refresh();
    return *this;
}

CXPGroupBox& CXPGroupBox::SetBackgroundColor(Controls::ColorRef color) {
    titleBackColor_ = color;
    clientBackColor_ = color;
    Refresh();
    return *this;
}

CXPGroupBox& CXPGroupBox::SetBoxStyle(int style) {
    boxStyle_ = style;
    Refresh();
    return *this;
}

CXPGroupBox& CXPGroupBox::SetTitle(const std::wstring& text) {
    // The spaces keep a gap between the text and the frame's edge. They also make an empty title
    // non-empty, so after SetTitle the window title is no longer used as a substitute.
    titleText_ = QLatin1Char(' ') + QString::fromStdWString(text) + QLatin1Char(' ');
    Refresh();
    return *this;
}

CXPGroupBox& CXPGroupBox::SetTitleBold(bool bold) {
    titleFont_.weight = bold ? Controls::kFontWeightBold : Controls::kFontWeightNormal;
    Refresh();
    return *this;
}

CXPGroupBox& CXPGroupBox::SetTitleFont(const std::wstring& face, std::uint8_t charSet) {
    titleFont_.charSet = charSet;
    // Only the face and character set change; weight, height, italic and underline stay as set
    // before.
    titleFont_.SetFaceName(QString::fromStdWString(face));
    Refresh();
    return *this;
}

CXPGroupBox& CXPGroupBox::SetTitleUnderline(bool underline) {
    titleFont_.underline = underline;
    Refresh();
    return *this;
}

CXPGroupBox& CXPGroupBox::SetTitleItalic(bool italic) {
    titleFont_.italic = italic;
    Refresh();
    return *this;
}

CXPGroupBox& CXPGroupBox::SetTitlePointSize(int points) {
    // The conversion takes tenths of a point, so 9 points are passed as 90.
    titleFont_.height = Controls::PointTenthsToLogHeight(points * 10);
    // A width set earlier through SetTitleLogFont belonged to the old height, so it is reset.
    titleFont_.width = 0;
    Refresh();
    return *this;
}

CXPGroupBox& CXPGroupBox::SetTitleLogFont(const Controls::LogFont& description) {
    titleFont_ = description;
    Refresh();
    return *this;
}

CXPGroupBox& CXPGroupBox::SetTitleAlignment(int alignment) {
    // An unknown value falls back to Left, so Layout only ever gets one of the three alignments
    // from here.
    titleAlignment_ = (alignment == Centre || alignment == Right) ? alignment : Left;
    Refresh();
    return *this;
}

CXPGroupBox& CXPGroupBox::SetBackgroundTransparent(bool transparent) {
    transparent_ = transparent;
    Refresh();
    return *this;
}

void CXPGroupBox::Refresh() {
    // While the box is visible, repaint() paints before it returns, so each setter in a chain
    // paints once. The parent is updated as well because its background can show through the box.
    repaint();
    if (parentWidget() != nullptr) parentWidget()->update(geometry());
}

// Pure arithmetic without any drawing. For a 200 x 100 client at 0,0 and a 60 x 16 text in style
// 0, the edges are 1, 1, 199 and 99. The caption then starts at 11 for Left, at 1 + (198 - 60) / 2
// = 70 for Centre and at 199 - 10 - 60 = 129 for Right.
CXPGroupBox::Geometry CXPGroupBox::Layout(const QRect& client, int textWidth, int textHeight, int boxStyle,
                                          int alignment) {
    Geometry geometry;
    // R: the client rectangle shrunk by one pixel, kept as edges.
    const int left = client.left() + 1;
    const int top = client.top() + 1;
    // Computed from the width because QRect::right() is the last column inside, while the edges
    // here are exclusive: 199 means that column 198 is the last one drawn.
    const int right = client.left() + client.width() - 1;
    const int bottom = client.top() + client.height() - 1;
    geometry.inner = FromEdges(left, top, right, bottom);
    const int margin = boxStyle != 0 ? 2 : 10;
    const int captionTop = boxStyle != 0 ? top + 2 : top;
    int captionLeft = left + margin;
    if (alignment == Centre) {
        captionLeft = left + (right - left - textWidth) / 2;
    } else if (alignment == Right) {
        captionLeft = right - margin - textWidth;
    }
    geometry.caption = FromEdges(captionLeft, captionTop, captionLeft + textWidth, captionTop + textHeight);
    if (boxStyle != 0) {
        geometry.outline = FromEdges(left, top, right, bottom);
        // The 4 pixels are 2 above and 2 below the text: with height 16 and top 1 the caption
        // spans 3 to 19 and the body starts at 21.
        geometry.body = FromEdges(left, top + textHeight + 4, right, bottom);
    } else {
        // The frame starts at half the text height, so its top edge meets the middle of the
        // caption: 1 + 16 / 2 = 9. The body stays unset in this style, and paintEvent does not use
        // it here.
        geometry.outline = FromEdges(left, top + textHeight / 2, right, bottom);
    }
    return geometry;
}

void CXPGroupBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QFont font = Controls::ToQFont(titleFont_);
    painter.setFont(font);
    if (titleText_.isEmpty()) {
        const QString windowText = windowTitle();
        // The window title is stored at the first paint that finds no title, so a later change of
        // the window title does not reach the caption.
        if (!windowText.isEmpty()) titleText_ = QLatin1Char(' ') + windowText + QLatin1Char(' ');
    }
    const QFontMetrics metrics(font);
    // Without a title both sizes are 0, which puts the top edge of a style 0 frame at the very
    // top.
    const int textWidth = titleText_.isEmpty() ? 0 : metrics.horizontalAdvance(titleText_);
    const int textHeight = titleText_.isEmpty() ? 0 : metrics.height();
    const Geometry geometry = Layout(rect(), textWidth, textHeight, boxStyle_, titleAlignment_);

    painter.setPen(QPen(Controls::FromColorRef(borderColor_), 1));
    const auto fill = [this](Controls::ColorRef color) {
        // A transparent box gets no brush, so its shapes are outlines only.
        return transparent_ ? QBrush(Qt::NoBrush) : QBrush(Controls::FromColorRef(color));
    };
    if (boxStyle_ != 0) {
        painter.setBrush(fill(titleBackColor_));
        DrawGdiShape(painter, geometry.outline, true);
        painter.setBrush(fill(clientBackColor_));
        // The body must follow the outline: its fill covers everything below the caption strip,
        // and its square corners replace the rounded ones at the bottom.
        DrawGdiShape(painter, geometry.body, false);
    } else {
        painter.setBrush(fill(clientBackColor_));
        // Without a fill behind the caption the frame's edge would run through its
        // letters; leave the edge open there instead.
        if (transparent_ && !geometry.caption.isEmpty()) {
            painter.setClipRegion(QRegion(rect()).subtracted(QRegion(geometry.caption)));
        }
        DrawGdiShape(painter, geometry.outline, true);
        // This replaces the clip region set above, which would otherwise cut away the caption's
        // own text.
        painter.setClipRect(geometry.caption);
    }
    painter.setPen(Controls::FromColorRef(titleTextColor_));
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.drawText(geometry.caption, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                     titleText_);
}
