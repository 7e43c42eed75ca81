#include "diagnostics/TftpFileCheck.h"

#include <algorithm>

#include "diagnostics/BootProbeAnswers.h"
#include "diagnostics/BootProbeText.h"
#include "diagnostics/DiagnosticsLogTexts.h"
#include "diagnostics/NetworkText.h"
#include "foundation/LogWrapper.h"
#include "foundation/TextEncoding.h"
#include "wire/DhcpPacket.h"
#include "wire/TftpPacket.h"

namespace Diagnostics::Probe {

using namespace LogTexts;

namespace {

using Tessaly::FromUtf8;

void SendReadRequest(Platform::DhcpProbe& link, TftpQuestion& q) {
    const std::vector<std::pair<std::string, std::string>> options = {
        {"tsize", "0"}, {"blksize", std::to_string(Wire::kTftpEthernetBlockSize)}};
    const std::wstring address = FromUtf8(Wire::DottedQuad(q.address));
    if (const std::wstring why = UnusableAddress(q.address); !why.empty()) {
        q.answered = true;
        q.error = L"the address " + address + L" is " + why + L": no client can reach a TFTP server there";
        return;
    }
    if (const std::int32_t code = link.OpenTftpChannel(q.channel); code != 0) {
        q.answered = true;
        q.error = L"No socket for asking the TFTP server (code " + std::to_wstring(code) + L")";
        return;
    }
    q.request = Wire::BuildTftpReadRequest(q.file, options);
    q.sentAt = ProbeClock::now();
    if (const std::int32_t code = link.SendTftp(q.channel, q.address, Wire::kTftpServerPort, q.request); code != 0) {
        q.answered = true;
        q.error = L"The read request could not be sent to " + address + L" (code " + std::to_wstring(code) + L")";
        return;
    }
    PrintLog(kProbeTftpRequest, Printable(q.file), Printable(q.server));
}

}  // namespace

void TakeTftpAnswer(Platform::DhcpProbe& link, TftpQuestion& q, const Platform::ProbeDatagram& datagram) {
    Wire::TftpPacket packet;
    if (!Wire::ParseTftpPacket(datagram.payload.data(), datagram.payload.size(), packet)) return;
    const bool first = !q.answered;
    switch (packet.opcode) {
        case Wire::TftpOpcode::OptionAck: {
            // The size was all we wanted: end the transfer before the first block.
            link.SendTftp(q.channel, q.address, datagram.sourcePort,
                          Wire::BuildTftpError(Wire::kTftpOptionRefused, "transfer not wanted, size only"));
            if (!first) break;
            q.answered = true;
            q.emptyOptionAck = packet.options.empty();
            const std::string* tsize = packet.Option("tsize");
            if (tsize != nullptr && !tsize->empty() && tsize->find_first_not_of("0123456789") == std::string::npos &&
                tsize->size() < 20)
                q.size = std::stoull(*tsize);
            break;
        }
        case Wire::TftpOpcode::Data: {
            // A server without options starts sending at once; a short first block is the whole file.
            const bool whole = packet.block == 1 && packet.dataSize < 512;
            link.SendTftp(q.channel, q.address, datagram.sourcePort,
                          whole ? std::vector<std::uint8_t>{0, 4, 0, 1}
                                : Wire::BuildTftpError(Wire::kTftpNotDefined, "transfer not wanted"));
            if (!first || packet.block != 1) break;
            q.answered = true;
            if (whole) q.size = packet.dataSize;
            break;
        }
        case Wire::TftpOpcode::Error: {
            if (!first) break;
            q.answered = true;
            std::wstring text = FromUtf8(Wire::TftpErrorName(packet.errorCode));
            if (!packet.errorMessage.empty() && packet.errorMessage != Wire::TftpErrorName(packet.errorCode))
                text += L" (" + Printable(packet.errorMessage) + L")";
            q.error = text;
            break;
        }
        default:
            break;
    }
}

void AskTftpServers(Platform::DhcpProbe& link, std::vector<TftpQuestion>& questions, std::chrono::milliseconds timeout,
                    const std::stop_token& stop) {
    const auto start = ProbeClock::now();
    const auto deadline = start + timeout;
    // Servers given by address are asked at once; names are looked up together, within the
    // same deadline, while those answers wait in the sockets.
    std::vector<std::string> names;
    for (auto& q : questions) {
        if (Wire::ParseDottedQuad(q.server, q.address))
            SendReadRequest(link, q);
        else if (std::find(names.begin(), names.end(), q.server) == names.end())
            names.push_back(q.server);
    }
    if (!names.empty()) {
        std::vector<Platform::HostLookup> found;
        link.ResolveHosts(names, deadline, stop, found);
        for (auto& q : questions) {
            const auto at = std::find(names.begin(), names.end(), q.server);
            if (at == names.end()) continue;
            const auto i = static_cast<std::size_t>(at - names.begin());
            const Platform::HostLookup lookup = i < found.size() ? found[i] : Platform::HostLookup{};
            if (lookup.code == 0) {
                q.address = lookup.address;
                SendReadRequest(link, q);
                continue;
            }
            q.answered = true;
            q.error = lookup.code == Platform::kErrorTimeout
                          ? L"the name " + Printable(q.server) + L" could not be resolved in " + ShortSeconds(timeout)
                          : L"The TFTP server name " + Printable(q.server) + L" cannot be resolved";
        }
    }
    auto nextResend = ProbeClock::now() + kResendInterval;
    auto pending = [&questions] {
        return std::any_of(questions.begin(), questions.end(), [](const TftpQuestion& q) { return !q.answered; });
    };
    while (pending() && !stop.stop_requested()) {
        Platform::ProbeDatagram datagram;
        const std::int32_t code = link.ReceiveTftp(std::min(deadline, nextResend), stop, datagram);
        const auto now = ProbeClock::now();
        if (code == Platform::kErrorCancelled) break;
        if (code != 0) {
            if (now >= deadline) break;
            if (now >= nextResend) {  // a lost request is asked again, as a client would
                for (const auto& q : questions)
                    if (!q.answered) link.SendTftp(q.channel, q.address, Wire::kTftpServerPort, q.request);
                nextResend = now + kResendInterval;
            }
            continue;
        }
        auto it = std::find_if(questions.begin(), questions.end(),
                               [&](const TftpQuestion& q) { return q.channel == datagram.channel; });
        // Only the server asked may answer; anything else on the port is not its reply.
        if (it == questions.end() || datagram.source != it->address) continue;
        TakeTftpAnswer(link, *it, datagram);
    }
    for (auto& q : questions) {
        if (!q.answered) {
            // A server whose name took a while to look up had less than the whole timeout.
            const auto late = q.sentAt - start;
            const auto waited = late < std::chrono::milliseconds(50)
                                    ? timeout
                                    : std::chrono::duration_cast<std::chrono::milliseconds>(deadline - q.sentAt);
            q.error = L"No answer from the TFTP server within " + Seconds(waited);
        }
        PrintLog(kProbeTftpOutcome, Printable(q.file), Printable(q.server),
                 q.error ? *q.error : (q.size ? std::to_wstring(*q.size) + L" bytes" : std::wstring(L"present")));
    }
}

}  // namespace Diagnostics::Probe
