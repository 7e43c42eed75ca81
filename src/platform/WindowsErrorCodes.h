#pragma once
// Windows error codes that several ports answer with. Codes that belong to one
// port only stay in that port's header.

#include <cstdint>

namespace Platform {

inline constexpr std::int32_t kErrorAccessDenied = 5;
inline constexpr std::int32_t kErrorInvalidParameter = 87;
inline constexpr std::int32_t kErrorRpcServerUnavailable = 1722;

}  // namespace Platform
