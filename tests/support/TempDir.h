#pragma once
// A temporary directory for one test, removed with everything in it (and, should the test be
// killed, by the next run's sweep: its name carries its owner).

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "support/RunLeftovers.h"

namespace TestSupport {

class TempDir {
public:
    TempDir() {
        SweepLeftovers();
        std::string pattern =
            (std::filesystem::temp_directory_path() / ("imv-test-" + RunOwnerTag() + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    /// Writes a file below the directory (creating folders) and returns its path.
    std::filesystem::path Write(const std::filesystem::path& relative, std::string_view content) const {
        const auto file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        return file;
    }

private:
    std::filesystem::path path_;
};

}  // namespace TestSupport
