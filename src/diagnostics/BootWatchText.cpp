/*
 * Formats numbers as wide text for the watch's events; addresses are in host order, so 0x0A000001
 * reads 10.0.0.1.
 */
#include "diagnostics/BootWatchText.h"

#include <cstdio>

#include "foundation/TextEncoding.h"
#include "wire/DhcpPacket.h"

namespace Diagnostics::Watch {

using Tessaly::FromUtf8;

std::wstring Dotted(std::uint32_t address) { return FromUtf8(Wire::DottedQuad(address)); }

std::wstring Endpoint(std::uint32_t address, std::uint16_t port) {
    return Dotted(address) + L":" + std::to_wstring(port);
}

std::wstring Hex32(std::uint32_t value) {
    // Sixteen characters are enough: the prefix, eight digits and the terminator take eleven.
    wchar_t text[16];
    std::swprintf(text, 16, L"0x%08x", value);
    return text;
}

std::wstring Plural(std::uint64_t count, const wchar_t* one, const wchar_t* many) {
    return std::to_wstring(count) + L" " + (count == 1 ? one : many);
}

}  // namespace Diagnostics::Watch
