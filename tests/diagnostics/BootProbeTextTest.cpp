// How the probe writes waits, addresses, option bytes and text from the network.
#include "diagnostics/BootProbeText.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace Diagnostics::Probe;

TEST(BootProbeTextTest, WritesWhatItFoundReadablyAndSafely) {
    EXPECT_EQ(Seconds(1000ms), L"1 second");
    EXPECT_EQ(Seconds(5000ms), L"5 seconds");
    EXPECT_EQ(Seconds(300ms), L"300 ms");
    EXPECT_EQ(ShortSeconds(300ms), L"0.3 s");
    EXPECT_EQ(ShortSeconds(2000ms), L"2 s");
    EXPECT_EQ(Hex(std::string("\x01\xab\x00", 3)), L"01ab00");
    EXPECT_EQ(Dotted(0xC0A83201), L"192.168.50.1");
    EXPECT_EQ(Dotted(0), L"") << "an address not given reads as none";
    // Controls become \xNN; what reorders or breaks the line around it becomes \uNNNN, so a
    // name cannot be made to read as another (U+202E right-to-left override, U+2028).
    EXPECT_EQ(Printable("a\x1b[2J\x7f"), L"a\\x1b[2J\\x7f");
    EXPECT_EQ(Printable("evil\xe2\x80\xae"
                        "fe.0"),
              L"evil\\u202efe.0");
    EXPECT_EQ(Printable("one\xe2\x80\xa8two"), L"one\\u2028two");
    EXPECT_EQ(Printable("boot\\pxeboot.n12"), L"boot\\pxeboot.n12");
}

}  // namespace
