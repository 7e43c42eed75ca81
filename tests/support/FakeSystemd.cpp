/*
 * Answers on a private D-Bus bus as systemd's manager, with units that the test sets. The
 * constructor starts a dbus-daemon, connects to it and, if asked, has ServeManager register the
 * objects, take the name and start the thread that runs Serve. The sd-bus callbacks run on that
 * thread and look units up through UnitForPath, while the test changes them with SetUnit; the
 * mutex guards the unit map between the two. Shutdown undoes this in reverse order, for the
 * destructor and for a constructor that fails.
 */
#include "support/FakeSystemd.h"

#include "support/ChildDaemon.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace TestSupport {
namespace {

constexpr const char* kUnitPathPrefix = "/org/freedesktop/systemd1/unit";

// userdata is the this pointer that ServeManager hands over with each vtable.
FakeSystemd* Self(void* userdata) { return static_cast<FakeSystemd*>(userdata); }

/// Reads the unit name argument of a call and encodes its object path as systemd does.
int UnitPathOfCall(sd_bus_message* call, std::string& name, std::string& path) {
    const char* unitName = nullptr;
    int r = sd_bus_message_read(call, "s", &unitName);
    if (r < 0) return r;
    char* encoded = nullptr;
    // Characters that an object path cannot hold are escaped: "kea.service" ends the path as
    // "kea_2eservice". The encoded string is ours to free, while unitName belongs to the message
    // and is copied.
    r = sd_bus_path_encode(kUnitPathPrefix, unitName, &encoded);
    if (r < 0) return r;
    name = unitName;
    path = encoded;
    std::free(encoded);
    return 0;
}

/// LoadUnit answers for every name, as systemd does (unknown units are "not-found").
int LoadUnit(sd_bus_message* call, void* userdata, sd_bus_error*) {
    Self(userdata)->WaitBeforeAnswer();
    std::string name, path;
    const int r = UnitPathOfCall(call, name, path);
    return r < 0 ? r : sd_bus_reply_method_return(call, "o", path.c_str());
}

/// GetUnit answers only for units that exist.
int GetUnit(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    Self(userdata)->WaitBeforeAnswer();
    std::string name, path;
    const int r = UnitPathOfCall(call, name, path);
    if (r < 0) return r;
    // The name goes through its encoded path and back, so this call and the property getters judge
    // a unit by the same lookup.
    if (Self(userdata)->UnitForPath(path.c_str()).loadState == "not-found")
        return sd_bus_error_setf(error, "org.freedesktop.systemd1.NoSuchUnit", "Unit %s not loaded.", name.c_str());
    return sd_bus_reply_method_return(call, "o", path.c_str());
}

int UnitProperty(sd_bus*, const char* path, const char*, const char* property, sd_bus_message* reply, void* userdata,
                 sd_bus_error*) {
    // A copy, so the three states fit together even if the test replaces the unit meanwhile, and
    // value below can refer into it.
    const FakeUnit unit = Self(userdata)->UnitForPath(path);
    const std::string name = property;
    // Names other than the first two fall through to subState, so a further property in
    // kUnitVtable needs its own case here.
    const std::string& value = name == "LoadState"     ? unit.loadState
                               : name == "ActiveState" ? unit.activeState
                                                       : unit.subState;
    return sd_bus_message_append(reply, "s", value.c_str());
}

int ExecStartProperty(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void* userdata,
                      sd_bus_error*) {
    const FakeUnit unit = Self(userdata)->UnitForPath(path);
    // An array with one struct per command. A unit without commands gives an empty array, which is
    // still a valid value. The contents must match the signature exactly or sd-bus refuses the
    // append.
    int r = sd_bus_message_open_container(reply, SD_BUS_TYPE_ARRAY, "(sasbttttuii)");
    if (r < 0) return r;
    for (const FakeUnit::Command& command : unit.execStart) {
        r = sd_bus_message_open_container(reply, SD_BUS_TYPE_STRUCT, "sasbttttuii");
        if (r < 0) return r;
        r = sd_bus_message_append(reply, "s", command.path.c_str());
        if (r < 0) return r;
        std::vector<char*> argv;
        for (const std::string& arg : command.argv) argv.push_back(const_cast<char*>(arg.c_str()));
        // sd-bus finds the end of the list by this null pointer.
        argv.push_back(nullptr);
        r = sd_bus_message_append_strv(reply, argv.data());
        if (r < 0) return r;
        // The eight values after the arguments are all reported as zero. The append is variadic,
        // so each "t" needs a true 64-bit argument; a plain 0 would be passed as an int.
        r = sd_bus_message_append(reply, "bttttuii", 0, UINT64_C(0), UINT64_C(0), UINT64_C(0), UINT64_C(0), 0U, 0, 0);
        if (r < 0) return r;
        r = sd_bus_message_close_container(reply);
        if (r < 0) return r;
    }
    return sd_bus_message_close_container(reply);
}

// The unprivileged flag lets a program that runs as another user make these calls.
const sd_bus_vtable kManagerVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("LoadUnit", "s", "o", LoadUnit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetUnit", "s", "o", GetUnit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

// The first 0 of each property is an offset added to userdata, so the getter receives the
// FakeSystemd pointer unchanged.
const sd_bus_vtable kUnitVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("LoadState", "s", UnitProperty, 0, 0),
    SD_BUS_PROPERTY("ActiveState", "s", UnitProperty, 0, 0),
    SD_BUS_PROPERTY("SubState", "s", UnitProperty, 0, 0),
    SD_BUS_VTABLE_END,
};

const sd_bus_vtable kServiceVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("ExecStart", "a(sasbttttuii)", ExecStartProperty, 0, 0),
    SD_BUS_VTABLE_END,
};

void Check(int r, const char* what) {
    // sd-bus reports failure as a negative errno value, hence the sign change for strerror.
    if (r < 0) throw std::runtime_error(std::string("fake systemd: ") + what + ": " + std::strerror(-r));
}

}  // namespace

FakeSystemd::FakeSystemd(bool serveManager) {
    const std::string socketPath = (dir_.path() / "bus").string();
    address_ = "unix:path=" + socketPath;
    // A bus of our own configuration: nothing is started on demand, so a name nobody owns
    // stays unowned whatever services this machine has installed. Any user may connect:
    // a test may run a program as another user against it.
    const auto config =
        dir_.Write("bus.conf",
                   "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>custom</type><listen>" +
                       address_ +
                       "</listen>"
                       "<auth>EXTERNAL</auth><policy context=\"default\">"
                       "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                       "<allow own=\"*\"/><allow user=\"*\"/></policy></busconfig>\n");
    const std::string configArg = "--config-file=" + config.string();
    // --nofork keeps the daemon in the process we started, so daemon_ is the pid that Shutdown
    // signals and waits for. It dies with the thread that runs this constructor, which must
    // therefore live as long as the object is used.
    daemon_ = StartChildDaemon({"dbus-daemon", configArg, "--nofork", "--nopidfile"},
                               (dir_.path() / "dbus-daemon.log").string());
    if (daemon_ < 0) throw std::runtime_error("fake systemd: dbus-daemon cannot be started");

    // The daemon is ready once its socket accepts a client.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Starting fails until the daemon listens on its socket. Each try takes a new bus object,
    // drops it on failure and waits 10 ms.
    for (;;) {
        sd_bus* bus = nullptr;
        int r = sd_bus_new(&bus);
        if (r >= 0) r = sd_bus_set_address(bus, address_.c_str());
        if (r >= 0) r = sd_bus_set_bus_client(bus, 1);
        if (r >= 0) r = sd_bus_start(bus);
        if (r >= 0) {
            bus_ = bus;
            break;
        }
        sd_bus_flush_close_unref(bus);
        if (std::chrono::steady_clock::now() > deadline) {
            // A constructor that throws gets no destructor call, so the daemon has to be stopped
            // here.
            Shutdown();
            throw std::runtime_error("fake systemd: private bus did not come up");
        }
        usleep(10'000);
    }
    // Without the manager the bus still runs, but nobody owns systemd's name, and a client sees a
    // system without systemd.
    if (!serveManager) return;
    try {
        ServeManager();
    } catch (...) {
        Shutdown();
        throw;
    }
}

void FakeSystemd::ServeManager() {
    sd_bus_slot* slot = nullptr;
    Check(sd_bus_add_object_vtable(bus_, &slot, "/org/freedesktop/systemd1", "org.freedesktop.systemd1.Manager",
                                   kManagerVtable, this),
          "manager object");
    slots_.push_back(slot);
    // A fallback vtable answers for paths below the prefix, so units need no registration and
    // SetUnit can add them at any time.
    Check(sd_bus_add_fallback_vtable(bus_, &slot, kUnitPathPrefix, "org.freedesktop.systemd1.Unit", kUnitVtable,
                                     nullptr, this),
          "unit objects");
    slots_.push_back(slot);
    Check(sd_bus_add_fallback_vtable(bus_, &slot, kUnitPathPrefix, "org.freedesktop.systemd1.Service", kServiceVtable,
                                     nullptr, this),
          "service objects");
    slots_.push_back(slot);
    // The name comes after the objects, so a client that sees it finds them in place. The thread
    // starts last, because from then on bus_ belongs to it until Shutdown has joined it.
    Check(sd_bus_request_name(bus_, "org.freedesktop.systemd1", 0), "name");
    server_ = std::thread([this] { Serve(); });
}

FakeSystemd::~FakeSystemd() { Shutdown(); }

void FakeSystemd::Shutdown() {
    stop_ = true;
    // Serve notices stop_ within about 50 ms. The slots and the bus may be released only after the
    // join, since the thread uses them until then.
    if (server_.joinable()) server_.join();
    for (sd_bus_slot* slot : slots_) sd_bus_slot_unref(slot);
    slots_.clear();
    if (bus_ != nullptr) sd_bus_flush_close_unref(bus_);
    bus_ = nullptr;
    if (daemon_ > 0) {
        ::kill(daemon_, SIGTERM);
        // Waiting collects the ended child, so no zombie stays behind. Resetting daemon_, bus_ and
        // slots_ makes a second call do nothing.
        int status = 0;
        ::waitpid(daemon_, &status, 0);
        daemon_ = -1;
    }
}

void FakeSystemd::Serve() {
    while (!stop_) {
        const int r = sd_bus_process(bus_, nullptr);
        // A positive result means a message was handled and more may be queued, so the wait
        // (50,000 microseconds) comes only when nothing is left.
        if (r > 0) continue;
        if (r < 0) break;
        sd_bus_wait(bus_, 50'000);
    }
}

void FakeSystemd::SetUnit(const std::string& unitName, FakeUnit unit) {
    std::lock_guard lock(mutex_);
    // Replaces the whole unit, also while clients are asking; the next lookup sees the new one.
    units_[unitName] = std::move(unit);
}

FakeUnit FakeSystemd::UnitForPath(const char* objectPath) {
    char* name = nullptr;
    FakeUnit notFound{"not-found", "inactive", "dead", {}};
    // Zero means the path is not below the prefix and a negative value is an error. Both count as
    // an unknown unit, as does a name that was never set.
    if (sd_bus_path_decode(objectPath, kUnitPathPrefix, &name) <= 0) return notFound;
    const std::string unitName = name;
    std::free(name);
    std::lock_guard lock(mutex_);
    const auto it = units_.find(unitName);
    // Returns a copy made under the lock, so callers can use it while SetUnit changes the map.
    return it == units_.end() ? notFound : it->second;
}

FakeUnit FakeSystemd::RunningService(const std::string& path, std::vector<std::string> args) {
    FakeUnit unit;
    // The path is also argv[0]: path "/usr/sbin/x" with {"-c", "f"} gives three arguments. The
    // states stay at FakeUnit's defaults.
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), args.begin(), args.end());
    unit.execStart.push_back({path, std::move(argv)});
    return unit;
}

FakeUnit FakeSystemd::StoppedService(const std::string& path, std::vector<std::string> args) {
    // The command stays in place, since a stopped service still has its ExecStart.
    FakeUnit unit = RunningService(path, std::move(args));
    unit.activeState = "inactive";
    unit.subState = "dead";
    return unit;
}

}  // namespace TestSupport
