#pragma once
// Picture files of the folder "Images", named as the windows name them
// ("Images\\table-head-bg.png"): relative to the current directory, backslash or
// slash as folder separator, and each name matched ignoring letter case as Windows
// does.

#include <QByteArray>
#include <QString>
#include <filesystem>
#include <optional>
#include <string>

namespace Controls {

/// The existing file a picture name stands for, or nothing. An exact match wins over
/// one that differs in letter case.
std::optional<std::filesystem::path> FindPictureFile(const std::wstring& name);

/// The whole content of the picture file, or nothing when it is missing, unreadable
/// or empty.
std::optional<QByteArray> ReadPictureFile(const std::wstring& name);

}  // namespace Controls
