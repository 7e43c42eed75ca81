// The sweep of what killed tests left behind: only names of this support whose owner is gone.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/RunLeftovers.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// A process id that has ended, and the start time it had.
std::pair<std::string, std::string> EndedProcess() {
    int ready[2];
    if (::pipe(ready) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        char c = 0;
        (void)!::read(ready[0], &c, 1);
        ::_exit(0);
    }
    const std::string pid = std::to_string(child);
    const std::string start = TestSupport::Leftovers::StartTimeOf(pid);
    (void)!::write(ready[1], "x", 1);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    return {pid, start};
}

TEST(RunLeftovers, RemovesOnlyOurNamesWhoseOwnerIsGone) {
    const auto [endedPid, endedStart] = EndedProcess();
    ASSERT_FALSE(endedStart.empty());
    const std::string me = TestSupport::RunOwnerTag();
    const std::string myPid = std::to_string(::getpid());
    const std::string ended = "p" + endedPid + "t" + endedStart;
    const struct {
        std::string name;
        bool removed;
    } cases[] = {
        {"imv-test-" + ended + "-Ab12Cd", true},
        {"imvpxe-s-" + ended + "-3-0badf00d", true},
        {"imv-test-p" + myPid + "t1-Ab12Cd", true},  // the id of a running process, another start
        {"imv-test-" + me + "-Ab12Cd", false},       // this test's own
        {"imv-" + me + "-0-12345678", false},
        // Names of older runs and of others carry no owner word: never taken for leftovers.
        {"imv-" + endedPid + "-0-12345678", false},
        {"imvpxe-s-" + endedPid + "-" + endedStart + "-1-deadbeef", false},
        {"imv-test-Ab12Cd", false},
        {"other-" + ended, false},
        {"imv-test-p" + endedPid + "tx-1", false},
    };
    TestSupport::TempDir dir;
    for (const auto& c : cases) fs::create_directory(dir.path() / c.name);

    std::vector<std::string> removed;
    TestSupport::Leftovers::SweepFolder(dir.path(), [&](const fs::path& path) {
        removed.push_back(path.filename().string());
        fs::remove_all(path);
    });
    for (const auto& c : cases) {
        EXPECT_EQ(fs::exists(dir.path() / c.name), !c.removed) << c.name;
        EXPECT_EQ(std::count(removed.begin(), removed.end(), c.name), c.removed ? 1 : 0) << c.name;
    }
}

}  // namespace
