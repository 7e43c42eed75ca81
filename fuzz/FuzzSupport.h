#pragma once
// Helpers of the fuzz targets. Readers that take a path get the input through a
// real file, so every target runs the product's own reading code end to end.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace ImvFuzz {

/// A file in a folder of this process's own (on tmpfs where there is one), rewritten for
/// every input and removed at exit.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& name) {
        std::string base =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
        std::string pattern = base + "/imv-fuzz-" + std::to_string(::getpid()) + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        folder_ = pattern;
        path_ = folder_ + "/" + name;
    }
    ~ScratchFile() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string& path() const { return path_; }

    void Write(std::string_view content) const {
        std::ofstream file(path_, std::ios::binary | std::ios::trunc);
        file.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!file) std::abort();
    }

private:
    std::string folder_;
    std::string path_;
};

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

/// Splits the input at its first NUL byte: (before, after). Without one, after is empty.
inline std::pair<std::string_view, std::string_view> SplitAtNul(std::string_view input) {
    const auto nul = input.find('\0');
    if (nul == std::string_view::npos) return {input, {}};
    return {input.substr(0, nul), input.substr(nul + 1)};
}

/// Nothing a server or client sent may reach a terminal as a control or reordering
/// character: true when text holds none.
inline bool ShowsNoControls(const std::wstring& text) {
    for (wchar_t c : text)
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
            c == 0x2028 || c == 0x2029 || c == 0x200E || c == 0x200F || c == 0x061C)
            return false;
    return true;
}

/// Stops the fuzz run with a message when a property of the product does not hold.
#define IMV_FUZZ_CHECK(condition)                                                                        \
    do {                                                                                                 \
        if (!(condition)) {                                                                              \
            std::fprintf(stderr, "%s:%d: property does not hold: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                                \
        }                                                                                                \
    } while (false)

}  // namespace ImvFuzz
