#pragma once
// The probe's reading of the offers its DISCOVERs bring: each as the answer a client
// of one firmware type would see, and the answers kept within a bound.

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "diagnostics/BootProbe.h"

namespace Diagnostics::Probe {

/// The TFTP server's name as firmware uses it: option 66's bytes up to a NUL, without the
/// blanks some servers leave at its end.
std::string TftpServerName(const Wire::DhcpMessage& m);

/// The server an answer names (option 54), else its sender; 0 when neither says.
std::uint32_t ServerAddress(const Wire::DhcpMessage& m, std::uint32_t source);

/// An offer as a client of mode would read it, its texts made printable; source is the
/// address it came from.
BootProbeAnswer ToAnswer(Dhcp::BootMode mode, const Wire::DhcpMessage& m, std::uint32_t source);

/// An offer that is no proxyDHCP answer but gives no address: a client cannot use it.
bool WithoutAddress(const BootProbeAnswer& a);

/// Why no client can reach a server at this address, empty when one can.
std::wstring UnusableAddress(std::uint32_t address);

/// The answers of one probe, kept up to kMaxAnswersPerMode per firmware type.
class AnswerLog {
public:
    AnswerLog(std::vector<BootProbeAnswer>& kept, std::size_t& notShown) : kept_(kept), notShown_(notShown) {}

    /// Keeps a new answer; false for a repeat, or one past the bound (then counted).
    bool Keep(std::uint32_t xid, BootProbeAnswer&& answer);

private:
    std::vector<BootProbeAnswer>& kept_;
    std::size_t& notShown_;
    std::set<std::wstring> seen_;
    std::map<Dhcp::BootMode, std::size_t> keptOfMode_;
    std::unordered_set<std::size_t> extra_;
};

}  // namespace Diagnostics::Probe
