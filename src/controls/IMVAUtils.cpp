#include "controls/IMVAUtils.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <exception>

#include "controls/ControlsLogTexts.h"
#include "foundation/LogWrapper.h"

namespace {

using namespace Controls::LogTexts;

constexpr const wchar_t* kUnitName = kScalingUnitName;
constexpr int kMargin = 10;

// The cast drops the fraction, so 1000 at 0.792 gives 792 and a 1-pixel size at 0.5 gives 0.
int Scaled(int value, float factor) { return static_cast<int>(static_cast<float>(value) * factor); }

// The window's outer rectangle in screen coordinates (GetWindowRect).
QRect WindowRect(const QWidget& window) {
    if (window.isWindow()) return window.frameGeometry();
    // An embedded widget has no frame of its own, so its plain size at its global position is the
    // whole rectangle.
    return QRect(window.mapToGlobal(QPoint(0, 0)), window.size());
}

}  // namespace

namespace Controls {

// The formula reduces to screenSize / (windowSize + 10). A 1000-pixel window on an 800-pixel
// screen gives 1 - 210/1010, about 0.792, so it shrinks to 792 and leaves 8 pixels of the screen
// free. An axis with room to spare would come out above 1 and is held at 1.
float ScalingFactor(int windowSize, int screenSize) {
    const int withMargin = windowSize + kMargin;
    const float factor = 1.0f - static_cast<float>(withMargin - screenSize) / static_cast<float>(withMargin);
    return factor >= 1.0f ? 1.0f : factor;
}

bool CheckForScalingOnScreen(QWidget* window, QSize screenSize) {
    try {
        if (window == nullptr) {
            PrintLog(kNoParentWindow, kUnitName, __LINE__);
            return false;
        }
        const QRect rect = WindowRect(*window);
        const int width = rect.width();
        const int height = rect.height();
        const int screenWidth = screenSize.width();
        const int screenHeight = screenSize.height();
        if (screenHeight <= 0 || screenWidth <= 0 || width <= 0 || height <= 0) {
            PrintLog(kInvalidScreenOrWindow, kUnitName, __LINE__, screenWidth, screenHeight, width, height);
            return false;
        }
        PrintLog(kCheckingScaling, kUnitName, __LINE__, screenWidth, screenHeight, width, height);
        if (width + kMargin <= screenWidth && height + kMargin <= screenHeight) {
            PrintLog(kNoScalingRequired, kUnitName, __LINE__);
            return true;
        }
        return doScaling(window, ScalingFactor(width, screenWidth), ScalingFactor(height, screenHeight));
    } catch (const std::exception& e) {
        PrintLog(kStdException, kUnitName, __LINE__, e.what());
    } catch (...) {
        PrintLog(kCheckException, kUnitName, __LINE__);
    }
    return false;
}

void CenterWindow(QWidget* window) {
    if (window == nullptr) return;
    const QRect frame = WindowRect(*window);
    if (!window->isWindow()) {
        const QWidget* parent = window->parentWidget();
        if (parent == nullptr) return;
        // A child's position is relative to its parent, so the parent's own left and top are not
        // added.
        window->move((parent->width() - window->width()) / 2, (parent->height() - window->height()) / 2);
        return;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect workArea = screen != nullptr ? screen->availableGeometry() : QRect();
    const QWidget* owner = window->parentWidget();
    QRect reference = workArea;
    if (owner != nullptr && owner->isVisible() && !owner->isMinimized()) reference = owner->window()->frameGeometry();
    int left = reference.left() + (reference.width() - frame.width()) / 2;
    int top = reference.top() + (reference.height() - frame.height()) / 2;
    // Without a screen the work area is empty and there is nothing to clamp to.
    if (!workArea.isEmpty()) {
        // Keep the window inside the work area, as the dialog framework does.
        if (left + frame.width() > workArea.left() + workArea.width())
            left = workArea.left() + workArea.width() - frame.width();
        // Checked after the right edge so that the left edge wins when the window is wider than
        // the work area. With an area from 0 to 800 and a 900-pixel window, left goes from -50 to
        // -100 and then to 0.
        if (left < workArea.left()) left = workArea.left();
        if (top + frame.height() > workArea.top() + workArea.height())
            top = workArea.top() + workArea.height() - frame.height();
        if (top < workArea.top()) top = workArea.top();
    }
    window->move(left, top);
}

}  // namespace Controls

bool checkForScaling(QWidget* window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen the default QSize is -1x-1, which the size check turns into a false
    // result.
    return Controls::CheckForScalingOnScreen(window, screen != nullptr ? screen->geometry().size() : QSize());
}

bool doScaling(QWidget* window, float scaleX, float scaleY) {
    try {
        if (window == nullptr) return false;
        const QRect rect = WindowRect(*window);
        const int newLeft = Scaled(rect.left(), scaleX);
        const int newTop = Scaled(rect.top(), scaleY);
        const int newWidth = Scaled(rect.width(), scaleX);
        const int newHeight = Scaled(rect.height(), scaleY);
        if (newWidth <= 0 || newHeight <= 0) {
            PrintLog(kInvalidScaledSize, kUnitName, __LINE__, newWidth, newHeight);
            return false;
        }
        PrintLog(kScalingRequired, kUnitName, __LINE__, rect.width(), rect.height(), newWidth, newHeight);

        // The frame (title bar and borders) keeps its size; the client area takes the rest.
        const int frameWidth = rect.width() - window->width();
        const int frameHeight = rect.height() - window->height();
        if (window->isWindow()) {
            window->move(newLeft, newTop);
        } else {
            window->move(window->parentWidget() != nullptr
                             ? window->parentWidget()->mapFromGlobal(QPoint(newLeft, newTop))
                             : QPoint(newLeft, newTop));
        }
        window->resize(newWidth - frameWidth, newHeight - frameHeight);

        for (QObject* object : window->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (child == nullptr || child->isWindow()) continue;
            const QRect place = child->geometry();
            child->setGeometry(Scaled(place.left(), scaleX), Scaled(place.top(), scaleY), Scaled(place.width(), scaleX),
                               Scaled(place.height(), scaleY));
        }
        window->update();
        Controls::CenterWindow(window);
        PrintLog(kScalingDone, kUnitName, __LINE__);
        return true;
    } catch (const std::exception& e) {
        PrintLog(kStdException, kUnitName, __LINE__, e.what());
    } catch (...) {
        PrintLog(kScalingException, kUnitName, __LINE__);
    }
    return false;
}
