/*
 * Resolves a picture name to an existing regular file and reads its bytes. FindPictureFile walks
 * the path one part at a time and lets FindEntry replace each part with the name found on disk; a
 * part without a match ends the search.
 */
#include "controls/PictureFiles.h"

#include <QFile>
#include <system_error>

#include "foundation/TextEncoding.h"

namespace Controls {
namespace {

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// The entry of folder whose name equals part ignoring case, if any.
std::optional<std::filesystem::path> FindEntry(const std::filesystem::path& folder, const std::string& part) {
    std::error_code error;
    const std::filesystem::path exact = folder / part;
    if (std::filesystem::exists(exact, error)) return exact;
    // An empty folder stands for the current directory, listed as "." while the result stays
    // without that prefix. A folder that cannot be listed sets error, which ends the loop without
    // a match.
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string candidate = it->path().filename().string();
        if (SameIgnoringCase(candidate, part)) return folder / candidate;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> FindPictureFile(const std::wstring& name) {
    if (name.empty()) return std::nullopt;
    std::string text = Tessaly::ToUtf8(name);
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    const std::filesystem::path relative(text);
    // With Images/logo.png on disk, "Images\\LOGO.PNG" takes found from empty to "Images" and then
    // to "Images/logo.png".
    std::filesystem::path found = relative.is_absolute() ? relative.root_path() : std::filesystem::path();
    for (const auto& part : relative.relative_path()) {
        if (part.empty() || part == ".") continue;
        const auto entry = FindEntry(found, part.string());
        if (!entry) return std::nullopt;
        found = *entry;
    }
    std::error_code error;
    // A name such as "." leaves found empty, and a folder is not accepted as a picture.
    if (found.empty() || !std::filesystem::is_regular_file(found, error)) return std::nullopt;
    return found;
}

std::optional<QByteArray> ReadPictureFile(const std::wstring& name) {
    const auto path = FindPictureFile(name);
    if (!path) return std::nullopt;
    QFile file(QString::fromStdString(path->string()));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = file.readAll();
    if (bytes.isEmpty() || file.error() != QFile::NoError) return std::nullopt;
    return bytes;
}

}  // namespace Controls
