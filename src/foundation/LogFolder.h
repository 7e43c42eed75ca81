#pragma once
// The log's folder, held open. The logger may run as root in a folder other users can write
// (the current directory, a shared folder), so the part of the path it makes itself is walked
// one folder at a time without following a link others could have made, checked on the
// descriptor it opened,
// and every file is then made relative to that descriptor: whatever happens to the path
// afterwards, the logger changes nothing but what it made.

#include <cstddef>
#include <optional>
#include <string>

namespace Tessaly {

class LogFolder {
public:
    /// Opens `path`, the last `ownParts` folders of which are the logger's own: each of them is
    /// made if missing (the last one closed to others, 0750, and given to the administrators'
    /// group when run as root) and refused when it belongs to anyone but root and the running
    /// user or others can write it. A symbolic link in place of one is followed only when the
    /// folder holding it can be written by nobody but root and the running user (then one of
    /// them made it, as the package makes Logs point to /var/log). The folders above
    /// them are the caller's (the installation directory, the current directory, a given
    /// folder's parent): made if missing and used as they are. Nothing the logger did not make
    /// has its mode or owner changed. Empty, with the reason in why, when the folder cannot be
    /// used or cannot take files.
    static std::optional<LogFolder> Open(const std::string& path, std::size_t ownParts, std::string& why);

    LogFolder(LogFolder&& other) noexcept;
    LogFolder& operator=(LogFolder&& other) noexcept;
    LogFolder(const LogFolder&) = delete;
    LogFolder& operator=(const LogFolder&) = delete;
    ~LogFolder();

    /// The folder's descriptor, open for the lifetime of this object.
    int Descriptor() const { return fd_; }
    /// The path it was opened by, for messages and the file collector.
    const std::string& Path() const { return path_; }

private:
    LogFolder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

    int fd_ = -1;
    std::string path_;
};

/// Gives a file the logger has just made its log files' mode (0640) and, when run as root,
/// the administrators' group, through the descriptor it made the file with.
void RestrictLogFile(int fd);

}  // namespace Tessaly
