// A TFTP server's answer off the wire: the packet reader, with the properties a client
// relies on.

#include <cctype>

#include "FuzzSupport.h"
#include "wire/TftpPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Wire::TftpPacket packet;
    if (!Wire::ParseTftpPacket(data, size, packet)) return 0;
    IMV_FUZZ_CHECK(size >= 4 || packet.opcode == Wire::TftpOpcode::OptionAck);
    switch (packet.opcode) {
        case Wire::TftpOpcode::Data:
            IMV_FUZZ_CHECK(packet.dataSize == size - 4);
            break;
        case Wire::TftpOpcode::Ack:
            IMV_FUZZ_CHECK(packet.dataSize == 0);
            break;
        case Wire::TftpOpcode::Error:
            // The message ends at its NUL, or at the packet's end when the server left it out.
            IMV_FUZZ_CHECK(packet.errorMessage.find('\0') == std::string::npos);
            IMV_FUZZ_CHECK(packet.errorMessage.size() <= size - 4);
            IMV_FUZZ_CHECK(packet.errorCode == ((data[2] << 8) | data[3]));
            break;
        case Wire::TftpOpcode::OptionAck:
            for (const auto& [name, value] : packet.options) {
                for (unsigned char c : name) IMV_FUZZ_CHECK(!std::isupper(c));
                IMV_FUZZ_CHECK(value.find('\0') == std::string::npos);
            }
            break;
        default:
            IMV_FUZZ_CHECK(false);  // a request or an unknown opcode is never read
    }
    return 0;
}
