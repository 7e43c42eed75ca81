#pragma once
// The Windows code for an errno of a packet or UDP socket, shared by the adapters that
// open such sockets (the probe and the passive capture).

#include <cstdint>

#include "platform/ErrnoCodes.h"
#include "platform/WindowsErrorCodes.h"

namespace Platform::Linux {

/// An errno of the table, or "A device attached to the system is not functioning.".
inline std::int32_t PacketSocketErrorCode(int error) { return WindowsCodeForErrno(error, kErrorGenFailure); }

}  // namespace Platform::Linux
