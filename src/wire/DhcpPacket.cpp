#include "wire/DhcpPacket.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace Wire {
namespace {

constexpr std::size_t kFixedSize = 236;  // up to and including the file field
constexpr std::size_t kSnameOffset = 44;
constexpr std::size_t kSnameSize = 64;
constexpr std::size_t kFileOffset = 108;
constexpr std::size_t kFileSize = 128;
constexpr std::uint8_t kMagicCookie[4] = {99, 130, 83, 99};

// Assembles the value byte by byte, so host endianness and pointer alignment do not matter: C0 A8
// 01 0A gives 0xC0A8010A. Widening before the shift keeps a first byte of 128 or more out of the
// sign bit of int.
std::uint32_t Read32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

void Write32(std::uint8_t* p, std::uint32_t value) {
    p[0] = static_cast<std::uint8_t>(value >> 24);
    p[1] = static_cast<std::uint8_t>(value >> 16);
    p[2] = static_cast<std::uint8_t>(value >> 8);
    p[3] = static_cast<std::uint8_t>(value);
}

// The size bound matters because a field filled to its last byte has no NUL; the scan then stops
// at the field's end instead of running into the next one.
std::string FieldText(const std::uint8_t* p, std::size_t size) {
    std::size_t length = 0;
    while (length < size && p[length] != 0) ++length;
    return std::string(reinterpret_cast<const char*>(p), length);
}

/// Walks one option area; joins repeated options. Stops at End; false when an option overruns.
bool ReadOptions(const std::uint8_t* p, std::size_t size, std::map<std::uint8_t, std::string>& options) {
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t code = p[i];
        if (code == kOptionEnd) return true;
        // Pad is a lone byte without a length, so the walk moves on by one.
        if (code == kOptionPad) {
            ++i;
            continue;
        }
        if (i + 1 >= size) return false;
        const std::size_t length = p[i + 1];
        // An option may end exactly at the area's end: with size 6 and i 2, a length of 2 passes
        // and 3 fails.
        if (i + 2 + length > size) return false;
        // Indexing creates the entry even for a zero-length option, so HasOption still sees it.
        // Callers pass the same map for further areas, which joins pieces across them too.
        options[code].append(reinterpret_cast<const char*>(p + i + 2), length);
        i += 2 + length;
    }
    return true;  // an area may end without End when the next one continues it
}

// Splits data into pieces of at most 255 bytes, the most one length byte can state, each under the
// same code: 300 bytes become 255 and 45, which ReadOptions joins again.
void AppendOption(std::vector<std::uint8_t>& packet, std::uint8_t code, const std::string& data) {
    std::size_t offset = 0;
    do {  // zero-length options are legal and still written once
        const std::size_t chunk = std::min<std::size_t>(255, data.size() - offset);
        packet.push_back(code);
        packet.push_back(static_cast<std::uint8_t>(chunk));
        packet.insert(packet.end(), data.begin() + static_cast<std::ptrdiff_t>(offset),
                      data.begin() + static_cast<std::ptrdiff_t>(offset + chunk));
        offset += chunk;
    } while (offset < data.size());
}

std::vector<std::uint8_t> FixedPart(const DhcpMessage& m) {
    // Zero-filled, so what is not set below goes out as 0: hops, secs and the ten bytes behind the
    // MAC in the hardware address field.
    std::vector<std::uint8_t> p(kFixedSize + sizeof kMagicCookie, 0);
    p[0] = m.op;
    p[1] = 1;  // Ethernet
    // Hardware address length: the six bytes of a MAC.
    p[2] = 6;
    Write32(&p[4], m.xid);
    p[10] = static_cast<std::uint8_t>(m.flags >> 8);
    p[11] = static_cast<std::uint8_t>(m.flags);
    Write32(&p[12], m.ciaddr);
    Write32(&p[16], m.yiaddr);
    Write32(&p[20], m.siaddr);
    Write32(&p[24], m.giaddr);
    std::copy(m.chaddr.begin(), m.chaddr.end(), p.begin() + 28);
    // Copying at most one byte less than the field holds keeps a terminating NUL: 63 bytes of
    // sname and 127 of file. Longer text is cut without an error.
    std::copy_n(m.sname.begin(), std::min(m.sname.size(), kSnameSize - 1), p.begin() + kSnameOffset);
    std::copy_n(m.file.begin(), std::min(m.file.size(), kFileSize - 1), p.begin() + kFileOffset);
    std::copy(std::begin(kMagicCookie), std::end(kMagicCookie), p.begin() + kFixedSize);
    return p;
}

}  // namespace

std::string PxeVendorClass(std::uint16_t architecture) {
    char text[40];
    // Architecture 7 gives "PXEClient:Arch:00007:UNDI:002001". A 16-bit number never needs more
    // than five digits, so the text stays at 32 characters and fits the buffer.
    std::snprintf(text, sizeof text, "PXEClient:Arch:%05u:UNDI:002001", static_cast<unsigned>(architecture));
    return text;
}

namespace {

/// What a PXE client says about itself in every message: options 55, 60, 93, 94 and 97.
void AppendPxeClientOptions(std::vector<std::uint8_t>& p, std::uint16_t architecture, const std::string& vendorClass,
                            const ClientGuid& guid) {
    AppendOption(p, kOptionParameterList, std::string("\x01\x03\x2b\x3c\x42\x43", 6));
    AppendOption(p, kOptionVendorClass, vendorClass.empty() ? PxeVendorClass(architecture) : vendorClass);
    // Two bytes, high byte first: architecture 7 goes out as 00 07. The braces build the string
    // from single characters, so a zero byte is kept and not taken for an end.
    AppendOption(p, kOptionClientArchitecture,
                 {static_cast<char>(architecture >> 8), static_cast<char>(architecture & 0xFF)});
    AppendOption(p, kOptionNetworkInterfaceId, std::string("\x01\x02\x01", 3));
    std::string id(1, '\0');
    id.append(guid.begin(), guid.end());
    AppendOption(p, kOptionClientGuid, id);
}

}  // namespace

std::vector<std::uint8_t> BuildPxeDiscover(const PxeDiscover& discover) {
    DhcpMessage m;
    m.op = 1;
    m.xid = discover.xid;
    m.flags = 0x8000;  // the client holds no address yet: answers must be broadcast
    m.chaddr = discover.mac;
    std::vector<std::uint8_t> p = FixedPart(m);
    // Firmware order: type first, then what it asks for and who it is.
    AppendOption(p, kOptionMessageType, std::string(1, static_cast<char>(DhcpMessageType::Discover)));
    AppendPxeClientOptions(p, discover.architecture, discover.vendorClass, discover.guid);
    p.push_back(kOptionEnd);
    return p;
}

std::vector<std::uint8_t> BuildPxeBootRequest(const PxeBootRequest& request) {
    DhcpMessage m;
    m.op = 1;
    m.xid = request.xid;
    // The flags stay 0 here, unlike in the DISCOVER: the client already has an address to be
    // answered at.
    m.ciaddr = request.ciaddr;
    m.chaddr = request.mac;
    std::vector<std::uint8_t> p = FixedPart(m);
    AppendOption(p, kOptionMessageType, std::string(1, static_cast<char>(DhcpMessageType::Request)));
    AppendPxeClientOptions(p, request.architecture, request.vendorClass, request.guid);
    // Tests for presence, not value, so a chosen type of 0 is still sent.
    if (request.bootItemType) {
        // A nested option list: type and layer follow high byte first, and the list has its own
        // End. Type 1 with layer 0 gives 47 04 00 01 00 00 FF.
        const std::string item = {static_cast<char>(kPxeBootItem),
                                  4,
                                  static_cast<char>(*request.bootItemType >> 8),
                                  static_cast<char>(*request.bootItemType & 0xFF),
                                  static_cast<char>(request.bootItemLayer >> 8),
                                  static_cast<char>(request.bootItemLayer & 0xFF),
                                  static_cast<char>(kOptionEnd)};
        AppendOption(p, kOptionVendorSpecific, item);
    }
    p.push_back(kOptionEnd);
    return p;
}

std::optional<std::uint16_t> FirstPxeBootMenuItem(const std::string& option43) {
    std::map<std::uint8_t, std::string> suboptions;
    // Sub-options have the same code, length, data layout as options, so the same walker reads
    // them. One that overruns rejects the whole option 43, even if the menu came before it.
    if (!ReadOptions(reinterpret_cast<const std::uint8_t*>(option43.data()), option43.size(), suboptions))
        return std::nullopt;
    const auto menu = suboptions.find(kPxeBootMenu);
    // Each item: type (2 bytes), length of its description, the description.
    if (menu == suboptions.end() || menu->second.size() < 3) return std::nullopt;
    // The casts to unsigned char stop bytes of 0x80 and above from sign-extending over the other
    // half: 80 01 gives 0x8001.
    return static_cast<std::uint16_t>((static_cast<unsigned char>(menu->second[0]) << 8) |
                                      static_cast<unsigned char>(menu->second[1]));
}

std::string DhcpMessage::Option(std::uint8_t code) const {
    const auto it = options.find(code);
    return it == options.end() ? std::string() : it->second;
}

std::string DhcpMessage::OptionText(std::uint8_t code) const {
    std::string value = Option(code);
    if (const auto nul = value.find('\0'); nul != std::string::npos) value.resize(nul);
    return value;
}

std::optional<std::uint32_t> DhcpMessage::OptionAddress(std::uint8_t code) const {
    const auto it = options.find(code);
    if (it == options.end() || it->second.size() != 4) return std::nullopt;
    const auto* b = reinterpret_cast<const unsigned char*>(it->second.data());
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

std::uint8_t DhcpMessage::MessageType() const {
    const auto it = options.find(kOptionMessageType);
    // A length other than one counts as malformed. The 0 returned then matches no DhcpMessageType
    // value.
    return it == options.end() || it->second.size() != 1 ? 0 : static_cast<std::uint8_t>(it->second[0]);
}

bool ParseDhcpMessage(const std::uint8_t* data, std::size_t size, DhcpMessage& message) {
    // The minimum is 240 bytes, fixed part plus cookie. At exactly that size the option area is
    // empty and the message parses without options.
    if (data == nullptr || size < kFixedSize + 4) return false;
    if (!std::equal(std::begin(kMagicCookie), std::end(kMagicCookie), data + kFixedSize)) return false;
    // Filled locally and moved out at the end, so a failure at a later step does not leave a
    // half-read message with the caller.
    DhcpMessage m;
    m.op = data[0];
    m.xid = Read32(data + 4);
    m.flags = static_cast<std::uint16_t>((data[10] << 8) | data[11]);
    m.ciaddr = Read32(data + 12);
    m.yiaddr = Read32(data + 16);
    m.siaddr = Read32(data + 20);
    m.giaddr = Read32(data + 24);
    std::copy_n(data + 28, m.chaddr.size(), m.chaddr.begin());
    // The main area comes first because its option 52 decides whether file and sname are text or
    // options.
    if (!ReadOptions(data + kFixedSize + 4, size - kFixedSize - 4, m.options)) return false;
    // Option 52: the file field (1), sname (2) or both (3) hold more options, read in that order.
    std::uint8_t overload = 0;
    if (const auto it = m.options.find(kOptionOverload); it != m.options.end()) {
        if (it->second.size() != 1) return false;
        overload = static_cast<std::uint8_t>(it->second[0]);
        if (overload < 1 || overload > 3) return false;
    }
    // An option begun in the main area may continue in this field, and its pieces are joined in
    // the order they are read.
    if (overload & 1) {
        if (!ReadOptions(data + kFileOffset, kFileSize, m.options)) return false;
    } else {
        m.file = FieldText(data + kFileOffset, kFileSize);
    }
    if (overload & 2) {
        if (!ReadOptions(data + kSnameOffset, kSnameSize, m.options)) return false;
    } else {
        m.sname = FieldText(data + kSnameOffset, kSnameSize);
    }
    message = std::move(m);
    return true;
}

std::vector<std::uint8_t> BuildDhcpMessage(const DhcpMessage& message) {
    std::vector<std::uint8_t> p = FixedPart(message);
    // Pad and End are skipped because AppendOption would give them a length byte, which neither
    // has; the one End is added after the loop.
    for (const auto& [code, data] : message.options)
        if (code != kOptionPad && code != kOptionEnd) AppendOption(p, code, data);
    p.push_back(kOptionEnd);
    return p;
}

bool ParseDottedQuad(const std::string& text, std::uint32_t& address) {
    std::uint32_t parsed = 0;
    std::size_t i = 0;
    for (int part = 0; part < 4; ++part) {
        // The index steps past the dot inside the condition, so the digits start right behind it.
        if (part > 0 && (i >= text.size() || text[i++] != '.')) return false;
        std::size_t digits = 0;
        unsigned value = 0;
        // Stopping at three digits keeps value below 1000. A fourth digit stays unread and fails
        // the next dot test or the final length test. Leading zeros are read as decimal: "010" is
        // 10.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 3) {
            value = value * 10 + static_cast<unsigned>(text[i++] - '0');
            ++digits;
        }
        if (digits == 0 || value > 255) return false;
        parsed = (parsed << 8) | value;
    }
    if (i != text.size()) return false;
    address = parsed;
    return true;
}

std::string DottedQuad(std::uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (address >> 24) & 0xFF, (address >> 16) & 0xFF,
                  (address >> 8) & 0xFF, address & 0xFF);
    return text;
}

std::string FormatMac(const MacAddress& mac) {
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

bool ParseMac(const std::string& text, MacAddress& mac) {
    if (text.size() != 17) return false;
    // The first separator sets the one expected at the other four places, so a mix of ':' and '-'
    // fails.
    const char separator = text[2];
    if (separator != ':' && separator != '-') return false;
    MacAddress parsed{};
    for (std::size_t i = 0; i < 6; ++i) {
        // Byte i has its digits at i * 3 and i * 3 + 1 and its separator just before: for i = 2
        // the digits are at 6 and 7, the separator at 5.
        if (i > 0 && text[i * 3 - 1] != separator) return false;
        unsigned value = 0;
        for (std::size_t j = 0; j < 2; ++j) {
            const char c = text[i * 3 + j];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= static_cast<unsigned>(c - 'A' + 10);
            else
                return false;
        }
        parsed[i] = static_cast<std::uint8_t>(value);
    }
    mac = parsed;
    return true;
}

}  // namespace Wire
