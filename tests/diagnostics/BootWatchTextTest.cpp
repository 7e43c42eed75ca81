// How the watch writes addresses, endpoints and counts.
#include "diagnostics/BootWatchText.h"

#include <gtest/gtest.h>

namespace {

using namespace Diagnostics::Watch;

// Pins the exact text the formatting helpers return; an address is written from its highest byte,
// so 0xC0 gives the leading 192.
TEST(BootWatchTextTest, WritesWhatItSawReadably) {
    EXPECT_EQ(Dotted(0xC0A83201), L"192.168.50.1");
    EXPECT_EQ(Endpoint(0xC0A83296, 2070), L"192.168.50.150:2070");
    // Padded with zeros to eight lowercase digits.
    EXPECT_EQ(Hex32(0xAB), L"0x000000ab");
    EXPECT_EQ(Plural(1, L"block", L"blocks"), L"1 block");
    // Zero takes the plural form.
    EXPECT_EQ(Plural(0, L"block", L"blocks"), L"0 blocks");
}

}  // namespace
