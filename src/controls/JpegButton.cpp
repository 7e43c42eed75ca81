/*
 * Draws a push button from one picture per state with a caption on top. SetImages records size and
 * font, stores the undecoded file bytes and paints the first face; after that, mouse and enable
 * events go through ChangeState to PaintFace, which renders into face_. paintEvent only copies
 * that pixmap. state_ selects the picture, and tracking_ keeps pointer moves from repainting the
 * hover face again and again.
 */
#include "controls/JpegButton.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <cstdlib>

#include "controls/PictureFiles.h"

namespace {
constexpr Controls::Argb kWhite = 0xFFFFFFFF;
constexpr Controls::Argb kDisabledGrey = 0xFF808080;
}  // namespace

CJpegButton::CJpegButton(QWidget* parent) : QAbstractButton(parent) {
    // The hover face follows pointer moves without a pressed button.
    setMouseTracking(true);
}

CJpegButton::~CJpegButton() = default;

// The result reports the normal picture only; a hover picture that cannot be read does not change
// it.
bool CJpegButton::SetImages(const std::wstring& hoverPath, const std::wstring& normalPath,
                            const std::wstring& caption) {
    PrepareButton();
    caption_ = caption;
    LoadStateImage(hoverPath, Hover);
    const bool normalLoaded = LoadStateImage(normalPath, Normal);
    state_ = isEnabled() ? Normal : Disabled;
    PaintFace();
    return normalLoaded;
}

// Here the result stands for the disabled picture alone, the last one loaded.
bool CJpegButton::SetImages(const std::wstring& hoverPath, const std::wstring& normalPath,
                            const std::wstring& pressedPath, const std::wstring& disabledPath,
                            const std::wstring& caption) {
    PrepareButton();
    caption_ = caption;
    LoadStateImage(hoverPath, Hover);
    LoadStateImage(normalPath, Normal);
    LoadStateImage(pressedPath, Pressed);
    const bool disabledLoaded = LoadStateImage(disabledPath, Disabled);
    state_ = isEnabled() ? Normal : Disabled;
    PaintFace();
    return disabledLoaded;
}

bool CJpegButton::SetWhiteText() {
    // Nothing is repainted here; the colour shows from the next PaintFace on, so set it before
    // SetImages to have it on the first face.
    textColor = kWhite;
    return true;
}

void CJpegButton::PrepareButton() {
    prepared_ = true;
    // PaintFace draws at the size recorded here, so the button needs its size before SetImages is
    // called.
    clientSize_ = size();
    Controls::LogFont font = Controls::DefaultGuiLogFont();
    font.weight = Controls::kFontWeightBold;
    // A LogFont height may be negative; -12 becomes 14. CaptionLayoutRect needs the positive value
    // to centre the text.
    font.height = std::abs(font.height) + 2;
    font.SetFaceName(QStringLiteral("Lato"));
    captionFont_ = font;
}

bool CJpegButton::LoadStateImage(const std::wstring& path, ButtonState state) {
    // The range check protects the array index below, and loading is refused until PrepareButton
    // has run.
    if (!prepared_ || state < Hover || state > Pressed) return false;
    const auto bytes = Controls::ReadPictureFile(path);
    // On failure the slot keeps its earlier bytes. Success means only that the file was read;
    // whether it is a picture shows when PaintFace decodes it.
    if (!bytes) return false;
    images_[static_cast<std::size_t>(state)] = *bytes;
    return true;
}

QRectF CJpegButton::CaptionLayoutRect(QSize client, int fontHeight) {
    // For a client height of 30 and a font height of 14 the top is 15 - 7 = 8, which centres one
    // line of top-aligned text.
    const int top = client.height() / 2 - fontHeight / 2;
    return QRectF(0, top, client.width(), client.height());
}

void CJpegButton::PaintFace() {
    try {
        const QByteArray& bytes = images_[static_cast<std::size_t>(state_)];
        // A state without a picture leaves face_ alone, so the button goes on showing the previous
        // face.
        if (bytes.isEmpty() || clientSize_.isEmpty()) return;
        QImage image;
        if (!image.loadFromData(bytes)) return;

        QPixmap face(clientSize_);
        // A new pixmap has undefined content, which would show through the transparent parts of a
        // picture.
        face.fill(Qt::transparent);
        QPainter painter(&face);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The picture is stretched to the whole button without keeping its aspect ratio.
        painter.drawImage(QRect(QPoint(0, 0), clientSize_), image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(Controls::ToQFont(captionFont_));
        painter.setPen(Controls::FromArgb(state_ == Disabled ? kDisabledGrey : textColor));
        painter.drawText(CaptionLayoutRect(clientSize_, captionFont_.height), Qt::AlignHCenter | Qt::AlignTop,
                         QString::fromStdWString(caption_));
        painter.end();
        // Replaced only once the drawing is complete, so the early returns above leave the old
        // face intact.
        face_ = face;
        update();
    } catch (...) {
        // A face that cannot be drawn keeps its last look.
    }
}

void CJpegButton::ChangeState(ButtonState state) {
    // A disabled button shows its disabled face whatever the pointer does; only
    // enabling it again changes the face.
    if (!isEnabled() && state != Disabled) return;
    // Set before painting, because PaintFace takes both the picture and the caption colour from
    // it.
    state_ = state;
    PaintFace();
}

void CJpegButton::paintEvent(QPaintEvent*) {
    if (face_.isNull()) return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, face_);
}

void CJpegButton::mouseMoveEvent(QMouseEvent* event) {
    // Only the first move after entering or after a release paints the hover face.
    if (!tracking_) {
        tracking_ = true;
        ChangeState(Hover);
    }
    QAbstractButton::mouseMoveEvent(event);
}

void CJpegButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Marks the pointer as already tracked, so moving with the button held does not swap the
        // pressed face for the hover one.
        tracking_ = true;
        ChangeState(Pressed);
    }
    QAbstractButton::mousePressEvent(event);
}

void CJpegButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        tracking_ = false;
        ChangeState(Normal);
    }
    // The base class emits clicked from here, so the normal face is already set when the connected
    // slots run.
    QAbstractButton::mouseReleaseEvent(event);
}

void CJpegButton::leaveEvent(QEvent* event) {
    tracking_ = false;
    ChangeState(Normal);
    QAbstractButton::leaveEvent(event);
}

void CJpegButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() != QEvent::EnabledChange) return;
    // isEnabled already has the new value when this event arrives. The state checks skip decoding
    // and painting a face that is already current.
    if (isEnabled()) {
        if (state_ != Normal) ChangeState(Normal);
    } else if (state_ != Disabled) {
        ChangeState(Disabled);
    }
}
