#pragma once
// Asks the network what a PXE client of each firmware type is offered, and
// whether the TFTP server it is sent to holds the boot file: DISCOVERs only
// (no lease is taken), TFTP read requests ended before any data flows.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dhcp/BootConfiguration.h"
#include "diagnostics/DiagnosticResult.h"
#include "platform/DhcpProbe.h"
#include "wire/DhcpPacket.h"

namespace Diagnostics {

/// What to probe.
struct BootProbeRequest {
    std::wstring interfaceName;
    std::vector<Dhcp::BootMode> modes{Dhcp::BootMode::Legacy, Dhcp::BootMode::UefiX86, Dhcp::BootMode::UefiX64};
    std::chrono::milliseconds timeout{5000};  ///< how long answers are collected, and TFTP answers awaited
    std::optional<Wire::MacAddress> mac;      ///< the interface's own when not given
    bool checkTftp = true;
};

/// One answer a server sent to one firmware type's DISCOVER. Texts are empty when absent.
struct BootProbeAnswer {
    Dhcp::BootMode mode = Dhcp::BootMode::None;
    std::wstring serverId;  ///< option 54, else the packet's source address
    bool proxy = false;     ///< a proxyDHCP answer: "PXEClient" in option 60 and no address
    std::wstring yiaddr;
    std::wstring siaddr;
    std::wstring sname;
    std::wstring file;
    std::wstring option66;
    std::wstring option67;
    std::wstring option60;
    std::wstring option43;      ///< hexadecimal
    std::string rawBootFile;    ///< option 67, else file, byte for byte as the client would send it
    std::string rawTftpServer;  ///< option 66, else siaddr in dotted form
};

/// The verdict for one firmware type.
struct FirmwareVerdict {
    Dhcp::BootMode mode = Dhcp::BootMode::None;
    VerdictKind kind = VerdictKind::Failure;
    std::wstring remarks;                   ///< one sentence or two
    std::wstring serverId;                  ///< the server whose answer the client would boot from
    std::wstring tftpServer;                ///< empty when not offered
    std::wstring bootFile;                  ///< empty when not offered
    std::optional<std::uint64_t> fileSize;  ///< from the TFTP server, when it said
    std::optional<std::wstring> tftpError;  ///< why the file could not be read
};

/// Everything one probe found. code is 0 when the probe ran; otherwise the port's Windows
/// code for why the interface could not be used, and the lists are empty.
struct BootProbeReport {
    std::int32_t code = 0;
    std::vector<FirmwareVerdict> firmware;  ///< in the order of the request's modes
    std::vector<BootProbeAnswer> answers;   ///< in arrival order
};

/// The RFC 4578 architecture number of a boot mode: 0, 6 or 7.
std::uint16_t PxeArchitectureOf(Dhcp::BootMode mode);

/// Runs one probe: all DISCOVERs at once, answers matched by transaction id and collected
/// for the whole timeout, then every distinct TFTP server and file asked at once. Takes
/// about one timeout plus the TFTP round trips (at most two timeouts).
BootProbeReport RunBootProbe(Platform::DhcpProbe& link, const BootProbeRequest& request);

}  // namespace Diagnostics
