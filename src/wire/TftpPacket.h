#pragma once
// TFTP packets (RFC 1350 with the option extension of RFC 2347-2349) as far as
// a client needs them to ask for a file's size without downloading it. Pure code.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Wire {

inline constexpr std::uint16_t kTftpServerPort = 69;
/// The largest block that fits an Ethernet frame: 1500 - IPv4 (20) - UDP (8) - TFTP (4).
inline constexpr std::uint32_t kTftpEthernetBlockSize = 1468;

enum class TftpOpcode : std::uint16_t {
    ReadRequest = 1,
    WriteRequest = 2,
    Data = 3,
    Ack = 4,
    Error = 5,
    OptionAck = 6
};

/// Error codes of RFC 1350 and 2347.
enum TftpErrorCode : std::uint16_t {
    kTftpNotDefined = 0,
    kTftpFileNotFound = 1,
    kTftpAccessViolation = 2,
    kTftpDiskFull = 3,
    kTftpIllegalOperation = 4,
    kTftpUnknownTransferId = 5,
    kTftpFileExists = 6,
    kTftpNoSuchUser = 7,
    kTftpOptionRefused = 8,
};

/// A read request in octet mode for file, with options in the given order ("tsize", "0"...).
std::vector<std::uint8_t> BuildTftpReadRequest(const std::string& file,
                                               const std::vector<std::pair<std::string, std::string>>& options);

/// An error packet; a client sends one to end a transfer it does not want.
std::vector<std::uint8_t> BuildTftpError(std::uint16_t code, const std::string& message);

/// An option acknowledgement, for stand-in servers.
std::vector<std::uint8_t> BuildTftpOptionAck(const std::vector<std::pair<std::string, std::string>>& options);

/// A packet as read off the wire; the fields of its opcode are filled.
struct TftpPacket {
    TftpOpcode opcode = TftpOpcode::Error;
    std::uint16_t block = 0;      ///< Data, Ack
    std::size_t dataSize = 0;     ///< Data: bytes of file data in this block
    std::uint16_t errorCode = 0;  ///< Error
    std::string errorMessage;     ///< Error
    /// OptionAck: in the order sent; names in lower case.
    std::vector<std::pair<std::string, std::string>> options;

    /// The value of option name (in lower case), null when it was not sent; the last one
    /// when it was sent more than once.
    const std::string* Option(const std::string& name) const;
};

/// Reads a packet a server sends (Data, Ack, Error, OptionAck). False when the data is not
/// one: too short, an unknown opcode, a request, or option text without its terminating NUL.
/// An Error needs only its code: its message is whatever text follows, up to a NUL if any.
bool ParseTftpPacket(const std::uint8_t* data, std::size_t size, TftpPacket& packet);

/// A read or write request as a client sends it.
struct TftpRequest {
    TftpOpcode opcode = TftpOpcode::ReadRequest;
    std::string file;
    std::string mode;                                          ///< in lower case
    std::vector<std::pair<std::string, std::string>> options;  ///< in the order sent; names in lower case
};

/// Reads a read or write request. False when the data is not one: too short, another
/// opcode, no file name, or text without its terminating NUL. A last option name without
/// a value is left out.
bool ParseTftpRequest(const std::uint8_t* data, std::size_t size, TftpRequest& request);

/// The name RFC 1350 gives an error code ("File not found"), "Error <n>" for others.
std::string TftpErrorName(std::uint16_t code);

}  // namespace Wire
