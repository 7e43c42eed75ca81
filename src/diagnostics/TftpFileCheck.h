#pragma once
// The probe's check of the boot files offered: each distinct TFTP server and file
// asked at once, with the bytes a client would send, and the transfer ended before
// any data flows.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/DhcpProbe.h"

namespace Diagnostics::Probe {

using Platform::ProbeClock;

/// A request without answer is sent again after this long, as firmware does.
constexpr auto kResendInterval = std::chrono::seconds(1);

/// One TFTP question: is this file on this server, and how big is it.
struct TftpQuestion {
    std::string server;
    std::string file;
    std::uint32_t address = 0;
    int channel = -1;
    std::vector<std::uint8_t> request;
    ProbeClock::time_point sentAt;
    bool answered = false;
    bool emptyOptionAck = false;
    std::optional<std::uint64_t> size;
    std::optional<std::wstring> error;
};

/// Takes a datagram the server of q sent to q's channel: the first option acknowledgement,
/// first data block or error answers q (its size, or why the file cannot be had). Every
/// acknowledgement and data block is answered in turn so that no data flows: an error ends
/// the transfer, but a first block shorter than 512 bytes is the whole file and is
/// acknowledged. What is no TFTP packet changes nothing.
void TakeTftpAnswer(Platform::DhcpProbe& link, TftpQuestion& q, const Platform::ProbeDatagram& datagram);

/// Asks every question at once: servers given by address at once, names looked up together
/// first. Returns when each is answered or timeout is over (answered then, with an error
/// that says why), or at once on a stop request.
void AskTftpServers(Platform::DhcpProbe& link, std::vector<TftpQuestion>& questions, std::chrono::milliseconds timeout,
                    const std::stop_token& stop);

}  // namespace Diagnostics::Probe
