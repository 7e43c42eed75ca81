#pragma once
// How the watch writes what it saw: addresses, endpoints and counts (text from the
// network goes through Printable, diagnostics/NetworkText.h).

#include <cstdint>
#include <string>

namespace Diagnostics::Watch {

/// "a.b.c.d" of a host-order address.
std::wstring Dotted(std::uint32_t address);

/// "a.b.c.d:port".
std::wstring Endpoint(std::uint32_t address, std::uint16_t port);

/// "0x0000abcd".
std::wstring Hex32(std::uint32_t value);

/// "1 block", "2 blocks".
std::wstring Plural(std::uint64_t count, const wchar_t* one, const wchar_t* many);

}  // namespace Diagnostics::Watch
