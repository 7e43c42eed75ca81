#pragma once
// Port: facts about a running process (its program file).

#include <cstdint>
#include <string>

#include "platform/WindowsErrorCodes.h"

namespace Platform {

/// Reads information about running processes.
class ProcessInfo {
public:
    virtual ~ProcessInfo() = default;

    /// The full path of the program the process runs. Returns 0 and fills path, or a Windows
    /// code (87 no such process, 5 not allowed) and leaves path empty.
    virtual std::int32_t QueryProcessImagePath(std::uint32_t pid, std::wstring& path) = 0;
};

}  // namespace Platform
