#pragma once
// How the probe writes what it found: waits, addresses, option bytes, and text from
// the network made safe to show.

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

/// Text from the network made safe to show: servers choose these bytes, and a control
/// character reaching a terminal could rewrite what the administrator sees, as a
/// right-to-left override or a line separator could make a name read as another. Control
/// characters become \xNN, bidirectional controls and the line and paragraph separators
/// \uNNNN.
std::wstring Printable(const std::string& bytes);

/// "a.b.c.d" of a host-order address; empty for 0.0.0.0.
std::wstring Dotted(std::uint32_t address);

}  // namespace Diagnostics::Probe
