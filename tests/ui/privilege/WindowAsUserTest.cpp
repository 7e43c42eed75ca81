// The window as an ordinary user runs it: a system bus and polkitd of the test's own
// (in a mount and network namespace, so the machine's are untouched), the helper at its
// installed path, the window started as an unprivileged user and Troubleshoot pressed.
// With a polkit rule that grants the user the helper's action, the rows come from the
// helper and name the owner of UDP port 69, a process of yet another user; without it,
// the window says why and marks what it could not check.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "adapters/system/SdBusServiceManager.h"
#include "diagnostics/ServerProducts.h"
#include "frontend/TroubleshootRunner.h"
#include "support/ChildDaemon.h"
#include "support/FakeSystemd.h"
#include "support/TempDir.h"
#include "support/UdpPortHolder.h"

extern char** environ;

using namespace Diagnostics;

namespace {

namespace fs = std::filesystem;
using TestSupport::FakeSystemd;

constexpr int kUserId = 4711;       // the window's user
constexpr int kOtherUserId = 4712;  // the owner of UDP port 69
constexpr const char* kUserName = "imvtester";
constexpr const char* kActionId = "com.quillon.imv-pxe-tool.helper";

std::string ReadAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

/// The text of every file in a folder (empty when it does not exist).
std::string FolderText(const fs::path& folder) {
    std::string text;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) text += ReadAll(entry.path());
    return text;
}

void Mount(const char* source, const fs::path& target, const char* type, unsigned long flags) {
    if (::mount(source, target.c_str(), type, flags, nullptr) != 0)
        throw std::runtime_error("mount " + target.string() + ": " + std::strerror(errno));
}

void Bind(const fs::path& source, const fs::path& target) { Mount(source.c_str(), target, nullptr, MS_BIND); }

/// Runs a command to its end; false unless it exits with 0.
bool RunCommand(std::vector<std::string> argv) { return Frontend::RunHelperProcess(argv).exitStatus == 0; }

/// A started daemon, ended (SIGTERM) on destruction.
class Daemon {
public:
    explicit Daemon(std::vector<std::string> argv) : pid_(TestSupport::StartChildDaemon(argv)) {
        if (pid_ < 0) throw std::runtime_error("cannot start " + argv[0]);
    }
    ~Daemon() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

private:
    pid_t pid_ = -1;
};

class WindowAsUserTest : public ::testing::Test {
protected:
    /// Whether polkit grants the test user the helper's action.
    virtual bool RuleGrantsTheHelper() const = 0;

    void SetUp() override {
        ASSERT_EQ(::geteuid(), 0u) << "the test sets up namespaces, a system bus and polkitd";
        fs::permissions(work.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
        // Namespaces of this test process only: mounts and network. Single-threaded here.
        ASSERT_EQ(::unshare(CLONE_NEWNS | CLONE_NEWNET), 0) << std::strerror(errno);
        Mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE);
        ASSERT_TRUE(RunCommand({"/usr/sbin/ip", "link", "set", "lo", "up"}));
        // The port owner is an ordinary user's process: ports below 1024 are open to it here.
        std::ofstream("/proc/sys/net/ipv4/ip_unprivileged_port_start") << "0\n";

        Mount("tmpfs", "/run", "tmpfs", 0);
        fs::create_directories("/run/dbus");
        // The users: the window's, with its home, and the port owner.
        home = work.path() / "home";
        fs::create_directories(home);
        ASSERT_EQ(::chown(home.c_str(), kUserId, kUserId), 0);
        Bind(work.Write("passwd", ReadAll("/etc/passwd") + kUserName + ":x:4711:4711:IMV test:" + home.string() +
                                      ":/bin/sh\nimvother:x:4712:4712:IMV other:/:/bin/sh\n"),
             "/etc/passwd");
        Bind(work.Write("group", ReadAll("/etc/group") + kUserName + ":x:4711:\nimvother:x:4712:\n"), "/etc/group");

        // polkit: the helper's action as the package installs it, and this test's rules only.
        const fs::path actions = work.path() / "actions";
        fs::create_directories(actions);
        fs::copy_file(IMV_HELPER_POLICY, actions / fs::path(IMV_HELPER_POLICY).filename());
        const fs::path rules = work.path() / "rules";
        fs::create_directories(rules);
        if (RuleGrantsTheHelper()) {
            work.Write("rules/10-imv-test.rules", std::string("polkit.addRule(function(action, subject) {\n"
                                                              "  if (action.id == \"") +
                                                      kActionId + "\" && subject.user == \"" + kUserName +
                                                      "\") return polkit.Result.YES;\n});\n");
        }
        const fs::path noRules = work.path() / "no-rules";
        fs::create_directories(noRules);
        RunCommand({"/usr/bin/chmod", "-R", "a+rX", actions.string(), rules.string(), noRules.string()});
        Bind(actions, "/usr/share/polkit-1/actions");
        Bind(rules, "/etc/polkit-1/rules.d");
        Bind(noRules, "/usr/share/polkit-1/rules.d");

        // The built helper at the path the window runs (a copy: it logs beside itself).
        Mount("tmpfs", "/usr/libexec", "tmpfs", 0);
        fs::create_directories(helperFolder);
        fs::copy_file(IMV_HELPER_BUILT, helperFolder / "imv-pxe-helper");
        ::chmod("/usr/libexec", 0755);
        ::chmod(helperFolder.c_str(), 0755);

        // The system bus: the fake systemd's bus, where the system bus is looked for. A
        // deployment server runs, and the PXE service is installed under it.
        systemd = std::make_unique<FakeSystemd>();
        const fs::path socket = systemd->Address().substr(std::string("unix:path=").size());
        ::chmod(socket.parent_path().c_str(), 0755);
        fs::create_symlink(socket, "/run/dbus/system_bus_socket");
        systemd->SetUnit(Platform::Linux::SystemdUnitNameForService(kDeploymentServerServiceName),
                         FakeSystemd::RunningService("/opt/Imrova/bin/server"));
        systemd->SetUnit(Platform::Linux::SystemdUnitNameForService(kPxeServiceName),
                         FakeSystemd::RunningService("/opt/Imrova/PXE/bin/pxeservice"));
        polkitd = std::make_unique<Daemon>(std::vector<std::string>{"/usr/lib/polkit-1/polkitd", "--no-debug"});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!RunCommand({"/usr/bin/busctl", "--system", "status", "org.freedesktop.PolicyKit1"})) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "polkitd did not take its name";
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }

        // UDP port 69 held by another user's program.
        const fs::path holder = work.path() / "other" / "bin" / "tftp-holder";
        TestSupport::InstallUdpPortHolder(holder);
        const fs::path asOther = work.Write("other/as-other",
                                            "#!/bin/sh\nexec /usr/bin/setpriv --reuid=4712 --regid=4712 "
                                            "--clear-groups " +
                                                holder.string() + " \"$@\"\n");
        ::chmod(asOther.c_str(), 0755);
        RunCommand({"/usr/bin/chmod", "-R", "a+rX", (work.path() / "other").string()});
        portOwner = std::make_unique<TestSupport::UdpPortHolder>(asOther, std::vector<std::string>{"v4any:69"});
        holderPath = holder;
    }

    void TearDown() override {
        portOwner.reset();
        polkitd.reset();
        systemd.reset();
    }

    /// Starts the window as the test user in the folder that holds Images/, presses
    /// Troubleshoot and returns what it showed.
    nlohmann::json RunWindowAsUser() {
        const Frontend::HelperProcessRun run = Frontend::RunHelperProcess(
            {"/usr/bin/env", "-i", "-C", IMV_PICTURES_PARENT, "PATH=/usr/bin:/bin", "HOME=" + home.string(),
             "LANG=C.UTF-8", "QT_QPA_PLATFORM=offscreen:configfile=" IMV_OFFSCREEN_SCREEN, "/usr/bin/setpriv",
             "--reuid=4711", "--regid=4711", "--clear-groups", IMV_WINDOW_DRIVER});
        windowErrors = run.errors;
        if (run.exitStatus != 0 || run.output.empty()) {
            ADD_FAILURE() << "the window ended with " << run.exitStatus << ":\n" << run.errors;
            return nlohmann::json::object();
        }
        return nlohmann::json::parse(run.output.substr(0, run.output.find('\n')));
    }

    /// The window's log: the product's folder (under the build folder) is root's, so the
    /// user's state folder, which the log's first line names.
    std::string WindowLog() const { return FolderText(home / ".local/state/imv-pxe-tool"); }

    TestSupport::TempDir work;
    fs::path home;
    const fs::path helperFolder = "/usr/libexec/imv-pxe-tool";
    std::unique_ptr<FakeSystemd> systemd;
    std::unique_ptr<Daemon> polkitd;
    std::unique_ptr<TestSupport::UdpPortHolder> portOwner;
    fs::path holderPath;
    std::string windowErrors;
};

class GrantedHelper : public WindowAsUserTest {
    bool RuleGrantsTheHelper() const override { return true; }
};

class RefusedHelper : public WindowAsUserTest {
    bool RuleGrantsTheHelper() const override { return false; }
};

TEST_F(GrantedHelper, RowsComeFromTheHelperAndNameTheOwnerOfThePort) {
    const nlohmann::json shown = RunWindowAsUser();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown["uid"], kUserId);
    EXPECT_EQ(shown["euid"], kUserId);
    EXPECT_EQ(shown["banner"].get<std::string>().find("administrator rights"), std::string::npos) << shown["banner"];

    ASSERT_EQ(shown["rows"].size(), 4u) << shown.dump(1);
    EXPECT_EQ(shown["rows"][0]["name"], "PXE Server");
    EXPECT_EQ(shown["rows"][0]["status"], "PXE Server is not running");
    EXPECT_EQ(shown["rows"][0]["remarks"], "PXE Server is overridden by another service");
    EXPECT_EQ(shown["rows"][0]["icon"], static_cast<int>(VerdictKind::Failure));
    // The other user's process, which only root can name.
    const nlohmann::json details = shown["pxeServerDetails"];
    EXPECT_NE(std::find(details.begin(), details.end(),
                        nlohmann::json::array({"Application PID", std::to_string(portOwner->Pid())})),
              details.end())
        << details.dump();
    EXPECT_NE(
        std::find(details.begin(), details.end(), nlohmann::json::array({"Application Path", holderPath.string()})),
        details.end())
        << details.dump();
    // The nftables rule set (root only) was read: this namespace has none.
    EXPECT_EQ(shown["rows"][2]["name"], "Firewall");
    EXPECT_EQ(shown["rows"][2]["remarks"], "Firewall Not Enabled for Currently Active Network Profiles");
    for (const auto& row : shown["rows"]) EXPECT_NE(row["status"], "Not Checked") << row.dump();

    // The helper ran as root for this user and logged beside itself; the window logged
    // in the user's state folder and said why.
    const std::string helperLog = FolderText(helperFolder / "Logs" / "IMV_PXE_Tool");
    EXPECT_NE(helperLog.find("imv-pxe-helper troubleshoot started (caller uid 4711)"), std::string::npos) << helperLog;
    EXPECT_NE(helperLog.find("PXE Server Status: PXE Server is not running"), std::string::npos);
    const std::string windowLog = WindowLog();
    EXPECT_NE(windowLog.find("The product's log folder is not writable"), std::string::npos) << windowErrors;
    EXPECT_NE(windowLog.find("Running the local checks through the privileged helper "
                             "/usr/libexec/imv-pxe-tool/imv-pxe-helper"),
              std::string::npos);
    EXPECT_NE(windowLog.find("PXE Server Status: PXE Server is not running Remarks: PXE Server is overridden"),
              std::string::npos);
}

TEST_F(RefusedHelper, TheBannerSaysWhyAndTheRowsThatNeedRootAreNotChecked) {
    const nlohmann::json shown = RunWindowAsUser();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown["uid"], kUserId);
    EXPECT_TRUE(shown["bannerVisible"].get<bool>());
    EXPECT_EQ(shown["banner"],
              "The checks that need administrator rights did not run. Administrator rights were refused: No "
              "authentication agent found.");

    ASSERT_EQ(shown["rows"].size(), 4u) << shown.dump(1);
    for (int row : {0, 2}) {
        EXPECT_EQ(shown["rows"][row]["status"], "Not Checked") << row;
        EXPECT_EQ(shown["rows"][row]["remarks"], "Could not be checked without administrator rights") << row;
        EXPECT_EQ(shown["rows"][row]["icon"], 0) << row;
    }
    EXPECT_EQ(shown["rows"][1]["name"], "Antivirus");
    EXPECT_EQ(shown["rows"][1]["remarks"], "No Antivirus Detected");
    EXPECT_EQ(shown["rows"][3]["name"], "PXE Media");
    EXPECT_NE(shown["rows"][3]["status"], "Not Checked");
    EXPECT_TRUE(shown["pxeServerDetails"].empty()) << "no port owner is guessed";

    EXPECT_FALSE(fs::exists(helperFolder / "Logs")) << "the helper never ran";
    EXPECT_NE(WindowLog().find("Administrator rights were refused: No authentication agent found."), std::string::npos)
        << windowErrors;
}

}  // namespace
