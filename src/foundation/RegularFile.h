#pragma once
// Reading the small configuration files of this system (the registry export, the
// tool's settings) without trusting what stands at their path.

#include <cstddef>
#include <string>

namespace Tessaly {

enum class RegularFileRead {
    Read,        ///< content holds the whole file
    Missing,     ///< nothing at the path
    NotRegular,  ///< a FIFO, device, socket or directory: never opened for reading
    TooLarge,    ///< larger than the limit
    Unreadable,  ///< open or read failed (error says why)
};

/// Reads the whole file at path when it is a regular file of at most maxBytes. Opening
/// does not block: a FIFO in place of the file is reported, not waited on.
RegularFileRead ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& content,
                                std::string& error);

}  // namespace Tessaly
