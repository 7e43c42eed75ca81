// The nftables reader on JSON documents as `nft -j list ruleset` prints them: no nft, no root.
// Covers what nft itself never lets through (looping or too deep jumps, oversized walks,
// documents that are no ruleset) beside the verdicts of chains reached by jumps.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/nftables/FirewallRuleExpectations.h"
#include "adapters/nftables/NftablesRuleReader.h"
#include "platform/WindowsErrorCodes.h"

namespace {

using Platform::FirewallRule;
using Platform::kErrorInvalidData;
using Platform::Linux::NftablesReading;
using Platform::Linux::ReadNftablesRuleset;
using TestSupport::Bound;
using TestSupport::kAllow;
using TestSupport::kBlock;
using TestSupport::kIn;
using TestSupport::Rule;

// The objects of one table "inet f", framed as nft frames a listing.
std::string Ruleset(const std::vector<std::string>& objects) {
    std::string text =
        R"({"nftables": [{"metainfo": {"version": "1.0.6", "release_name": "Lester Gooch #5", "json_schema_version": 1}},)"
        R"( {"table": {"family": "inet", "name": "f", "handle": 1}})";
    for (const auto& object : objects) text += ", " + object;
    return text + "]}";
}

std::string BaseChain(const std::string& name, const std::string& hook, const std::string& policy) {
    return R"({"chain": {"family": "inet", "table": "f", "name": ")" + name +
           R"(", "handle": 1, "type": "filter", "hook": ")" + hook + R"(", "prio": 0, "policy": ")" + policy + R"("}})";
}

std::string RegularChain(const std::string& name) {
    return R"({"chain": {"family": "inet", "table": "f", "name": ")" + name + R"(", "handle": 2}})";
}

std::string RuleIn(const std::string& chain, int handle, const std::string& statements) {
    return R"({"rule": {"family": "inet", "table": "f", "chain": ")" + chain + R"(", "handle": )" +
           std::to_string(handle) + R"(, "expr": [)" + statements + "]}}";
}

constexpr const char* kUdpDport69 =
    R"({"match": {"op": "==", "left": {"payload": {"protocol": "udp", "field": "dport"}}, "right": 69}})";
constexpr const char* kUdpDportPxe =
    R"({"match": {"op": "==", "left": {"payload": {"protocol": "udp", "field": "dport"}}, "right": {"set": [69, 4011]}}})";
constexpr const char* kFromLan =
    R"({"match": {"op": "==", "left": {"payload": {"protocol": "ip", "field": "saddr"}}, "right": {"prefix": {"addr": "10.0.0.0", "len": 8}}}})";

std::string Jump(const std::string& target) { return R"({"jump": {"target": ")" + target + R"("}})"; }
std::string Goto(const std::string& target) { return R"({"goto": {"target": ")" + target + R"("}})"; }

struct ReadingCase {
    const char* label;
    std::string document;
    bool enabled;
    std::vector<FirewallRule> rules;
};

void PrintTo(const ReadingCase& c, std::ostream* out) { *out << c.label; }

class NftablesRuleReading : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(NftablesRuleReading, ReadsTheVerdictsOfEachProbe) {
    const auto& param = GetParam();
    NftablesReading reading;
    ASSERT_EQ(ReadNftablesRuleset(std::string_view(param.document), reading), 0) << param.document;
    EXPECT_EQ(reading.enabled, param.enabled);
    EXPECT_EQ(reading.rules, param.rules);
}

INSTANTIATE_TEST_SUITE_P(
    Rulesets, NftablesRuleReading,
    ::testing::Values(
        ReadingCase{"no_table", R"({"nftables": [{"metainfo": {"json_schema_version": 1}}]})", false, {}},
        ReadingCase{"accepting_chain_without_rules", Ruleset({BaseChain("input", "input", "accept")}), false, {}},
        ReadingCase{"drop_policy_is_no_rule", Ruleset({BaseChain("input", "input", "drop")}), true, {}},
        ReadingCase{"drop_for_the_port",
                    Ruleset({BaseChain("input", "input", "accept"),
                             RuleIn("input", 3, std::string(kUdpDport69) + R"(, {"drop": null})")}),
                    true,
                    {Rule(L"inet f input handle 3", kBlock, 17, L"69", L"*", kIn)}},
        // The drop in the jumped-to chain ends the packet: the accept after the jump is never met.
        ReadingCase{
            "drop_in_jumped_chain_ends_the_packet",
            Ruleset({BaseChain("input", "input", "accept"), RegularChain("pxe"), RuleIn("input", 3, Jump("pxe")),
                     RuleIn("input", 4, std::string(kUdpDport69) + R"(, {"accept": null})"),
                     RuleIn("pxe", 5, std::string(kUdpDportPxe) + R"(, {"drop": null})")}),
            true,
            {Rule(L"inet f pxe handle 5", kBlock, 17, L"69,4011", L"*", kIn)}},
        ReadingCase{
            "drop_in_chain_reached_by_goto",
            Ruleset({BaseChain("input", "input", "accept"), RegularChain("pxe"), RuleIn("input", 3, Goto("pxe")),
                     RuleIn("input", 4, std::string(kUdpDport69) + R"(, {"accept": null})"),
                     RuleIn("pxe", 5, std::string(kUdpDport69) + R"(, {"drop": null})")}),
            true,
            {Rule(L"inet f pxe handle 5", kBlock, 17, L"69", L"*", kIn)}},
        // A return in the jumped-to chain hands the packet back to the rule after the jump.
        ReadingCase{"return_falls_back_to_the_caller",
                    Ruleset({BaseChain("input", "input", "drop"), RegularChain("pxe"), RuleIn("input", 3, Jump("pxe")),
                             RuleIn("input", 4, std::string(kUdpDport69) + R"(, {"accept": null})"),
                             RuleIn("pxe", 5, R"({"return": null})"),
                             RuleIn("pxe", 6, std::string(kUdpDportPxe) + R"(, {"drop": null})")}),
                    true,
                    {Rule(L"inet f input handle 4", kAllow, 17, L"69", L"*", kIn)}},
        ReadingCase{"blocklist_without_the_port_passes",
                    Ruleset({BaseChain("input", "input", "accept"), RegularChain("blocklist"),
                             RuleIn("input", 3, Jump("blocklist")),
                             RuleIn("blocklist", 4, std::string(kFromLan) + R"(, {"drop": null})")}),
                    true,
                    {}},
        ReadingCase{"rule_bound_to_a_user",
                    Ruleset({BaseChain("input", "input", "accept"),
                             RuleIn("input", 3,
                                    R"({"match": {"op": "==", "left": {"meta": {"key": "skuid"}}, "right": 0}},)"
                                    R"( {"accept": null})")}),
                    false,
                    {Bound(Rule(L"inet f input handle 3", kAllow, 256, L"*", L"*", kIn), L"meta skuid 0")}}),
    [](const auto& info) { return std::string(info.param.label); });

// A base chain "c0" jumping through a line of regular chains c1 ... c<jumps>, the last of them
// dropping the TFTP port.
// "c<n>". (Built by append: GCC 12 warns, falsely, of an overlap in `"c" + std::to_string(n)`.)
std::string ChainName(int n) { return std::string("c").append(std::to_string(n)); }

std::string JumpLine(int jumps) {
    std::vector<std::string> objects = {BaseChain("c0", "input", "accept")};
    for (int i = 1; i <= jumps; ++i) {
        objects.push_back(RegularChain(ChainName(i)));
        objects.push_back(RuleIn(ChainName(i - 1), i, Jump(ChainName(i))));
    }
    objects.push_back(RuleIn(ChainName(jumps), 1000, std::string(kUdpDport69) + R"(, {"drop": null})"));
    return Ruleset(objects);
}

// An input base chain of `jumps` jumps to one chain of `rules` counters: each of the four input
// probes (IPv4, IPv6; ports 69, 4011) visits jumps * (1 + rules) rules and is decided by none.
std::string WideWalk(int jumps, int rules) {
    std::vector<std::string> objects = {BaseChain("input", "input", "accept"), RegularChain("wide")};
    for (int i = 0; i < jumps; ++i) objects.push_back(RuleIn("input", i + 1, Jump("wide")));
    for (int i = 0; i < rules; ++i)
        objects.push_back(RuleIn("wide", jumps + i + 1, R"({"counter": {"packets": 0, "bytes": 0}})"));
    return Ruleset(objects);
}

struct CodeCase {
    const char* label;
    std::string document;
    std::int32_t code;
};

void PrintTo(const CodeCase& c, std::ostream* out) { *out << c.label; }

class NftablesRuleReaderCode : public ::testing::TestWithParam<CodeCase> {};

TEST_P(NftablesRuleReaderCode, ReturnsTheCodeAndAnEmptyReadingOnFailure) {
    const auto& param = GetParam();
    NftablesReading reading;
    reading.enabled = true;
    reading.rules.push_back(Rule(L"left over", kAllow, 17, L"69", L"*", kIn));
    EXPECT_EQ(ReadNftablesRuleset(std::string_view(param.document), reading), param.code);
    if (param.code != 0) {
        EXPECT_EQ(reading, NftablesReading());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Guards, NftablesRuleReaderCode,
    ::testing::Values(
        CodeCase{"not_json", "nftables {", kErrorInvalidData}, CodeCase{"json_array", "[1, 2]", kErrorInvalidData},
        CodeCase{"object_without_nftables", R"({"ruleset": []})", kErrorInvalidData},
        CodeCase{"nftables_not_a_list", R"({"nftables": {"table": {}}})", kErrorInvalidData},
        CodeCase{"rule_with_expr_of_wrong_shape_is_skipped",
                 Ruleset({BaseChain("input", "input", "drop"), RuleIn("input", 3, R"("accept")")}), 0},
        // The kernel allows 16 nested jumps; the reader follows as many and no more.
        CodeCase{"sixteen_nested_jumps", JumpLine(16), 0},
        CodeCase{"seventeen_nested_jumps", JumpLine(17), kErrorInvalidData},
        CodeCase{"jump_loop",
                 Ruleset({BaseChain("input", "input", "accept"), RegularChain("loop"), RuleIn("input", 3, Jump("loop")),
                          RuleIn("loop", 4, Jump("loop")), RuleIn("loop", 5, R"({"drop": null})")}),
                 kErrorInvalidData},
        // Four million rule visits for all probes together, and not one more.
        CodeCase{"walk_at_the_visit_cap", WideWalk(1000, 999), 0},
        CodeCase{"walk_over_the_visit_cap", WideWalk(1000, 1000), kErrorInvalidData}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(NftablesRuleReader, FollowsSixteenJumpsToTheDrop) {
    NftablesReading reading;
    ASSERT_EQ(ReadNftablesRuleset(std::string_view(JumpLine(16)), reading), 0);
    EXPECT_TRUE(reading.enabled);
    EXPECT_EQ(reading.rules, std::vector<FirewallRule>{Rule(L"inet f c16 handle 1000", kBlock, 17, L"69", L"*", kIn)});
}

}  // namespace
