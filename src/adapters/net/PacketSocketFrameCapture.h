#pragma once
// The watch port on Linux: an AF_PACKET socket bound to the interface, in both
// directions, with a kernel filter that lets through only what a PXE boot
// sends (UDP 67, 68, 4011, 69 and TFTP data, acknowledgement, error and option
// packets between any ports). Promiscuous while open, so that a mirror port
// sees other machines' unicast. Frames carry the time they arrived (the kernel's
// stamp), not the time they were read. It never sends.

#include "platform/FrameCapture.h"

namespace Platform::Linux {

class PacketSocketFrameCapture final : public FrameCapture {
public:
    PacketSocketFrameCapture() = default;
    ~PacketSocketFrameCapture() override;
    PacketSocketFrameCapture(const PacketSocketFrameCapture&) = delete;
    PacketSocketFrameCapture& operator=(const PacketSocketFrameCapture&) = delete;

    std::int32_t Open(const std::wstring& interfaceName) override;
    std::int32_t Receive(ProbeClock::time_point deadline, const std::stop_token& stop, CapturedFrame& frame) override;
    void Close() override;

private:
    int packetFd_ = -1;
    int wakeFd_ = -1;                    // an eventfd the stop request writes to
    ProbeClock::time_point lastTime_{};  // of the frame read last
};

}  // namespace Platform::Linux
