// How the watch writes addresses, counts and text that came from the network.
#include "diagnostics/BootWatchText.h"

#include <gtest/gtest.h>

namespace {

using namespace Diagnostics::Watch;

TEST(BootWatchTextTest, WritesWhatItSawReadablyAndSafely) {
    EXPECT_EQ(Dotted(0xC0A83201), L"192.168.50.1");
    EXPECT_EQ(Endpoint(0xC0A83296, 2070), L"192.168.50.150:2070");
    EXPECT_EQ(Hex32(0xAB), L"0x000000ab");
    EXPECT_EQ(Plural(1, L"block", L"blocks"), L"1 block");
    EXPECT_EQ(Plural(0, L"block", L"blocks"), L"0 blocks");
    // A server's bytes never reach a terminal as controls: escape sequences and line breaks
    // are shown, and text that is not UTF-8 does not end the text.
    EXPECT_EQ(Shown("a\x1b[2Jb\nc"), L"a\\x1b[2Jb\\nc");
    EXPECT_EQ(Shown("boot\\pxe.0"), L"boot\\pxe.0");
    EXPECT_FALSE(Shown("\xff\xfe"
                       "after")
                     .empty());
    EXPECT_NE(Shown("\xff\xfe"
                    "after")
                  .find(L"after"),
              std::wstring::npos);
}

}  // namespace
