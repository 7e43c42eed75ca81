/*
 * Pins down the conversions between wide text, UTF-8 and UTF-16 little-endian bytes, including
 * malformed and cut-off input, and the escaping of control characters in both the wide and the
 * UTF-8 form.
 */
#include "foundation/TextEncoding.h"

#include <gtest/gtest.h>

using namespace Tessaly;

TEST(TextEncoding, Utf8RoundTripsEveryPlane) {
    const std::wstring text = L"ascii Кириллица 中文 \U0001F600";
    EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
    EXPECT_EQ(ToUtf8(L"Ж"), "\xD0\x96");
    EXPECT_EQ(ToUtf8(L"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST(TextEncoding, MalformedUtf8BecomesReplacementCharacters) {
    EXPECT_EQ(FromUtf8("a\xC3"), L"a\uFFFD");          // truncated sequence at the end
    // Each byte of the refused pair gets its own replacement character.
    EXPECT_EQ(FromUtf8("\xC0\xAF"), L"\uFFFD\uFFFD");  // overlong '/'
    EXPECT_EQ(FromUtf8("\xFFz"), L"\uFFFDz");
}

TEST(TextEncoding, Utf16CountsAreThoseOfWindows) {
    EXPECT_EQ(Utf16Length(L"abc"), 3u);
    EXPECT_EQ(Utf16Length(L"\U0001F600"), 2u);  // a surrogate pair
    // The flag appends a terminator: three units and the terminator make 8 bytes.
    const auto bytes = ToUtf16LeBytes(L"A\U0001F600", true);
    ASSERT_EQ(bytes.size(), 8u);  // A, high, low, terminator
    EXPECT_EQ(bytes[0], 'A');
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(FromUtf16LeBytes(bytes.data(), bytes.size()), L"A\U0001F600");
}

TEST(TextEncoding, Utf16DecodingStopsAtTheTerminatorAndTheEnd) {
    const std::uint8_t bytes[] = {'a', 0, 'b', 0, 0, 0, 'c', 0};
    EXPECT_EQ(FromUtf16LeBytes(bytes, sizeof bytes), L"ab");
    // Three bytes hold one whole unit, 'a'; the lone 'b' byte is dropped.
    EXPECT_EQ(FromUtf16LeBytes(bytes, 3), L"a");  // an odd last byte is not half a unit
}

TEST(TextEncoding, ControlCharactersAreEscapedAndEverythingElseKept) {
    // Newline, carriage return and tab get their short escapes, other controls \x and two digits.
    // U+00A0 lies just past the C1 range and stays.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"admin", L"admin"},
        {L"a\nb", L"a\\nb"},
        {L"a\r\n[info] : forged", L"a\\r\\n[info] : forged"},
        {L"tab\there", L"tab\\there"},
        {L"\x1b[31mred", L"\\x1b[31mred"},  // a terminal command
        {std::wstring(L"nul\0x", 5), L"nul\\x00x"},
        {L"del\x7f", L"del\\x7f"},
        {L"c1\x85line\x9b", L"c1\\x85line\\x9b"},                    // NEL and CSI of the C1 set
        {L"C:\\Program Files\\Agent", L"C:\\Program Files\\Agent"},  // backslashes stay as they are
        {L"Жёлтый \U0001F600 \u00a0", L"Жёлтый \U0001F600 \u00a0"},
    };
    for (const auto& [text, escaped] : cases) {
        EXPECT_EQ(EscapeControlCharacters(text), escaped) << ToUtf8(escaped);
        // U+0085 is two bytes in UTF-8, C2 85, yet must come out as the single escape \x85.
        EXPECT_EQ(EscapeControlCharactersUtf8(ToUtf8(text)), ToUtf8(escaped)) << ToUtf8(escaped);
    }
}
