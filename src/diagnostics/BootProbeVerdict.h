#pragma once
// The probe's verdict for one firmware type: the answer such a client boots from,
// what is wrong or suspect about the answers it got, and what the TFTP server said of
// the file.

#include <vector>

#include "diagnostics/BootProbe.h"
#include "diagnostics/TftpFileCheck.h"

namespace Diagnostics::Probe {

/// The answer a client boots from: the offer it takes its address from when that offer names
/// a file, otherwise a proxyDHCP answer (or what that server said on port 4011). Null when
/// no answer names a file.
const BootProbeAnswer* ChooseBootAnswer(const std::vector<const BootProbeAnswer*>& answers);

/// The verdict from the answers alone (of one firmware type, in arrival order): Failure when
/// a client of mode could not boot from them, else Success or Warning, before the file check.
FirmwareVerdict JudgeAnswers(Dhcp::BootMode mode, const std::vector<const BootProbeAnswer*>& answers,
                             const BootProbeRequest& request);

/// Completes a verdict that is no Failure and names a TFTP server: with what asking the
/// server found (question; null when it was not asked, for the request said not to or the
/// interface had no address to ask from), then the servers that disagree and a siaddr beside
/// a different option 66. Other verdicts stay as they are.
void CompleteVerdict(FirmwareVerdict& v, const std::vector<const BootProbeAnswer*>& answers,
                     const BootProbeRequest& request, const TftpQuestion* question);

}  // namespace Diagnostics::Probe
