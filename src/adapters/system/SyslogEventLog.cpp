#include "adapters/system/SyslogEventLog.h"

#include <syslog.h>

#include <mutex>

#include "foundation/TextEncoding.h"

namespace Platform::Linux {

bool SyslogEventLog::ReportInformation(const std::wstring& sourceName, const std::vector<std::wstring>& strings) {
    if (sourceName.empty()) return false;
    // openlog keeps the ident pointer, so the text must outlive the call; the lock
    // keeps two reports from swapping idents under each other.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const std::string ident = Tessaly::ToUtf8(sourceName);
    std::string message;
    for (const auto& text : strings) {
        if (!message.empty()) message += ": ";
        message += Tessaly::ToUtf8(text);
    }
    openlog(ident.c_str(), LOG_PID, LOG_USER);
    syslog(LOG_INFO, "%s", message.c_str());
    closelog();
    return true;
}

}  // namespace Platform::Linux
