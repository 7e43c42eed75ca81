/*
 * Encodes an animation by driving giflib, which sends its output through a callback into a vector
 * in memory. EncodeGif checks the input, builds the palette, opens the file, and writes the screen
 * description, the loop extension and the frames in that order, then closes it. A failure at any
 * step gives an empty result, with smart pointers releasing what giflib holds. GifEncoder.cpp
 * defines an EncodeGif with the same signature, so a program links one of the two.
 */
#include "GifWriter.h"

#include <gif_lib.h>

#include <memory>

namespace Artwork {
namespace {

// giflib's output callback: appends to the vector given as user data.
int AppendBytes(GifFileType* file, const GifByteType* bytes, int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(file->UserData);
    out->insert(out->end(), bytes, bytes + length);
    // giflib compares this with the length it asked for, and a smaller number would count as a
    // write error.
    return length;
}

// Serves the early returns of EncodeGif, where the result is already given up, so the close error
// is dropped.
struct GifCloser {
    void operator()(GifFileType* file) const {
        int error = 0;
        EGifCloseFile(file, &error);
    }
};

struct MapFreer {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

bool PutLoopForever(GifFileType* file) {
    // The NETSCAPE2.0 application extension: sub-block 1, loop count 0 (forever).
    static const GifByteType kApplication[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType kLoop[] = {1, 0, 0};
    // The calls must run in this order, and && stops at the first that fails.
    return EGifPutExtensionLeader(file, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(file, sizeof kApplication, kApplication) == GIF_OK &&
           EGifPutExtensionBlock(file, sizeof kLoop, kLoop) == GIF_OK && EGifPutExtensionTrailer(file) == GIF_OK;
}

bool PutFrame(GifFileType* file, const GifAnimation& animation, const GifFrame& frame) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = frame.delayCentiseconds;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    // The control block applies to the image that follows it, so it goes before the image
    // description.
    if (EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) != GIF_OK) return false;
    if (EGifPutImageDesc(file, 0, 0, animation.width, animation.height, false, nullptr) != GIF_OK) return false;
    // EGifPutLine takes a pointer to non-const pixels, so each row of the const frame is copied
    // into this buffer first.
    std::vector<GifPixelType> row(static_cast<std::size_t>(animation.width));
    for (int y = 0; y < animation.height; ++y) {
        const auto start = frame.indices.begin() + static_cast<std::ptrdiff_t>(y) * animation.width;
        std::copy(start, start + animation.width, row.begin());
        if (EGifPutLine(file, row.data(), animation.width) != GIF_OK) return false;
    }
    return true;
}

}  // namespace

std::vector<std::uint8_t> EncodeGif(const GifAnimation& animation) {
    if (animation.width <= 0 || animation.height <= 0 || animation.width > 0xFFFF || animation.height > 0xFFFF ||
        animation.frames.empty()) {
        return {};
    }
    const std::size_t pixels = static_cast<std::size_t>(animation.width) * static_cast<std::size_t>(animation.height);
    for (const GifFrame& frame : animation.frames) {
        if (frame.indices.size() != pixels || frame.delayCentiseconds < 0 || frame.delayCentiseconds > 0xFFFF) {
            return {};
        }
    }

    std::unique_ptr<ColorMapObject, MapFreer> palette(GifMakeMapObject(256, nullptr));
    if (!palette) return {};
    for (std::size_t i = 0; i < animation.palette.size(); ++i) {
        const std::uint32_t rgb = animation.palette[i];
        // The casts keep the low 8 bits: 0x2F6FB3 gives 0x2F, 0x6F and 0xB3.
        palette->Colors[i] = GifColorType{static_cast<GifByteType>(rgb >> 16), static_cast<GifByteType>(rgb >> 8),
                                          static_cast<GifByteType>(rgb)};
    }

    // Declared before the file handle so that it is destroyed after it, because closing on an
    // early return can still append bytes here.
    std::vector<std::uint8_t> bytes;
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> file(EGifOpen(&bytes, AppendBytes, &error));
    if (!file) return {};
    EGifSetGifVersion(file.get(), true);  // GIF89a: delays and the loop extension
    // giflib makes its own copy of the palette, so the one here is still freed by its own pointer.
    if (EGifPutScreenDesc(file.get(), animation.width, animation.height, 8, 0, palette.get()) != GIF_OK ||
        !PutLoopForever(file.get())) {
        return {};
    }
    for (const GifFrame& frame : animation.frames) {
        if (!PutFrame(file.get(), animation, frame)) return {};
    }
    // Closing writes the trailer; only then are the bytes a whole file.
    if (EGifCloseFile(file.release(), &error) != GIF_OK) return {};
    return bytes;
}

}  // namespace Artwork
