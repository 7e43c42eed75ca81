#pragma once
// Type-safe formatting with the Windows wide printf conventions that the log
// texts are written in: %s takes a wide string, %S an 8-bit string, %d/%i a
// 32-bit signed integer, %u/%x/%X a 32-bit unsigned one, %ld/%lu as on Windows
// (32 bits), %lld/%llu/%I64d/%I64u 64 bits, %c/%C a character, %f/%g/%e a
// double, %p a pointer and %% a percent sign. Flags '-', '0', '+', ' ', '#',
// a width and a precision are honoured; '*' is not. Each argument is checked
// against its conversion letter at run time: a mismatch or a missing argument
// makes the whole format fail instead of reading the wrong type.

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace Tessaly {

/// One argument of a wide format, kept by kind so the formatter can check it.
struct FormatArg {
    enum class Kind { Signed, Unsigned, Floating, WideText, NarrowText, Pointer };
    Kind kind = Kind::Signed;
    std::int64_t signedValue = 0;
    std::uint64_t unsignedValue = 0;
    double floatingValue = 0.0;
    std::wstring_view wideText;
    std::string_view narrowText;
    const void* pointer = nullptr;
};

namespace detail {

template <typename T>
FormatArg MakeFormatArg(const T& value) {
    using D = std::remove_cvref_t<T>;
    FormatArg arg;
    if constexpr (std::is_same_v<D, bool>) {
        arg.kind = FormatArg::Kind::Signed;
        arg.signedValue = value ? 1 : 0;
    } else if constexpr (std::is_enum_v<D>) {
        using U = std::underlying_type_t<D>;
        return MakeFormatArg(static_cast<U>(value));
    } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
        arg.kind = FormatArg::Kind::Signed;
        arg.signedValue = static_cast<std::int64_t>(value);
    } else if constexpr (std::is_integral_v<D>) {
        arg.kind = FormatArg::Kind::Unsigned;
        arg.unsignedValue = static_cast<std::uint64_t>(value);
    } else if constexpr (std::is_floating_point_v<D>) {
        arg.kind = FormatArg::Kind::Floating;
        arg.floatingValue = static_cast<double>(value);
    } else if constexpr (std::is_convertible_v<const D&, std::wstring_view>) {
        arg.kind = FormatArg::Kind::WideText;
        arg.wideText = std::wstring_view(value);
    } else if constexpr (std::is_convertible_v<const D&, std::string_view>) {
        arg.kind = FormatArg::Kind::NarrowText;
        arg.narrowText = std::string_view(value);
    } else if constexpr (std::is_pointer_v<D> || std::is_null_pointer_v<D>) {
        arg.kind = FormatArg::Kind::Pointer;
        arg.pointer = static_cast<const void*>(value);
    } else {
        static_assert(sizeof(D) == 0, "type cannot be formatted by a wide log format");
    }
    return arg;
}

}  // namespace detail

/// Formats with pre-packed arguments; empty when the format and the arguments do not agree.
std::optional<std::wstring> FormatWideArgs(std::wstring_view format, std::span<const FormatArg> args);

/// As FormatWideArgs, into out (its room kept from call to call); false on a mismatch, and out
/// then holds no useful text.
bool FormatWideArgsInto(std::wstring& out, std::wstring_view format, std::span<const FormatArg> args);

/// Formats the arguments by the Windows wide printf conventions; empty on a mismatch.
/// Texts passed as arguments must outlive the call (they are viewed, not copied).
template <typename... Args>
std::optional<std::wstring> FormatWide(std::wstring_view format, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return FormatWideArgs(format, {});
    } else {
        const FormatArg packed[] = {detail::MakeFormatArg(args)...};
        return FormatWideArgs(format, packed);
    }
}

}  // namespace Tessaly
