// The table of clients a watch follows: its bounds, its indexes and what it tells the sink.
#include "diagnostics/BootWatchClients.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

using namespace std::chrono_literals;
using namespace Diagnostics;
using namespace Diagnostics::Watch;

// Drives the table of followed clients directly, without frames: the tests take clients on with
// Follow, set judged and lastSeen by hand, and check which client gives way when the table is
// full. They also check that the indexes by address and by endpoint lose a client's entries
// together with the client, and that the sink hears events the bounded timeline has already let
// go. Times are offsets from kStart, so no result depends on the real clock.
constexpr Wire::MacAddress kA{0x52, 0x54, 0, 0, 0, 1};
constexpr Wire::MacAddress kB{0x52, 0x54, 0, 0, 0, 2};
constexpr Wire::MacAddress kC{0x52, 0x54, 0, 0, 0, 3};
const ProbeClock::time_point kStart{};

struct CountingSink : BootWatchSink {
    void OnEvent(const BootWatchClient&, const BootWatchEvent& event) override { whats.push_back(event.what); }
    void OnVerdict(const BootWatchClient& client) override { kinds.push_back(client.kind); }
    std::vector<std::wstring> whats;
    std::vector<VerdictKind> kinds;
};

TEST(BootWatchClientsTest, AFullTableDropsAJudgedClientFirstThenTheLeastRecentlyActive) {
    BootWatchLimits limits;
    limits.maxClients = 2;
    WatchedClients w(kStart, {}, nullptr, limits);
    Client* a = w.Follow(kA, kStart + 1s);
    w.Follow(kB, kStart + 2s);
    // kA was last seen at 3 s and kB at 2 s, so going by age alone kB would be dropped for kC. The
    // judged flag outranks age, which is why kA goes.
    a->judged = true;  // judged, though it is the more recently active one below
    a->lastSeen = kStart + 3s;
    w.Follow(kC, kStart + 4s);
    EXPECT_EQ(w.Find(KeyOf(kA)), nullptr);
    ASSERT_NE(w.Find(KeyOf(kB)), nullptr);
    EXPECT_EQ(w.dropped, 1u);

    // Among clients not judged, the one seen longest ago goes; a known client is no new one.
    EXPECT_EQ(w.Follow(kC, kStart + 5s), w.Find(KeyOf(kC)));
    EXPECT_EQ(w.dropped, 1u);
    w.Find(KeyOf(kC))->lastSeen = kStart + 5s;
    // Neither client is judged now, and kB at 2 s is older than kC at 5 s, so kB makes room.
    w.Follow(kA, kStart + 6s);
    EXPECT_EQ(w.Find(KeyOf(kB)), nullptr);
    EXPECT_EQ(w.dropped, 2u);
    std::vector<Wire::MacAddress> order;
    for (const Client* c : std::as_const(w).InOrder()) order.push_back(c->shown.mac);
    // kA lost its old place when it was dropped, so on its return it ranks behind kC.
    EXPECT_EQ(order, (std::vector<Wire::MacAddress>{kC, kA})) << "in the order first taken on";
}

TEST(BootWatchClientsTest, ADroppedClientLeavesNoIndexEntryBehind) {
    BootWatchLimits limits;
    limits.maxClients = 1;
    WatchedClients w(kStart, {}, nullptr, limits);
    Client* a = w.Follow(kA, kStart);
    w.Lease(KeyOf(kA), *a, 0xC0A83296);
    w.Lease(KeyOf(kA), *a, 0xC0A83297);  // a new lease replaces the old one
    EXPECT_EQ(w.byAddress.count(0xC0A83296), 0u);
    EXPECT_EQ(w.byAddress.at(0xC0A83297), KeyOf(kA));
    Transfer t;
    t.clientAddress = 0xC0A83297;
    t.clientPort = 2070;
    a->transfer = t;
    w.Remember(KeyOf(kA), t);
    // An endpoint another client took over since is not this client's to forget.
    w.ForgetEndpoint(KeyOf(kB), t);
    EXPECT_EQ(w.byEndpoint.size(), 1u);
    // The table has room for one client, so taking on kB drops kA, and both indexes must lose what
    // Lease and Remember entered for it.
    w.Follow(kB, kStart + 1s);
    EXPECT_TRUE(w.byAddress.empty());
    EXPECT_TRUE(w.byEndpoint.empty());
}

TEST(BootWatchClientsTest, TimelinesKeepTheNewestEventsAndTheSinkHearsEachOne) {
    BootWatchLimits limits;
    limits.maxEventsPerClient = 0;  // counts as one
    limits.maxClients = 0;
    CountingSink sink;
    WatchedClients w(kStart + 2s, {kA}, &sink, limits);
    // A bound of 0 is raised to 1, so Follow below still has room for a client.
    EXPECT_EQ(w.limits.maxClients, 1u);
    EXPECT_TRUE(w.Followed(kA));
    EXPECT_FALSE(w.Followed(kB));
    Client* a = w.Follow(kA, kStart);
    w.AddEvent(*a, kStart + 1s, L"DISCOVER", L"0.0.0.0", L"255.255.255.255", L"");
    w.AddEvent(*a, kStart + 3500ms, L"OFFER", L"192.168.50.1", L"255.255.255.255", L"");
    ASSERT_EQ(a->shown.events.size(), 1u);
    EXPECT_EQ(a->shown.events[0].what, L"OFFER");
    // The watch starts at 2 s here, so an event at 3.5 s stands at 1.5 s on the timeline.
    EXPECT_DOUBLE_EQ(a->shown.events[0].t, 1.5);
    EXPECT_EQ(a->shown.droppedEvents, 1u);
    EXPECT_EQ(a->lastSeen, kStart + 3500ms);
    EXPECT_EQ(sink.whats, (std::vector<std::wstring>{L"DISCOVER", L"OFFER"}));
    EXPECT_DOUBLE_EQ(w.Seconds(kStart), 0.0) << "a frame from before the start counts from it";

    w.Verdict(*a, kStart + 1h);
    EXPECT_TRUE(a->judged);
    EXPECT_EQ(sink.kinds, (std::vector<VerdictKind>{VerdictKind::Failure}));
}

}  // namespace
