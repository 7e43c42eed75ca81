// The rule the probe and the watch share: one server id claimed by two senders.
#include "diagnostics/ServerIdClaims.h"

#include <gtest/gtest.h>

#include "foundation/TextEncoding.h"

namespace {

using namespace Diagnostics;
using Tessaly::ToUtf8;

// Each claim is a server id, the address that sent it and the boot file offered. A server id is
// told only if it has two or more different senders; the same sender answering again does not
// count.
TEST(ServerIdClaimsTest, TellsEachServerIdWithMoreThanOneSender) {
    struct Case {
        const char* name;
        std::vector<ServerIdClaim> claims;
        // Every sentence starts with a blank, so several can follow one another; no conflict gives
        // an empty text.
        std::string said;
    };
    const std::vector<Case> cases = {
        {"nothing answered", {}, ""},
        {"one sender per server id, answering again",
         {{L"10.0.0.1", L"10.0.0.1", "a.efi"}, {L"10.0.0.3", L"10.0.0.3", ""}, {L"10.0.0.1", L"10.0.0.1", "a.efi"}},
         ""},
        {"a second sender; each sender's first answer, in the order they came",
         {{L"10.0.0.1", L"10.0.0.66", "evil.efi"},
          {L"10.0.0.1", L"10.0.0.1", ""},
          {L"10.0.0.1", L"10.0.0.66", "other.efi"},
          {L"10.0.0.1", L"10.0.0.1", "good.efi"}},
         " Two senders claim the server id 10.0.0.1: 10.0.0.66 offers evil.efi; 10.0.0.1 offers no boot file."},
        {"three senders, a file name with a control character and a right-to-left override",
         {{L"10.0.0.1", L"10.0.0.1", "good.efi"},
          {L"10.0.0.1", L"10.0.0.7", "a\x1b.efi"},
          {L"10.0.0.1", L"10.0.0.8", "b\xe2\x80\xae.efi"}},
         " Two senders claim the server id 10.0.0.1: 10.0.0.1 offers good.efi; 10.0.0.7 offers a\\x1b.efi; "
         "10.0.0.8 offers b\\u202e.efi."},
        {"two server ids, each claimed twice, in their text's order",
         {{L"10.0.0.9", L"10.0.0.9", "x"},
          {L"10.0.0.1", L"10.0.0.1", "y"},
          {L"10.0.0.9", L"10.0.0.66", "x"},
          {L"10.0.0.1", L"10.0.0.67", "z"}},
         " Two senders claim the server id 10.0.0.1: 10.0.0.1 offers y; 10.0.0.67 offers z. Two senders claim the "
         "server id 10.0.0.9: 10.0.0.9 offers x; 10.0.0.66 offers x."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared as UTF-8, where the control and override characters must appear as visible
        // escapes.
        EXPECT_EQ(ToUtf8(SharedServerIds(c.claims)), c.said);
    }
}

}  // namespace
