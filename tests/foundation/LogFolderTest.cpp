// The log folder as someone who can write the directory a root run starts in would prepare it:
// a link where the logger's folders go, a folder of another user, a folder others can write.
// Each is refused with its reason, and what the link points to keeps its mode and owner.
#include "foundation/LogFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

struct stat StatOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

bool IsEmptyFolder(const fs::path& path) { return fs::is_directory(path) && fs::is_empty(path); }

}  // namespace

TEST(LogFolder, AFolderPreparedByAnotherUserIsRefusedAndLeftAsItWas) {
    ASSERT_EQ(::geteuid(), 0u) << "the cases hand folders to another user";
    struct Case {
        const char* name;
        // Prepares <dir>/agent/Logs/IMV_PXE_Tool's place; target is a folder of someone else.
        std::function<void(const fs::path& agent, const fs::path& target)> prepare;
        const char* reason;
    };
    const Case cases[] = {
        {"Logs is a link in a folder others can write",
         [](const fs::path& agent, const fs::path& target) {
             fs::create_directories(agent);
             ASSERT_EQ(::chmod(agent.c_str(), 01777), 0);
             fs::create_directory_symlink(target, agent / "Logs");
         },
         "/Logs: it is a symbolic link in a folder other users can write, which the logger does not follow"},
        {"the folder is a link in a Logs of another user",
         [](const fs::path& agent, const fs::path& target) {
             fs::create_directories(agent / "Logs");
             fs::create_directory_symlink(target, agent / "Logs/IMV_PXE_Tool");
             ASSERT_EQ(::chown((agent / "Logs").c_str(), kNobody, kNobody), 0);
         },
         "/Logs: it belongs to user 65534"},
        {"the folder belongs to another user",
         [](const fs::path& agent, const fs::path&) {
             fs::create_directories(agent / "Logs/IMV_PXE_Tool");
             ASSERT_EQ(::chown((agent / "Logs/IMV_PXE_Tool").c_str(), kNobody, kNobody), 0);
         },
         "it belongs to user 65534, neither root nor the user running this (0)"},
        {"Logs belongs to another user",
         [](const fs::path& agent, const fs::path&) {
             fs::create_directories(agent / "Logs");
             ASSERT_EQ(::chown((agent / "Logs").c_str(), kNobody, kNobody), 0);
         },
         "/Logs: it belongs to user 65534"},
        {"others can write the folder",
         [](const fs::path& agent, const fs::path&) {
             fs::create_directories(agent / "Logs/IMV_PXE_Tool");
             ASSERT_EQ(::chmod((agent / "Logs/IMV_PXE_Tool").c_str(), 0777), 0);
         },
         "other users can write it"},
        {"a group can write Logs",
         [](const fs::path& agent, const fs::path&) {
             fs::create_directories(agent / "Logs");
             ASSERT_EQ(::chown((agent / "Logs").c_str(), 0, kNobody), 0);
             ASSERT_EQ(::chmod((agent / "Logs").c_str(), 0775), 0);
         },
         "/Logs: other users can write it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir dir;
        const fs::path agent = dir.path() / "agent";
        const fs::path target = dir.path() / "etc";
        fs::create_directories(target);
        ASSERT_EQ(::chmod(target.c_str(), 0755), 0);
        ASSERT_EQ(::chown(target.c_str(), kNobody, kNobody), 0);
        c.prepare(agent, target);
        const struct stat before = StatOf(target);

        std::string why;
        const auto folder = Tessaly::LogFolder::Open((agent / "Logs/IMV_PXE_Tool").string(), 2, why);
        EXPECT_FALSE(folder.has_value());
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;

        const struct stat after = StatOf(target);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_TRUE(IsEmptyFolder(target)) << "nothing was made in the link's target";
    }
}

TEST(LogFolder, ALinkOnlyRootCouldHaveMadeIsFollowedAndItsTargetKeepsItsMode) {
    // The package's layout: Logs beside the program, in a folder only root writes, points to
    // the log folder it made.
    TestSupport::TempDir dir;
    const fs::path program = dir.path() / "libexec";
    const fs::path target = dir.path() / "var-log";
    fs::create_directories(program);
    fs::create_directories(target);
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0750), 0);
    fs::create_directory_symlink(target, program / "Logs");
    std::string why;
    ASSERT_TRUE(Tessaly::LogFolder::Open((program / "Logs/IMV_PXE_Tool").string(), 2, why).has_value()) << why;
    EXPECT_TRUE(fs::is_directory(target / "IMV_PXE_Tool"));
    EXPECT_EQ(StatOf(target).st_mode & 07777, 0750u);
}

TEST(LogFolder, TheCallersPartIsFollowedAndTheOwnPartMadeClosed) {
    TestSupport::TempDir dir;
    // The installation directory reached through a link of its owner's: used as it is.
    fs::create_directories(dir.path() / "opt/agent");
    fs::create_directory_symlink(dir.path() / "opt/agent", dir.path() / "agent");
    std::string why;
    const auto folder = Tessaly::LogFolder::Open((dir.path() / "agent/Logs/IMV_PXE_Tool").string(), 2, why);
    ASSERT_TRUE(folder.has_value()) << why;
    EXPECT_EQ(StatOf(dir.path() / "opt/agent/Logs/IMV_PXE_Tool").st_mode & 07777, 0750u);
    EXPECT_EQ(StatOf(dir.path() / "opt/agent/Logs").st_mode & 022, 0u);

    // Files made through the descriptor land in the folder that was checked, even when its
    // path has since been turned into a link elsewhere.
    fs::rename(dir.path() / "opt/agent/Logs", dir.path() / "moved");
    fs::create_directories(dir.path() / "elsewhere/IMV_PXE_Tool");
    fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "opt/agent/Logs");
    const int fd = ::openat(folder->Descriptor(), "a.log", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_TRUE(fs::exists(dir.path() / "moved/IMV_PXE_Tool/a.log"));
    EXPECT_TRUE(IsEmptyFolder(dir.path() / "elsewhere/IMV_PXE_Tool"));
}

TEST(LogFolder, AFolderThatWasThereKeepsItsMode) {
    TestSupport::TempDir dir;
    const fs::path existing = dir.path() / "Logs/IMV_PXE_Tool";
    fs::create_directories(existing);
    ASSERT_EQ(::chmod(existing.c_str(), 0755), 0);
    std::string why;
    ASSERT_TRUE(Tessaly::LogFolder::Open(existing.string(), 2, why).has_value()) << why;
    EXPECT_EQ(StatOf(existing).st_mode & 07777, 0755u);
}
