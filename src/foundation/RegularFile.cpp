/*
 * Reads a whole file into a string, but only if it is a regular file within a size limit. The path
 * is opened once, and type, size and content are all taken from that one descriptor, so replacing
 * the file at the path meanwhile cannot change what was checked. Whatever the result, content is
 * either the complete file or empty, never a part of it.
 */
#include "foundation/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/UniqueFd.h"

namespace Tessaly {

RegularFileRead ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& content,
                                std::string& error) {
    content.clear();
    error.clear();
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer forever.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        // An absent file or parent folder is an outcome of its own, with error left empty; other
        // failures, such as a denied permission, are Unreadable.
        if (errno == ENOENT || errno == ENOTDIR) return RegularFileRead::Missing;
        error = std::strerror(errno);
        return RegularFileRead::Unreadable;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        error = std::strerror(errno);
        return RegularFileRead::Unreadable;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "not a regular file";
        return RegularFileRead::NotRegular;
    }
    if (static_cast<std::size_t>(info.st_size) > maxBytes) {
        error = "larger than " + std::to_string(maxBytes) + " bytes";
        return RegularFileRead::TooLarge;
    }
    // The file may grow while it is read: stop one byte past the limit.
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            // A signal interrupted the read before it delivered anything, so it is simply tried
            // again.
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            content.clear();
            return RegularFileRead::Unreadable;
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
        // A file of exactly maxBytes passes. With a limit of 10000, a first full read of 8192
        // bytes is kept, and a second one makes 16384 and ends in TooLarge.
        if (content.size() > maxBytes) {
            error = "larger than " + std::to_string(maxBytes) + " bytes";
            content.clear();
            return RegularFileRead::TooLarge;
        }
    }
    return RegularFileRead::Read;
}

}  // namespace Tessaly
