#include "foundation/LogFolder.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

namespace Tessaly {
namespace {

// Debian's group of administrators who read the system's logs.
constexpr const char* kAdministratorsGroup = "adm";

constexpr mode_t kFolderMode = 0750;
constexpr mode_t kParentMode = 0755;
constexpr mode_t kFileMode = 0640;

std::optional<gid_t> AdministratorsGroup() {
    // Only root may hand a file to another group; others keep their own.
    if (::geteuid() != 0) return std::nullopt;
    std::vector<char> buffer(4096);
    group entry{};
    group* found = nullptr;
    if (::getgrnam_r(kAdministratorsGroup, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::nullopt;
    return found->gr_gid;
}

class OwnedFd {
public:
    explicit OwnedFd(int fd = -1) : fd_(fd) {}
    ~OwnedFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    OwnedFd& operator=(OwnedFd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

std::vector<std::string> PartsOf(const std::string& path) {
    std::vector<std::string> parts;
    for (const auto& part : std::filesystem::path(path).relative_path())
        if (!part.empty() && part != ".") parts.push_back(part.string());
    return parts;
}

enum class Entry { Link, NotAFolder, Other };

// What stands at `name` in the folder `parent`, without following a link.
Entry EntryAt(int parent, const std::string& name) {
    struct stat info {};
    if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return Entry::Other;
    if (S_ISLNK(info.st_mode)) return Entry::Link;
    return S_ISDIR(info.st_mode) ? Entry::Other : Entry::NotAFolder;
}

// Why a folder of the logger's own may not be used; empty when it may.
std::string WhyNotTrusted(const struct stat& info) {
    const uid_t self = ::geteuid();
    if (info.st_uid != 0 && info.st_uid != self)
        return "it belongs to user " + std::to_string(info.st_uid) + ", neither root nor the user running this (" +
               std::to_string(self) + ")";
    if ((info.st_mode & S_IWOTH) != 0 || ((info.st_mode & S_IWGRP) != 0 && info.st_gid != 0))
        return "other users can write it";
    return {};
}

bool IsTrusted(int folder) {
    struct stat info {};
    return ::fstat(folder, &info) == 0 && WhyNotTrusted(info).empty();
}

constexpr char kUntrustedLink[] =
    "it is a symbolic link in a folder other users can write, which the logger does not follow";

}  // namespace

std::optional<LogFolder> LogFolder::Open(const std::string& path, std::size_t ownParts, std::string& why) {
    const std::vector<std::string> parts = PartsOf(path);
    if (parts.empty() || ownParts == 0 || ownParts > parts.size()) {
        why = "not a folder of its own";
        return std::nullopt;
    }
    std::filesystem::path base = std::filesystem::path(path).root_path();
    for (std::size_t i = 0; i + ownParts < parts.size(); ++i) base /= parts[i];
    if (base.empty()) base = ".";

    // The caller's part: made if missing and followed as it is.
    std::error_code ec;
    std::filesystem::create_directories(base, ec);
    if (ec) {
        why = ec.message();
        return std::nullopt;
    }
    // A path descriptor: as for a path, the caller's folder need only be searchable.
    OwnedFd folder(::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) {
        why = base.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }

    // The logger's own part, one folder at a time.
    std::filesystem::path walked = base == "." ? std::filesystem::path() : base;
    for (std::size_t i = parts.size() - ownParts; i < parts.size(); ++i) {
        const std::string& name = parts[i];
        const bool last = i + 1 == parts.size();
        walked /= name;
        bool made = false;
        if (::mkdirat(folder.get(), name.c_str(), last ? kFolderMode : kParentMode) == 0) {
            made = true;
        } else if (errno != EEXIST) {
            why = (last ? std::string() : walked.string() + ": ") + std::strerror(errno);
            return std::nullopt;
        }
        OwnedFd next(::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0) {
            std::string reason = std::strerror(errno);
            switch (EntryAt(folder.get(), name)) {
                case Entry::Link:
                    // A link in a folder that only root and this user can write was put there by
                    // one of them (the package points Logs to /var/log so); in a folder others can
                    // write it may be anyone's and is not followed.
                    if (!IsTrusted(folder.get())) {
                        reason = kUntrustedLink;
                        break;
                    }
                    next = OwnedFd(::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                    if (next.get() < 0) reason = std::strerror(errno);
                    break;
                case Entry::NotAFolder:
                    reason = "not a directory";
                    break;
                case Entry::Other:
                    break;
            }
            if (next.get() < 0) {
                why = last ? reason : walked.string() + ": " + reason;
                return std::nullopt;
            }
        }
        struct stat info {};
        if (::fstat(next.get(), &info) != 0) {
            why = std::strerror(errno);
            return std::nullopt;
        }
        if (std::string distrust = WhyNotTrusted(info); !distrust.empty()) {
            why = last ? distrust : walked.string() + ": " + distrust;
            return std::nullopt;
        }
        // Only a folder made here, and found to be this user's, is closed to others: the logs
        // name users, servers and scopes. One that was there keeps its mode.
        if (made && last && info.st_uid == ::geteuid()) {
            ::fchmod(next.get(), kFolderMode);
            if (const auto gid = AdministratorsGroup()) {
                const int changed = ::fchown(next.get(), static_cast<uid_t>(-1), *gid);
                (void)changed;  // the mode alone already keeps other users out
            }
        }
        folder = std::move(next);
    }

    if (::faccessat(folder.get(), ".", W_OK | X_OK, 0) != 0) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    return LogFolder(folder.release(), path);
}

LogFolder::LogFolder(LogFolder&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

LogFolder& LogFolder::operator=(LogFolder&& other) noexcept {
    std::swap(fd_, other.fd_);
    std::swap(path_, other.path_);
    return *this;
}

LogFolder::~LogFolder() {
    if (fd_ >= 0) ::close(fd_);
}

void RestrictLogFile(int fd) {
    ::fchmod(fd, kFileMode);
    if (const auto gid = AdministratorsGroup()) {
        const int changed = ::fchown(fd, static_cast<uid_t>(-1), *gid);
        (void)changed;  // the mode alone already keeps other users out
    }
}

}  // namespace Tessaly
