// Text that came from the network, as the probe and the watch show it.
#include "diagnostics/NetworkText.h"

#include <gtest/gtest.h>

namespace {

using Diagnostics::Printable;

TEST(NetworkTextTest, NothingAServerSentReachesATerminalAsAControlOrAReordering) {
    struct Case {
        const char* what;
        std::string bytes;
        std::wstring shown;
    };
    const std::vector<Case> cases = {
        {"plain name, backslash kept", "boot\\pxeboot.n12", L"boot\\pxeboot.n12"},
        {"terminal command and DEL", "a\x1b[2J\x7f", L"a\\x1b[2J\\x7f"},
        // The watch showed these as \n and \t before it wrote network text as the probe does.
        {"line break and tab", "b\nc\td", L"b\\x0ac\\x09d"},
        {"C1 control (CSI)", "x\xc2\x9by", L"x\\x9by"},
        // U+202E right-to-left override: "evil<RLO>fe.0" would read as "evil0.ef".
        {"right-to-left override",
         "evil\xe2\x80\xae"
         "fe.0",
         L"evil\\u202efe.0"},
        {"line separator", "one\xe2\x80\xa8two", L"one\\u2028two"},
        {"isolate and mark", "\xe2\x81\xa6x\xe2\x80\x8f", L"\\u2066x\\u200f"},
        {"other text kept", "caf\xc3\xa9 \xe2\x82\xac", L"caf\u00e9 \u20ac"},
    };
    for (const auto& c : cases) EXPECT_EQ(Printable(c.bytes), c.shown) << c.what;
    // Bytes that are not UTF-8 do not end the text.
    EXPECT_NE(Printable("\xff\xfe"
                        "after")
                  .find(L"after"),
              std::wstring::npos);
}

}  // namespace
