#pragma once
// Writes animated GIF files through giflib (GIF89a, one global palette, looping
// forever). Qt reads GIF but cannot write it; the loading animation is made with this.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Artwork {

/// One frame: a palette index per pixel, row by row, and how long it shows.
struct GifFrame {
    std::vector<std::uint8_t> indices;
    int delayCentiseconds = 0;
};

/// An animation of equally sized frames sharing a 256-colour palette (0xRRGGBB).
struct GifAnimation {
    int width = 0;
    int height = 0;
    std::array<std::uint32_t, 256> palette{};
    std::vector<GifFrame> frames;
};

/// The GIF file's bytes; empty when there is no frame, the sizes do not fit the
/// frames or giflib fails.
std::vector<std::uint8_t> EncodeGif(const GifAnimation& animation);

}  // namespace Artwork
