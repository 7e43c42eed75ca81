#pragma once

#include "platform/EventLog.h"

namespace Platform::Linux {

/// Event log entries go to syslog: ident = the source name, one information
/// line holding the insertion strings.
class SyslogEventLog final : public EventLog {
public:
    bool ReportInformation(const std::wstring& sourceName, const std::vector<std::wstring>& strings) override;
};

}  // namespace Platform::Linux
