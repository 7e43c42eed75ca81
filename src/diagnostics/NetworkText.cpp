#include "diagnostics/NetworkText.h"

#include "foundation/TextEncoding.h"

namespace Diagnostics {
namespace {

/// Characters that change how the text around them is shown: bidirectional marks,
/// embeddings, overrides and isolates, and the Unicode line and paragraph separators.
bool RearrangesText(wchar_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
           c == 0x2028 || c == 0x2029;
}

}  // namespace

std::wstring Printable(const std::string& bytes) {
    static const wchar_t digits[] = L"0123456789abcdef";
    std::wstring text;
    for (wchar_t c : Tessaly::FromUtf8(bytes)) {
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) {
            text += L"\\x";
            text.push_back(digits[(c >> 4) & 0x0F]);
            text.push_back(digits[c & 0x0F]);
        } else if (RearrangesText(c)) {
            text += L"\\u";
            for (int shift = 12; shift >= 0; shift -= 4) text.push_back(digits[(c >> shift) & 0x0F]);
        } else {
            text.push_back(c);
        }
    }
    return text;
}

}  // namespace Diagnostics
