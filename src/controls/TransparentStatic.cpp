#include "controls/TransparentStatic.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <cstdlib>

#include "controls/ControlFonts.h"

namespace {

constexpr Controls::ColorRef kGrayText = Controls::MakeColorRef(109, 109, 109);  // COLOR_GRAYTEXT

// A static control writes its text from the top of its rectangle; the dialogs are laid
// out for that, so a label taller than its text must not centre it.
constexpr Qt::Alignment kStaticAlignment = Qt::AlignLeft | Qt::AlignTop;

// A static control's text: its alignment, wrapped at word boundaries unless it is a
// single line, in the given colour (grey while disabled).
void DrawLabelText(QLabel& label, QPainter& painter, Controls::ColorRef color) {
    painter.setPen(Controls::FromColorRef(label.isEnabled() ? color : kGrayText));
    painter.setFont(label.font());
    const int flags = static_cast<int>(label.alignment()) | (label.wordWrap() ? Qt::TextWordWrap : 0);
    painter.drawText(label.contentsRect(), flags, label.text());
}

void ApplyFont(QLabel& label, const Controls::LogFont& description) {
    label.setFont(Controls::ToQFont(description));
    label.update();
}

}  // namespace

std::optional<QColor> CTransparentStatic2::StockBrushColor(int index) {
    switch (index) {
        case 0:
            return QColor(255, 255, 255);  // WHITE_BRUSH
        case 1:
            return QColor(192, 192, 192);  // LTGRAY_BRUSH
        case 2:
            return QColor(128, 128, 128);  // GRAY_BRUSH
        case 3:
            return QColor(64, 64, 64);  // DKGRAY_BRUSH
        case 4:
            return QColor(0, 0, 0);  // BLACK_BRUSH
        case 18:
            return QColor(255, 255, 255);  // DC_BRUSH, white unless changed
        default:
            return std::nullopt;  // NULL_BRUSH and the rest
    }
}

CTransparentStatic::CTransparentStatic(QWidget* parent) : QLabel(parent), textColor(Controls::SystemColor::InfoText) {
    setFont(Controls::ToQFont(Controls::DialogLogFont()));
    setWordWrap(true);
    setAlignment(kStaticAlignment);
    setAttribute(Qt::WA_TranslucentBackground);
}

CTransparentStatic::~CTransparentStatic() = default;

void CTransparentStatic::SetText(const std::wstring& text) {
    setText(QString::fromStdWString(text));
    // The parent repaints its background under the whole label, so nothing of the
    // old text stays.
    if (parentWidget() != nullptr) parentWidget()->update(geometry());
}

void CTransparentStatic::SetFontWeight(int weight) {
    Controls::LogFont description = Controls::FromQFont(font());
    description.weight = weight;
    ApplyFont(*this, description);
}

void CTransparentStatic::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DrawLabelText(*this, painter, textColor);
}

CTransparentStatic2::CTransparentStatic2(QWidget* parent)
    : QLabel(parent), textColor(Controls::SystemColor::InfoText), backColor(Controls::SystemColor::Window) {
    setFont(Controls::ToQFont(Controls::DialogLogFont()));
    setWordWrap(true);
    setAlignment(kStaticAlignment);
}

CTransparentStatic2::~CTransparentStatic2() = default;

void CTransparentStatic2::SetText(const std::wstring& text) {
    setText(QString::fromStdWString(text));
    repaint();
}

void CTransparentStatic2::SetFontStyle(int weight, const std::wstring& face) {
    Controls::LogFont description = Controls::FromQFont(font());
    description.weight = weight;
    if (!face.empty()) description.SetFaceName(QString::fromStdWString(face));
    ApplyFont(*this, description);
}

void CTransparentStatic2::EnlargeFont() {
    Controls::LogFont description = Controls::FromQFont(font());
    description.height = std::abs(description.height) + 6;
    ApplyFont(*this, description);
}

void CTransparentStatic2::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The parent's pixels are already under a non-opaque widget; a stock brush other
    // than the hollow one covers them.
    if (const auto fill = StockBrushColor(brushIndex)) painter.fillRect(rect(), *fill);
    DrawLabelText(*this, painter, textColor);
}

bool CTransparentStatic2::event(QEvent* event) {
    if (event->type() == QEvent::Enter || event->type() == QEvent::Polish) {
        if (cursor) {
            setCursor(*cursor);
        } else {
            unsetCursor();
        }
    }
    return QLabel::event(event);
}

void CTransparentStatic2::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
    QLabel::mouseReleaseEvent(event);
}
