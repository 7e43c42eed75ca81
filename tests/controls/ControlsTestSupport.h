#pragma once
// Helpers of the controls' tests: a current directory with pictures, rendering a
// widget to an image, and reading what was logged.

#include <unistd.h>
#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/LogWrapper.h"
#include "foundation/TextEncoding.h"
#include "support/TempDir.h"

namespace ControlsTest {

/// A temporary directory that is the current directory while the object lives.
class ScopedWorkingDir {
public:
    ScopedWorkingDir() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(dir_.path()); }
    ~ScopedWorkingDir() { std::filesystem::current_path(previous_); }
    const std::filesystem::path& path() const { return dir_.path(); }

    /// Writes a picture of one colour under the directory (folders created).
    void WriteSolidPicture(const std::filesystem::path& relative, QSize size, QColor color) const {
        std::filesystem::create_directories((dir_.path() / relative).parent_path());
        QImage image(size, QImage::Format_ARGB32);
        image.fill(color);
        image.save(QString::fromStdString((dir_.path() / relative).string()), "PNG");
    }

private:
    TestSupport::TempDir dir_;
    std::filesystem::path previous_;
};

/// Gives the widget a size and a plain background colour, so that what a control
/// leaves unpainted shows as that colour.
inline void PaintPlain(QWidget& widget, QSize size, QColor color) {
    widget.resize(size);
    widget.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, color);
    widget.setPalette(palette);
}

/// The widget as it shows, with its children, over its parent's background.
inline QImage Render(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }

inline QColor PixelAt(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }

/// Counts the pixels of exactly this colour inside the rectangle.
inline int CountPixels(const QImage& image, const QRect& area, QColor color) {
    int count = 0;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            if (QColor(image.pixel(x, y)) == color) ++count;
    return count;
}

/// The bounding box of the pixels that differ from the background colour.
inline QRect InkBounds(const QImage& image, const QRect& area, QColor background) {
    QRect bounds;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            if (QColor(image.pixel(x, y)) != background) bounds |= QRect(x, y, 1, 1);
    return bounds;
}

/// Starts the process's logger into a temporary folder and reads back what it wrote.
class LogCapture {
public:
    LogCapture() {
        started_ = Tessaly::GetLoggerInstance()->Initialize(0, 0, L"controls", Tessaly::FromUtf8(dir_.path().string()),
                                                            1, 0x500000, 0x3200000);
    }
    bool started() const { return started_; }
    std::string Text() const {
        std::string all;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
            std::ifstream in(entry.path());
            std::stringstream content;
            content << in.rdbuf();
            all += content.str();
        }
        return all;
    }

private:
    TestSupport::TempDir dir_;
    bool started_ = false;
};

}  // namespace ControlsTest
