#pragma once
// Codes of the Kea port's own, for failures that have no Windows counterpart.
// They carry the customer bit (0x20000000) of Windows error codes, so they can
// never collide with a system or DHCP API code. Their texts are in the message table.

#include <cstdint>

#include "platform/WindowsErrorCodes.h"

namespace Platform::Linux {

inline constexpr std::uint32_t kKeaTlsVerificationFailed = 0x20004B01;  // server certificate not trusted
inline constexpr std::uint32_t kKeaTlsSetupFailed = 0x20004B02;         // CA file, client certificate or handshake
inline constexpr std::uint32_t kKeaDhcp4NotRunning = 0x20004B03;        // agent answers, dhcp4 behind it does not
inline constexpr std::uint32_t kKeaConfigRejected = 0x20004B04;         // config-set refused; nothing changed
inline constexpr std::uint32_t kKeaConfigSaveFailed = 0x20004B05;       // config-write failed; change active, not saved
inline constexpr std::uint32_t kKeaPlainHttpRefused = 0x20004B06;       // plain HTTP to a remote agent not allowed
inline constexpr std::uint32_t kKeaBadResponse = 0x20004B07;            // the agent's answer was not understood
inline constexpr std::uint32_t kKeaCommandFailed = 0x20004B08;          // Kea answered a command with an error
inline constexpr std::uint32_t kKeaPolicyRangeNotSupported = 0x20004B09;
inline constexpr std::uint32_t kKeaSettingsInvalid = 0x20004B0A;  // the [kea] settings cannot be used
inline constexpr std::uint32_t kKeaChangeNotKept = 0x20004B0B;    // other writers kept replacing the change
inline constexpr std::uint32_t kKeaVersionUnknown = 0x20004B0C;   // version-get unreadable; nothing written
inline constexpr std::uint32_t kKeaMixedKeyNames = 0x20004B0D;    // an object has a key under both names
inline constexpr std::uint32_t kKeaHashCheckFailed = 0x20004B0E;  // config-hash-get refused; nothing written

}  // namespace Platform::Linux
