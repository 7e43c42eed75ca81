// The ruleset listing as the reader indexes it, and the values its set expressions stand for.
#include "adapters/nftables/NftablesRuleset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Platform::Linux::Nftables;
using nlohmann::json;

namespace {

std::vector<std::pair<std::uint32_t, std::uint32_t>> Pairs(const RangeList& ranges) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    for (const auto& range : ranges) pairs.emplace_back(range.low, range.high);
    return pairs;
}
using P = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

TEST(NftablesRuleset, RangesIntersectAndComplement) {
    EXPECT_EQ((P{{5, 10}, {20, 25}}), Pairs(Intersect({{0, 10}, {20, 30}}, {{5, 25}})));
    EXPECT_EQ(P{}, Pairs(Intersect({{0, 4}}, {{5, 9}})));
    EXPECT_EQ((P{{0, 68}, {70, 4010}, {4012, 65535}}), Pairs(Complement({{4011, 4011}, {69, 69}}, kMaxPort)));
    EXPECT_EQ(P{}, Pairs(Complement({{0, 65535}}, kMaxPort)));
    EXPECT_EQ((P{{0, 65535}}), Pairs(Complement({}, kMaxPort)));
    EXPECT_TRUE(RangesCover({{0, 100}, {101, 65535}}, kMaxPort));
    EXPECT_FALSE(RangesCover({{0, 100}, {102, 65535}}, kMaxPort));
    EXPECT_TRUE(RangesContain({{60, 70}}, 69));
    EXPECT_FALSE(RangesContain({{60, 68}}, 69));
}

TEST(NftablesRuleset, ChainsAndSetsAreFoundInTheirOwnTableAndBaseChainsRunByPriority) {
    // The ruleset points into the document, which must outlive it.
    const json document = json::parse(R"({"nftables": [
      {"chain": {"family": "inet", "table": "a", "name": "late", "hook": "input", "prio": 10, "policy": "drop"}},
      {"chain": {"family": "inet", "table": "a", "name": "early", "hook": "input", "prio": -10}},
      {"chain": {"family": "inet", "table": "a", "name": "helper"}},
      {"chain": {"family": "bridge", "table": "b", "name": "in", "hook": "input", "prio": -100}},
      {"chain": {"family": "ip", "table": "c", "name": "fwd", "hook": "forward", "prio": 0}},
      {"set": {"family": "inet", "table": "a", "name": "ports", "elem": [69, {"range": [4000, 4020]}]}},
      {"rule": {"family": "inet", "table": "a", "chain": "helper", "expr": [{"accept": null}]}},
      {"rule": {"family": "inet", "table": "a", "chain": "nowhere", "expr": [{"accept": null}]}}
    ]})");
    const Ruleset ruleset(document);
    // Only input and output chains of the host families are base chains of the reading.
    ASSERT_EQ(2u, ruleset.BaseChains().size());
    EXPECT_EQ("early", ruleset.BaseChains()[0]->name);
    EXPECT_EQ("late", ruleset.BaseChains()[1]->name);
    EXPECT_TRUE(ruleset.BaseChains()[1]->dropPolicy);

    const Chain& early = *ruleset.BaseChains()[0];
    const Chain* helper = ruleset.FindChain(early, "helper");
    ASSERT_NE(nullptr, helper);
    EXPECT_EQ(1u, helper->rules.size());
    EXPECT_EQ(nullptr, ruleset.FindChain(early, "in"));  // another table's chain

    RangeList values;
    ASSERT_TRUE(AppendRanges("@ports", ruleset, early, ParseNumber, values));
    EXPECT_EQ((P{{69, 69}, {4000, 4020}}), Pairs(values));
    EXPECT_FALSE(ruleset.NamedSet(early, "@missing"));
    values.clear();
    EXPECT_FALSE(AppendRanges("@missing", ruleset, early, ParseNumber, values));
}

TEST(NftablesRuleset, AMatchLetsThroughTheValuesItsOperatorSays) {
    const json document = json::parse(R"({"nftables": [{"chain": {"family": "ip", "table": "t", "name": "c"}}]})");
    const Ruleset ruleset(document);
    Chain table;
    table.family = "ip";
    table.table = "t";
    const Chain& chain = *ruleset.FindChain(table, "c");
    const auto values = [&](const std::string& op, const json& right) {
        // Through text, so that numbers are unsigned as in a real listing.
        const json match = json::parse(json{{"op", op}, {"right", right}}.dump());
        return MatchedValues(match, ruleset, chain, ParseNumber, kMaxPort);
    };
    EXPECT_EQ((P{{69, 69}}), Pairs(*values("==", 69)));
    EXPECT_EQ((P{{0, 68}, {70, 65535}}), Pairs(*values("!=", 69)));
    EXPECT_EQ((P{{0, 1023}}), Pairs(*values("<", 1024)));
    EXPECT_EQ((P{{1024, 65535}}), Pairs(*values(">=", 1024)));
    EXPECT_EQ(P{}, Pairs(*values(">", 65535)));
    EXPECT_FALSE(values("&", 1));                    // bit operations cannot be read
    EXPECT_FALSE(values("<", json::array({1, 2})));  // a bound is one value
    EXPECT_EQ((P{{6, 6}, {17, 17}}), Pairs(*MatchedValues({{"op", "in"}, {"right", {{"set", {"tcp", "udp"}}}}}, ruleset,
                                                          chain, ProtocolNumber, kMaxProtocol)));
    EXPECT_EQ(std::optional<std::uint32_t>(8), ConntrackState("new"));
    EXPECT_EQ(std::optional<std::uint32_t>(0x86dd), EtherType("ip6"));
    EXPECT_FALSE(ParseNumber("69x"));
}

TEST(NftablesRuleset, LoopbackIsToldApartFromClients) {
    EXPECT_TRUE(IsLoopbackAddress("127.0.0.1", 32));
    EXPECT_TRUE(IsLoopbackAddress("127.0.0.0", 8));
    EXPECT_FALSE(IsLoopbackAddress("127.0.0.0", 7));  // holds 126/8 as well
    EXPECT_TRUE(IsLoopbackAddress("::1", 128));
    EXPECT_FALSE(IsLoopbackAddress("10.0.0.1", 32));
    EXPECT_FALSE(IsLoopbackAddress("lo", 128));
}

}  // namespace
