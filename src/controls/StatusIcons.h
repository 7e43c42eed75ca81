#pragma once
// The icons built into the program: the grid lists' 20 x 20 icon lists and the
// application icon.

#include <QIcon>
#include <QPixmap>
#include <vector>

namespace Controls {

/// The verdict list's icons: 0 green tick (filler, 0 means no icon), 1 green tick,
/// 2 red cross, 3 orange dot, 4 blue circle with three dots, 5 orange pause sign.
std::vector<QPixmap> VerdictIconList();

/// The scope list's icons: 0 green tick (filler), 1 green tick, 2 red cross,
/// 3 orange dot, 4 dark grey computer tower, 5 three stacked server units.
std::vector<QPixmap> ScopeIconList();

/// The application's icon (the window icon), drawn for every size from 16 to 256
/// pixels.
QIcon ApplicationIcon();

}  // namespace Controls
