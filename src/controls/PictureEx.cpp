/*
 * Decodes a GIF into frames and plays them from a worker thread into one off-screen image, which
 * paintEvent copies to the widget. LoadAnimation fills the frame list, StartAnimation launches
 * PlayLoop, and that loop composes a frame, announces it, queues a repaint and sleeps for the
 * frame's delay. The mutex guards the off-screen image, the background, the stop flag and the
 * thread pointer; the frame list is read without it, so LoadAnimation stops playback before
 * replacing it.
 */
#include "controls/PictureEx.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QImageReader>
#include <QPainter>
#include <QThread>
#include <chrono>

#include "controls/PictureFiles.h"

namespace {
constexpr int kShortestDelayMs = 40;
constexpr int kDefaultDelayMs = 100;
}  // namespace

CPictureEx::CPictureEx(QWidget* parent) : QWidget(parent) {}

CPictureEx::~CPictureEx() { StopAnimation(); }

int CPictureEx::DisplayDelayMs(int gifDelayMs) { return gifDelayMs <= kShortestDelayMs ? kDefaultDelayMs : gifDelayMs; }

bool CPictureEx::LoadAnimation(const std::wstring& path) {
    StopAnimation();
    frames_.clear();
    {
        std::lock_guard lock(mutex_);
        memoryImage_ = QImage();
    }
    const auto bytes = Controls::ReadPictureFile(path);
    if (!bytes) return false;
    QByteArray data = *bytes;
    // The reader holds a pointer to the buffer and the buffer one to data, so all three must live
    // until the last frame is decoded.
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    std::vector<Frame> frames;
    QImage image;
    while (reader.read(&image)) {
        frames.push_back({image.convertToFormat(QImage::Format_ARGB32_Premultiplied), reader.nextImageDelay()});
    }
    if (frames.empty()) return false;
    frames_ = std::move(frames);
    std::lock_guard lock(mutex_);
    memoryImage_ = QImage(frames_.front().image.size(), QImage::Format_ARGB32_Premultiplied);
    memoryImage_.fill(background_);
    return true;
}

void CPictureEx::SetBackground(Controls::ColorRef color) {
    std::lock_guard lock(mutex_);
    background_ = Controls::FromColorRef(color);
    if (!memoryImage_.isNull()) memoryImage_.fill(background_);
    update();
}

int CPictureEx::FrameDelay(int frame) const {
    return frame >= 0 && frame < FrameCount() ? frames_[static_cast<std::size_t>(frame)].delayMs : 0;
}

bool CPictureEx::IsPlaying() const {
    std::lock_guard lock(mutex_);
    return player_ != nullptr && !stopRequested_;
}

QImage CPictureEx::MemoryImage() const {
    std::lock_guard lock(mutex_);
    return memoryImage_.copy();
}

void CPictureEx::ComposeFrame(int frame) {
    std::lock_guard lock(mutex_);
    if (memoryImage_.isNull()) return;
    // Filling first keeps the previous frame from showing through transparent pixels of this one.
    memoryImage_.fill(background_);
    QPainter painter(&memoryImage_);
    painter.drawImage(0, 0, frames_[static_cast<std::size_t>(frame)].image);
}

bool CPictureEx::StartAnimation() {
    if (frames_.empty()) return false;
    if (frames_.size() == 1) {
        ComposeFrame(0);
        update();
        return true;
    }
    {
        std::lock_guard lock(mutex_);
        if (player_ != nullptr) return true;
        stopRequested_ = false;
    }
    QThread* player = QThread::create([this] { PlayLoop(); });
    {
        std::lock_guard lock(mutex_);
        // Set before start(), so IsPlaying is already true when the first frameShown arrives.
        player_ = player;
    }
    player->start();
    return true;
}

void CPictureEx::PlayLoop() {
    const int count = FrameCount();
    for (int frame = 0;; frame = (frame + 1) % count) {
        ComposeFrame(frame);
        emit frameShown(frame);
        // By the slot's name: Qt then makes the queued call inside its own code, where the
        // event queue's lock orders it before the window's thread reads it. (A pointer-to-member
        // call would be allocated here and read in the window's thread with only Qt's
        // uninstrumented lock between, which ThreadSanitizer reports as a race.)
        QMetaObject::invokeMethod(this, "update", Qt::QueuedConnection);
        const auto delay = std::chrono::milliseconds(DisplayDelayMs(frames_[static_cast<std::size_t>(frame)].delayMs));
        std::unique_lock lock(mutex_);
        // The wait gives up the mutex, so painting can go on during the delay. The flag is tested
        // before sleeping as well as after a wake-up: a stop raised just before the wait is not
        // missed, and a spurious wake-up does not shorten the frame.
        if (wake_.wait_for(lock, delay, [this] { return stopRequested_; })) return;
    }
}

void CPictureEx::StopAnimation() {
    QThread* player = nullptr;
    {
        std::lock_guard lock(mutex_);
        player = player_;
        if (player == nullptr) return;
        stopRequested_ = true;
    }
    // The mutex is released before the wait below, because the playing thread needs it to finish
    // ComposeFrame and to read the flag; holding it here would stall both until the timeout.
    wake_.notify_all();
    const bool ended = player->wait(QDeadlineTimer(kStopWaitMs));
    std::lock_guard lock(mutex_);
    player_ = nullptr;
    stopRequested_ = false;
    // A thread that did not end in time is left to finish and delete itself.
    if (ended) {
        delete player;
    } else {
        QObject::connect(player, &QThread::finished, player, &QObject::deleteLater);
    }
}

void CPictureEx::paintEvent(QPaintEvent*) {
    const QImage image = MemoryImage();
    if (image.isNull()) return;
    QPainter painter(this);
    painter.drawImage(0, 0, image);
}
