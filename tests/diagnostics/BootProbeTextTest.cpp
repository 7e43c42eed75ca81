// How the probe writes waits, addresses and option bytes.
#include "diagnostics/BootProbeText.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace Diagnostics::Probe;

TEST(BootProbeTextTest, WritesWhatItFoundReadably) {
    EXPECT_EQ(Seconds(1000ms), L"1 second");
    // The unit follows the count, with a singular for exactly one second.
    EXPECT_EQ(Seconds(5000ms), L"5 seconds");
    EXPECT_EQ(Seconds(300ms), L"300 ms");
    EXPECT_EQ(ShortSeconds(300ms), L"0.3 s");
    EXPECT_EQ(ShortSeconds(2000ms), L"2 s");
    // The explicit length keeps the final zero byte, which must appear as 00; a string built from
    // the pointer alone would lose it.
    EXPECT_EQ(Hex(std::string("\x01\xab\x00", 3)), L"01ab00");
    EXPECT_EQ(Dotted(0xC0A83201), L"192.168.50.1");
    EXPECT_EQ(Dotted(0), L"") << "an address not given reads as none";
}

}  // namespace
