/*
 * Turns the probe's and the watch's results into rows of ready text, one result to one row,
 * without shared state. Most cells are copied; worked out here are the texts for unknown sizes,
 * port 4011 outcomes, attempts not yet judged, and event times.
 */
#include "diagnostics/BootReportRows.h"

#include <cwchar>

#include "foundation/TextEncoding.h"

namespace Diagnostics {

ProbeFirmwareRow MakeProbeFirmwareRow(const FirmwareVerdict& v) {
    ProbeFirmwareRow row;
    row.mode = v.mode;
    row.kind = v.kind;
    row.status = VerdictKindText(v.kind);
    row.server = v.serverId;
    row.tftpServer = v.tftpServer;
    row.bootFile = v.bootFile;
    row.size = v.fileSize ? std::to_wstring(*v.fileSize) : std::wstring(L"-");
    // A known size wins over an error, and 0 counts as known: it shows "0", not "-".
    row.sizeOrError = v.fileSize ? row.size : v.tftpError ? *v.tftpError : std::wstring(L"-");
    row.remarks = v.remarks;
    return row;
}

ProbeAnswerRow MakeProbeAnswerRow(const BootProbeAnswer& a) {
    ProbeAnswerRow row;
    row.mode = a.mode;
    row.server = a.serverId;
    row.sender = a.sender;
    row.proxy = a.proxy;
    // A proxyDHCP server that was not asked on port 4011, or could not be, ends in the last branch
    // and shows as plain "proxyDHCP".
    if (!a.proxy) {
        row.kind = L"DHCP";
    } else if (a.port4011 == BootServerQuery::Answered) {
        row.kind = L"proxyDHCP, 4011: " + (a.port4011File.empty() ? std::wstring(L"no file") : a.port4011File);
    } else if (a.port4011 == BootServerQuery::Silent) {
        row.kind = L"proxyDHCP, 4011: no answer";
    } else {
        row.kind = L"proxyDHCP";
    }
    row.address = a.yiaddr;
    row.siaddr = a.siaddr;
    row.option66 = a.option66;
    row.option67 = a.option67;
    row.sname = a.sname;
    row.file = a.file;
    return row;
}

WatchClientRow MakeWatchClientRow(const BootWatchClient& c) {
    WatchClientRow row;
    row.mac = Tessaly::FromUtf8(Wire::FormatMac(c.mac));
    row.mode = BootModeOfArchitecture(c.architecture);
    row.kind = c.kind;
    row.status = c.kind == VerdictKind::None ? std::wstring(L"In Progress") : VerdictKindText(c.kind);
    row.tftpServer = c.tftpServer;
    row.bootFile = c.bootFile;
    row.bytes = std::to_wstring(c.bytes);
    row.remarks = c.remarks;
    return row;
}

WatchEventRow MakeWatchEventRow(const BootWatchEvent& e) {
    wchar_t time[32];
    std::swprintf(time, 32, L"%.3f", e.t);
    // The values are matched to WatchEventRow's fields by position. All five fields are text, so a
    // changed field order would still compile and put cells in the wrong column.
    return WatchEventRow{time, e.what, e.from, e.to, e.detail};
}

}  // namespace Diagnostics
