#pragma once
// Colour values as the windows of the tool write them: COLORREF (0x00BBGGRR) for
// labels, boxes and lists, ARGB (0xAARRGGBB) for the picture controls.

#include <QColor>
#include <cstdint>

namespace Controls {

using ColorRef = std::uint32_t;
using Argb = std::uint32_t;

/// The COLORREF of a red, green, blue triple (the RGB macro).
constexpr ColorRef MakeColorRef(int red, int green, int blue) {
    return static_cast<ColorRef>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}

/// The opaque colour a COLORREF stands for; the unused high byte is ignored.
inline QColor FromColorRef(ColorRef value) {
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

/// The colour of an ARGB value, alpha included.
inline QColor FromArgb(Argb value) { return QColor::fromRgba(value); }

/// System colours of the standard light scheme, standing for GetSysColor so that
/// the controls look the same whatever desktop theme runs them.
namespace SystemColor {
inline constexpr ColorRef InfoText = MakeColorRef(0, 0, 0);            // COLOR_INFOTEXT
inline constexpr ColorRef WindowText = MakeColorRef(0, 0, 0);          // COLOR_WINDOWTEXT
inline constexpr ColorRef ButtonShadow = MakeColorRef(160, 160, 160);  // COLOR_BTNSHADOW
inline constexpr ColorRef ButtonFace = MakeColorRef(240, 240, 240);    // COLOR_BTNFACE
inline constexpr ColorRef Window = MakeColorRef(255, 255, 255);        // COLOR_WINDOW
}  // namespace SystemColor

}  // namespace Controls
