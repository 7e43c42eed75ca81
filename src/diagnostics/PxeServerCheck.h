#pragma once
// The PXE server check: is the PXE service installed, does it own the TFTP
// port (UDP 69), and does the server product it belongs to run.

#include <string>
#include <vector>

#include "diagnostics/DiagnosticStore.h"
#include "diagnostics/ServerProducts.h"
#include "platform/ProcessInfo.h"
#include "platform/ServiceManager.h"
#include "platform/UdpSocketTable.h"

namespace Diagnostics {

/// The TFTP port the PXE service must own.
inline constexpr std::uint16_t kTftpPort = 69;

/// Examines every IPv4 UDP socket on port 69 in table order and appends, per socket,
/// "Application PID", then (when the program can be read) "Application Path" and "Status".
/// The last socket whose program was read decides: code 0 Success when its path begins with
/// installDirectory (case-sensitive), or its real path with the real path of
/// installDirectory, or it is the real file of serviceProgram (symbolic links resolved on
/// both sides, for a service started through a linked folder); else code 1 Failure; nobody
/// on port 69 gives code 2 Failure; an unreadable table gives code 0 with kind None and
/// nothing appended.
DiagnosticResult FindPxePortOwner(const std::wstring& installDirectory, std::vector<DetailPair>& details,
                                  Platform::UdpSocketTable& sockets, Platform::ProcessInfo& processes,
                                  const std::wstring& serviceProgram = {});

/// The program of a service's command line: its first word, or the quoted text it begins with.
std::wstring ServiceProgram(const std::wstring& imagePath);

/// The verdict of the PXE server category (name empty). Empties store.pxeServerDetails and
/// fills it through FindPxePortOwner; once the port owner is the PXE service, the product
/// the service belongs to decides whether a stopped product turns the verdict.
DiagnosticResult CheckPxeServer(DiagnosticStore& store, const ServerProductFlags& runningFlags,
                                Platform::ServiceManager& services, Platform::UdpSocketTable& sockets,
                                Platform::ProcessInfo& processes);

}  // namespace Diagnostics
