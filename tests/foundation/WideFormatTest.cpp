/*
 * Pins what callers of a printf-like wide formatter can rely on. FormatWide takes a format and
 * typed arguments; a formatted text is read through value(), while a refused call shows as
 * has_value() being false. The integer and string tests fix how flags, width, precision and size
 * prefixes shape the text, and the failure tests fix that a wrong type, a wrong argument count or
 * an excessive size gives no result. The last test covers FormatWideArgsInto, which writes into a
 * text the caller already holds.
 */
#include "foundation/WideFormat.h"

#include <gtest/gtest.h>

#include <string>

using Tessaly::FormatWide;

TEST(WideFormat, FollowsWindowsWideConventions) {
    const std::wstring wide = L"Кирилица";
    const std::string narrow = "Tessaly::CRegistry::ConvertParentKey";
    // In these wide formats %s takes wide text and %S takes 8-bit text, so the std::string goes to
    // %S. Swapping the two is a mismatch, not a conversion.
    EXPECT_EQ(FormatWide(L"[%s %d]>>%S()-Def", std::wstring(L"Registry"), 42, narrow).value(),
              L"[Registry 42]>>Tessaly::CRegistry::ConvertParentKey()-Def");
    EXPECT_EQ(FormatWide(L"%s|%S", wide, "abc").value(), L"Кирилица|abc");
    EXPECT_EQ(FormatWide(L"%u.%u.%u.%u", 192u, 168u, 1u, 0u).value(), L"192.168.1.0");
    EXPECT_EQ(FormatWide(L"100%% done").value(), L"100% done");
    EXPECT_EQ(FormatWide(L"%hs and %ls", "narrow", L"wide").value(), L"narrow and wide");
}

TEST(WideFormat, IntegerWidthsAreThoseOfWindows) {
    struct Case {
        const wchar_t* format;
        long long value;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"%d", -1, L"-1"},
        {L"%d", 0xC0A80100LL, L"-1062731520"},  // %d is 32 bits even when given more
        {L"%ld", 4294967295LL, L"-1"},          // long is 32 bits on Windows
        {L"%lld", 4294967296LL, L"4294967296"},
        {L"%I64d", -4294967296LL, L"-4294967296"},
        {L"%u", -1, L"4294967295"},
        {L"%x", 255, L"ff"},
        {L"%08X", 0xBEEF, L"0000BEEF"},
        {L"%5d|", 42, L"   42|"},
        {L"%-5d|", 42, L"42   |"},
        {L"%+d", 7, L"+7"},
        {L"%#x", 26, L"0x1a"},
    };
    // Each value is passed as a long long, so the size in the format alone decides how many bits
    // count. For %d, 0xC0A80100 is 3232235776; less 2^32 that gives -1062731520.
    for (const auto& c : cases) EXPECT_EQ(FormatWide(c.format, c.value).value(), c.expected) << c.format;
}

TEST(WideFormat, StringWidthAndPrecision) {
    EXPECT_EQ(FormatWide(L"[%6s]", L"ab").value(), L"[    ab]");
    EXPECT_EQ(FormatWide(L"[%-6s]", L"ab").value(), L"[ab    ]");
    EXPECT_EQ(FormatWide(L"[%.3s]", L"abcdef").value(), L"[abc]");
    EXPECT_EQ(FormatWide(L"%c%C", L'x', 'y').value(), L"xy");
    EXPECT_EQ(FormatWide(L"%.2f", 3.14159).value(), L"3.14");
}

TEST(WideFormat, MismatchesFailInsteadOfReadingTheWrongType) {
    EXPECT_FALSE(FormatWide(L"%s", 42).has_value());                     // number for a wide text
    EXPECT_FALSE(FormatWide(L"%s", "narrow").has_value());               // 8-bit text for %s
    EXPECT_FALSE(FormatWide(L"%S", std::wstring(L"wide")).has_value());  // wide text for %S
    EXPECT_FALSE(FormatWide(L"%d", L"text").has_value());
    EXPECT_FALSE(FormatWide(L"%d %d", 1).has_value());  // missing argument
    EXPECT_FALSE(FormatWide(L"%d", 1, 2).has_value());  // argument left over
    EXPECT_FALSE(FormatWide(L"trailing %").has_value());
    EXPECT_FALSE(FormatWide(L"%q", 1).has_value());
}

TEST(WideFormat, OversizedWidthOrPrecisionFailsWithoutOverflow) {
    // Digit runs far beyond an int used to overflow while they were read and could come out
    // as a small or negative field size.
    EXPECT_FALSE(FormatWide(L"%99999999999d", 1).has_value());
    // Wrapped to 32 bits this width would become 5 and look harmless, so it has to be caught
    // before any wrap.
    EXPECT_FALSE(FormatWide(L"%4294967301d", 1).has_value());  // 2^32 + 5
    EXPECT_FALSE(FormatWide(L"[%.99999999999s]", L"abc").has_value());
    // 4097 and 1048577 are each one past the limit; the accepted sizes below sit exactly on it.
    EXPECT_FALSE(FormatWide(L"%4097d", 1).has_value());
    EXPECT_FALSE(FormatWide(L"%.1048577s", L"abc").has_value());
    // The largest accepted sizes still work.
    EXPECT_EQ(FormatWide(L"%4096d", 1).value().size(), 4096u);
    EXPECT_EQ(FormatWide(L"[%.1048576s]", L"abc").value(), L"[abc]");
}

TEST(WideFormat, HasNoLengthLimit) {
    const std::wstring longText(100000, L'x');
    const auto text = FormatWide(L"<%s>", longText);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->size(), 100002u);
}

TEST(WideFormat, FormattingIntoAUsedTextReplacesIt) {
    std::wstring text(300, L'x');  // what an earlier, longer record left
    const std::wstring user = L"corp\\admin";
    const Tessaly::FormatArg args[] = {Tessaly::detail::MakeFormatArg(user), Tessaly::detail::MakeFormatArg(5)};
    // The new text is far shorter than the 300 characters already there, so any leftover tail
    // would break the comparison below.
    ASSERT_TRUE(Tessaly::FormatWideArgsInto(text, L"User: %s, %d%% done", args));
    EXPECT_EQ(text, L"User: corp\\admin, 5% done");
    EXPECT_EQ(text, Tessaly::FormatWide(L"User: %s, %d%% done", user, 5).value());
    EXPECT_FALSE(Tessaly::FormatWideArgsInto(text, L"User: %s", {}));  // a mismatch is still refused
}
