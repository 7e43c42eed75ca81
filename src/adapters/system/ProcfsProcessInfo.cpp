#include "adapters/system/ProcfsProcessInfo.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "foundation/TextEncoding.h"
#include "platform/ErrnoCodes.h"

namespace Platform::Linux {

ProcfsProcessInfo::ProcfsProcessInfo(std::string procRoot) : procRoot_(std::move(procRoot)) {}

std::int32_t ProcfsProcessInfo::QueryProcessImagePath(std::uint32_t pid, std::wstring& path) {
    path.clear();
    if (pid == 0) return kErrorInvalidParameter;
    const std::string link = procRoot_ + "/" + std::to_string(pid) + "/exe";
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (length < 0) return WindowsCodeForErrno(errno, kErrorInvalidParameter);
        if (static_cast<std::size_t>(length) < buffer.size()) {
            path = Tessaly::FromUtf8(std::string_view(buffer.data(), static_cast<std::size_t>(length)));
            return 0;
        }
        buffer.resize(buffer.size() * 2);  // the target may have been cut: read again with room to spare
    }
}

}  // namespace Platform::Linux
