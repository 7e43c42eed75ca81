#pragma once
// A private D-Bus daemon with a fake systemd (org.freedesktop.systemd1) served
// from the test process with sd-bus's object API, for code that asks systemd
// about units.

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

#include "support/TempDir.h"

struct sd_bus;
struct sd_bus_slot;

namespace TestSupport {

/// What the fake reports for one unit. Units it does not know have LoadState "not-found",
/// ActiveState "inactive", SubState "dead" and no ExecStart, as systemd reports them.
struct FakeUnit {
    std::string loadState = "loaded";
    std::string activeState = "active";
    std::string subState = "running";
    /// ExecStart entries: program path, then argv (argv[0] included).
    struct Command {
        std::string path;
        std::vector<std::string> argv;
    };
    std::vector<Command> execStart;
};

/// Starts dbus-daemon on a socket in a temporary directory; with serveManager the test
/// process owns org.freedesktop.systemd1 on it and answers LoadUnit, GetUnit and the unit
/// properties LoadState, ActiveState, SubState and ExecStart. Stops both on destruction.
class FakeSystemd {
public:
    explicit FakeSystemd(bool serveManager = true);
    ~FakeSystemd();
    FakeSystemd(const FakeSystemd&) = delete;
    FakeSystemd& operator=(const FakeSystemd&) = delete;

    /// The D-Bus address of the private bus.
    const std::string& Address() const { return address_; }

    /// Adds or replaces a unit (by its full unit name, "x.service").
    void SetUnit(const std::string& unitName, FakeUnit unit);

    /// A running service unit whose program is path (argv = {path, args...}).
    static FakeUnit RunningService(const std::string& path, std::vector<std::string> args = {});
    /// The same unit, stopped (inactive / dead).
    static FakeUnit StoppedService(const std::string& path, std::vector<std::string> args = {});

    /// The unit of a unit name's object path, or nullptr-equivalent "not-found" unit.
    FakeUnit UnitForPath(const char* objectPath);

    /// From now on the manager answers LoadUnit and GetUnit only after this long, as a busy
    /// systemd does (zero: at once).
    void DelayAnswers(std::chrono::milliseconds delay) { answerDelayMs_ = static_cast<int>(delay.count()); }
    void WaitBeforeAnswer() const { std::this_thread::sleep_for(std::chrono::milliseconds(answerDelayMs_.load())); }

private:
    void ServeManager();
    void Serve();
    void Shutdown();

    TempDir dir_;
    pid_t daemon_ = -1;
    std::string address_;
    sd_bus* bus_ = nullptr;
    std::vector<sd_bus_slot*> slots_;
    std::thread server_;
    std::atomic<bool> stop_{false};
    std::atomic<int> answerDelayMs_{0};
    std::mutex mutex_;
    std::map<std::string, FakeUnit> units_;
};

}  // namespace TestSupport
