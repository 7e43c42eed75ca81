/*
 * Turns waits, option bytes and IPv4 addresses into the wide text the probe shows; the functions
 * are independent of one another and keep no state.
 */
#include "diagnostics/BootProbeText.h"

#include <cwchar>

#include "foundation/TextEncoding.h"
#include "wire/DhcpPacket.h"

namespace Diagnostics::Probe {

using Tessaly::FromUtf8;

std::wstring Seconds(std::chrono::milliseconds timeout) {
    const auto ms = timeout.count();
    // 5000 gives "5 seconds" and 1000 gives "1 second", but 1500 is no whole second and stays
    // "1500 ms".
    if (ms % 1000 == 0) return std::to_wstring(ms / 1000) + (ms == 1000 ? L" second" : L" seconds");
    return std::to_wstring(ms) + L" ms";
}

std::wstring ShortSeconds(std::chrono::milliseconds time) {
    wchar_t text[32];
    std::swprintf(text, 32, L"%g s", static_cast<double>(time.count()) / 1000.0);
    return text;
}

std::wstring Hex(const std::string& bytes) {
    static const wchar_t digits[] = L"0123456789abcdef";
    std::wstring text;
    // Read as unsigned char, c >> 4 stays within 0 to 15: byte 0xAB gives "ab". A negative char
    // would index outside digits.
    for (unsigned char c : bytes) {
        text.push_back(digits[c >> 4]);
        text.push_back(digits[c & 0x0F]);
    }
    return text;
}

std::wstring Dotted(std::uint32_t address) {
    return address == 0 ? std::wstring() : FromUtf8(Wire::DottedQuad(address));
}

}  // namespace Diagnostics::Probe
