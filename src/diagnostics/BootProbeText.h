#pragma once
// How the probe writes what it found: waits, addresses and option bytes (text from the
// network goes through Printable, diagnostics/NetworkText.h).

#include <chrono>
#include <cstdint>
#include <string>

namespace Diagnostics::Probe {

/// "1 second", "5 seconds", "300 ms".
std::wstring Seconds(std::chrono::milliseconds timeout);

/// "2 s", "0.3 s".
std::wstring ShortSeconds(std::chrono::milliseconds time);

/// The bytes in lower-case hexadecimal, two digits each.
std::wstring Hex(const std::string& bytes);

/// "a.b.c.d" of a host-order address; empty for 0.0.0.0.
std::wstring Dotted(std::uint32_t address);

}  // namespace Diagnostics::Probe
