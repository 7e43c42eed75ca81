/*
 * Folds related errno values into one Windows code each through a stateless switch, so the exact
 * cause is lost to the caller.
 */
#include "platform/ErrnoCodes.h"

#include <cerrno>

#include "platform/WindowsErrorCodes.h"

namespace Platform {

std::int32_t WindowsCodeForErrno(int error, std::int32_t otherwise) {
    switch (error) {
        case EPERM:
        case EACCES:
            return kErrorAccessDenied;
        case ENOMEM:
        case ENOBUFS:
            return kErrorNotEnoughMemory;
        case ENODEV:
        case ENXIO:
            return kErrorNotFound;  // no interface of that name
        case ENETDOWN:
        case ENETUNREACH:
        case EHOSTUNREACH:
            return kErrorNetworkUnreachable;
        // Zero and negated errno values land here too, so callers rule out success first.
        default:
            return otherwise;
    }
}

}  // namespace Platform
