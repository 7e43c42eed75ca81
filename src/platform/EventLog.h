#pragma once
// Port: the system's event log, used only when the log file cannot be started.

#include <memory>
#include <string>
#include <vector>

namespace Platform {

/// Writes information entries to the system's own log under a source name.
class EventLog {
public:
    virtual ~EventLog() = default;

    /// Writes one information entry with its insertion strings; false when the
    /// source cannot be registered (nothing is written then).
    virtual bool ReportInformation(const std::wstring& sourceName, const std::vector<std::wstring>& strings) = 0;
};

/// The event log of the process; without one set, entries are dropped.
EventLog& DefaultEventLog();
void SetDefaultEventLog(std::shared_ptr<EventLog> log);

}  // namespace Platform
