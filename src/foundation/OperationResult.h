#pragma once

#include <cstdint>
#include <string>

namespace Tessaly {

/// Status record of a registry operation. Only `status` is read by callers;
/// the other fields say where and why it ended.
struct OperationResult {
    std::uint32_t status = 1;           // 0 ok, 2 no such root/key, 200 value unreadable, 9 exception
    std::uint32_t component = 0;        // 6 on every normal exit, 17 after an exception
    std::uint32_t line = 0;             // source line of the exit that set the status
    std::int64_t systemError = 0;       // code of the failing registry call, 0 if none failed
    std::uint32_t secondaryStatus = 0;  // 3 when the value could not be read
    std::uint32_t secondaryLine = 0;
    std::int32_t index = -1;
    bool flag = false;
    std::wstring messageText;
    std::wstring detailText;
};

}  // namespace Tessaly
