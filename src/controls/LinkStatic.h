#pragma once
// A link control: a label whose text marks its links with <a>...</a>.

#include <QColor>
#include <QRect>
#include <QString>
#include <string>
#include <vector>

#include "controls/TransparentStatic.h"

/// A link control ("SysLink") with the label behaviour of CTransparentStatic2 (the
/// parent's pixels under it, its own font and colours). Its text is markup: <a> or
/// <a attributes> up to </a> marks a link, everything else is plain text. It shows the
/// text without the markup on one line from its top left (or as setAlignment says):
/// the links underlined in linkColor, the rest in textColor. Over a link the pointer is
/// the hand. A left click on a link (press and release on the same link) emits
/// linkClicked with the link's index, the control's click notification, and clicked();
/// a click on the plain text emits neither. With the focus, Space activates the first
/// link; Enter is left to the page.
class CLinkStatic : public CTransparentStatic2 {
    Q_OBJECT
public:
    /// A run of the shown text: plain (link -1) or the link with that index.
    struct Segment {
        QString text;
        int link = -1;
        bool operator==(const Segment&) const = default;
    };

    explicit CLinkStatic(QWidget* parent = nullptr);
    ~CLinkStatic() override;

    /// The runs of a markup text, in order; adjacent plain runs are joined. An <a>
    /// without its </a> runs to the end; a stray </a> is dropped.
    static std::vector<Segment> ParseMarkup(const QString& markup);

    /// The text as shown, without the markup.
    QString ShownText() const;
    /// How many links the text has.
    int LinkCount() const;
    /// Where the link with that index is drawn, in the control's coordinates (empty for
    /// no such link).
    QRect LinkRect(int link) const;
    /// The link under a point, or -1.
    int LinkAt(QPoint pos) const;

    /// Colour of the links: the system's hot-track colour (COLOR_HOTLIGHT) unless set.
    QColor linkColor{0, 102, 204};

signals:
    /// A link was clicked (NM_CLICK); link is its index in the text.
    void linkClicked(int link);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    QSize sizeHint() const override;

private:
    struct PlacedSegment {
        Segment segment;
        QRectF rect;
    };
    std::vector<PlacedSegment> Place() const;
    void UpdateCursor(QPoint pos);

    int pressedLink_ = -1;
};
