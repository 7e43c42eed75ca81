#include "foundation/RotatingLogFile.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <boost/filesystem/path.hpp>
#include <boost/log/sinks/text_file_backend.hpp>
#include <boost/shared_ptr.hpp>
#include <cerrno>
#include <cstring>
#include <utility>

#include "foundation/LocalTimeText.h"

namespace Tessaly {

namespace sinks = boost::log::sinks;
namespace keywords = boost::log::keywords;

struct RotatingLogFile::Collector {
    boost::shared_ptr<sinks::file::collector> files;
};

namespace {

// The files' names after the base name, as the collector matches earlier runs' files.
constexpr char kNamePattern[] = "_%Y-%m-%d_%H-%M-%S-%f.log";

// The name kNamePattern gives the local time now.
std::string FileNameNow(const std::string& baseName) {
    timeval now{};
    ::gettimeofday(&now, nullptr);
    std::string name = baseName + "_";
    AppendLocalCalendar(name, now.tv_sec, '-', '_', '-');
    name += '-';
    AppendZeroPadded(name, static_cast<unsigned long>(now.tv_usec), 6);
    return name + ".log";
}

}  // namespace

RotatingLogFile::RotatingLogFile(LogFolder folder, const std::string& baseName, std::uint64_t rotationSize,
                                 std::uint64_t maxTotalSize, std::function<void(int, const std::string&)> onOpen)
    : folder_(std::move(folder)),
      baseName_(baseName),
      rotationSize_(rotationSize),
      onOpen_(std::move(onOpen)),
      collector_(std::make_unique<Collector>()) {
    const std::string& path = folder_.Path();
    collector_->files = sinks::file::make_collector(keywords::target = path, keywords::max_size = maxTotalSize);
    // Earlier runs' files count towards the folder's limit.
    collector_->files->scan_for_files(sinks::file::scan_matching,
                                      boost::filesystem::path(path) / (baseName + kNamePattern));
}

RotatingLogFile::~RotatingLogFile() {
    try {
        Close();
    } catch (...) {
        // The file is closed; only its accounting in the folder's limit is lost.
    }
}

bool RotatingLogFile::Open(std::string& why) {
    // Never over an existing file: a name already taken (two files within one microsecond) is
    // made again from a later time.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = FileNameNow(baseName_);
        const std::string path = folder_.Path() + "/" + name;
        const int fd =
            ::openat(folder_.Descriptor(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640);
        if (fd >= 0) {
            fd_ = fd;
            path_ = path;
            written_ = 0;
            if (onOpen_) onOpen_(fd_, path_);
            return true;
        }
        if (errno != EEXIST) {
            why = "cannot open " + path + ": " + std::strerror(errno);
            return false;
        }
    }
    why = "cannot find a free file name in " + folder_.Path();
    return false;
}

void RotatingLogFile::Close() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    const std::string closed = std::move(path_);
    path_.clear();
    written_ = 0;
    collector_->files->store_file(closed);  // deletes the oldest files past the folder's limit
}

bool RotatingLogFile::Write(std::string_view line, std::string& why) {
    if (fd_ >= 0 && written_ > 0 && written_ + line.size() >= rotationSize_) Close();
    if (fd_ < 0 && !Open(why)) return false;
    const char* next = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t done = ::write(fd_, next, left);
        if (done < 0) {
            if (errno == EINTR) continue;
            why = "cannot write to " + path_ + ": " + std::strerror(errno);
            return false;
        }
        next += done;
        left -= static_cast<std::size_t>(done);
        written_ += static_cast<std::uint64_t>(done);
    }
    return true;
}

}  // namespace Tessaly
