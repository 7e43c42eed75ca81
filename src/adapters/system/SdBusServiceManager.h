#pragma once
// The service manager port over systemd's D-Bus interface (sd-bus): a
// service is the systemd unit named after it.

#include <optional>
#include <string>
#include <string_view>

#include "platform/ServiceManager.h"

namespace Platform::Linux {

/// The unit name of a service: its UTF-8 name escaped the way `systemd-escape` does
/// (every byte outside [A-Za-z0-9:_.] as \xNN, "/" as "-", a leading "." escaped) plus
/// ".service". "Tarnwick Imrova PXE Server" becomes "Tarnwick\x20Imrova\x20PXE\x20Server.service".
std::string SystemdUnitNameForService(std::wstring_view serviceName);

/// Asks systemd (org.freedesktop.systemd1) about units. Each call opens its own bus
/// connection and closes it before returning, so the object holds no resources and a
/// manager that appears or disappears later is noticed. Running means ActiveState "active"
/// with SubState "running"; LoadState "not-found" means no such service (1060); a bus
/// nobody answers on, or one without systemd, is "manager not available" (1722).
class SdBusServiceManager final : public ServiceManager {
public:
    /// Uses the system bus.
    SdBusServiceManager() = default;
    /// Uses the bus at a D-Bus address such as "unix:path=/run/dbus/system_bus_socket".
    explicit SdBusServiceManager(std::string busAddress);

    ServiceStatusReply QueryServiceStatus(const std::wstring& serviceName) override;

    /// The unit's first ExecStart command line: the program path, then its arguments after
    /// the first, separated by blanks; an element holding a blank is put in double quotes.
    std::int32_t QueryImagePath(const std::wstring& serviceName, std::wstring& imagePath) override;

    /// Whether systemd knows the unit (full unit name, "clamav-daemon.service"): it answered
    /// and the unit's LoadState is not "not-found". False when systemd cannot be asked.
    bool IsUnitKnown(const std::string& unitName);

private:
    std::optional<std::string> busAddress_;
};

}  // namespace Platform::Linux
