#pragma once
// The Windows code for an errno of a packet or UDP socket, shared by the adapters that
// open such sockets (the probe and the passive capture).

#include <cerrno>
#include <cstdint>

#include "platform/WindowsErrorCodes.h"

namespace Platform::Linux {

inline std::int32_t PacketSocketErrorCode(int error) {
    switch (error) {
        case EPERM:
        case EACCES:
            return kErrorAccessDenied;
        case ENODEV:
        case ENXIO:
            return kErrorNotFound;
        case ENETDOWN:
        case ENETUNREACH:
        case EHOSTUNREACH:
            return kErrorNetworkUnreachable;
        default:
            return kErrorGenFailure;  // "A device attached to the system is not functioning."
    }
}

}  // namespace Platform::Linux
