/*
 * Paints a widget as a stretched picture with centred text, or as a rounded, outlined box with
 * left-aligned text. SetImage binds the painter object to the widget, has it read and decode the
 * file, and requests a repaint. paintEvent then hands the widget's rectangle to Draw, which works
 * from the stored picture, text and font. Attach has to come before LoadImage, because loading
 * needs a window to repaint. The painter does not own that window; in CJpegFrame it is a member of
 * the very widget it points to.
 */
#include "controls/JpegFrame.h"

#include <QImage>
#include <QPainter>
#include <cstdlib>

#include "controls/PictureFiles.h"

namespace {
constexpr Controls::Argb kFrameTextColor = 0xFF000000;
const QString kTextFace = QStringLiteral("Lato");
}  // namespace

CJpegHadler::CJpegHadler() = default;
CJpegHadler::~CJpegHadler() = default;

// Each call rebuilds the font, so changes made through FontDescription have to follow SetImage,
// which attaches again every time.
bool CJpegHadler::Attach(QWidget* window) {
    if (window == nullptr) return false;
    window_ = window;
    rect_ = window->rect();
    font_ = Controls::DefaultGuiLogFont();
    font_.weight = Controls::kFontWeightNormal;
    // The sign of the height is dropped before the 2 is added: -11 becomes 13, not -9.
    font_.height = std::abs(font_.height) + 2;
    font_.SetFaceName(kTextFace);
    return true;
}

bool CJpegHadler::LoadImage(const std::wstring& path, const std::wstring& text, Controls::Argb) {
    try {
        if (window_ == nullptr) return false;
        text_ = text;
        const auto bytes = Controls::ReadPictureFile(path);
        if (!bytes) return false;
        ReleaseImage();
        image_ = *bytes;
        // Bytes that do not decode still count as a loaded picture: HasImage is true and the
        // result is true, but Draw finds decoded_ null and paints no picture.
        if (!decoded_.loadFromData(image_)) decoded_ = QImage();
        // The drawing happens in the window's next paint, with the colour it passes.
        window_->update();
        return true;
    } catch (...) {
        return false;
    }
}

void CJpegHadler::ReleaseImage() {
    image_.clear();
    decoded_ = QImage();
}

QPainterPath CJpegHadler::RoundRectPath(const QRect& rect, int radius) {
    const int x = rect.x();
    const int y = rect.y();
    const int w = rect.width();
    const int h = rect.height();
    const int r = radius;
    const int d = 2 * r;
    // Angles as a y-down drawing system counts them (clockwise); Qt counts them the
    // other way, hence the negations. Each arc is joined to the previous segment.
    const auto arc = [d](QPainterPath& path, int left, int top, int start, int sweep) {
        // Clockwise, 270 is the top of the circle; negated, it names the same point in Qt's count,
        // and the sweep of -90 runs from there to the right side.
        if (d > 0) path.arcTo(QRectF(left, top, d, d), -start, -sweep);
    };
    QPainterPath path;
    path.moveTo(x + r, y);
    // The line stops a full diameter before the corner and arcTo adds the rest: with x 0, width
    // 100 and radius 5 it ends at 90, and the arc begins at 95.
    path.lineTo(x + w - d, y);
    arc(path, x + w - d, y, 270, 90);
    path.lineTo(x + w, y + r);
    path.lineTo(x + w, y + h - d);
    arc(path, x + w - d, y + h - d, 0, 90);
    path.lineTo(x + w - d, y + h);
    path.lineTo(x + r, y + h);
    arc(path, x, y + h - d, 90, 90);
    path.lineTo(x, y + h - d);
    path.lineTo(x, y + r);
    arc(path, x, y, 180, 90);
    path.closeSubpath();
    return path;
}

void CJpegHadler::FillRoundRect(QPainter& painter, const QBrush& brush, const QRect& rect, int radius) {
    painter.fillPath(RoundRectPath(rect, radius), brush);
}

void CJpegHadler::DrawRoundRect(QPainter& painter, const QPen& pen, const QRect& rect, int radius) {
    painter.strokePath(RoundRectPath(rect, radius), pen);
}

// A 200 x 40 box with border 2 and indent 10 gives x 12, y 2, width 188 and height 37, so the text
// area reaches the right edge of the box.
QRectF CJpegHadler::BoxTextRect(QSize box) const {
    return QRectF(borderWidth + textIndent, borderWidth, box.width() - borderWidth - textIndent,
                  box.height() - borderWidth - 1);
}

void CJpegHadler::Draw(QPainter& painter, const QRect& rect, Controls::Argb textColor) {
    try {
        painter.save();
        Controls::LogFont textFont = font_;
        textFont.SetFaceName(kTextFace);
        // The painter takes its font before font_ is reset below, so the reset shows only from the
        // next drawing on.
        painter.setFont(Controls::ToQFont(textFont));

        if (!image_.isEmpty()) {
            if (!decoded_.isNull()) {
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(rect, decoded_);
            }
            if (window_ != nullptr) rect_ = window_->rect();
            // Later drawings use the default GUI font's own height (still with "Lato").
            font_ = Controls::DefaultGuiLogFont();
        }

        const QString text = QString::fromStdWString(text_);
        // Shapes are drawn without anti-aliasing, so edges stay on whole pixels.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        if (!boxed) {
            painter.setPen(Controls::FromArgb(textColor));
            painter.drawText(QRectF(0, 0, rect.width(), rect.height()), Qt::AlignCenter | Qt::TextWordWrap, text);
        } else {
            const QRect box(0, 0, static_cast<int>(static_cast<float>(rect.width())),
                            static_cast<int>(static_cast<float>(rect.height())));
            const int radius = cornerRadius;
            FillRoundRect(painter, QBrush(Controls::FromArgb(fillColor)), box, radius);
            QPen pen(Controls::FromArgb(borderColor));
            // The stroke is centred on the path, so half the border lies outside the box. Qt draws
            // a pen of width 0 as a one-pixel line, so a zero borderWidth still gives an outline.
            pen.setWidthF(borderWidth);
            DrawRoundRect(painter, pen, box, radius);
            painter.setPen(Controls::FromArgb(textColor));
            painter.drawText(BoxTextRect(rect.size()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text);
        }
        painter.restore();
    } catch (...) {
        // Whatever was drawn stays.
    }
}

CJpegFrame::CJpegFrame(QWidget* parent) : QWidget(parent) {}

CJpegFrame::~CJpegFrame() = default;

bool CJpegFrame::SetImage(const std::wstring& path, const std::wstring& text, Controls::Argb textColor) {
    handler_.Attach(this);
    handler_.LoadImage(path, text, textColor);
    lastPaintRect_ = rect();
    // LoadImage requests a repaint only on success; this one also shows the new text when the
    // picture could not be read.
    update();
    return true;
}

void CJpegFrame::SetText(const std::wstring& text) { handler_.SetText(text); }

void CJpegFrame::paintEvent(QPaintEvent*) {
    if (!handler_.IsAttached()) return;
    QPainter painter(this);
    lastPaintRect_ = rect();
    handler_.Draw(painter, lastPaintRect_, kFrameTextColor);
}
