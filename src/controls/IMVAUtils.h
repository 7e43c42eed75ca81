#pragma once
// Shrinking a window to fit a small screen.
//
// The windows are designed for a fixed size in pixels. When the primary screen is
// smaller than a window plus a 10-pixel margin, the window and its direct children are
// shrunk in proportion and the window is centred again. Nothing ever grows a window.

#include <QSize>

class QWidget;

/// Checks the window's frame size against the primary screen's full size and shrinks
/// it when it does not fit. True when no scaling is needed or scaling succeeded; false
/// for a null window, a zero or negative size, or failed scaling.
bool checkForScaling(QWidget* window);

/// Multiplies the window's frame position and size, and the position and size of each
/// direct child, by the factors (each product truncated toward zero), then centres the
/// window. False, with nothing moved, when the new size would be empty.
bool doScaling(QWidget* window, float scaleX, float scaleY);

namespace Controls {

/// checkForScaling against a screen of the given size instead of the primary screen.
bool CheckForScalingOnScreen(QWidget* window, QSize screenSize);

/// The factor for one dimension: 1 - (size + 10 - screen) / (size + 10) in single
/// precision, or exactly 1 when that is 1 or more.
float ScalingFactor(int windowSize, int screenSize);

/// Centres a child in its parent's client area, a top-level window over its visible,
/// not minimised parent, else in the primary screen's work area (kept inside it).
void CenterWindow(QWidget* window);

}  // namespace Controls
