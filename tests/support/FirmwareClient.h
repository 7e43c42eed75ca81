#pragma once
// A real PXE client for tests: QEMU (software emulation unless KVM is there) boots
// SeaBIOS with its iPXE option ROM, or OVMF (UEFI x64), from the network through a
// tap device on a bridge inside a network namespace. The first TFTP read request the
// client sends, and the transfer that follows, are taken off the tap with a packet
// socket. QEMU and the tap are removed on destruction, whatever happened before.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace TestSupport {

enum class Firmware {
    BiosIpxe,  ///< SeaBIOS with iPXE on an e1000: sends "PXEClient:Arch:00000"
    UefiX64,   ///< OVMF's own network stack on virtio-net: sends "PXEClient:Arch:00007"
};

/// A TFTP read request as the client sent it.
struct TftpReadRequest {
    std::string client;  ///< source address, dotted
    std::string server;  ///< destination address, dotted
    std::string file;    ///< the file name, byte for byte
};

/// A TFTP read as the client's own link carried it: the request and what came of it.
struct TftpTransferSeen {
    TftpReadRequest request;
    std::uint64_t bytes = 0;             ///< file data the server sent, each block counted once
    std::uint32_t blocks = 0;            ///< distinct data blocks
    bool lastBlockAcknowledged = false;  ///< the client acknowledged the short last block
    std::uint16_t errorCode = 0;         ///< the server's TFTP error code, when it sent one
    std::string errorMessage;            ///< and its text
    bool serverError = false;
};

class FirmwareClient {
public:
    /// Makes a tap of its own on bridge in netns (started by Start).
    FirmwareClient(std::string netns, std::string bridge, Firmware firmware);
    ~FirmwareClient();
    FirmwareClient(const FirmwareClient&) = delete;
    FirmwareClient& operator=(const FirmwareClient&) = delete;

    /// Whether QEMU and the firmware files are installed; why not otherwise.
    static bool Installed(std::string& why);

    /// Creates the tap, starts listening on it and starts QEMU; false with error on failure.
    bool Start(std::string& error);

    /// Waits until the client sends a TFTP read request, QEMU ends or timeout passes.
    std::optional<TftpReadRequest> WaitForReadRequest(std::chrono::seconds timeout);

    /// Waits until a TFTP read of the client ends: the client acknowledges the last block, or
    /// the server answers with an error. A read the client ends itself before any data (firmware
    /// that first asks only for the size) is passed over. nullopt when QEMU ends or timeout passes.
    std::optional<TftpTransferSeen> WaitForTransfer(std::chrono::seconds timeout);

    /// Stops QEMU at once (the tap stays until destruction).
    void StopMachine();

    /// What the firmware printed on its serial console so far (for failure messages).
    std::string Console() const;

    const std::string& mac() const { return mac_; }

private:
    struct Datagram;
    void Stop();
    /// The next IPv4 UDP datagram on the tap before deadline; nullopt when QEMU ended or the
    /// deadline passed.
    std::optional<Datagram> NextDatagram(std::chrono::steady_clock::time_point deadline);

    std::string netns_;
    std::string bridge_;
    Firmware firmware_;
    std::string tap_;
    std::string mac_;
    TempDir dir_;
    bool tapMade_ = false;
    int socket_ = -1;
    pid_t pid_ = -1;
};

}  // namespace TestSupport
