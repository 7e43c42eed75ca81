#pragma once
// The animated picture control that shows the loading animation.

#include <QColor>
#include <QImage>
#include <QWidget>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "controls/ColorRef.h"

class QThread;

/// Plays an animated GIF over a background colour. The frames are composed on a
/// thread of its own into a memory image, which the control copies to the screen when
/// it paints. Each frame shows for its GIF delay, a delay of 40 ms or less counting as
/// 100 ms, and the sequence repeats until stopped. A single-frame picture is drawn once.
class CPictureEx : public QWidget {
    Q_OBJECT
public:
    /// How long StopAnimation waits for the playing thread.
    static constexpr int kStopWaitMs = 5000;

    explicit CPictureEx(QWidget* parent = nullptr);
    /// Stops the animation first.
    ~CPictureEx() override;

    /// Reads the whole file into memory and decodes it as a GIF. False when the file
    /// cannot be read or is no GIF; the control is then empty.
    bool LoadAnimation(const std::wstring& path);
    /// Fills the memory image with the colour (COLORREF); frames are drawn over it.
    void SetBackground(Controls::ColorRef color);
    /// Starts playing (more than one frame) or draws the only frame. False when nothing
    /// is loaded; true when already playing.
    bool StartAnimation();
    /// Ends the playing thread, waiting for it at most kStopWaitMs; the control then
    /// stays still on its current frame and can be started again.
    void StopAnimation();

    bool IsPlaying() const;
    int FrameCount() const { return static_cast<int>(frames_.size()); }
    /// The GIF delay of a frame in milliseconds, as decoded.
    int FrameDelay(int frame) const;
    /// How long a frame of the given GIF delay is shown.
    static int DisplayDelayMs(int gifDelayMs);
    /// A copy of the memory image as it is now.
    QImage MemoryImage() const;

signals:
    /// A frame was composed into the memory image. Emitted from the playing thread;
    /// connect queued (the default) for widgets.
    void frameShown(int frame);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Frame {
        QImage image;
        int delayMs = 0;
    };
    void ComposeFrame(int frame);
    void PlayLoop();

    std::vector<Frame> frames_;
    QColor background_ = Qt::white;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopRequested_ = false;
    QImage memoryImage_;
    QThread* player_ = nullptr;
};
