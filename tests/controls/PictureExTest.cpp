/*
 * Tests an animated GIF player with files produced by the helper encoder. The encoder is first
 * checked against Qt's own reader, so that a later failure points at the player and not at its
 * input. Playback tests write a GIF into a temporary working directory, load it by relative path,
 * and record each frameShown signal with its time. Delays are written in hundredths of a second
 * and read back in milliseconds.
 */
#include <gtest/gtest.h>
#include <QBuffer>
#include <QImageReader>
#include <QThread>
#include <chrono>
#include <fstream>
#include <mutex>

#include "ControlsTestSupport.h"
#include "GifWriter.h"
#include "controls/PictureEx.h"

namespace {

using Clock = std::chrono::steady_clock;

// The order matters: the frame with index i shows colour i, and the playback tests look up the
// expected pixel that way.
const QColor kFrameColours[] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};

// Writes Images/anim.gif: one 6 x 6 frame per delay, coloured red, green, blue.
void WriteAnimation(const ControlsTest::ScopedWorkingDir& dir, const std::vector<int>& delays) {
    Artwork::GifAnimation animation;
    animation.width = 6;
    animation.height = 6;
    // Palette entries 1 to 3 take the colours and entry 0 keeps its start value. The mask strips
    // the alpha byte that rgb() sets, leaving 0xRRGGBB.
    for (int i = 0; i < 3; ++i) animation.palette[static_cast<std::size_t>(i + 1)] = kFrameColours[i].rgb() & 0xFFFFFF;
    for (std::size_t i = 0; i < delays.size(); ++i) {
        // Each frame is 36 equal pixels, for 6 x 6. A fourth frame would use entry 3 % 3 + 1 = 1
        // and be red again.
        animation.frames.push_back({std::vector<std::uint8_t>(36, static_cast<std::uint8_t>(i % 3 + 1)), delays[i]});
    }
    const auto bytes = Artwork::EncodeGif(animation);
    std::filesystem::create_directories(dir.path() / "Images");
    // The stream is a temporary, so the file is flushed and closed when this statement ends,
    // before anything loads it.
    std::ofstream(dir.path() / "Images" / "anim.gif", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(GifWriter, RoundTripsThroughQtsReader) {
    Artwork::GifAnimation animation;
    animation.width = 37;
    animation.height = 23;
    // A grey ramp: entry n has red, green and blue equal to n, so the red value read back reveals
    // the palette index.
    for (int i = 0; i < 256; ++i)
        animation.palette[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(i * 0x010101);
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) pixels.push_back(static_cast<std::uint8_t>((x * 7 + y * 13) % 256));
    animation.frames.push_back({pixels, 3});
    animation.frames.push_back({std::vector<std::uint8_t>(37 * 23, 200), 25});
    const auto bytes = Artwork::EncodeGif(animation);
    QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    // QBuffer works on data in place, so data has to outlive both the buffer and the reader.
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    QImage first;
    ASSERT_TRUE(reader.read(&first));
    // 3 hundredths of a second come back as 30 ms, and 25 below as 250 ms.
    EXPECT_EQ(reader.nextImageDelay(), 30);
    ASSERT_EQ(first.size(), QSize(37, 23));
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) ASSERT_EQ(qRed(first.pixel(x, y)), (x * 7 + y * 13) % 256) << x << "," << y;
    QImage second;
    ASSERT_TRUE(reader.read(&second));
    EXPECT_EQ(reader.nextImageDelay(), 250);
    EXPECT_EQ(qRed(second.pixel(5, 5)), 200);
    EXPECT_TRUE(Artwork::EncodeGif({}).empty());
}

TEST(PictureEx, ShortDelaysCountAsOneHundredMilliseconds) {
    EXPECT_EQ(CPictureEx::DisplayDelayMs(0), 100);
    EXPECT_EQ(CPictureEx::DisplayDelayMs(20), 100);
    // 40 is raised and 50 is kept, so the limit lies between them.
    EXPECT_EQ(CPictureEx::DisplayDelayMs(40), 100);
    EXPECT_EQ(CPictureEx::DisplayDelayMs(50), 50);
    EXPECT_EQ(CPictureEx::DisplayDelayMs(150), 150);
}

TEST(PictureEx, PlaysEveryFrameForItsDelayInOrderAndStops) {
    ControlsTest::ScopedWorkingDir dir;
    WriteAnimation(dir, {2, 15, 4});
    CPictureEx picture;
    ASSERT_TRUE(picture.LoadAnimation(L"Images\\anim.gif"));
    ASSERT_EQ(picture.FrameCount(), 3);
    // FrameDelay gives the file's own delay of 20 ms, not the 100 ms for which the frame is
    // displayed.
    EXPECT_EQ(picture.FrameDelay(0), 20);
    EXPECT_EQ(picture.FrameDelay(1), 150);
    picture.SetBackground(Controls::MakeColorRef(255, 255, 255));
    EXPECT_EQ(picture.MemoryImage().pixelColor(2, 2), QColor(Qt::white)) << "background before playing";

    std::mutex mutex;
    std::vector<std::pair<int, Clock::time_point>> shown;
    // The direct connection runs the lambda in whichever thread emits the signal, so the time is
    // taken at the moment of showing. The recorded list may therefore be touched by two threads
    // and needs the mutex.
    QObject::connect(
        &picture, &CPictureEx::frameShown, &picture,
        [&](int frame) {
            std::lock_guard lock(mutex);
            shown.emplace_back(frame, Clock::now());
        },
        Qt::DirectConnection);
    // Takes the lock itself, so it must not be called while the mutex is held; std::mutex is not
    // recursive.
    const auto count = [&] {
        std::lock_guard lock(mutex);
        return shown.size();
    };
    ASSERT_TRUE(picture.StartAnimation());
    EXPECT_TRUE(picture.IsPlaying());
    EXPECT_NE(QThread::currentThread(), nullptr);
    // Five frames need about 100 + 150 + 100 + 100 = 450 ms; the loop gives up after roughly 3
    // seconds.
    for (int i = 0; i < 300 && count() < 5; ++i) QThread::msleep(10);
    picture.StopAnimation();
    EXPECT_FALSE(picture.IsPlaying());
    std::vector<std::pair<int, Clock::time_point>> record;
    {
        std::lock_guard lock(mutex);
        record = shown;
    }
    ASSERT_GE(record.size(), 5u);
    const int expectedDelays[] = {100, 150, 100};
    for (std::size_t i = 0; i < record.size(); ++i) {
        EXPECT_EQ(record[i].first, static_cast<int>(i % 3)) << "frames in order, repeating";
        if (i == 0) continue;
        const auto gap =
            std::chrono::duration_cast<std::chrono::milliseconds>(record[i].second - record[i - 1].second).count();
        // Only a lower bound is checked, less 2 ms of tolerance, because a busy machine can
        // stretch a gap but should not shorten it.
        EXPECT_GE(gap, expectedDelays[record[i - 1].first] - 2)
            << "frame " << record[i - 1].first << " shown too briefly";
    }
    const QImage still = picture.MemoryImage();
    const std::size_t stoppedAt = count();
    // Longer than the longest frame, 150 ms, so a player that was still running would have shown
    // another one.
    QThread::msleep(250);
    EXPECT_EQ(count(), stoppedAt) << "nothing plays after the stop";
    EXPECT_EQ(picture.MemoryImage(), still);
    EXPECT_EQ(still.pixelColor(2, 2), kFrameColours[record.back().first]);

    ASSERT_TRUE(picture.StartAnimation()) << "can be started again";
    for (int i = 0; i < 200 && count() == stoppedAt; ++i) QThread::msleep(10);
    EXPECT_GT(count(), stoppedAt);
    picture.StopAnimation();
}

TEST(PictureEx, SingleFrameIsDrawnOnceAndMissingFileLeavesItEmpty) {
    ControlsTest::ScopedWorkingDir dir;
    WriteAnimation(dir, {10});
    CPictureEx picture;
    EXPECT_FALSE(picture.StartAnimation()) << "nothing loaded";
    ASSERT_TRUE(picture.LoadAnimation(L"images\\ANIM.gif"));
    // With one frame there is nothing to repeat: the start succeeds and the picture is drawn, yet
    // IsPlaying stays false.
    EXPECT_TRUE(picture.StartAnimation());
    EXPECT_FALSE(picture.IsPlaying());
    EXPECT_EQ(picture.MemoryImage().pixelColor(1, 1), kFrameColours[0]);

    // A failed load also discards the animation loaded before it, so the old picture does not
    // linger.
    EXPECT_FALSE(picture.LoadAnimation(L"Images\\loader-missing.gif"));
    EXPECT_EQ(picture.FrameCount(), 0);
    EXPECT_TRUE(picture.MemoryImage().isNull());
    EXPECT_FALSE(picture.StartAnimation());
}

}  // namespace
