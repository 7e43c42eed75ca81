#pragma once
// Windows error codes that several ports answer with. Codes that belong to one
// port only stay in that port's header.

#include <cstdint>

namespace Platform {

inline constexpr std::int32_t kErrorFileNotFound = 2;
inline constexpr std::int32_t kErrorAccessDenied = 5;
inline constexpr std::int32_t kErrorInvalidHandle = 6;
inline constexpr std::int32_t kErrorInvalidData = 13;
inline constexpr std::int32_t kErrorGenFailure = 31;  // a device or facility failed for another reason
inline constexpr std::int32_t kErrorNotSupported = 50;
inline constexpr std::int32_t kErrorInvalidParameter = 87;
inline constexpr std::int32_t kErrorRpcServerUnavailable = 1722;

}  // namespace Platform
