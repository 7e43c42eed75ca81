#pragma once
// How the watch writes what it saw: addresses, endpoints, counts, and text from the
// network made safe to show.

#include <cstdint>
#include <string>

namespace Diagnostics::Watch {

/// Text from the network made safe to show and print.
std::wstring Shown(const std::string& bytes);

/// "a.b.c.d" of a host-order address.
std::wstring Dotted(std::uint32_t address);

/// "a.b.c.d:port".
std::wstring Endpoint(std::uint32_t address, std::uint16_t port);

/// "0x0000abcd".
std::wstring Hex32(std::uint32_t value);

/// "1 block", "2 blocks".
std::wstring Plural(std::uint64_t count, const wchar_t* one, const wchar_t* many);

}  // namespace Diagnostics::Watch
