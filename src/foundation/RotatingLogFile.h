#pragma once
// The log's files in one folder: each line reaches the current file with one write call, a
// line that would take the file to its rotation size starts the next file, and the folder is
// kept under its size limit by Boost.Log's file collector, which counts earlier runs' files.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/LogFolder.h"

namespace Tessaly {

class RotatingLogFile {
public:
    /// Files are named <folder>/<baseName>_YYYY-MM-DD_HH-MM-SS-ffffff.log after their opening
    /// time and made in the folder held open, never over an existing name or through a link.
    /// onOpen is called with each new file's descriptor and path while it is still empty.
    RotatingLogFile(LogFolder folder, const std::string& baseName, std::uint64_t rotationSize,
                    std::uint64_t maxTotalSize, std::function<void(int fd, const std::string& path)> onOpen);
    /// Closes the current file and hands it to the collector.
    ~RotatingLogFile();
    RotatingLogFile(const RotatingLogFile&) = delete;
    RotatingLogFile& operator=(const RotatingLogFile&) = delete;

    /// Writes the line (its break included) whole, opening or rotating the file first when
    /// needed. False, with errno's text in why, when no file could be opened or the write failed.
    bool Write(std::string_view line, std::string& why);

    /// The file being written, empty before the first line.
    const std::string& CurrentFile() const { return path_; }

private:
    bool Open(std::string& why);
    void Close();

    struct Collector;
    LogFolder folder_;
    std::string baseName_;
    std::uint64_t rotationSize_;
    std::function<void(int, const std::string&)> onOpen_;
    std::unique_ptr<Collector> collector_;
    int fd_ = -1;
    std::string path_;
    std::uint64_t written_ = 0;
};

}  // namespace Tessaly
