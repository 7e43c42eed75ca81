#pragma once
// The probe's and the watch's results as the rows both front ends show: the command
// line's tables and the window's lists read the same cells, in the same words.

#include <string>

#include "diagnostics/BootProbe.h"
#include "diagnostics/BootWatch.h"

namespace Diagnostics {

/// One probed firmware type.
struct ProbeFirmwareRow {
    Dhcp::BootMode mode = Dhcp::BootMode::None;
    VerdictKind kind = VerdictKind::None;
    std::wstring status;  ///< VerdictKindText
    std::wstring server;  ///< the server whose answer the client would boot from
    std::wstring tftpServer;
    std::wstring bootFile;
    std::wstring size;         ///< the file's size in bytes, "-" when unknown
    std::wstring sizeOrError;  ///< the size, else why the file could not be read, else "-"
    std::wstring remarks;
};
ProbeFirmwareRow MakeProbeFirmwareRow(const FirmwareVerdict& verdict);

/// One answer the probe received.
struct ProbeAnswerRow {
    Dhcp::BootMode mode = Dhcp::BootMode::None;
    std::wstring server;  ///< the server id
    std::wstring sender;
    bool proxy = false;
    /// "DHCP", "proxyDHCP", or what a proxyDHCP server asked on port 4011 said:
    /// "proxyDHCP, 4011: FILE", "proxyDHCP, 4011: no file", "proxyDHCP, 4011: no answer".
    std::wstring kind;
    std::wstring address;  ///< the offered address (yiaddr), empty for none
    std::wstring siaddr;
    std::wstring option66;
    std::wstring option67;
    std::wstring sname;
    std::wstring file;
};
ProbeAnswerRow MakeProbeAnswerRow(const BootProbeAnswer& answer);

/// One watched client: its latest attempt.
struct WatchClientRow {
    std::wstring mac;  ///< "52:54:00:0b:10:01"
    Dhcp::BootMode mode = Dhcp::BootMode::None;
    VerdictKind kind = VerdictKind::None;
    std::wstring status;  ///< VerdictKindText; "In Progress" while the attempt is not judged
    std::wstring tftpServer;
    std::wstring bootFile;
    std::wstring bytes;
    std::wstring remarks;
};
WatchClientRow MakeWatchClientRow(const BootWatchClient& client);

/// One event of a client's timeline.
struct WatchEventRow {
    std::wstring time;  ///< seconds from the start of the watch, to the millisecond: "1.259"
    std::wstring what;
    std::wstring from;
    std::wstring to;
    std::wstring detail;
};
WatchEventRow MakeWatchEventRow(const BootWatchEvent& event);

}  // namespace Diagnostics
