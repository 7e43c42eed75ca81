#pragma once
// Asks the network what a PXE client of each firmware type is offered, and
// whether the TFTP server it is sent to holds the boot file: DISCOVERs only
// (no lease is taken), TFTP read requests ended before any data flows.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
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

/// Whether a proxyDHCP server that named no boot file was asked on its port 4011, as PXE
/// firmware asks it, and what came of it.
enum class BootServerQuery {
    NotAsked,   ///< not a proxyDHCP answer, or it named a boot file itself
    Answered,   ///< it answered the REQUEST (with a boot file or without)
    Silent,     ///< no answer there before the probe ended
    CannotAsk,  ///< the interface has no IPv4 address to ask from
};

/// One answer a server sent to one firmware type's DISCOVER. Texts are empty when absent.
struct BootProbeAnswer {
    Dhcp::BootMode mode = Dhcp::BootMode::None;
    std::wstring serverId;  ///< option 54, else the packet's source address
    std::wstring sender;    ///< the packet's source address
    bool proxy = false;     ///< a proxyDHCP answer: "PXEClient" in option 60 and no address
    std::wstring yiaddr;
    std::wstring siaddr;
    std::wstring sname;
    std::wstring file;
    std::wstring option66;
    std::wstring option67;
    std::wstring option60;
    std::wstring option43;  ///< hexadecimal
    BootServerQuery port4011 = BootServerQuery::NotAsked;
    std::wstring port4011File;        ///< the boot file its port 4011 answer names
    std::wstring port4011TftpServer;  ///< and the TFTP server
    /// Option 67, else file, byte for byte as the client would send it (for a proxyDHCP
    /// server asked on port 4011: from that answer).
    std::string rawBootFile;
    /// Option 66 trimmed of trailing NULs and blanks as firmware trims it, else siaddr in
    /// dotted form (for a proxyDHCP server asked on port 4011: from that answer).
    std::string rawTftpServer;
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

/// Everything one probe found. code is 0 when the probe ran; kErrorCancelled when it was
/// stopped (answers holds those seen until then, firmware is empty); otherwise the port's
/// Windows code for why the interface could not be used, and the lists are empty.
struct BootProbeReport {
    std::int32_t code = 0;
    std::vector<FirmwareVerdict> firmware;  ///< in the order of the request's modes
    std::vector<BootProbeAnswer> answers;   ///< in arrival order, at most kMaxAnswersPerMode per firmware type
    std::size_t answersNotShown = 0;        ///< distinct answers past that bound: counted, not kept
};

/// How many answers are kept for each firmware type: a flood of forged offers must not
/// grow the report, the terminal or the log without bound.
inline constexpr std::size_t kMaxAnswersPerMode = 256;

/// The RFC 4578 architecture number of a boot mode: 0, 6 or 7.
std::uint16_t PxeArchitectureOf(Dhcp::BootMode mode);

/// Runs one probe: all DISCOVERs at once, answers matched by transaction id and collected
/// for the whole timeout (a proxyDHCP server without a boot file asked on port 4011 in that
/// time), then every distinct TFTP server and file asked at once, names looked up and
/// servers answering within a second timeout. Takes at most two timeouts; a stop request
/// (from any thread) ends it at once.
BootProbeReport RunBootProbe(Platform::DhcpProbe& link, const BootProbeRequest& request, std::stop_token stop = {});

}  // namespace Diagnostics
