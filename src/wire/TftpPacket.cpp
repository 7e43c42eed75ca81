/*
 * Builds and reads TFTP packets in plain byte buffers, without any socket. The builders write the
 * opcode first and then each text with a closing NUL, the same layout that ReadTexts splits apart
 * again. Both parsers fill a local value and move it into the caller's object as their last step,
 * so a false return leaves that object as it was. Option names are put in lower case on reading,
 * which is what lets a lookup by lower-case name succeed.
 */
#include "wire/TftpPacket.h"

#include <algorithm>
#include <cctype>

namespace Wire {
namespace {

// The opcode is a 16-bit big-endian field. Its values run from 1 to 6, so the high byte is 0, and
// both parsers insist on that 0 before they read the opcode from data[1] alone.
void AppendOpcode(std::vector<std::uint8_t>& p, TftpOpcode opcode) {
    p.push_back(0);
    p.push_back(static_cast<std::uint8_t>(opcode));
}

void AppendText(std::vector<std::uint8_t>& p, const std::string& text) {
    p.insert(p.end(), text.begin(), text.end());
    p.push_back(0);
}

/// Reads NUL-terminated texts from data[offset, size); false when the last one has no NUL.
bool ReadTexts(const std::uint8_t* data, std::size_t size, std::size_t offset, std::vector<std::string>& texts) {
    // The bytes "a", NUL, "b", NUL from offset 0 give "a" and move to 2, then "b" and move to 4,
    // which ends the loop. Two NULs in a row give an empty text, and an offset already at size
    // gives no texts and still returns true.
    while (offset < size) {
        const auto* begin = data + offset;
        const auto* end = std::find(begin, data + size, std::uint8_t{0});
        if (end == data + size) return false;
        texts.emplace_back(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin));
        offset = static_cast<std::size_t>(end - data) + 1;
    }
    return true;
}

std::string Lower(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF, which a plain char above 127 can become.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

std::vector<std::uint8_t> BuildTftpReadRequest(const std::string& file,
                                               const std::vector<std::pair<std::string, std::string>>& options) {
    std::vector<std::uint8_t> p;
    AppendOpcode(p, TftpOpcode::ReadRequest);
    AppendText(p, file);
    AppendText(p, "octet");
    for (const auto& [name, value] : options) {
        AppendText(p, name);
        AppendText(p, value);
    }
    return p;
}

std::vector<std::uint8_t> BuildTftpError(std::uint16_t code, const std::string& message) {
    std::vector<std::uint8_t> p;
    AppendOpcode(p, TftpOpcode::Error);
    // Network byte order, high byte first: code 8 goes out as 0, 8.
    p.push_back(static_cast<std::uint8_t>(code >> 8));
    p.push_back(static_cast<std::uint8_t>(code));
    AppendText(p, message);
    return p;
}

std::vector<std::uint8_t> BuildTftpOptionAck(const std::vector<std::pair<std::string, std::string>>& options) {
    std::vector<std::uint8_t> p;
    AppendOpcode(p, TftpOpcode::OptionAck);
    for (const auto& [name, value] : options) {
        AppendText(p, name);
        AppendText(p, value);
    }
    return p;
}

const std::string* TftpPacket::Option(const std::string& name) const {
    // Walking from the back makes the last of a repeated name win. The comparison is exact, so a
    // name holding capitals finds nothing in parsed options.
    for (auto it = options.rbegin(); it != options.rend(); ++it)
        if (it->first == name) return &it->second;
    return nullptr;
}

bool ParseTftpPacket(const std::uint8_t* data, std::size_t size, TftpPacket& packet) {
    if (data == nullptr || size < 2 || data[0] != 0) return false;
    TftpPacket parsed;
    parsed.opcode = static_cast<TftpOpcode>(data[1]);
    switch (parsed.opcode) {
        case TftpOpcode::Data:
        case TftpOpcode::Ack:
            if (size < 4) return false;
            // The bytes widen to int before the shift, so no bits are lost: 0x01, 0x02 gives block
            // 258.
            parsed.block = static_cast<std::uint16_t>((data[2] << 8) | data[3]);
            parsed.dataSize = size - 4;
            // An Ack is exactly four bytes long, while a Data packet of four bytes is valid and
            // carries an empty block.
            if (parsed.opcode == TftpOpcode::Ack && parsed.dataSize != 0) return false;
            break;
        case TftpOpcode::Error: {
            // Firmware takes an error without its text, or whose text lacks the NUL: the code
            // is what matters, and a server cut short still said the file cannot be had.
            if (size < 4) return false;
            parsed.errorCode = static_cast<std::uint16_t>((data[2] << 8) | data[3]);
            const auto* text = data + 4;
            // Without a NUL, find returns data + size and the message is all that is left; at size
            // 4 it is empty.
            const auto* end = std::find(text, data + size, std::uint8_t{0});
            parsed.errorMessage.assign(reinterpret_cast<const char*>(text), static_cast<std::size_t>(end - text));
            break;  // anything after the message's NUL is padding
        }
        case TftpOpcode::OptionAck: {
            std::vector<std::string> texts;
            // An odd count means a name without its value and is refused here, unlike in
            // ParseTftpRequest. A bare opcode passes with no options.
            if (!ReadTexts(data, size, 2, texts) || texts.size() % 2 != 0) return false;
            for (std::size_t i = 0; i < texts.size(); i += 2)
                parsed.options.emplace_back(Lower(texts[i]), texts[i + 1]);
            break;
        }
        // The two request opcodes land here as well as the unknown ones.
        default:
            return false;
    }
    packet = std::move(parsed);
    return true;
}

bool ParseTftpRequest(const std::uint8_t* data, std::size_t size, TftpRequest& request) {
    if (data == nullptr || size < 4 || data[0] != 0) return false;
    const auto opcode = static_cast<TftpOpcode>(data[1]);
    if (opcode != TftpOpcode::ReadRequest && opcode != TftpOpcode::WriteRequest) return false;
    std::vector<std::string> texts;
    if (!ReadTexts(data, size, 2, texts) || texts.size() < 2 || texts[0].empty()) return false;
    TftpRequest parsed;
    parsed.opcode = opcode;
    parsed.file = texts[0];
    parsed.mode = Lower(texts[1]);
    // With five texts (file, mode, name, value, name) the pair at 2 is taken and the loop stops at
    // 4, because 4 + 1 is not below 5.
    for (std::size_t i = 2; i + 1 < texts.size(); i += 2) parsed.options.emplace_back(Lower(texts[i]), texts[i + 1]);
    request = std::move(parsed);
    return true;
}

std::string TftpErrorName(std::uint16_t code) {
    switch (code) {
        case kTftpNotDefined:
            return "Not defined";
        case kTftpFileNotFound:
            return "File not found";
        case kTftpAccessViolation:
            return "Access violation";
        case kTftpDiskFull:
            return "Disk full or allocation exceeded";
        case kTftpIllegalOperation:
            return "Illegal TFTP operation";
        case kTftpUnknownTransferId:
            return "Unknown transfer ID";
        case kTftpFileExists:
            return "File already exists";
        case kTftpNoSuchUser:
            return "No such user";
        case kTftpOptionRefused:
            return "Option negotiation refused";
        default:
            return "Error " + std::to_string(code);
    }
}

}  // namespace Wire
