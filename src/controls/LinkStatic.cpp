/*
 * Shows a line of text in which anchor tags mark clickable links. The label's own text stays the
 * raw markup: ParseMarkup splits it into runs on each query, and Place gives every run a
 * rectangle. Painting, LinkRect and LinkAt all use those rectangles, so what is drawn and what
 * reacts to the pointer agree, and there is no stored layout to refresh when text, font or
 * alignment changes. Mouse press and release are tied together by pressedLink_.
 */
#include "controls/LinkStatic.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <cmath>

namespace {

constexpr Controls::ColorRef kGrayText = Controls::MakeColorRef(109, 109, 109);  // COLOR_GRAYTEXT

QFont LinkFont(const QFont& font) {
    QFont link = font;
    link.setUnderline(true);
    return link;
}

// Where a tag that starts at from ends (the index after '>'), or -1.
qsizetype TagEnd(const QString& markup, qsizetype from) {
    const qsizetype close = markup.indexOf(QLatin1Char('>'), from);
    return close < 0 ? -1 : close + 1;
}

bool StartsOpeningTag(const QString& markup, qsizetype at) {
    if (!markup.mid(at, 2).startsWith(QLatin1String("<a"), Qt::CaseInsensitive)) return false;
    // "<a>" or "<a " with attributes; "<abbr>" is no link.
    const QChar next = at + 2 < markup.size() ? markup.at(at + 2) : QChar();
    // At the end of the text next is a null character, which is neither, so an unfinished tag
    // there stays visible text.
    return next == QLatin1Char('>') || next.isSpace();
}

bool StartsClosingTag(const QString& markup, qsizetype at) {
    return markup.mid(at, 4).compare(QLatin1String("</a>"), Qt::CaseInsensitive) == 0;
}

}  // namespace

CLinkStatic::CLinkStatic(QWidget* parent) : CTransparentStatic2(parent) {
    // The markup is ours to read; the label must not take it for rich text.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // Without tracking, moves arrive only while a button is down, and the hand cursor would not
    // follow the pointer.
    setMouseTracking(true);
    // A click gives no focus by this policy; mousePressEvent sets it itself, and only when a link
    // was hit.
    setFocusPolicy(Qt::TabFocus);
}

CLinkStatic::~CLinkStatic() = default;

// Scans once, collecting characters in run and flushing it at each recognised tag. "See
// [open]here[close]." with real tags in the brackets gives "See " with -1, "here" with 0 and "."
// with -1.
std::vector<CLinkStatic::Segment> CLinkStatic::ParseMarkup(const QString& markup) {
    std::vector<Segment> segments;
    const auto append = [&segments](const QString& text, int link) {
        if (text.isEmpty()) return;
        // Two plain runs meet when a stray closing tag or an empty link stood between them. Link
        // runs are not joined, as each has its own index.
        if (link < 0 && !segments.empty() && segments.back().link < 0) {
            segments.back().text += text;
        } else {
            segments.push_back({text, link});
        }
    };
    int links = 0;
    int openLink = -1;
    QString run;
    qsizetype i = 0;
    while (i < markup.size()) {
        // Opening tags count only outside a link; inside one, a further opening tag is kept as
        // link text. One without its closing bracket also falls through and is shown as typed.
        if (openLink < 0 && StartsOpeningTag(markup, i)) {
            const qsizetype end = TagEnd(markup, i);
            if (end > 0) {
                append(run, -1);
                run.clear();
                // The index is taken when the tag opens, so a link with no text uses up a number
                // without leaving a run.
                openLink = links++;
                i = end;
                continue;
            }
        } else if (StartsClosingTag(markup, i)) {
            append(run, openLink);
            run.clear();
            openLink = -1;
            i += 4;
            continue;
        }
        run += markup.at(i);
        ++i;
    }
    append(run, openLink);
    return segments;
}

QString CLinkStatic::ShownText() const {
    QString shown;
    for (const Segment& segment : ParseMarkup(text())) shown += segment.text;
    return shown;
}

int CLinkStatic::LinkCount() const {
    int count = 0;
    for (const Segment& segment : ParseMarkup(text())) count = std::max(count, segment.link + 1);
    return count;
}

// Works in two passes: runs are first laid side by side from 0, then all are shifted together,
// because the alignment needs the total width. A total of 80 in an area 200 wide moves right by 60
// when centred.
std::vector<CLinkStatic::PlacedSegment> CLinkStatic::Place() const {
    std::vector<PlacedSegment> placed;
    const QFontMetricsF plain(font());
    const QFontMetricsF underlined(LinkFont(font()));
    qreal width = 0;
    for (const Segment& segment : ParseMarkup(text())) {
        // Links are measured in the font they are painted in, so the next run starts where the
        // link ends.
        const qreal advance = (segment.link >= 0 ? underlined : plain).horizontalAdvance(segment.text);
        placed.push_back({segment, QRectF(width, 0, advance, plain.height())});
        width += advance;
    }
    const QRect area = contentsRect();
    qreal left = area.left();
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    if (horizontal.testFlag(Qt::AlignHCenter)) {
        left += (area.width() - width) / 2;
    } else if (horizontal.testFlag(Qt::AlignRight)) {
        left += area.width() - width;
    }
    qreal top = area.top();
    const Qt::Alignment vertical = alignment() & Qt::AlignVertical_Mask;
    if (vertical.testFlag(Qt::AlignVCenter)) {
        top += (area.height() - plain.height()) / 2;
    } else if (vertical.testFlag(Qt::AlignBottom)) {
        top += area.height() - plain.height();
    }
    // Flooring the shift keeps the line's origin on whole pixels. Text wider than the area gets a
    // negative shift when centred or right-aligned and runs over the left edge.
    for (PlacedSegment& segment : placed) segment.rect.translate(std::floor(left), std::floor(top));
    return placed;
}

QRect CLinkStatic::LinkRect(int link) const {
    QRectF united;
    for (const PlacedSegment& placed : Place()) {
        if (placed.segment.link == link) united = united.united(placed.rect);
    }
    // Rounds outward to cover the whole link: x from 10.2 to 30.7 becomes 10 to 31.
    return united.isEmpty() ? QRect() : united.toAlignedRect();
}

int CLinkStatic::LinkAt(QPoint pos) const {
    for (const PlacedSegment& placed : Place()) {
        // QRectF counts its edges as inside, so a point on the border between two adjoining links
        // belongs to the first.
        if (placed.segment.link >= 0 && placed.rect.contains(QPointF(pos))) return placed.segment.link;
    }
    return -1;
}

// Draws everything itself and does not call the base painting, which would show the markup as
// plain text.
void CLinkStatic::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (const auto fill = StockBrushColor(brushIndex)) painter.fillRect(rect(), *fill);
    const QColor plainColor = Controls::FromColorRef(isEnabled() ? textColor : kGrayText);
    const QColor linksColor = isEnabled() ? linkColor : Controls::FromColorRef(kGrayText);
    for (const PlacedSegment& placed : Place()) {
        const bool isLink = placed.segment.link >= 0;
        painter.setFont(isLink ? LinkFont(font()) : font());
        painter.setPen(isLink ? linksColor : plainColor);
        painter.drawText(placed.rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                         placed.segment.text);
    }
    // The focus frame surrounds the first link because that is the one Space activates.
    if (hasFocus() && LinkCount() > 0) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = LinkRect(0).adjusted(-1, 0, 1, 0);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void CLinkStatic::UpdateCursor(QPoint pos) {
    if (LinkAt(pos) >= 0) {
        setCursor(Qt::PointingHandCursor);
    } else if (cursor) {
        setCursor(*cursor);
    } else {
        unsetCursor();
    }
}

void CLinkStatic::mousePressEvent(QMouseEvent* event) {
    // A press with another button, or beside the links, clears the pending link, so the next
    // release emits nothing.
    pressedLink_ = event->button() == Qt::LeftButton ? LinkAt(event->position().toPoint()) : -1;
    if (pressedLink_ >= 0 && focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
    QLabel::mousePressEvent(event);
}

void CLinkStatic::mouseMoveEvent(QMouseEvent* event) {
    UpdateCursor(event->position().toPoint());
    QLabel::mouseMoveEvent(event);
}

void CLinkStatic::mouseReleaseEvent(QMouseEvent* event) {
    const int pressed = pressedLink_;
    // Cleared before the signals go out, so a slot that re-enters the control finds no press
    // pending.
    pressedLink_ = -1;
    // Only a link is clickable; the plain text around it is not.
    if (event->button() == Qt::LeftButton && pressed >= 0 && LinkAt(event->position().toPoint()) == pressed) {
        // The control is still used after both signals, so a slot must not delete it directly;
        // deleteLater is the way.
        emit linkClicked(pressed);
        emit clicked();
    }
    QLabel::mouseReleaseEvent(event);
}

void CLinkStatic::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && LinkCount() > 0) {
        emit linkClicked(0);
        emit clicked();
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

void CLinkStatic::leaveEvent(QEvent* event) {
    // Forgets the press, so a release after the pointer has left activates no link.
    pressedLink_ = -1;
    QLabel::leaveEvent(event);
}

QSize CLinkStatic::sizeHint() const {
    const QFontMetricsF metrics(LinkFont(font()));
    const QMargins margins = contentsMargins();
    // Rounds up so that no fraction of a glyph is lost: text 80.3 wide with side margins of 2 asks
    // for 81 + 4 = 85.
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(ShownText()))) + margins.left() + margins.right(),
                 static_cast<int>(std::ceil(metrics.height())) + margins.top() + margins.bottom());
}
