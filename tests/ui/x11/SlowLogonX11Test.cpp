// The window as a person uses it, on a real X server (Xvfb) with real key presses and
// clicks (xdotool), against a private Kea behind a stand-in that holds its reads back:
// Enter pressed twice during a logon gives one clean logon and the whole scope list, and
// closing the window during a logon ends the program within a second, without a crash.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "adapters/system/SdBusServiceManager.h"
#include "diagnostics/ServerProducts.h"
#include "support/DelayingAgentForwarder.h"
#include "support/FakeSystemd.h"
#include "support/KeaTestServer.h"

// Runs a virtual X server and the window program as child processes and checks how the window
// copes with input during a slow logon. Child holds the pipes and the process; the fixture first
// learns the display number, then starts the fake systemd, Kea and the forwarder, and last the
// window, which reports its screen positions as a JSON line. The forwarder stands between window
// and Kea and holds config-get back, which gives the tests a known moment in mid-logon. From then
// on they act only through xdotool and judge by JSON lines, request counts and the exit status.
extern char** environ;

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

/// A child process with pipes to its standard input and output.
struct Child {
    // -1 means there is no process to kill or reap. Wait sets it back after reaping, so that Stop
    // cannot hit a later process with the same number.
    pid_t pid = -1;
    int in = -1;   // we write
    int out = -1;  // we read
    // Bytes read past the last returned line. One read may bring several lines, so they are kept
    // for the next call.
    std::string pending;

    // Child has no destructor and copies share the descriptors, so whoever keeps the result has to
    // call Stop.
    static Child Start(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
        int toChild[2], fromChild[2];
        // Close-on-exec keeps the parent's pipe ends out of the child. The dup2 copies made below
        // lose that flag, so the child's standard input and output stay open.
        EXPECT_EQ(::pipe2(toChild, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(fromChild, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        std::vector<std::string> environment;
        for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
        for (const auto& e : extraEnv) environment.push_back(e);
        // The pointers refer into the strings, so they are taken only when both lists are
        // complete; a growing vector could move its strings.
        std::vector<char*> args, envp;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (auto& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        Child child;
        // posix_spawn does not search PATH, so argv[0] has to be a path to the program.
        EXPECT_EQ(::posix_spawn(&child.pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data()), 0)
            << argv[0];
        // The child's pipe ends are closed next. If the parent kept the write end, ReadLine would
        // never see the end of the output after the child exits.
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        child.in = toChild[1];
        child.out = fromChild[0];
        return child;
    }

    /// The next line the child prints, or nothing within the wait.
    std::optional<std::string> ReadLine(std::chrono::milliseconds wait) {
        // One deadline for the whole line, so output arriving in pieces does not extend the wait.
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            // Looks at the stored bytes before reading: with "a\nb" pending it returns "a" and
            // keeps "b", even if the child is gone.
            if (const auto end = pending.find('\n'); end != std::string::npos) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // Also keeps a negative time away from poll, which would take it as waiting without
            // limit.
            if (left.count() <= 0) return std::nullopt;
            pollfd p{out, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char buffer[4096];
            const ssize_t n = ::read(out, buffer, sizeof buffer);
            // 0 means the output was closed. An unfinished last line is not returned.
            if (n <= 0) return std::nullopt;
            pending.append(buffer, static_cast<std::size_t>(n));
        }
    }

    /// The next line that is a JSON object with the key, or null.
    json ReadReport(const std::string& key, std::chrono::milliseconds wait) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto line = ReadLine(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
            if (!line) break;
            // With exceptions off, text that is not JSON gives a discarded value, which is no
            // object, so the line is skipped. Skipped reports are lost, so keys must be asked for
            // in the order they are printed.
            const json parsed = json::parse(*line, nullptr, false);
            if (parsed.is_object() && parsed.contains(key)) return parsed;
        }
        return nullptr;
    }

    /// Waits for the exit; the wait status, or nothing within the wait.
    std::optional<int> Wait(std::chrono::milliseconds wait) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            int status = 0;
            // WNOHANG returns at once, so the loop can keep its own deadline. After a status was
            // returned pid is -1, which waitpid takes as any child, so Wait is for one use.
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                pid = -1;
                return status;
            }
            if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
            std::this_thread::sleep_for(5ms);
        }
    }

    // Kills only a child that was not reaped yet. As the fields go back to -1, a second call or
    // one on a Child that never started does nothing.
    void Stop() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
        }
        if (in >= 0) ::close(in);
        if (out >= 0) ::close(out);
        in = out = -1;
    }
};

// Going through env sets DISPLAY for this one program and leaves the test process's own
// environment alone.
int RunOnDisplay(const std::vector<std::string>& argv, const std::string& display) {
    std::vector<std::string> withEnv = {"/usr/bin/env", "DISPLAY=" + display};
    withEnv.insert(withEnv.end(), argv.begin(), argv.end());
    return TestSupport::RunProgram(withEnv);
}

class SlowLogonX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        // Xvfb picks a free display and says which.
        int displayPipe[2];
        // A plain pipe without close-on-exec, because Xvfb has to inherit the write end whose
        // number it gets in -displayfd.
        ASSERT_EQ(::pipe(displayPipe), 0);
        xvfb_ = Child::Start({"/usr/bin/Xvfb", "-displayfd", std::to_string(displayPipe[1]), "-screen", "0",
                              "1920x1080x24", "-nolisten", "tcp"},
                             {});
        ::close(displayPipe[1]);
        // Borrowed only for its ReadLine: it has no process, and its descriptor is closed by hand
        // below.
        Child reader;
        reader.out = displayPipe[0];
        // Xvfb writes the number when it is ready for clients, so this is also the wait for its
        // start. "3" becomes the display ":3".
        const auto number = reader.ReadLine(20s);
        ::close(displayPipe[0]);
        ASSERT_TRUE(number.has_value()) << "Xvfb did not start";
        display_ = ":" + *number;

        systemd_ = std::make_unique<TestSupport::FakeSystemd>();
        systemd_->SetUnit(Platform::Linux::SystemdUnitNameForService(Diagnostics::kDeploymentServerServiceName),
                          TestSupport::FakeSystemd::RunningService("/opt/Imrova/bin/server"));
        kea_ = std::make_unique<TestSupport::KeaTestServer>(json{
            {"subnet4",
             json::array({json{{"id", 1}, {"subnet", "192.168.1.0/24"}}, json{{"id", 2}, {"subnet", "10.20.0.0/16"}},
                          json{{"id", 3}, {"subnet", "172.16.0.0/24"}}})}});
        std::string error;
        ASSERT_TRUE(kea_->Start(error)) << error;
        forwarder_ = std::make_unique<TestSupport::DelayingAgentForwarder>(kea_->port());
        // Two seconds in which the logon is under way, long enough for a second Enter.
        forwarder_->Hold("config-get", 2s);

        window_ = Child::Start({IMV_SLOW_LOGON_DRIVER}, {"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb",
                                                         "XDG_RUNTIME_DIR=" + kea_->dir().string()});
        // Four lines in the order in which the driver reads them. The port is the forwarder's, so
        // the window never talks to Kea directly.
        const std::string input = std::to_string(forwarder_->port()) + "\n" + kea_->user() + "\n" + kea_->password() +
                                  "\n" + systemd_->Address() + "\n";
        ASSERT_EQ(::write(window_.in, input.data(), input.size()), static_cast<ssize_t>(input.size()));
        ready_ = window_.ReadReport("ready", 30s);
        ASSERT_TRUE(ready_.is_object()) << "the window did not come up";
    }

    void TearDown() override {
        // The reverse of the start: the window goes before the servers it uses, and the display
        // goes last. GoogleTest also calls this after a failed SetUp, when some of the members are
        // still empty.
        window_.Stop();
        forwarder_.reset();
        kea_.reset();
        systemd_.reset();
        xvfb_.Stop();
    }

    /// Clicks at a point of the screen, as a person does.
    void ClickAt(const json& point) {
        // The point is the [x, y] pair from the driver. --sync waits until the pointer has moved,
        // so the click cannot land at the old place.
        ASSERT_EQ(RunOnDisplay({"/usr/bin/xdotool", "mousemove", "--sync", std::to_string(point[0].get<int>()),
                                std::to_string(point[1].get<int>()), "click", "1"},
                               display_),
                  0);
    }
    // The key goes to whatever has the focus, so the tests click into the password box first.
    void PressEnter() { ASSERT_EQ(RunOnDisplay({"/usr/bin/xdotool", "key", "Return"}, display_), 0); }

    Child xvfb_;
    std::string display_;
    std::unique_ptr<TestSupport::FakeSystemd> systemd_;
    std::unique_ptr<TestSupport::KeaTestServer> kea_;
    std::unique_ptr<TestSupport::DelayingAgentForwarder> forwarder_;
    Child window_;
    json ready_;
};

TEST_F(SlowLogonX11Test, EnterTwiceDuringALogonGivesOneCleanLogonAndTheWholeList) {
    ClickAt(ready_["password"]);
    PressEnter();
    // Looks up to 500 times, 10 ms apart, so for about 5 seconds, until the forwarder holds a
    // request.
    ASSERT_TRUE([&] {
        for (int i = 0; i < 500 && forwarder_->HeldNow() == 0; ++i) std::this_thread::sleep_for(10ms);
        return forwarder_->HeldNow() == 1;
    }()) << "the logon did not reach its read";
    // Counted while the read is held, so any version-get after this point would come from a second
    // logon.
    const int logonRequests = forwarder_->Received("version-get");
    PressEnter();

    const json report = window_.ReadReport("scopes", 30s);
    ASSERT_TRUE(report.is_object()) << "no scope list";
    EXPECT_EQ(report["scopes"], 4) << "three subnets and the server scope";
    EXPECT_EQ(report["banner"], "DHCP Server Connected Successfully!");
    EXPECT_EQ(forwarder_->Received("version-get"), logonRequests) << "no second logon";
    EXPECT_EQ(forwarder_->Received("config-get"), 1) << "one read";

    ClickAt(ready_["close"]);
    const auto status = window_.Wait(5s);
    ASSERT_TRUE(status.has_value());
    // A process ended by a signal fails WIFEXITED, so a crash on closing is caught here as well.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

TEST_F(SlowLogonX11Test, ClosingDuringALogonEndsTheProgramWithinASecond) {
    // Longer than the 5 second wait below, so the program cannot end just because its read was
    // answered.
    forwarder_->Hold("config-get", 20s);
    ClickAt(ready_["password"]);
    PressEnter();
    ASSERT_TRUE([&] {
        for (int i = 0; i < 500 && forwarder_->HeldNow() == 0; ++i) std::this_thread::sleep_for(10ms);
        return forwarder_->HeldNow() == 1;
    }()) << "the logon did not reach its read";

    // Taken before the click, so the time xdotool itself needs counts towards the 1000 ms.
    const auto clicked = std::chrono::steady_clock::now();
    ClickAt(ready_["close"]);
    // Waits longer than the limit, so a slow end is reported with its time and told apart from a
    // program that hangs.
    const auto status = window_.Wait(5s);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - clicked);
    ASSERT_TRUE(status.has_value()) << "the program still runs";
    EXPECT_LT(took.count(), 1000) << "the program ended " << took.count() << " ms after the click";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "no crash: status " << *status;
}

}  // namespace
