#pragma once
// The process information port over /proc.

#include <string>

#include "platform/ProcessInfo.h"

namespace Platform::Linux {

/// Reads a process's program from /proc/<pid>/exe (under procRoot).
class ProcfsProcessInfo final : public ProcessInfo {
public:
    explicit ProcfsProcessInfo(std::string procRoot = "/proc");

    /// 0 and the program's path; 87 when the process does not exist (or is a kernel
    /// thread, which runs no program), 5 when the link may not be read.
    std::int32_t QueryProcessImagePath(std::uint32_t pid, std::wstring& path) override;

private:
    std::string procRoot_;
};

}  // namespace Platform::Linux
