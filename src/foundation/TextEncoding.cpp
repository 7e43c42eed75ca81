/*
 * Converts text between wide strings, UTF-8, UTF-16LE bytes and 8-bit strings. Where the encodings
 * differ in more than width, the text passes through single code points: NextCodePoint reads them
 * from wide input, and AppendCodePoint and AppendWide write them as UTF-8 or wide text. The
 * reading side may hand on an unpaired surrogate or an out-of-range value, and the writing side
 * turns it into U+FFFD. Control characters are escaped on decoded code points too, so the UTF-8
 * variant goes through wide text and back. No state is kept between calls.
 */
#include "foundation/TextEncoding.h"

namespace Tessaly {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsValidScalar(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// The lead byte's high bits tell the length of the sequence, and the bytes after it carry six bits
// apiece. U+20AC lies in the three-byte range and becomes E2 82 AC.
void AppendCodePoint(std::string& out, char32_t c) {
    if (!IsValidScalar(c)) c = kReplacement;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Decodes the code point at text[i] of a wide string (UTF-32 where wchar_t is
// 32 bits, UTF-16 with surrogate pairs where it is 16 bits) and advances i.
char32_t NextCodePoint(std::wstring_view text, std::size_t& i) {
    char32_t c = static_cast<char32_t>(text[i++]);
    if constexpr (sizeof(wchar_t) == 2) {
        if (c >= 0xD800 && c <= 0xDBFF && i < text.size()) {
            char32_t low = static_cast<char32_t>(text[i]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                ++i;
                // For the pair D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200, which is U+1F600.
                return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            }
        }
    }
    // An unpaired surrogate is returned as it stands. It still uses up one unit, so a caller's
    // loop moves on.
    return c;
}

void AppendWide(std::wstring& out, char32_t c) {
    if (!IsValidScalar(c)) c = kReplacement;
    if constexpr (sizeof(wchar_t) == 2) {
        if (c >= 0x10000) {
            // The reverse of the pairing in NextCodePoint: U+1F600 leaves 0xF600, whose upper ten
            // bits give D83D and lower ten bits DE00.
            c -= 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
            return;
        }
    }
    out.push_back(static_cast<wchar_t>(c));
}

}  // namespace

void AppendUtf8(std::string& out, std::wstring_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        // Runs of ASCII, nearly all of what the tool writes, are copied as they are.
        std::size_t end = i;
        while (end < text.size() && static_cast<std::uint32_t>(text[end]) < 0x80) ++end;
        if (end != i) {
            const std::size_t at = out.size();
            out.resize(at + (end - i));
            char* to = out.data() + at;
            for (std::size_t k = i; k < end; ++k) *to++ = static_cast<char>(text[k]);
            i = end;
            continue;
        }
        // The run was empty, so text[i] is not ASCII. One code point is converted before the next
        // run is looked for.
        AppendCodePoint(out, NextCodePoint(text, i));
    }
}

std::string ToUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    AppendUtf8(out, text);
    return out;
}

std::wstring FromUtf8(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t c = 0;
        if (lead < 0x80) {
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            c = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            c = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            c = lead & 0x07;
        } else {
            AppendWide(out, kReplacement);
            ++i;
            continue;
        }
        // A sequence cut off by the end of the text fails here, before the loop below could read
        // past it.
        bool ok = i + static_cast<std::size_t>(extra) < text.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80)
                ok = false;
            else
                c = (c << 6) | (b & 0x3F);
        }
        // Overlong forms are rejected like any other malformed sequence.
        if (ok && ((extra == 1 && c < 0x80) || (extra == 2 && c < 0x800) || (extra == 3 && c < 0x10000))) ok = false;
        if (!ok) {
            AppendWide(out, kReplacement);
            // Skipping one byte instead of the whole announced length keeps a good character
            // behind a broken lead byte: E2 41 gives U+FFFD and then A.
            ++i;
            continue;
        }
        // An encoded surrogate such as ED A0 80 passes the checks above and becomes a single
        // U+FFFD inside AppendWide.
        AppendWide(out, c);
        i += 1 + extra;
    }
    return out;
}

std::size_t Utf16Length(std::wstring_view text) {
    std::size_t units = 0;
    // U+1F600 counts 2 even where it fills one 32-bit wchar_t. An unpaired surrogate counts 1, the
    // same as the U+FFFD that replaces it on output.
    for (std::size_t i = 0; i < text.size();) units += NextCodePoint(text, i) >= 0x10000 ? 2 : 1;
    return units;
}

std::vector<std::uint8_t> ToUtf16LeBytes(std::wstring_view text, bool withTerminator) {
    std::vector<std::uint8_t> out;
    out.reserve((text.size() + 1) * 2);
    auto put = [&out](char32_t unit) {
        out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        out.push_back(static_cast<std::uint8_t>((unit >> 8) & 0xFF));
    };
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = NextCodePoint(text, i);
        if (!IsValidScalar(c)) c = kReplacement;
        if (c >= 0x10000) {
            // U+1F600 ends up as the bytes 3D D8 00 DE, the high surrogate first and the low byte
            // first within each unit.
            c -= 0x10000;
            put(0xD800 + (c >> 10));
            put(0xDC00 + (c & 0x3FF));
        } else {
            put(c);
        }
    }
    if (withTerminator) put(0);
    return out;
}

std::wstring FromUtf16LeBytes(const std::uint8_t* bytes, std::size_t byteCount) {
    std::wstring out;
    const std::size_t units = byteCount / 2;
    for (std::size_t i = 0; i < units; ++i) {
        char32_t unit = bytes[2 * i] | (static_cast<char32_t>(bytes[2 * i + 1]) << 8);
        if (unit == 0) break;
        // A high surrogate with no low one after it falls through to AppendWide and becomes
        // U+FFFD; the unit behind it is then read on its own.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
            char32_t low = bytes[2 * i + 2] | (static_cast<char32_t>(bytes[2 * i + 3]) << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendWide(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                // Steps over the low surrogate; the loop's own increment steps over the high one.
                ++i;
                continue;
            }
        }
        AppendWide(out, unit);
    }
    return out;
}

std::wstring WidenBytes(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    // Going through unsigned char keeps bytes from 0x80 up in the range 0x80 to 0xFF where char is
    // signed; a direct cast would extend the sign.
    for (char c : text) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return out;
}

std::string NarrowToBytes(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    // The unsigned cast sends negative wchar_t values to '?' as well.
    for (wchar_t c : text) out.push_back(static_cast<std::uint32_t>(c) <= 0xFF ? static_cast<char>(c) : '?');
    return out;
}

namespace {

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::wstring EscapeControlCharacters(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = NextCodePoint(text, i);
        if (!IsControl(c)) {
            AppendWide(out, c);
            continue;
        }
        switch (c) {
            case U'\n':
                out += L"\\n";
                break;
            case U'\r':
                out += L"\\r";
                break;
            case U'\t':
                out += L"\\t";
                break;
            default: {
                static constexpr wchar_t kHex[] = L"0123456789abcdef";
                // Two digits are enough, because IsControl accepts nothing above 0x9F: ESC (0x1B)
                // becomes \x1b.
                out += L"\\x";
                out.push_back(kHex[(c >> 4) & 0xF]);
                out.push_back(kHex[c & 0xF]);
            }
        }
    }
    return out;
}

std::string EscapeControlCharactersUtf8(std::string_view text) {
    // Decoding first makes C2 9B visible as the control U+009B, while bytes 0x80 to 0x9F inside
    // ordinary characters are left alone.
    return ToUtf8(EscapeControlCharacters(FromUtf8(text)));
}

}  // namespace Tessaly
