#pragma once
// Writes animated GIF files (GIF89a, one global palette, looping forever). Qt reads
// GIF but cannot write it; the project's loading animation is generated with this.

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

/// The GIF file's bytes; empty when the sizes do not fit the frames.
std::vector<std::uint8_t> EncodeGif(const GifAnimation& animation);

/// LZW-compresses palette indices with the given minimum code size, as GIF image data
/// (without the sub-block framing).
std::vector<std::uint8_t> LzwCompress(const std::vector<std::uint8_t>& indices, int minimumCodeSize);

}  // namespace Artwork
