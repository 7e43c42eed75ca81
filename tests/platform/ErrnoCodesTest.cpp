#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/ErrnoCodes.h"
#include "platform/WindowsErrorCodes.h"

namespace {

struct ErrnoCase {
    int error;
    std::int32_t code;  // 0: the caller's own code
};

// Every errno the adapters tell apart, and a few they do not (those keep the caller's code).
constexpr ErrnoCase kCases[] = {
    {EPERM, Platform::kErrorAccessDenied},
    {EACCES, Platform::kErrorAccessDenied},
    {ENOMEM, Platform::kErrorNotEnoughMemory},
    {ENOBUFS, Platform::kErrorNotEnoughMemory},
    {ENODEV, Platform::kErrorNotFound},
    {ENXIO, Platform::kErrorNotFound},
    {ENETDOWN, Platform::kErrorNetworkUnreachable},
    {ENETUNREACH, Platform::kErrorNetworkUnreachable},
    {EHOSTUNREACH, Platform::kErrorNetworkUnreachable},
    {ENOENT, 0},
    {ECONNREFUSED, 0},
    {EINVAL, 0},
    {EIO, 0},
    {0, 0},
    {-EACCES, 0},  // a negative value is not an errno: the sd-bus adapter turns its results first
};

TEST(ErrnoCodes, AnErrnoMeansTheSameWhateverTheCallerDoes) {
    // The codes the adapters give for an errno the table does not name.
    constexpr std::int32_t kOtherwise[] = {Platform::kErrorGenFailure, Platform::kErrorRpcServerUnavailable,
                                           Platform::kErrorInvalidData, Platform::kErrorInvalidParameter,
                                           Platform::kErrorFileNotFound};
    for (const auto& c : kCases) {
        for (const std::int32_t otherwise : kOtherwise) {
            const std::int32_t expected = c.code != 0 ? c.code : otherwise;
            EXPECT_EQ(Platform::WindowsCodeForErrno(c.error, otherwise), expected)
                << "errno " << c.error << " (" << std::strerror(c.error) << "), otherwise " << otherwise;
        }
    }
}

}  // namespace
