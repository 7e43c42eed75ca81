/*
 * Answers service queries by asking systemd over D-Bus, one fresh connection per query. Each
 * public call goes through LoadUnit, which connects, has the manager load the unit and rejects one
 * whose LoadState is "not-found". Only then are properties read from the unit's object path, over
 * the same connection. Failures become Windows error codes, and the status query also reports the
 * step that failed, so an absent manager can be told from an absent service. Smart pointers and
 * BusError release the sd-bus objects on each return path.
 */
#include "adapters/system/SdBusServiceManager.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/TextEncoding.h"
#include "platform/ErrnoCodes.h"

namespace Platform::Linux {
namespace {

constexpr const char* kSystemdDestination = "org.freedesktop.systemd1";
constexpr const char* kSystemdManagerPath = "/org/freedesktop/systemd1";
constexpr const char* kManagerInterface = "org.freedesktop.systemd1.Manager";
constexpr const char* kUnitInterface = "org.freedesktop.systemd1.Unit";
constexpr const char* kServiceInterface = "org.freedesktop.systemd1.Service";
// A manager that hangs must not freeze the diagnostics for sd-bus' default 25 s.
constexpr std::uint64_t kMethodTimeoutUsec = 5'000'000;

// Flushes, closes and releases in one call. The public methods declare their BusPtr first, so it
// is destroyed after the replies and errors obtained through it.
struct BusUnref {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using BusPtr = std::unique_ptr<sd_bus, BusUnref>;

struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using MessagePtr = std::unique_ptr<sd_bus_message, MessageUnref>;

/// An sd_bus_error freed on every exit path.
struct BusError {
    // Must start out as the null error: sd-bus fills it in only on failure, and both the checks
    // and the destructor read it either way. Copying is disabled because two copies would free the
    // same strings.
    sd_bus_error error = SD_BUS_ERROR_NULL;
    BusError() = default;
    BusError(const BusError&) = delete;
    BusError& operator=(const BusError&) = delete;
    ~BusError() { sd_bus_error_free(&error); }
    bool Is(const char* name) const { return sd_bus_error_has_name(&error, name); }
};

/// The code of a failed bus call (sd-bus returns negative errno values). A call that received
/// a D-Bus error is read by that error's name: its errno is then only sd-bus's translation of
/// the name (a name nobody owns becomes EHOSTUNREACH), not what the system said. Any other
/// failure is the system's errno; one the table does not name means the bus cannot be reached.
std::int32_t CodeForFailure(int negativeErrno, const BusError* error = nullptr) {
    // A set error decides by name alone: the three refusals give access denied, every other name
    // gives "server unavailable". The errno is consulted only when no D-Bus error arrived.
    if (error != nullptr && sd_bus_error_is_set(&error->error)) {
        const bool refused = error->Is(SD_BUS_ERROR_ACCESS_DENIED) || error->Is(SD_BUS_ERROR_AUTH_FAILED) ||
                             error->Is(SD_BUS_ERROR_INTERACTIVE_AUTHORIZATION_REQUIRED);
        return refused ? kErrorAccessDenied : kErrorRpcServerUnavailable;
    }
    return WindowsCodeForErrno(-negativeErrno, kErrorRpcServerUnavailable);
}

/// True when the failure means nobody serves systemd's name on the bus (including a bus
/// that tried to start it on demand and failed).
bool ManagerAbsent(const BusError& error) {
    // The name is null when no D-Bus error was received. The 33 characters compared are the whole
    // prefix including its last dot, so every Spawn error matches.
    const char* name = error.error.name;
    if (name != nullptr && std::strncmp(name, "org.freedesktop.DBus.Error.Spawn.", 33) == 0) return true;
    return error.Is(SD_BUS_ERROR_SERVICE_UNKNOWN) || error.Is(SD_BUS_ERROR_NAME_HAS_NO_OWNER) ||
           error.Is(SD_BUS_ERROR_NO_REPLY) || error.Is(SD_BUS_ERROR_TIMEOUT) || error.Is(SD_BUS_ERROR_DISCONNECTED) ||
           error.Is(SD_BUS_ERROR_NO_SERVER);
}

/// A connected bus, or the code of the failure.
std::int32_t Connect(const std::optional<std::string>& address, BusPtr& bus) {
    // Starts as null so that the reset below is harmless if no bus was created. The pointer is
    // owned before the result is checked, so a half-configured bus is released too.
    sd_bus* raw = nullptr;
    int r = address ? sd_bus_new(&raw) : sd_bus_open_system(&raw);
    bus.reset(raw);
    if (r >= 0 && address) {
        r = sd_bus_set_address(raw, address->c_str());
        // Makes sd-bus register with the bus daemon, which calls addressed to a well-known name
        // depend on. It has to be set before the start, as does the address.
        if (r >= 0) r = sd_bus_set_bus_client(raw, 1);
        if (r >= 0) r = sd_bus_start(raw);
    }
    if (r < 0) {
        bus.reset();
        return CodeForFailure(r);
    }
    // Set on the connection, so it covers every method call and property read made through it
    // later.
    sd_bus_set_method_call_timeout(bus.get(), kMethodTimeoutUsec);
    return 0;
}

/// The object of a loaded unit. Failures are reported with the step they belong to.
struct UnitLookup {
    // objectPath may be used only when error is 0. failedStep moves along with the lookup and
    // means nothing on success, where it is left at Status.
    std::int32_t error = 0;
    ServiceQueryStep failedStep = ServiceQueryStep::Manager;
    std::string objectPath;
};

/// Connects and asks systemd to load a unit; the unit must exist (LoadState other than
/// "not-found").
UnitLookup LoadUnit(const std::optional<std::string>& address, const std::string& unitName, BusPtr& bus) {
    UnitLookup lookup;
    lookup.error = Connect(address, bus);
    if (lookup.error != 0) return lookup;

    // The caller owns the bus because it goes on to read properties from the unit; only the reply
    // and the errors are local here.
    BusError error;
    sd_bus_message* rawReply = nullptr;
    int r = sd_bus_call_method(bus.get(), kSystemdDestination, kSystemdManagerPath, kManagerInterface, "LoadUnit",
                               &error.error, &rawReply, "s", unitName.c_str());
    MessagePtr reply(rawReply);
    if (r < 0) {
        // With no D-Bus error, or one that says nobody serves the name, the failure stays with the
        // Manager step. Any other error means systemd answered, so it is charged to the service:
        // access denied keeps its code and the rest count as a service that does not exist.
        if (ManagerAbsent(error) || !sd_bus_error_is_set(&error.error)) {
            lookup.error = CodeForFailure(r, &error);
        } else {
            lookup.failedStep = ServiceQueryStep::Service;
            lookup.error = error.Is(SD_BUS_ERROR_ACCESS_DENIED) ? kErrorAccessDenied : kErrorServiceDoesNotExist;
        }
        return lookup;
    }
    const char* path = nullptr;
    r = sd_bus_message_read(reply.get(), "o", &path);
    if (r < 0) {
        lookup.error = kErrorRpcServerUnavailable;
        return lookup;
    }
    // The path read from the reply points into the message, so it is copied before the reply is
    // released on return.
    lookup.objectPath = path;

    lookup.failedStep = ServiceQueryStep::Status;
    BusError propertyError;
    char* loadState = nullptr;
    r = sd_bus_get_property_string(bus.get(), kSystemdDestination, path, kUnitInterface, "LoadState",
                                   &propertyError.error, &loadState);
    if (r < 0) {
        lookup.error = CodeForFailure(r, &propertyError);
        return lookup;
    }
    // systemd also returns an object for a name without a unit file, so a successful LoadUnit call
    // does not prove that the service exists.
    const bool notFound = std::strcmp(loadState, "not-found") == 0;
    std::free(loadState);
    if (notFound) {
        lookup.failedStep = ServiceQueryStep::Service;
        lookup.error = kErrorServiceDoesNotExist;
    }
    return lookup;
}

// Reads from the Unit interface only; a property of the Service interface needs its own call, as
// in QueryImagePath. The value is left untouched on failure.
std::int32_t ReadStringProperty(sd_bus* bus, const std::string& path, const char* name, std::string& value) {
    BusError error;
    char* text = nullptr;
    const int r =
        sd_bus_get_property_string(bus, kSystemdDestination, path.c_str(), kUnitInterface, name, &error.error, &text);
    if (r < 0) return CodeForFailure(r, &error);
    value = text;
    std::free(text);
    return 0;
}

std::string QuotedIfNeeded(const std::string& element) {
    // An empty element is quoted as well, since it would otherwise vanish between two blanks.
    if (element.find_first_of(" \t") == std::string::npos && !element.empty()) return element;
    return "\"" + element + "\"";
}

/// Reads the first entry of an ExecStart property, a(sasbttttuii), into a command line.
int ReadFirstExecCommand(sd_bus_message* reply, std::string& commandLine, bool& found) {
    // The result and found must be read together: a negative result is a malformed reply, while 0
    // with found false is an empty ExecStart. Only the first two fields of the first entry are
    // read, and the containers are not left again, so the message cannot be read further
    // afterwards.
    found = false;
    int r = sd_bus_message_enter_container(reply, SD_BUS_TYPE_VARIANT, "a(sasbttttuii)");
    if (r < 0) return r;
    r = sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "(sasbttttuii)");
    if (r < 0) return r;
    r = sd_bus_message_enter_container(reply, SD_BUS_TYPE_STRUCT, "sasbttttuii");
    if (r <= 0) return r;  // 0: no ExecStart at all
    const char* program = nullptr;
    r = sd_bus_message_read(reply, "s", &program);
    if (r < 0) return r;
    char** argv = nullptr;
    // The array and each string in it now belong to this function, whereas program still points
    // into the message.
    r = sd_bus_message_read_strv(reply, &argv);
    if (r < 0) return r;
    commandLine = QuotedIfNeeded(program);
    for (std::size_t i = 0; argv != nullptr && argv[i] != nullptr; ++i) {
        // Entry 0 is the program's own name, already covered by its path. Path "/usr/bin/foo" with
        // argv "foo", "-c", "a b" gives /usr/bin/foo -c "a b".
        if (i > 0) {
            commandLine += ' ';
            commandLine += QuotedIfNeeded(argv[i]);
        }
        std::free(argv[i]);
    }
    std::free(argv);
    found = true;
    return 1;
}

}  // namespace

std::string SystemdUnitNameForService(std::wstring_view serviceName) {
    static constexpr char kHex[] = "0123456789abcdef";
    const std::string utf8 = Tessaly::ToUtf8(serviceName);
    std::string unit;
    unit.reserve(utf8.size() * 2 + 8);
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // Unsigned, so bytes from 0x80 up index the digit table correctly.
        const auto byte = static_cast<unsigned char>(utf8[i]);
        // A '-' is not plain because '/' turns into one: "a-b/c" becomes "a\x2db-c.service". The
        // position test escapes a dot only at the start of the name.
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || byte == ':' || byte == '_' || (byte == '.' && i > 0);
        if (byte == '/') {
            unit += '-';
        } else if (plain) {
            unit += static_cast<char>(byte);
        } else {
            unit += "\\x";
            unit += kHex[byte >> 4];
            unit += kHex[byte & 0xF];
        }
    }
    return unit + ".service";
}

SdBusServiceManager::SdBusServiceManager(std::string busAddress) : busAddress_(std::move(busAddress)) {}

ServiceStatusReply SdBusServiceManager::QueryServiceStatus(const std::wstring& serviceName) {
    ServiceStatusReply reply;
    BusPtr bus;
    const UnitLookup unit = LoadUnit(busAddress_, SystemdUnitNameForService(serviceName), bus);
    if (unit.error != 0) {
        reply.error = unit.error;
        reply.failedStep = unit.failedStep;
        return reply;
    }
    std::string activeState;
    std::string subState;
    std::int32_t code = ReadStringProperty(bus.get(), unit.objectPath, "ActiveState", activeState);
    // Read only if the first property succeeded, so code holds the first failure.
    if (code == 0) code = ReadStringProperty(bus.get(), unit.objectPath, "SubState", subState);
    if (code != 0) {
        reply.error = code;
        reply.failedStep = ServiceQueryStep::Status;
        return reply;
    }
    // Everything unmatched counts as stopped, including "failed" and an active unit that is not
    // running, such as a one-shot service in "exited". A reload is reported as start pending.
    if (activeState == "active" && subState == "running") {
        reply.currentState = kServiceRunning;
    } else if (activeState == "activating" || activeState == "reloading") {
        reply.currentState = kServiceStartPending;
    } else if (activeState == "deactivating") {
        reply.currentState = kServiceStopPending;
    } else {
        reply.currentState = kServiceStopped;
    }
    return reply;
}

std::int32_t SdBusServiceManager::QueryImagePath(const std::wstring& serviceName, std::wstring& imagePath) {
    // Cleared first, so every failure below leaves the caller an empty path.
    imagePath.clear();
    BusPtr bus;
    const UnitLookup unit = LoadUnit(busAddress_, SystemdUnitNameForService(serviceName), bus);
    if (unit.error != 0) return unit.error;

    BusError error;
    sd_bus_message* rawReply = nullptr;
    // ExecStart is an array of structures, which the string property helper cannot read, so the
    // Properties interface is called directly.
    int r =
        sd_bus_call_method(bus.get(), kSystemdDestination, unit.objectPath.c_str(), "org.freedesktop.DBus.Properties",
                           "Get", &error.error, &rawReply, "ss", kServiceInterface, "ExecStart");
    MessagePtr reply(rawReply);
    if (r < 0) return CodeForFailure(r, &error);
    std::string commandLine;
    bool found = false;
    r = ReadFirstExecCommand(reply.get(), commandLine, found);
    if (r < 0) return kErrorRpcServerUnavailable;
    if (!found) return kErrorFileNotFound;  // a unit without a program to start has no image path
    imagePath = Tessaly::FromUtf8(commandLine);
    return 0;
}

bool SdBusServiceManager::IsUnitKnown(const std::string& unitName) {
    BusPtr bus;
    // The name is passed on without escaping, unlike the service names above, so it must be a
    // complete unit name.
    return LoadUnit(busAddress_, unitName, bus).error == 0;
}

}  // namespace Platform::Linux
