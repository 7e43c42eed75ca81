/*
 * Formats wide text from a printf-style format and typed arguments. FormatWideArgsInto copies
 * plain text, parses each conversion into a Spec and passes it with the next argument to
 * FormatOne. That checks the argument's kind, renders the value and leaves the field width to Pad.
 * Formats and arguments must match one to one: a wrong kind, a bad conversion, or too few or too
 * many arguments makes the call return false. By then out may hold part of the text, which
 * FormatWideArgs discards by returning an empty optional.
 */
#include "foundation/WideFormat.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <optional>

namespace Tessaly {
namespace {

struct Spec {
    bool left = false, zero = false, plus = false, space = false, alt = false;
    // -1 means not given. For the precision this differs from 0: "%.0d" prints no digits for the
    // value 0, while "%d" prints "0".
    int width = -1, precision = -1;
    enum class Length { Default, Short, Long, LongLong, Int64 } length = Length::Default;
    wchar_t conversion = 0;
};

// Appends body filled up to the field width; a longer body is not cut. '-' wins over '0', and
// zeros are used only for numeric bodies, so "%05s" is filled with spaces.
void Pad(std::wstring& out, std::wstring_view body, const Spec& spec, bool numeric) {
    const std::size_t width = spec.width < 0 ? 0 : static_cast<std::size_t>(spec.width);
    if (body.size() >= width) {
        out.append(body);
        return;
    }
    const std::size_t fill = width - body.size();
    if (spec.left) {
        out.append(body);
        out.append(fill, L' ');
    } else if (spec.zero && numeric && spec.precision < 0) {
        // Zeros go after a sign or a 0x prefix.
        std::size_t prefix = 0;
        if (!body.empty() && (body[0] == L'-' || body[0] == L'+' || body[0] == L' ')) prefix = 1;
        if (body.size() >= prefix + 2 && body[prefix] == L'0' && (body[prefix + 1] == L'x' || body[prefix + 1] == L'X'))
            prefix += 2;
        // The fill is put between prefix and digits: -42 in "%06d" gives "-00042", and 255 in
        // "%#06x" gives "0x00ff".
        out.append(body.substr(0, prefix));
        out.append(fill, L'0');
        out.append(body.substr(prefix));
    } else {
        out.append(fill, L' ');
        out.append(body);
    }
}

// Digits come out lowest first, so the buffer is filled from its end. The loop runs at least once,
// which gives "0" for zero.
std::wstring Digits(std::uint64_t value, unsigned base, bool upper) {
    const wchar_t* digits = upper ? L"0123456789ABCDEF" : L"0123456789abcdef";
    wchar_t buffer[64];  // 64 binary digits at most; base 8 and up need fewer
    wchar_t* const end = buffer + 64;
    wchar_t* first = end;
    do {
        *--first = digits[value % base];
        value /= base;
    } while (value != 0);
    return std::wstring(first, end);
}

// Builds sign, prefix and digits without the field width. Precision zeros are added before the
// sign is joined on, so the sign does not count towards the precision: -5 with "%.3d" gives
// "-005".
std::wstring Integer(bool negative, std::uint64_t magnitude, unsigned base, bool upper, const Spec& spec) {
    std::wstring digits = (spec.precision == 0 && magnitude == 0) ? L"" : Digits(magnitude, base, upper);
    if (spec.precision > 0 && digits.size() < static_cast<std::size_t>(spec.precision))
        digits.insert(0, static_cast<std::size_t>(spec.precision) - digits.size(), L'0');
    std::wstring sign;
    if (negative)
        sign = L"-";
    else if (spec.plus && base == 10)
        sign = L"+";
    else if (spec.space && base == 10)
        sign = L" ";
    // Zero gets no prefix. For octal the '#' flag asks for a leading 0, so none is added when the
    // precision has already put one there.
    if (spec.alt && magnitude != 0) {
        if (base == 16)
            sign += upper ? L"0X" : L"0x";
        else if (base == 8 && (digits.empty() || digits[0] != L'0'))
            digits.insert(0, 1, L'0');
    }
    return sign + digits;
}

// Width of a Windows integer conversion: int and long are 32 bits there.
int BitsOf(Spec::Length length) {
    switch (length) {
        case Spec::Length::Short:
            return 16;
        case Spec::Length::LongLong:
        case Spec::Length::Int64:
            return 64;
        // Default and Long both end here.
        default:
            return 32;
    }
}

// An integer argument cut to the conversion's width, as the callee of a C varargs call
// reads it: sign-extended for the signed conversions. Nothing for any other argument.
std::optional<std::uint64_t> IntegerOf(const FormatArg& arg, Spec::Length length, bool isSigned) {
    std::uint64_t v;
    if (arg.kind == FormatArg::Kind::Signed)
        v = static_cast<std::uint64_t>(arg.signedValue);
    else if (arg.kind == FormatArg::Kind::Unsigned)
        v = arg.unsignedValue;
    else
        return std::nullopt;
    // The value is cut first and then widened again, with the sign for signed conversions. A
    // 64-bit 0x100000005 prints as 5 with "%d", 0xFFFFFFFF as -1, and 70000 with "%hu" as 4464.
    switch (BitsOf(length)) {
        case 32:
            return isSigned ? static_cast<std::uint64_t>(static_cast<std::int32_t>(v)) : static_cast<std::uint32_t>(v);
        case 16:
            return isSigned ? static_cast<std::uint64_t>(static_cast<std::int16_t>(v)) : static_cast<std::uint16_t>(v);
        default:
            return v;
    }
}

// Appends one converted argument, or returns false before anything is appended. The kind of the
// argument decides what is accepted, and integers of either signedness fit the integer
// conversions.
bool FormatOne(std::wstring& out, const Spec& spec, const FormatArg& arg) {
    switch (spec.conversion) {
        case L'd':
        case L'i': {
            const auto bits = IntegerOf(arg, spec.length, true);
            if (!bits) return false;
            const auto v = static_cast<std::int64_t>(*bits);
            const bool negative = v < 0;
            // Negating in unsigned arithmetic also works for the lowest 64-bit value, whose
            // magnitude 2^63 does not fit a signed integer.
            const std::uint64_t magnitude =
                negative ? (~static_cast<std::uint64_t>(v) + 1) : static_cast<std::uint64_t>(v);
            Pad(out, Integer(negative, magnitude, 10, false, spec), spec, true);
            return true;
        }
        case L'u':
        case L'x':
        case L'X':
        case L'o': {
            // A negative argument is read by its bits: -1 with "%u" prints 4294967295.
            const auto v = IntegerOf(arg, spec.length, false);
            if (!v) return false;
            const unsigned base = spec.conversion == L'u' ? 10 : spec.conversion == L'o' ? 8 : 16;
            Pad(out, Integer(false, *v, base, spec.conversion == L'X', spec), spec, true);
            return true;
        }
        case L'c':
        case L'C': {
            // Characters arrive as integers, since MakeFormatArg packs character types through its
            // integral branches.
            if (arg.kind != FormatArg::Kind::Signed && arg.kind != FormatArg::Kind::Unsigned) return false;
            const auto code =
                arg.kind == FormatArg::Kind::Signed ? static_cast<std::uint64_t>(arg.signedValue) : arg.unsignedValue;
            const wchar_t c = spec.conversion == L'c' && spec.length != Spec::Length::Long
                                  ? static_cast<wchar_t>(code)
                                  : static_cast<wchar_t>(static_cast<unsigned char>(code));
            Pad(out, std::wstring_view(&c, 1), spec, false);
            return true;
        }
        case L's':
        case L'S': {
            // %s is wide unless written %hs; %S is 8-bit unless written %ls.
            bool wide = spec.conversion == L's';
            if (spec.length == Spec::Length::Short) wide = false;
            if (spec.length == Spec::Length::Long) wide = true;
            // Wide text is used in place: most records are one %s of a message built beforehand.
            std::wstring widened;
            // This may view widened, which is therefore declared outside the branch and lives
            // until Pad has copied the text.
            std::wstring_view text;
            if (wide) {
                if (arg.kind != FormatArg::Kind::WideText) return false;
                text = arg.wideText;
            } else {
                if (arg.kind != FormatArg::Kind::NarrowText) return false;
                // Bytes are widened one by one without decoding UTF-8, so a two-byte character
                // takes two units and counts as two in the precision and the width.
                widened.reserve(arg.narrowText.size());
                for (char ch : arg.narrowText) widened.push_back(static_cast<wchar_t>(static_cast<unsigned char>(ch)));
                text = widened;
            }
            // The precision is an upper limit for texts and is applied before padding: "%5.3s" of
            // "abcdef" gives two spaces and "abc".
            if (spec.precision >= 0 && text.size() > static_cast<std::size_t>(spec.precision))
                text = text.substr(0, static_cast<std::size_t>(spec.precision));
            Pad(out, text, spec, false);
            return true;
        }
        case L'f':
        case L'F':
        case L'e':
        case L'E':
        case L'g':
        case L'G': {
            double v;
            if (arg.kind == FormatArg::Kind::Floating)
                v = arg.floatingValue;
            else if (arg.kind == FormatArg::Kind::Signed)
                v = static_cast<double>(arg.signedValue);
            else if (arg.kind == FormatArg::Kind::Unsigned)
                v = static_cast<double>(arg.unsignedValue);
            else
                return false;
            // Width, '-' and '0' are left out because Pad applies them. The longest pattern, such
            // as "%+ #.*f", fits easily.
            char pattern[16] = "%";
            int n = 1;
            if (spec.plus) pattern[n++] = '+';
            if (spec.space) pattern[n++] = ' ';
            if (spec.alt) pattern[n++] = '#';
            pattern[n++] = '.';
            pattern[n++] = '*';
            pattern[n++] = static_cast<char>(spec.conversion);
            pattern[n] = 0;
            char buffer[512];
            // The cap of 100 keeps the result inside the buffer: the largest double has 309 digits
            // before the point, so with sign, point and 100 decimals it needs 411 characters.
            const int written = std::snprintf(buffer, sizeof buffer, pattern,
                                              spec.precision < 0 ? 6 : std::min(spec.precision, 100), v);
            if (written < 0) return false;
            std::wstring text;
            for (int k = 0; k < written && k < static_cast<int>(sizeof buffer) - 1; ++k)
                text.push_back(static_cast<wchar_t>(buffer[k]));
            Pad(out, text, spec, true);
            return true;
        }
        case L'p': {
            if (arg.kind != FormatArg::Kind::Pointer) return false;
            std::wstring text = Digits(reinterpret_cast<std::uintptr_t>(arg.pointer), 16, true);
            // Fills up to two digits per pointer byte, with no 0x: with 8-byte pointers 0x1234
            // gives 0000000000001234. The min keeps the unsigned subtraction from wrapping.
            text.insert(0, 2 * sizeof(void*) - std::min(text.size(), 2 * sizeof(void*)), L'0');
            Pad(out, text, spec, false);
            return true;
        }
        default:
            // An unknown letter fails the whole format. This also covers '*', which the parser
            // passes on as if it were a conversion.
            return false;
    }
}

}  // namespace

bool FormatWideArgsInto(std::wstring& out, std::wstring_view format, std::span<const FormatArg> args) {
    // Room for the texts as well, so a record is built without growing its buffer.
    std::size_t textSize = 0;
    for (const FormatArg& arg : args) textSize += arg.wideText.size() + arg.narrowText.size();
    // Clearing keeps the capacity for reuse. It also means that no argument may view the text held
    // in out.
    out.clear();
    out.reserve(format.size() + textSize + 32);
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != L'%') {
            // The text up to the next conversion, as it is.
            const std::size_t end = std::min(format.find(L'%', i), format.size());
            // find gives npos when no further '%' exists, and the min above turns that into the
            // end of the format.
            out.append(format.substr(i, end - i));
            // The loop's increment then lands on the '%' itself, or on the end.
            i = end - 1;
            continue;
        }
        // A single '%' at the end of the format is an error.
        if (++i >= format.size()) return false;
        if (format[i] == L'%') {
            out.push_back(L'%');
            continue;
        }
        Spec spec;
        // Flags may come in any order. A '0' is taken as a flag here, so in "%08d" the width is 8.
        for (; i < format.size(); ++i) {
            const wchar_t f = format[i];
            if (f == L'-')
                spec.left = true;
            else if (f == L'0')
                spec.zero = true;
            else if (f == L'+')
                spec.plus = true;
            else if (f == L' ')
                spec.space = true;
            else if (f == L'#')
                spec.alt = true;
            else
                break;
        }
        // Long digit runs stop growing just above the limits, so reading them cannot overflow;
        // the limit check below then refuses them.
        constexpr int kMaxWidth = 4096;
        constexpr int kMaxPrecision = 1 << 20;
        // The result stops at kMaxPrecision + 1, above both limits. The largest intermediate value
        // is 1048577 * 10 + 9 = 10485779, which fits an int.
        const auto addDigit = [](int value, wchar_t digit) {
            return std::min(value * 10 + (digit - L'0'), kMaxPrecision + 1);
        };
        for (; i < format.size() && format[i] >= L'0' && format[i] <= L'9'; ++i)
            spec.width = addDigit(spec.width < 0 ? 0 : spec.width, format[i]);
        if (i < format.size() && format[i] == L'.') {
            // A point without digits after it means precision 0.
            spec.precision = 0;
            for (++i; i < format.size() && format[i] >= L'0' && format[i] <= L'9'; ++i)
                spec.precision = addDigit(spec.precision, format[i]);
        }
        if (spec.width > kMaxWidth || spec.precision > kMaxPrecision) return false;
        if (i < format.size() && format[i] == L'h') {
            // One 'h' is consumed. In "%hhd" the second one is then read as the conversion letter
            // and refused.
            spec.length = Spec::Length::Short;
            ++i;
        } else if (i < format.size() && format[i] == L'l') {
            spec.length = Spec::Length::Long;
            if (++i < format.size() && format[i] == L'l') {
                spec.length = Spec::Length::LongLong;
                ++i;
            }
        } else if (format.substr(i, 3) == L"I64") {
            spec.length = Spec::Length::Int64;
            i += 3;
        } else if (i < format.size() && (format[i] == L'z' || format[i] == L'j')) {
            // 'z' and 'j' are read as 64 bits whatever the platform's size_t is.
            spec.length = Spec::Length::LongLong;
            ++i;
        }
        // The format ended before a conversion letter, as in "%5".
        if (i >= format.size()) return false;
        spec.conversion = format[i];
        // Checked before args is indexed, so a format with too many conversions fails instead of
        // reading past the arguments.
        if (next >= args.size()) return false;
        if (!FormatOne(out, spec, args[next++])) return false;
    }
    // Unused arguments mean the format and the call disagree as well.
    return next == args.size();
}

std::optional<std::wstring> FormatWideArgs(std::wstring_view format, std::span<const FormatArg> args) {
    std::wstring out;
    if (!FormatWideArgsInto(out, format, args)) return std::nullopt;
    return out;
}

}  // namespace Tessaly
