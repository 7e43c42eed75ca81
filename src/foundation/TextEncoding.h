#pragma once
// Conversions between the core's wide texts and the byte encodings met at the
// edges: UTF-8 (files, terminals, HTTP, JSON) and UTF-16LE (registry data).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Tessaly {

/// UTF-8 form of a wide text; invalid code points become U+FFFD.
std::string ToUtf8(std::wstring_view text);

/// Appends the UTF-8 form of the text to out, as ToUtf8 gives it.
void AppendUtf8(std::string& out, std::wstring_view text);

/// Wide text from UTF-8; malformed sequences become U+FFFD, nothing is dropped silently.
std::wstring FromUtf8(std::string_view text);

/// Number of UTF-16 code units the text needs (without a terminator), whatever the width of wchar_t.
std::size_t Utf16Length(std::wstring_view text);

/// UTF-16LE bytes of the text, optionally followed by a NUL unit.
std::vector<std::uint8_t> ToUtf16LeBytes(std::wstring_view text, bool withTerminator);

/// Wide text from UTF-16LE bytes, up to the first NUL unit or the end; an odd last byte is ignored.
std::wstring FromUtf16LeBytes(const std::uint8_t* bytes, std::size_t byteCount);

/// Wide text from 8-bit text taken byte for byte (Latin-1), as an ANSI code page does for ASCII.
std::wstring WidenBytes(std::string_view text);

/// 8-bit text from a wide text, each unit above 0xFF replaced by '?'.
std::string NarrowToBytes(std::wstring_view text);

/// The text with every control character (C0, DEL and C1) written as an escape: \n, \r,
/// \t, else \xHH. Outside input passes through it before it reaches a log line or a
/// terminal, so it can neither start a forged line nor send terminal commands.
std::wstring EscapeControlCharacters(std::wstring_view text);

/// As above for UTF-8 text; malformed sequences become U+FFFD.
std::string EscapeControlCharactersUtf8(std::string_view text);

}  // namespace Tessaly
