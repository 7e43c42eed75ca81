// The wide printf format: the text before the first NUL byte is the format (UTF-8), the
// bytes after it describe the arguments (a kind byte, then the value).

#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "foundation/TextEncoding.h"
#include "foundation/WideFormat.h"

namespace {

/// Reads up to n bytes of the rest as a little-endian number.
std::uint64_t TakeNumber(std::string_view& rest, std::size_t n) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < n && !rest.empty(); ++i) {
        value |= static_cast<std::uint64_t>(static_cast<unsigned char>(rest.front())) << (8 * i);
        rest.remove_prefix(1);
    }
    return value;
}

std::string_view TakeText(std::string_view& rest) {
    const std::size_t length = std::min<std::size_t>(TakeNumber(rest, 1), rest.size());
    const std::string_view text = rest.substr(0, length);
    rest.remove_prefix(length);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Tessaly::FormatArg;
    const auto [formatBytes, argBytes] = ImvFuzz::SplitAtNul(ImvFuzz::AsText(data, size));
    const std::wstring format = Tessaly::FromUtf8(formatBytes);

    // Texts are kept here: the arguments only view them.
    std::vector<std::wstring> wideTexts;
    std::vector<std::string> narrowTexts;
    wideTexts.reserve(argBytes.size());
    narrowTexts.reserve(argBytes.size());
    std::vector<FormatArg> args;
    std::string_view rest = argBytes;
    while (!rest.empty() && args.size() < 16) {
        FormatArg arg;
        const unsigned kind = static_cast<unsigned char>(rest.front()) % 6;
        rest.remove_prefix(1);
        switch (kind) {
            case 0:
                arg.kind = FormatArg::Kind::Signed;
                arg.signedValue = static_cast<std::int64_t>(TakeNumber(rest, 8));
                break;
            case 1:
                arg.kind = FormatArg::Kind::Unsigned;
                arg.unsignedValue = TakeNumber(rest, 8);
                break;
            case 2: {
                arg.kind = FormatArg::Kind::Floating;
                const std::uint64_t bits = TakeNumber(rest, 8);
                std::memcpy(&arg.floatingValue, &bits, sizeof bits);
                break;
            }
            case 3:
                arg.kind = FormatArg::Kind::WideText;
                wideTexts.push_back(Tessaly::FromUtf8(TakeText(rest)));
                arg.wideText = wideTexts.back();
                break;
            case 4:
                arg.kind = FormatArg::Kind::NarrowText;
                narrowTexts.emplace_back(TakeText(rest));
                arg.narrowText = narrowTexts.back();
                break;
            default:
                arg.kind = FormatArg::Kind::Pointer;
                arg.pointer = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(TakeNumber(rest, 8)));
                break;
        }
        args.push_back(arg);
    }

    const auto text = Tessaly::FormatWideArgs(format, args);
    // A format without conversions is its own text, and only fits no arguments.
    if (format.find(L'%') == std::wstring::npos) {
        IMV_FUZZ_CHECK(text.has_value() == args.empty());
        if (text) IMV_FUZZ_CHECK(*text == format);
    }
    return 0;
}
