// Draws the loading animation (a ring of dots with a bright head going round) on
// white and writes it as an animated GIF: make_loader_gif <output.gif> [size].

#include <QColor>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>

#include "GifWriter.h"

namespace {

constexpr int kFrames = 12;
constexpr int kDelayCentiseconds = 8;
const QColor kAccent(47, 111, 179);

// Every pixel is a blend of white and the accent colour, so the palette is that
// gradient and a pixel's index is its blend fraction.
std::uint8_t IndexOf(QRgb pixel) {
    // Red is measured because it differs most between white and the accent: 208 steps, against 144
    // for green and 76 for blue. A red of 151 gives 104 / 208 = 0.5 and so index 128.
    const double span = 255.0 - kAccent.red();
    const double fraction = (255.0 - qRed(pixel)) / span;
    return static_cast<std::uint8_t>(std::clamp(std::lround(fraction * 255.0), 0L, 255L));
}

QImage DrawFrame(int size, int frame) {
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double centre = size / 2.0;
    const double ring = size * 0.36;
    const double dot = size * 0.085;
    for (int i = 0; i < kFrames; ++i) {
        // The head is dot `frame`; the dots behind it fade out.
        const int age = (frame - i + kFrames) % kFrames;
        // The strength falls by an eighth per dot and stops at 0.15: age 1 gives 0.875, age 6
        // gives 0.25, and ages 7 to 11 share the floor.
        const double strength = std::max(0.15, 1.0 - age / 8.0);
        QColor color = kAccent;
        color.setAlphaF(static_cast<float>(strength));
        painter.setBrush(color);
        // Subtracting a quarter turn puts dot 0 at the top. As y grows downwards, later dots
        // follow clockwise.
        const double angle = 2 * std::numbers::pi * i / kFrames - std::numbers::pi / 2;
        const double radius = dot * (age == 0 ? 1.2 : 1.0);
        painter.drawEllipse(QPointF(centre + ring * std::cos(angle), centre + ring * std::sin(angle)), radius, radius);
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output.gif> [size]\n", argv[0]);
        return 2;
    }
    const int size = argc > 2 ? std::atoi(argv[2]) : 30;
    // atoi gives 0 for text that is not a number, so this range check turns that away too.
    if (size < 8 || size > 512) {
        std::fprintf(stderr, "size must be 8 to 512 pixels\n");
        return 2;
    }
    Artwork::GifAnimation animation;
    animation.width = size;
    animation.height = size;
    for (int i = 0; i < 256; ++i) {
        // Entry 0 is white and entry 255 the accent, the reverse of IndexOf: entry 128 has a red
        // of 151 again.
        const double t = i / 255.0;
        const auto blend = [t](int accent) {
            return static_cast<std::uint32_t>(std::lround(255 + (accent - 255) * t));
        };
        animation.palette[static_cast<std::size_t>(i)] =
            (blend(kAccent.red()) << 16) | (blend(kAccent.green()) << 8) | blend(kAccent.blue());
    }
    for (int frame = 0; frame < kFrames; ++frame) {
        const QImage image = DrawFrame(size, frame);
        Artwork::GifFrame gifFrame;
        gifFrame.delayCentiseconds = kDelayCentiseconds;
        gifFrame.indices.reserve(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) gifFrame.indices.push_back(IndexOf(image.pixel(x, y)));
        }
        animation.frames.push_back(std::move(gifFrame));
    }
    const std::vector<std::uint8_t> bytes = Artwork::EncodeGif(animation);
    if (bytes.empty()) {
        std::fprintf(stderr, "cannot encode the animation\n");
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream in a failed state, so this test covers it as well.
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
