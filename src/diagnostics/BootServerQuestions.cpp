/*
 * Asks proxyDHCP servers on port 4011 for the boot file and writes what they say back into their
 * answers. Ask sends the REQUEST on a channel of its own and marks the answer Silent, Resend
 * repeats the requests still open, and Take finds the question by its channel and turns Silent
 * into Answered. A question holds an index into the caller's answers, so Ask and Take must be
 * given the same vector, with its elements kept in place.
 */
#include "diagnostics/BootServerQuestions.h"

#include <algorithm>

#include "diagnostics/BootProbeAnswers.h"
#include "diagnostics/BootProbeText.h"
#include "diagnostics/DiagnosticsLogTexts.h"
#include "diagnostics/NetworkText.h"
#include "foundation/LogWrapper.h"

namespace Diagnostics::Probe {

using namespace LogTexts;

namespace {

using Wire::DhcpMessage;

/// Reads a boot server's answer into the proxyDHCP answer it completes. False when the
/// datagram is not that answer.
bool TakeBootServerAnswer(const Platform::ProbeDatagram& datagram, const BootServerQuestion& q,
                          const Wire::MacAddress& mac, BootProbeAnswer& answer) {
    // The datagram must come from the address asked, be a server's reply (op 2), carry the
    // question's transaction id and this client's MAC, and be an Ack. The answer is written only
    // after all tests pass, so a rejected datagram leaves it untouched.
    if (datagram.source != q.address) return false;
    DhcpMessage m;
    if (!Wire::ParseDhcpMessage(datagram.payload.data(), datagram.payload.size(), m)) return false;
    if (m.op != 2 || m.xid != q.xid || m.chaddr != mac) return false;
    if (m.MessageType() != static_cast<std::uint8_t>(Wire::DhcpMessageType::Ack)) return false;
    const std::string file = m.OptionText(Wire::kOptionBootFile);
    answer.rawBootFile = !file.empty() ? file : m.file;
    // Without option 66 or siaddr the boot server is its own TFTP server.
    answer.rawTftpServer = !TftpServerName(m).empty() ? TftpServerName(m)
                           : m.siaddr != 0            ? Wire::DottedQuad(m.siaddr)
                                                      : Wire::DottedQuad(q.address);
    answer.port4011 = BootServerQuery::Answered;
    answer.port4011File = Printable(answer.rawBootFile);
    // rawTftpServer is filled even without a boot file, through the fallback above, so the shown
    // server is blanked to not suggest an offer.
    answer.port4011TftpServer = answer.rawBootFile.empty() ? std::wstring() : Printable(answer.rawTftpServer);
    return true;
}

}  // namespace

BootServerQuestions::BootServerQuestions(Platform::DhcpProbe& link, const Platform::ProbeInterface& info,
                                         const Wire::MacAddress& mac, const Wire::ClientGuid& guid)
    : link_(link), info_(info), mac_(mac), guid_(guid) {}

void BootServerQuestions::Ask(std::vector<BootProbeAnswer>& answers, std::size_t index, const DhcpMessage& offer,
                              std::uint32_t source) {
    BootProbeAnswer& answer = answers[index];
    // The request carries the interface's address as ciaddr, so without one there is nothing to
    // ask from.
    if (info_.address == 0) {
        answer.port4011 = BootServerQuery::CannotAsk;
        return;
    }
    BootServerQuestion q;
    q.answer = index;
    q.address = ServerAddress(offer, source);
    q.xid = offer.xid;
    if (!UnusableAddress(q.address).empty()) return;  // nowhere to ask: the remarks name the server
    if (link_.OpenTftpChannel(q.channel) != 0) {
        answer.port4011 = BootServerQuery::CannotAsk;
        return;
    }
    Wire::PxeBootRequest boot;
    boot.xid = offer.xid;
    boot.mac = mac_;
    boot.ciaddr = info_.address;
    boot.architecture = PxeArchitectureOf(answer.mode);
    boot.guid = guid_;
    // Without a menu (UEFI firmware gets none) the server picks the file by architecture.
    boot.bootItemType = Wire::FirstPxeBootMenuItem(offer.Option(Wire::kOptionVendorSpecific));
    q.request = Wire::BuildPxeBootRequest(boot);
    // Silent holds until Take sees an answer, so nothing needs to be updated if the probe ends
    // first.
    answer.port4011 = BootServerQuery::Silent;
    link_.SendTftp(q.channel, q.address, Wire::kPxeBootServerPort, q.request);
    PrintLog(kProbePort4011Request, answer.serverId);
    // The move comes last because the send above still uses q; the stored request lets Resend
    // repeat the same bytes.
    questions_.push_back(std::move(q));
}

void BootServerQuestions::Resend() {
    for (const auto& q : questions_)
        if (!q.answered) link_.SendTftp(q.channel, q.address, Wire::kPxeBootServerPort, q.request);
}

bool BootServerQuestions::Take(const Platform::ProbeDatagram& datagram, std::vector<BootProbeAnswer>& answers) {
    // Answered questions are skipped, so a second reply brought on by Resend gives false and
    // cannot overwrite the first.
    const auto q = std::find_if(questions_.begin(), questions_.end(), [&](const BootServerQuestion& b) {
        return b.channel == datagram.channel && !b.answered;
    });
    if (q == questions_.end()) return false;
    BootProbeAnswer& answer = answers[q->answer];
    // A datagram that does not fit leaves the question open, and the real answer can still arrive
    // on the channel.
    if (!TakeBootServerAnswer(datagram, *q, mac_, answer)) return false;
    q->answered = true;
    PrintLog(kProbePort4011Answer, answer.serverId, answer.port4011File, answer.port4011TftpServer);
    return true;
}

}  // namespace Diagnostics::Probe
