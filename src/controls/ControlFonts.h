#pragma once
// Font descriptions in the shape the windows build them (a LOGFONT: height in
// pixels, weight 100-900, face name) and their Qt fonts.
//
// Faces: "Lato" is installed by the project (fonts-lato). The dialog font
// "MS Shell Dlg" does not exist on Linux; it maps to Liberation Sans, which has
// the metrics of the face Windows uses for it.

#include <QFont>
#include <QString>
#include <cstdint>

namespace Controls {

inline constexpr int kFontWeightNormal = 400;    // FW_NORMAL
inline constexpr int kFontWeightSemiBold = 600;  // FW_SEMIBOLD
inline constexpr int kFontWeightBold = 700;      // FW_BOLD
inline constexpr int kMaxFaceNameLength = 31;    // LF_FACESIZE - 1

/// A font description. height < 0: the character height in pixels; height > 0: the
/// cell height (character plus internal leading) in pixels; 0: the default size.
struct LogFont {
    int height = 0;
    int width = 0;
    int weight = kFontWeightNormal;
    bool italic = false;
    bool underline = false;
    std::uint8_t charSet = 1;  // DEFAULT_CHARSET
    QString faceName;

    /// Replaces the face, cut to the 31 characters a LOGFONT holds.
    void SetFaceName(const QString& face) { faceName = face.left(kMaxFaceNameLength); }
    bool operator==(const LogFont&) const = default;
};

/// The pixel height of a point size on the primary screen (MulDiv(points, dpi, 72)),
/// negative as CreatePointFont stores it. pointTenths is in tenths of a point.
int PointTenthsToLogHeight(int pointTenths);

/// DEFAULT_GUI_FONT: "MS Shell Dlg" at 8 points, weight 400.
LogFont DefaultGuiLogFont();

/// The dialog font of the tool's templates ("MS Shell Dlg" 8), the font every
/// control starts with.
LogFont DialogLogFont();

/// The Qt font of a description: pixel sizes, weight, italic, underline, and the
/// face with "MS Shell Dlg" mapped to its metric-compatible Linux face.
QFont ToQFont(const LogFont& description);

/// The description of a Qt font (GetObject on a font handle): the height is the
/// negative character height in pixels.
LogFont FromQFont(const QFont& font);

/// Registers the face substitutions with Qt once; the controls call it themselves.
void InstallFontSubstitutes();

}  // namespace Controls
