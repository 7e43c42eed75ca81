#pragma once
// Labels drawn over the windows' background pictures.

#include <QCursor>
#include <QLabel>
#include <optional>
#include <string>

#include "controls/ColorRef.h"

/// A label whose text is drawn without background: the parent's background shows
/// through, also where an earlier, longer text stood. Like every label here it writes
/// its text from the top left of its rectangle (setAlignment changes that).
class CTransparentStatic : public QLabel {
    Q_OBJECT
public:
    explicit CTransparentStatic(QWidget* parent = nullptr);
    ~CTransparentStatic() override;

    /// Replaces the text; the parent repaints its background under the label first.
    void SetText(const std::wstring& text);

    /// Keeps the current font but with the given weight (100-900).
    void SetFontWeight(int weight);

    /// Colour of the text (COLORREF); takes effect at the next paint.
    Controls::ColorRef textColor;

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// A label with its own colours, font and optional cursor that paints the parent's
/// pixels under it as its background. With "click notification" it reports a left
/// click on it through clicked().
class CTransparentStatic2 : public QLabel {
    Q_OBJECT
public:
    /// Index of the stock hollow brush (NULL_BRUSH): nothing is filled.
    static constexpr int kHollowBrush = 5;

    explicit CTransparentStatic2(QWidget* parent = nullptr);
    ~CTransparentStatic2() override;

    /// Replaces the text and repaints the label at once.
    void SetText(const std::wstring& text);

    /// Keeps the current font but with the given weight and, when a face is given, that
    /// face (at most 31 characters).
    void SetFontStyle(int weight, const std::wstring& face = {});

    /// Keeps the current font but with the cell height |height| + 6.
    void EnlargeFont();

    /// Text colour (COLORREF).
    Controls::ColorRef textColor;
    /// Background colour; the text is drawn transparently, so it shows nowhere.
    Controls::ColorRef backColor;
    /// Stock brush filled under the text: 0 white, 1 light grey, 2 grey, 3 dark grey,
    /// 4 black, 5 none (the parent's pixels stay), 18 the default DC brush (white).
    int brushIndex = kHollowBrush;
    /// Cursor shown while the pointer is over the label; none means the usual arrow.
    std::optional<QCursor> cursor;

    /// The colour of a stock brush, or nothing for the hollow brush and unknown indexes.
    static std::optional<QColor> StockBrushColor(int index);

signals:
    /// A left click on the label (the static's click notification).
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
