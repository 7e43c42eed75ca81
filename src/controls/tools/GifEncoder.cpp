/*
 * Turns frames of palette indices into the bytes of an animated GIF, built in memory from front to
 * back. EncodeGif checks the sizes, writes the header, palette and loop block, and then adds a
 * delay, a position and the compressed pixels for each frame. LzwCompress starts with a fresh
 * table on each call and hands codes of growing width to BitWriter, which packs them into bytes.
 * Nothing is kept between calls.
 */
#include "GifEncoder.h"

#include <vector>

namespace Artwork {
namespace {

// The highest code that fits GIF's limit of 12 bits. Reaching it makes LzwCompress empty its table
// and start again.
constexpr int kMaxCode = 4095;

class BitWriter {
public:
    void Write(unsigned code, int bits) {
        // New bits go above those still waiting, lowest bit first as GIF requires. Writing 256 in
        // 9 bits gives the byte 0x00 and leaves a 1; writing 5 in 9 bits then gives (5 << 1) | 1 =
        // 0x0B. Fewer than 8 bits wait on entry, so 12 more fit in the buffer.
        buffer_ |= static_cast<std::uint32_t>(code) << count_;
        count_ += bits;
        while (count_ >= 8) {
            bytes_.push_back(static_cast<std::uint8_t>(buffer_ & 0xFF));
            buffer_ >>= 8;
            count_ -= 8;
        }
    }
    std::vector<std::uint8_t> Finish() {
        if (count_ > 0) bytes_.push_back(static_cast<std::uint8_t>(buffer_ & 0xFF));
        buffer_ = 0;
        count_ = 0;
        return std::move(bytes_);
    }

private:
    std::uint32_t buffer_ = 0;
    int count_ = 0;
    std::vector<std::uint8_t> bytes_;
};

// GIF stores words low byte first: 300 becomes 0x2C, 0x01. Bits above the sixteenth are dropped.
void PutWord(std::vector<std::uint8_t>& out, int value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

}  // namespace

std::vector<std::uint8_t> LzwCompress(const std::vector<std::uint8_t>& indices, int minimumCodeSize) {
    const unsigned clearCode = 1u << minimumCodeSize;
    const unsigned endCode = clearCode + 1;
    // Child table: code x next byte -> code, 0 for none (0 is never a child code).
    std::vector<std::uint16_t> children(static_cast<std::size_t>(kMaxCode + 1) * 256, 0);
    BitWriter writer;
    int codeSize = minimumCodeSize + 1;
    unsigned lastCode = endCode;
    writer.Write(clearCode, codeSize);
    if (indices.empty()) {
        writer.Write(endCode, codeSize);
        return writer.Finish();
    }
    // The current string grows while the table knows it; otherwise its code is written and the
    // longer string gets a new one. The indices 5, 5, 5, 5 at size 8 give 256 (clear), 5, 258 (for
    // 5, 5), 5 and 257 (end).
    unsigned current = indices[0];
    for (std::size_t i = 1; i < indices.size(); ++i) {
        const std::uint8_t next = indices[i];
        std::uint16_t& child = children[current * 256 + next];
        if (child != 0) {
            current = child;
            continue;
        }
        writer.Write(current, codeSize);
        child = static_cast<std::uint16_t>(++lastCode);
        // A decoder adds its entries one code later than this loop, so the width grows when the
        // code just assigned no longer fits: from 9 to 10 bits at 512, not at 511.
        if (lastCode >= (1u << codeSize)) ++codeSize;
        if (lastCode == kMaxCode) {
            writer.Write(clearCode, codeSize);
            std::fill(children.begin(), children.end(), 0);
            codeSize = minimumCodeSize + 1;
            lastCode = endCode;
        }
        current = next;
    }
    writer.Write(current, codeSize);
    writer.Write(endCode, codeSize);
    return writer.Finish();
}

std::vector<std::uint8_t> EncodeGif(const GifAnimation& animation) {
    const std::size_t pixels = static_cast<std::size_t>(animation.width) * static_cast<std::size_t>(animation.height);
    if (animation.width <= 0 || animation.height <= 0 || animation.width > 0xFFFF || animation.height > 0xFFFF ||
        animation.frames.empty()) {
        return {};
    }
    for (const GifFrame& frame : animation.frames) {
        if (frame.indices.size() != pixels) return {};
    }
    std::vector<std::uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    PutWord(out, animation.width);
    PutWord(out, animation.height);
    out.push_back(0xF7);  // global palette of 256 entries, 8 bits per primary
    out.push_back(0);     // background colour index
    out.push_back(0);     // no aspect ratio
    for (std::uint32_t color : animation.palette) {
        out.push_back(static_cast<std::uint8_t>((color >> 16) & 0xFF));
        out.push_back(static_cast<std::uint8_t>((color >> 8) & 0xFF));
        out.push_back(static_cast<std::uint8_t>(color & 0xFF));
    }
    // Loop forever.
    const std::uint8_t loop[] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0',
                                 0x03, 0x01, 0x00, 0x00, 0x00};
    out.insert(out.end(), std::begin(loop), std::end(loop));
    for (const GifFrame& frame : animation.frames) {
        // Graphic control: each frame replaces the whole picture.
        out.insert(out.end(), {0x21, 0xF9, 0x04, 0x04});
        PutWord(out, frame.delayCentiseconds);
        out.insert(out.end(), {0x00, 0x00});
        out.push_back(0x2C);
        PutWord(out, 0);
        PutWord(out, 0);
        PutWord(out, animation.width);
        PutWord(out, animation.height);
        out.push_back(0x00);
        constexpr int kMinimumCodeSize = 8;
        out.push_back(kMinimumCodeSize);
        const std::vector<std::uint8_t> data = LzwCompress(frame.indices, kMinimumCodeSize);
        // A sub-block's length is a single byte, so 600 bytes are split into 255, 255 and 90. The
        // zero length written after the loop ends the image data.
        for (std::size_t offset = 0; offset < data.size(); offset += 255) {
            const std::size_t length = std::min<std::size_t>(255, data.size() - offset);
            out.push_back(static_cast<std::uint8_t>(length));
            out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(offset),
                       data.begin() + static_cast<std::ptrdiff_t>(offset + length));
        }
        out.push_back(0x00);
    }
    out.push_back(0x3B);
    return out;
}

}  // namespace Artwork
