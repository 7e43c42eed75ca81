// The log's files: lines whole and in order across rotations, and a folder that cannot take a
// file reported rather than lost silently.
#include "foundation/RotatingLogFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

Tessaly::LogFolder FolderOf(const fs::path& path) {
    std::string why;
    auto folder = Tessaly::LogFolder::Open(path.string(), 1, why);
    if (!folder) throw std::runtime_error(why);
    return std::move(*folder);
}

}  // namespace

TEST(RotatingLogFile, LinesStayWholeAndInOrderAcrossFilesBelowTheRotationSize) {
    TestSupport::TempDir dir;
    std::vector<std::string> opened;
    std::string all;
    {
        Tessaly::RotatingLogFile file(FolderOf(dir.path()), "Test", 1000, 1 << 20,
                                      [&opened](int, const std::string& path) {
                                          EXPECT_EQ(fs::file_size(path), 0u);  // still empty when announced
                                          opened.push_back(path);
                                      });
        for (int i = 0; i < 100; ++i) {
            const std::string line =
                "line " + std::to_string(i) + " " + std::string(static_cast<std::size_t>(i), 'x') + "\n";
            std::string why;
            ASSERT_TRUE(file.Write(line, why)) << why;
            all += line;
        }
    }
    ASSERT_GT(opened.size(), 4u);
    std::string joined;
    for (const auto& path : opened) {
        EXPECT_LT(fs::file_size(path), 1000u) << path;
        std::ifstream in(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n') << path;  // a file ends where a line ends
        joined += text;
    }
    EXPECT_EQ(joined, all);
    EXPECT_TRUE(std::is_sorted(opened.begin(), opened.end()));  // the names follow the opening times
}

TEST(RotatingLogFile, AFolderThatCannotTakeTheFileIsReported) {
    TestSupport::TempDir dir;
    const fs::path folder = dir.path() / "logs";
    fs::create_directories(folder);
    Tessaly::RotatingLogFile file(FolderOf(folder), "Test", 1000, 1 << 20, nullptr);
    fs::remove_all(folder);
    std::string why;
    EXPECT_FALSE(file.Write("a line\n", why));
    EXPECT_NE(why.find("cannot open " + folder.string() + "/Test_"), std::string::npos) << why;
    EXPECT_TRUE(file.CurrentFile().empty());
}
