#pragma once
// Connection settings for the Kea Control Agent, read from the tool's INI file
// (section [kea]). A missing file means defaults.

#include <cstdint>
#include <string>

namespace Platform::Linux {

/// Where the tool's settings live on this system.
inline constexpr const char* kDefaultToolSettingsFile = "/etc/opt/quillon/imv-pxe-tool.conf";

enum class KeaScheme { Auto, Http, Https };

/// The [kea] section. Keys: port, scheme (auto|http|https), ca-file, cert-file, key-file,
/// allow-plain-http (yes|no), timeout (seconds), max-answer-mib (largest answer taken).
struct KeaSettings {
    std::uint16_t port = 8000;
    KeaScheme scheme = KeaScheme::Auto;  // auto: HTTP to loopback, HTTPS elsewhere
    std::string caFile;                  // empty: the system's trust store
    std::string certFile;                // client certificate, for agents that require one
    std::string keyFile;
    bool allowPlainHttp = false;        // plain HTTP towards a non-loopback agent
    std::uint32_t timeoutSeconds = 10;  // per HTTP call, the whole transfer included
    // Far above the largest real configuration (thousands of subnets take a few MiB); an
    // answer beyond it is refused instead of filling memory.
    std::uint64_t maxAnswerBytes = 64ull * 1024 * 1024;
};

/// Result of reading the settings: the values, or why the file could not be used.
struct KeaSettingsLoad {
    KeaSettings settings;
    bool ok = true;
    std::string error;  // set when ok is false (unreadable file, bad value)
};

/// Reads the [kea] section of the INI file at path (a UTF-8 byte order mark is allowed). A
/// missing file or section gives defaults; an unreadable file, anything but a regular file,
/// a bad value, or a section or key the tool does not know gives ok = false with defaults
/// in settings and the offending name in error.
KeaSettingsLoad LoadKeaSettings(const std::string& path);

}  // namespace Platform::Linux
