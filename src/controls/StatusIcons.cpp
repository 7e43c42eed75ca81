/*
 * Builds the grid icon lists and the window icon from pictures in the Qt resources under :/icons.
 */
#include "controls/StatusIcons.h"

#include <QString>
#include <initializer_list>

namespace Controls {
namespace {

std::vector<QPixmap> LoadIcons(std::initializer_list<const char*> names) {
    std::vector<QPixmap> icons;
    for (const char* name : names) icons.emplace_back(QStringLiteral(":/icons/%1.png").arg(QLatin1String(name)));
    return icons;
}

}  // namespace

std::vector<QPixmap> VerdictIconList() {
    // An icon is chosen by its position, so the order must match the numbers in the header and a
    // new icon belongs at the end.
    return LoadIcons({"green_tick", "green_tick", "red_cross", "orange_dot", "blue_busy", "orange_pause"});
}

std::vector<QPixmap> ScopeIconList() {
    return LoadIcons({"green_tick", "green_tick", "red_cross", "orange_dot", "computer_tower", "server_stack"});
}

QIcon ApplicationIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/app/imv-pxe-tool-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

}  // namespace Controls
