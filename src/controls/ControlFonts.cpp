/*
 * Converts between LOGFONT-style descriptions and Qt fonts. Both directions use the primary
 * screen's DPI when a size is given in points, and the Windows dialog faces are replaced by a
 * Linux one on the way to Qt. ToQFont registers the face substitutes itself, so callers need no
 * set-up beyond a running QGuiApplication.
 */
#include "controls/ControlFonts.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace Controls {
namespace {

constexpr char kDialogFace[] = "MS Shell Dlg";
constexpr char kDialogFaceOnLinux[] = "Liberation Sans";

int PrimaryScreenDpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
    return dpi > 0 ? static_cast<int>(std::lround(dpi)) : 96;
}

QString LinuxFace(const QString& face) {
    if (face.compare(QLatin1String(kDialogFace), Qt::CaseInsensitive) == 0 ||
        face.compare(QLatin1String("MS Shell Dlg 2"), Qt::CaseInsensitive) == 0 ||
        face.compare(QLatin1String("MS Sans Serif"), Qt::CaseInsensitive) == 0) {
        return QString::fromLatin1(kDialogFaceOnLinux);
    }
    return face;
}

}  // namespace

// There are 720 tenths of a point to an inch: 80 tenths at 96 DPI give 10.67, stored as -11.
int PointTenthsToLogHeight(int pointTenths) {
    // MulDiv rounds half away from zero.
    const double pixels = static_cast<double>(pointTenths) * PrimaryScreenDpi() / 720.0;
    return -static_cast<int>(std::lround(pixels));
}

LogFont DefaultGuiLogFont() {
    LogFont font;
    font.height = PointTenthsToLogHeight(80);
    font.weight = kFontWeightNormal;
    font.faceName = QString::fromLatin1(kDialogFace);
    return font;
}

LogFont DialogLogFont() { return DefaultGuiLogFont(); }

QFont ToQFont(const LogFont& description) {
    InstallFontSubstitutes();
    QFont font(LinuxFace(description.faceName));
    // Weight 0 means "no preference" in a LOGFONT and becomes 400; the rest is held to the 1 to
    // 1000 that Qt accepts.
    font.setWeight(static_cast<QFont::Weight>(
        std::clamp(description.weight == 0 ? kFontWeightNormal : description.weight, 1, 1000)));
    font.setItalic(description.italic);
    font.setUnderline(description.underline);
    font.setStyleStrategy(QFont::PreferDefault);
    if (description.height < 0) {
        font.setPixelSize(-description.height);
    } else if (description.height > 0) {
        // A cell height includes the internal leading: find the size whose ascent
        // plus descent is that height.
        QFont probe = font;
        // Measures at 100 pixels and scales: if the cell is 115 there, a wanted height of 23 gives
        // size 20.
        probe.setPixelSize(100);
        const QFontMetricsF metrics(probe);
        const double cell = metrics.ascent() + metrics.descent();
        const int pixelSize = cell > 0 ? static_cast<int>(std::lround(description.height * 100.0 / cell)) : 0;
        font.setPixelSize(std::max(1, pixelSize));
    } else {
        font.setPixelSize(-PointTenthsToLogHeight(80));
    }
    return font;
}

// pixelSize() is -1 for a font set in points, which is then converted through the DPI. The face is
// the Qt one, so a mapped dialog face does not come back under its Windows name.
LogFont FromQFont(const QFont& font) {
    LogFont description;
    if (font.pixelSize() > 0) {
        description.height = -font.pixelSize();
    } else {
        description.height = PointTenthsToLogHeight(static_cast<int>(std::lround(font.pointSizeF() * 10)));
    }
    description.weight = static_cast<int>(font.weight());
    description.italic = font.italic();
    description.underline = font.underline();
    description.SetFaceName(font.family());
    return description;
}

// Covers fonts that are built by face name without going through ToQFont.
void InstallFontSubstitutes() {
    static std::once_flag once;
    std::call_once(once, [] {
        QFont::insertSubstitution(QLatin1String(kDialogFace), QLatin1String(kDialogFaceOnLinux));
        QFont::insertSubstitution(QLatin1String("MS Shell Dlg 2"), QLatin1String(kDialogFaceOnLinux));
    });
}

}  // namespace Controls
