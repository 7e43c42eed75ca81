// The nftables reader against real rulesets loaded into a network namespace of the test's own.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/linux/NftablesFirewallPolicy.h"
#include "support/NamedNetworkNamespace.h"
#include "support/NftRuleset.h"

#include "foundation/TextEncoding.h"

namespace Platform {
// Lets gtest print a failed comparison field by field. An absent field shows as a bare dash and a
// present text is quoted, so an empty string and a missing one look different.
void PrintTo(const FirewallRule& rule, std::ostream* out) {
    const auto text = [](const std::optional<std::wstring>& value) {
        return value ? '"' + Tessaly::ToUtf8(*value) + '"' : std::string("-");
    };
    const auto number = [](const auto& value) { return value ? std::to_string(*value) : std::string("-"); };
    *out << '{' << text(rule.name) << ' ' << number(rule.enabled) << ' ' << number(rule.action) << ' '
         << text(rule.applicationName) << ' ' << number(rule.protocol) << ' ' << text(rule.localPorts) << ' '
         << text(rule.remotePorts) << ' ' << number(rule.profiles) << ' ' << number(rule.direction) << '}';
}
}  // namespace Platform

namespace {

using Platform::FirewallRule;
using Platform::Linux::NftablesFirewallPolicy;
using TestSupport::NamedNetworkNamespace;

// The profile mask expected in each rule and from CurrentProfileTypes; nftables has no profiles,
// so the reader reports the same mask throughout.
constexpr std::int32_t kAll = 7;

// Builds an expected rule with applicationName left unset; Bound fills it in. Ports are texts with
// "*" for no restriction, and protocol takes the IP number (17 for UDP, 6 for TCP, 1 for ICMP) or
// 256 where the rule matches any protocol.
FirewallRule Rule(std::wstring name, std::int32_t action, std::optional<std::int32_t> protocol, std::wstring local,
                  std::wstring remote, std::int32_t direction) {
    FirewallRule rule;
    rule.name = std::move(name);
    rule.enabled = true;
    rule.action = action;
    rule.protocol = protocol;
    rule.localPorts = std::move(local);
    rule.remotePorts = std::move(remote);
    rule.profiles = kAll;
    rule.direction = direction;
    return rule;
}

// Places the rules in two base chains of one inet table, hooked on input and output. Several rules
// in one argument must be separated by newlines, as nft expects.
std::string Ruleset(const std::string& inputRules, const std::string& outputRules) {
    return "table inet t {\n chain input { type filter hook input priority 0;\n" + inputRules +
           "\n }\n chain output { type filter hook output priority 0;\n" + outputRules + "\n }\n}\n";
}

class NftablesFirewallPolicyTest : public ::testing::Test {
protected:
    void Load(const std::string& ruleset) { ASSERT_TRUE(TestSupport::LoadNftRuleset(ruleset)) << ruleset; }

    // Each call loads a fresh policy object, so it sees the ruleset as it stands at that moment
    // and a test may change the ruleset between reads.
    std::vector<FirewallRule> ReadRules() {
        NftablesFirewallPolicy policy;
        EXPECT_EQ(policy.Load(), 0);
        std::vector<FirewallRule> rules;
        EXPECT_EQ(policy.Rules(rules), 0);
        return rules;
    }

    // Also checks on the way that the current profiles are the full mask, so asking about the
    // public profile alone is enough here.
    bool ReadEnabled() {
        NftablesFirewallPolicy policy;
        EXPECT_EQ(policy.Load(), 0);
        std::int32_t profiles = 0;
        EXPECT_EQ(policy.CurrentProfileTypes(profiles), 0);
        EXPECT_EQ(profiles, kAll);
        bool enabled = false;
        EXPECT_EQ(policy.FirewallEnabled(Platform::kFirewallProfilePublic, enabled), 0);
        return enabled;
    }

    NamedNetworkNamespace netns_;
};

struct MatchCase {
    const char* label;
    const char* chain;  // "input" or "output"
    const char* rule;
    FirewallRule expected;
};

// Joins the shared fixture with the parameter interface, so the table of cases can use the same
// Load and ReadRules helpers.
class NftablesRuleMapping : public NftablesFirewallPolicyTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(NftablesRuleMapping, DescribesOneRule) {
    const auto& param = GetParam();
    // The chains start out empty and the rule is added afterwards, so exactly one row may come
    // back. The set pxe is defined for every case, though only named_set refers to it.
    Load(std::string("table inet t {\n set pxe { type inet_service; elements = { 69, 4011 } }\n"
                     " chain input { type filter hook input priority 0; }\n"
                     " chain output { type filter hook output priority 0; }\n}\n") +
         "add rule inet t " + param.chain + " " + param.rule + " comment \"r\"\n");
    const auto rules = ReadRules();
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0], param.expected);
}

constexpr std::int32_t kIn = Platform::kFirewallDirectionInbound;
constexpr std::int32_t kOut = Platform::kFirewallDirectionOutbound;
constexpr std::int32_t kAllow = Platform::kFirewallActionAllow;
constexpr std::int32_t kBlock = Platform::kFirewallActionBlock;

// A match on the socket's user or cgroup has no program path to report, so the expected
// applicationName is the text of the match itself.
FirewallRule Bound(FirewallRule rule, std::wstring program) {
    rule.applicationName = std::move(program);
    return rule;
}

// Local and remote depend on the direction: inbound, dport is local and sport remote; outbound,
// the two swap. Port matches are worked out to plain ranges: "!= 4011" becomes 0-4010,4012-65535,
// "< 1024" becomes 0-1023, and 60-80 combined with "!= 69" becomes 60-68,70-80. Drop and reject
// both map to block. A protocol set of tcp and udp is reported as 17, while a transport header
// match without a protocol stays 256.
INSTANTIATE_TEST_SUITE_P(
    Matches, NftablesRuleMapping,
    ::testing::Values(
        MatchCase{"single_port_in", "input", "udp dport 69 accept", Rule(L"r", kAllow, 17, L"69", L"*", kIn)},
        MatchCase{"source_port_is_remote_inbound", "input", "udp sport 4011 drop",
                  Rule(L"r", kBlock, 17, L"*", L"4011", kIn)},
        MatchCase{"outbound_swaps_sides", "output", "udp sport 69 udp dport 1024-65535 accept",
                  Rule(L"r", kAllow, 17, L"69", L"1024-65535", kOut)},
        MatchCase{"anonymous_set", "input", "udp dport { 69, 4011 } accept",
                  Rule(L"r", kAllow, 17, L"69,4011", L"*", kIn)},
        MatchCase{"named_set", "input", "udp dport @pxe accept", Rule(L"r", kAllow, 17, L"69,4011", L"*", kIn)},
        MatchCase{"range", "input", "udp dport 60-80 accept", Rule(L"r", kAllow, 17, L"60-80", L"*", kIn)},
        MatchCase{"set_with_range", "input", "udp dport { 67-68, 4011 } accept",
                  Rule(L"r", kAllow, 17, L"67-68,4011", L"*", kIn)},
        MatchCase{"negation", "input", "udp dport != 4011 reject",
                  Rule(L"r", kBlock, 17, L"0-4010,4012-65535", L"*", kIn)},
        MatchCase{"comparison", "input", "udp dport < 1024 drop", Rule(L"r", kBlock, 17, L"0-1023", L"*", kIn)},
        MatchCase{"matches_intersect", "input", "udp dport 60-80 udp dport != 69 accept",
                  Rule(L"r", kAllow, 17, L"60-68,70-80", L"*", kIn)},
        MatchCase{"tcp", "input", "tcp dport 69 drop", Rule(L"r", kBlock, 6, L"69", L"*", kIn)},
        MatchCase{"any_protocol", "input", "accept", Rule(L"r", kAllow, 256, L"*", L"*", kIn)},
        MatchCase{"transport_header_any_protocol", "input", "th dport 69 accept",
                  Rule(L"r", kAllow, 256, L"69", L"*", kIn)},
        MatchCase{"l4proto_set_with_udp", "input", "meta l4proto { tcp, udp } th dport 4011 accept",
                  Rule(L"r", kAllow, 17, L"4011", L"*", kIn)},
        MatchCase{"ip_protocol", "input", "ip protocol udp accept", Rule(L"r", kAllow, 17, L"*", L"*", kIn)},
        MatchCase{"icmp", "input", "meta l4proto icmp drop", Rule(L"r", kBlock, 1, L"*", L"*", kIn)},
        MatchCase{"socket_owner", "output", "meta skuid 0 udp sport 69 drop",
                  Bound(Rule(L"r", kBlock, 17, L"69", L"*", kOut), L"meta skuid 0")},
        MatchCase{"cgroup", "output", "meta cgroup 5 drop",
                  Bound(Rule(L"r", kBlock, 256, L"*", L"*", kOut), L"meta cgroup 5")}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(NftablesFirewallPolicyTest, EmptyRulesetIsNotEnabledAndHasNoRules) {
    EXPECT_FALSE(ReadEnabled());
    EXPECT_TRUE(ReadRules().empty());
}

TEST_F(NftablesFirewallPolicyTest, EnabledOnlyByIpOrInetFilterChainsOnInputOrOutput) {
    // Each of these chains misses on one point: the first is of type nat, the second belongs to
    // ip6, the third hooks forward and the fourth is in a bridge table.
    Load("table ip nat { chain pre { type nat hook prerouting priority -100; }; }\n"
         "table ip6 f6 { chain in { type filter hook input priority 0; }; }\n"
         "table inet f { chain forwarding { type filter hook forward priority 0; }; }\n"
         "table bridge b { chain in { type filter hook input priority 0; }; }\n");
    EXPECT_FALSE(ReadEnabled());
    // An output chain alone is enough to count as enabled, even though it holds no rules.
    Load("table ip f4 { chain out { type filter hook output priority 0; }; }\n");
    EXPECT_TRUE(ReadEnabled());
}

TEST_F(NftablesFirewallPolicyTest, RegularChainsTakeTheDirectionsThatReachThem) {
    // "second" is reached from input through "first", so its rule is inbound only. "shared" is
    // reached by a jump from input and by a verdict map from output, so its rule appears twice.
    // The table named "other" has a chain also called "second", which nothing reaches: chains must
    // be looked up by table as well as by name.
    Load("table inet t {\n"
         " chain input { type filter hook input priority 0; jump shared; udp dport 69 jump first; }\n"
         " chain output { type filter hook output priority 0; udp sport vmap { 4011 : goto shared }; }\n"
         " chain first { goto second; }\n"
         " chain second { udp dport 69 drop comment \"deep\"; }\n"
         " chain shared { udp dport 4011 accept comment \"both\"; counter; return; }\n"
         " chain unused { udp dport 69 drop comment \"never reached\"; }\n"
         "}\n"
         "table ip other { chain second { udp dport 69 accept comment \"same name, other table\"; }; }\n");
    // Port 4011 is local in the inbound row and remote in the outbound one. The map's own match on
    // source port 4011 is not carried into the outbound row, whose local side stays "*". "deep"
    // comes first although input jumps to "shared" before "first", so the rows don't follow the
    // order of the jumps.
    const std::vector<FirewallRule> expected = {
        Rule(L"deep", kBlock, 17, L"69", L"*", kIn),
        Rule(L"both", kAllow, 17, L"4011", L"*", kIn),
        Rule(L"both", kAllow, 17, L"*", L"4011", kOut),
    };
    EXPECT_EQ(ReadRules(), expected);
}

TEST_F(NftablesFirewallPolicyTest, RulesThatNeverSeeAClientRequestAreLeftOut) {
    // A client's first request is a new connection that arrives on a real interface. Rules that
    // can't match one, by connection state or because they need the loopback, give no row. A
    // negation or a set that still admits new connections, such as "!= established", keeps its
    // rule, and the state match leaves no trace in the row.
    Load(Ruleset("ct state established,related accept\n ct state invalid drop\n ct state != new drop\n"
                 " iif lo accept\n iifname \"lo\" drop\n"
                 " ct state new udp dport 69 accept comment \"new\"\n ct state != established drop comment \"not est\"\n"
                 " iif != lo udp dport 4011 accept comment \"not lo\"",
                 "oif lo accept\n ct state { established, new } accept comment \"est or new\""));
    const std::vector<FirewallRule> expected = {
        Rule(L"new", kAllow, 17, L"69", L"*", kIn),
        Rule(L"not est", kBlock, 256, L"*", L"*", kIn),
        Rule(L"not lo", kAllow, 17, L"4011", L"*", kIn),
        Rule(L"est or new", kAllow, 256, L"*", L"*", kOut),
    };
    EXPECT_EQ(ReadRules(), expected);
}

TEST_F(NftablesFirewallPolicyTest, UnconditionalRuleEndsItsChain) {
    // "counter reject" matches every packet, so nothing after it in the input chain can apply. As
    // an unconditional block it gets no row of its own here, whereas the unconditional accept on
    // output is listed and then ends its chain. Rules for translated connections are left out, but
    // "!= dnat" stays.
    Load(Ruleset("udp dport 69 accept comment \"before\"\n ct status dnat accept\n"
                 " ct status != dnat udp dport 4011 drop comment \"not translated\"\n"
                 " counter reject\n udp dport 4011 accept comment \"never reached\"",
                 "accept comment \"all out\"\n udp sport 69 drop comment \"never reached\""));
    const std::vector<FirewallRule> expected = {
        Rule(L"before", kAllow, 17, L"69", L"*", kIn),
        Rule(L"not translated", kBlock, 17, L"4011", L"*", kIn),
        Rule(L"all out", kAllow, 256, L"*", L"*", kOut),
    };
    EXPECT_EQ(ReadRules(), expected);
}

TEST_F(NftablesFirewallPolicyTest, RuleWithoutCommentIsNamedByItsAddress) {
    Load("table ip filter { chain input { type filter hook input priority 0; udp dport 69 accept; }; }\n");
    const auto rules = ReadRules();
    ASSERT_EQ(rules.size(), 1u);
    // Must stop the test here if there is no name, because the next lines dereference it.
    ASSERT_TRUE(rules[0].name.has_value());
    EXPECT_TRUE(rules[0].name->starts_with(L"ip filter input handle ")) << std::string(rules[0].name->begin(), rules[0].name->end());
    // The prefix "ip filter input handle " is 23 characters long, so the rest must be the handle,
    // which the kernel assigns and the test can't know beforehand.
    EXPECT_GT(std::stoi(rules[0].name->substr(23)), 0);
}

// Only a nonzero result is required; the test does not fix which error code it is.
TEST_F(NftablesFirewallPolicyTest, QueriesFailBeforeAPolicyIsLoaded) {
    NftablesFirewallPolicy policy;
    std::int32_t profiles = 0;
    bool enabled = false;
    std::vector<FirewallRule> rules;
    EXPECT_NE(policy.CurrentProfileTypes(profiles), 0);
    EXPECT_NE(policy.FirewallEnabled(Platform::kFirewallProfileDomain, enabled), 0);
    EXPECT_NE(policy.Rules(rules), 0);
}

}  // namespace
