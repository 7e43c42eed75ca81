#include "adapters/system/SyslogEventLog.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/TempDir.h"

// The entry is caught where syslog(3) delivers it: a datagram socket that a child
// process sees as /dev/log inside a mount namespace of its own.
TEST(SyslogEventLog, WritesOneInformationEntryUnderTheSourceName) {
    TestSupport::TempDir dir;
    const std::string socketPath = (dir.path() / "log").string();
    const int server = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_GE(server, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0) ::_exit(10);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(11);
        if (::mount("tmpfs", "/dev", "tmpfs", 0, nullptr) != 0) ::_exit(12);
        if (::symlink(socketPath.c_str(), "/dev/log") != 0) ::_exit(13);
        Platform::Linux::SyslogEventLog log;
        const bool ok =
            log.ReportInformation(L"IMV_PXE_Tool", {L"IMV_PXE_Tool", L"Main Unable to start Logging Engine..."});
        ::_exit(ok ? 0 : 14);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    char buffer[1024];
    const ssize_t received = ::recv(server, buffer, sizeof buffer - 1, MSG_DONTWAIT);
    ::close(server);
    ASSERT_GT(received, 0);
    const std::string entry(buffer, static_cast<std::size_t>(received));
    // <14> = facility user (1) * 8 + severity info (6).
    EXPECT_EQ(entry.rfind("<14>", 0), 0u) << entry;
    EXPECT_NE(entry.find("IMV_PXE_Tool["), std::string::npos) << entry;
    EXPECT_NE(entry.find("IMV_PXE_Tool: Main Unable to start Logging Engine..."), std::string::npos) << entry;
}

TEST(SyslogEventLog, RefusesAnEmptySourceName) {
    Platform::Linux::SyslogEventLog log;
    EXPECT_FALSE(log.ReportInformation(L"", {L"x"}));
}
