// A DHCP answer off the wire: the message reader, the PXE boot menu reader, and the probe
// itself given the bytes as a server's answer to its DISCOVER (transaction id and client
// address patched in, as a server would echo them).

#include <chrono>
#include <cwctype>
#include <deque>

#include "FuzzSupport.h"
#include "diagnostics/BootProbe.h"
#include "wire/DhcpPacket.h"

using namespace Diagnostics;
using Dhcp::BootMode;

namespace {

/// A link on which the input is the one answer; everything else is silence, at once.
class OneAnswerLink final : public Platform::DhcpProbe {
public:
    explicit OneAnswerLink(std::vector<std::uint8_t> answer) : answer_(std::move(answer)) {}

    std::int32_t Open(const std::wstring&, Platform::ProbeInterface& info) override {
        info.mac = {0x02, 0, 0, 0, 0, 0x42};
        info.address = 0xC0A83202;
        return 0;
    }
    std::int32_t BroadcastDhcp(const std::vector<std::uint8_t>& message) override {
        // The 34 bytes are the end of the client address copied below (28 + 6), so this test keeps
        // both copies in bounds. A 33-byte input is never queued and the probe sees only silence;
        // a 34-byte one is patched up to its last byte. Later broadcasts also return success but
        // bring no second answer.
        if (sent_ || message.size() < 34 || answer_.size() < 34) return 0;
        sent_ = true;
        // Without the echoed id and address, a probe that matches answers to its request would
        // drop nearly every input before reading its options.
        std::copy(message.begin() + 4, message.begin() + 8, answer_.begin() + 4);     // xid
        std::copy(message.begin() + 28, message.begin() + 34, answer_.begin() + 28);  // chaddr
        queue_.push_back({-1, 0xC0A83201, 67, answer_});
        return 0;
    }
    std::int32_t ReceiveDhcp(Platform::ProbeClock::time_point, const std::stop_token&,
                             Platform::ProbeDatagram& datagram) override {
        // Reports the time-out at once instead of waiting for the deadline, so no input can stall
        // the fuzzer.
        if (queue_.empty()) return Platform::kErrorTimeout;
        datagram = std::move(queue_.front());
        queue_.pop_front();
        return 0;
    }
    void ResolveHosts(const std::vector<std::string>& names, Platform::ProbeClock::time_point, const std::stop_token&,
                      std::vector<Platform::HostLookup>& results) override {
        // One failed lookup per name, so the results line up with the names asked for.
        results.assign(names.size(), {Platform::kErrorHostNotFound, 0});
    }
    std::int32_t OpenTftpChannel(int& channel) override {
        channel = 0;
        return 0;
    }
    std::int32_t SendTftp(int, std::uint32_t, std::uint16_t, const std::vector<std::uint8_t>&) override { return 0; }
    std::int32_t ReceiveTftp(Platform::ProbeClock::time_point, const std::stop_token&,
                             Platform::ProbeDatagram&) override {
        // Channels open and sends succeed, yet nothing ever comes back, so a file request ends as
        // a time-out.
        return Platform::kErrorTimeout;
    }
    void Close() override {}

private:
    std::vector<std::uint8_t> answer_;
    std::deque<Platform::ProbeDatagram> queue_;
    bool sent_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Wire::DhcpMessage message;
    if (Wire::ParseDhcpMessage(data, size, message)) {
        IMV_FUZZ_CHECK(message.options.count(Wire::kOptionPad) == 0 && message.options.count(Wire::kOptionEnd) == 0);
        // The result is dropped: the call is there to run the menu reader over arbitrary option
        // bytes.
        Wire::FirstPxeBootMenuItem(message.Option(Wire::kOptionVendorSpecific));
        // Without overloaded fields, what is written back reads back with the same options.
        if (!message.HasOption(Wire::kOptionOverload)) {
            const auto again = Wire::BuildDhcpMessage(message);
            Wire::DhcpMessage read;
            IMV_FUZZ_CHECK(Wire::ParseDhcpMessage(again.data(), again.size(), read));
            IMV_FUZZ_CHECK(read.options == message.options);
            IMV_FUZZ_CHECK(read.xid == message.xid && read.yiaddr == message.yiaddr && read.chaddr == message.chaddr);
        }
    }

    // The link gets its own copy because it patches the answer, and the fuzzer's input must stay
    // unchanged. This runs even when the parse above failed, so the probe meets malformed messages
    // too.
    OneAnswerLink link(std::vector<std::uint8_t>(data, data + size));
    BootProbeRequest request;
    request.interfaceName = L"fuzz0";
    request.modes = {BootMode::UefiX64};
    // The link ignores deadlines, so a zero timeout does not stop it from handing over a queued
    // answer.
    request.timeout = std::chrono::milliseconds(0);
    const BootProbeReport report = RunBootProbe(link, request);
    // One requested mode must give one verdict, and the link delivers at most one answer.
    IMV_FUZZ_CHECK(report.code == 0 && report.firmware.size() == 1 && report.answers.size() <= 1);
    const FirmwareVerdict& v = report.firmware[0];
    IMV_FUZZ_CHECK(ImvFuzz::ShowsNoControls(v.remarks) && ImvFuzz::ShowsNoControls(v.bootFile) &&
                   ImvFuzz::ShowsNoControls(v.tftpServer) && ImvFuzz::ShowsNoControls(v.serverId));
    for (const auto& a : report.answers)
        for (const auto* text : {&a.serverId, &a.sender, &a.yiaddr, &a.siaddr, &a.sname, &a.file, &a.option66,
                                 &a.option67, &a.option60, &a.option43, &a.port4011File, &a.port4011TftpServer})
            IMV_FUZZ_CHECK(ImvFuzz::ShowsNoControls(*text));
    return 0;
}
