#pragma once
// The probe's questions to proxyDHCP servers on port 4011: a proxyDHCP answer without a
// boot file sends PXE firmware there with a REQUEST, and the probe asks the same way.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "diagnostics/BootProbe.h"

namespace Diagnostics::Probe {

/// A proxyDHCP server asked on port 4011 for the boot file its answer did not name.
struct BootServerQuestion {
    std::size_t answer = 0;  ///< index in the report's answers
    std::uint32_t address = 0;
    std::uint32_t xid = 0;
    int channel = -1;
    std::vector<std::uint8_t> request;
    bool answered = false;
};

/// The proxyDHCP servers asked on port 4011 during one probe, and what they answered.
class BootServerQuestions {
public:
    /// Asks from info's address as the client mac with guid; link must stay open meanwhile.
    BootServerQuestions(Platform::DhcpProbe& link, const Platform::ProbeInterface& info, const Wire::MacAddress& mac,
                        const Wire::ClientGuid& guid);

    /// Asks the server of answers[index] (the proxyDHCP offer, sent from source) for its boot
    /// file, and marks the answer Silent until it answers, or CannotAsk. A server at an address
    /// no client can reach is not asked: the remarks name it.
    void Ask(std::vector<BootProbeAnswer>& answers, std::size_t index, const Wire::DhcpMessage& offer,
             std::uint32_t source);

    /// Sends every REQUEST not answered yet again.
    void Resend();

    /// Reads a datagram that came on one of the channels asked on into the answer it completes.
    /// False when it is no answer to a question still open.
    bool Take(const Platform::ProbeDatagram& datagram, std::vector<BootProbeAnswer>& answers);

private:
    Platform::DhcpProbe& link_;
    Platform::ProbeInterface info_;
    Wire::MacAddress mac_;
    Wire::ClientGuid guid_;
    std::vector<BootServerQuestion> questions_;
};

}  // namespace Diagnostics::Probe
