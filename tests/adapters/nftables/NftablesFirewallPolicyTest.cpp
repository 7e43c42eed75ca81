// The nftables reader against real rulesets loaded into a network namespace of the test's own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "adapters/nftables/FirewallRuleExpectations.h"
#include "adapters/nftables/NftablesFirewallPolicy.h"
#include "diagnostics/LogCapture.h"
#include "foundation/TextEncoding.h"
#include "platform/WindowsErrorCodes.h"
#include "support/NamedNetworkNamespace.h"
#include "support/NftRuleset.h"

namespace {

using Platform::FirewallRule;
using Platform::Linux::NftablesFirewallPolicy;
using TestSupport::Bound;
using TestSupport::kAllow;
using TestSupport::kBlock;
using TestSupport::kIn;
using TestSupport::kOut;
using TestSupport::NamedNetworkNamespace;
using TestSupport::Rule;

constexpr std::int32_t kAll = TestSupport::kAllProfiles;

class NftablesFirewallPolicyTest : public ::testing::Test {
protected:
    // A failed ASSERT returns only from this helper; the test goes on and reads whatever ruleset
    // is there. The text is printed with the failure.
    void Load(const std::string& ruleset) { ASSERT_TRUE(TestSupport::LoadNftRuleset(ruleset)) << ruleset; }

    // Each reading uses a new policy object, so nothing carries over between readings. Load has to
    // come first, because the queries fail without it. A failed step is recorded and the rules
    // gathered so far, normally none, are returned.
    std::vector<FirewallRule> ReadRules() {
        NftablesFirewallPolicy policy;
        EXPECT_EQ(policy.Load(), 0);
        std::vector<FirewallRule> rules;
        EXPECT_EQ(policy.Rules(rules), 0);
        return rules;
    }

    bool ReadEnabled() {
        NftablesFirewallPolicy policy;
        EXPECT_EQ(policy.Load(), 0);
        std::int32_t profiles = 0;
        EXPECT_EQ(policy.CurrentProfileTypes(profiles), 0);
        // nftables has no notion of profiles, so the reader reports all of them as current, and
        // asking about a single one below is enough.
        EXPECT_EQ(profiles, kAll);
        bool enabled = false;
        EXPECT_EQ(policy.FirewallEnabled(Platform::kFirewallProfilePublic, enabled), 0);
        return enabled;
    }

    // Every test gets its own namespace and so starts without rules. The rulesets loaded here do
    // not touch the firewall of the machine that runs the tests.
    NamedNetworkNamespace netns_;
};

// One rule in an input or output chain with an accept policy: the record of each PXE probe
// it decides (a rule is listed once per direction).
struct MappingCase {
    const char* label;
    const char* chain;  // "input" or "output"
    // Written without a comment; the test appends the comment "r", which is the name the expected
    // records carry.
    const char* rule;
    // Empty when the rule decides neither PXE port, or when its effect cannot be stated for them.
    std::vector<FirewallRule> expected;
};

// The fixture already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in Test a second time.
class NftablesRuleMapping : public NftablesFirewallPolicyTest, public ::testing::WithParamInterface<MappingCase> {};

TEST_P(NftablesRuleMapping, RecordsTheRuleThatDecidesEachProbe) {
    const auto& param = GetParam();
    // One table serves all cases: it holds the three sets that rules may name and both base
    // chains, which accept by default as they state no policy. The rule is then added to the chain
    // that the case chooses. The set "none" has no elements, so a match against it can succeed for
    // no packet.
    Load(std::string("table inet t {\n set pxe { type inet_service; elements = { 69, 4011 } }\n"
                     " set none { type inet_service; }\n"
                     " set lan { type ipv4_addr; flags interval; elements = { 10.0.0.0/8 } }\n"
                     " chain input { type filter hook input priority 0; }\n"
                     " chain output { type filter hook output priority 0; }\n}\n") +
         "add rule inet t " + param.chain + " " + param.rule + " comment \"r\"\n");
    EXPECT_EQ(ReadRules(), param.expected);
}

// Protocol 17 is UDP and 256 stands for any protocol. Inbound, the local port is the destination
// port; outbound, it is the source port. Ranges are split around 69 and 4011: 60-80 becomes
// 60-68,69,70-80, and "not 4011" becomes 0-68,69,70-4010,4012-65535, where 4011 is left out. A
// rule limited to some clients is recorded if it accepts or if it names the port it drops, while a
// drop for some clients without a port yields no record. An accept whose condition cannot be read
// is not taken as an allow.
INSTANTIATE_TEST_SUITE_P(
    Shapes, NftablesRuleMapping,
    ::testing::Values(
        MappingCase{"single_port_in", "input", "udp dport 69 accept", {Rule(L"r", kAllow, 17, L"69", L"*", kIn)}},
        MappingCase{
            "client_port_named_inbound", "input", "udp sport 4011 drop", {Rule(L"r", kBlock, 17, L"*", L"4011", kIn)}},
        MappingCase{"outbound_swaps_sides",
                    "output",
                    "udp sport 69 udp dport 1024-65535 accept",
                    {Rule(L"r", kAllow, 17, L"69", L"1024-65535", kOut)}},
        MappingCase{
            "anonymous_set", "input", "udp dport { 69, 4011 } accept", {Rule(L"r", kAllow, 17, L"69,4011", L"*", kIn)}},
        MappingCase{"named_set", "input", "udp dport @pxe accept", {Rule(L"r", kAllow, 17, L"69,4011", L"*", kIn)}},
        MappingCase{"empty_named_set_matches_nothing", "input", "udp dport @none drop", {}},
        // A range holding a PXE port is written around it, so the port stands as an element.
        MappingCase{"range_around_port",
                    "input",
                    "udp dport 60-80 accept",
                    {Rule(L"r", kAllow, 17, L"60-68,69,70-80", L"*", kIn)}},
        MappingCase{"negation",
                    "input",
                    "udp dport != 4011 reject",
                    {Rule(L"r", kBlock, 17, L"0-68,69,70-4010,4012-65535", L"*", kIn)}},
        MappingCase{"matches_intersect_to_neither_port", "input", "udp dport 60-80 udp dport != 69 accept", {}},
        MappingCase{"tcp_never_meets_udp", "input", "tcp dport 69 drop", {}},
        MappingCase{"portless_protocol_never_covers_ports", "input", "meta l4proto icmp drop", {}},
        MappingCase{"transport_header_of_any_protocol",
                    "input",
                    "th dport 69 accept",
                    {Rule(L"r", kAllow, 256, L"69", L"*", kIn)}},
        MappingCase{"l4proto_set_with_udp",
                    "input",
                    "meta l4proto { tcp, udp } th dport 4011 accept",
                    {Rule(L"r", kAllow, 17, L"4011", L"*", kIn)}},
        MappingCase{"protocol_only_decides_both_ports",
                    "input",
                    "ip protocol udp accept",
                    {Rule(L"r", kAllow, 17, L"*", L"*", kIn)}},
        MappingCase{"some_clients_accept_allows",
                    "input",
                    "ip saddr @lan udp dport 69 accept",
                    {Rule(L"r", kAllow, 17, L"69", L"*", kIn)}},
        MappingCase{"some_clients_drop_without_port_passes", "input", "ip saddr @lan drop", {}},
        MappingCase{"some_clients_drop_naming_port_blocks",
                    "input",
                    "iifname \"eth1\" udp dport 4011 drop",
                    {Rule(L"r", kBlock, 17, L"4011", L"*", kIn)}},
        MappingCase{"unreadable_accept_is_no_allow", "input", "meta mark 0x1 accept", {}},
        MappingCase{"unconditional_accept_stands_for_the_policy", "output", "counter accept", {}},
        MappingCase{"condition_true_for_every_client",
                    "output",
                    "oifname != \"lo\" accept",
                    {Rule(L"r", kAllow, 256, L"*", L"*", kOut)}},
        MappingCase{"loopback_and_known_connections_left_out",
                    "input",
                    "iif lo ct state established,related udp dport 69 drop",
                    {}},
        MappingCase{"verdict_map_of_ports",
                    "input",
                    "udp dport vmap { 69 : accept, 4011 : drop }",
                    {Rule(L"r", kAllow, 17, L"69", L"*", kIn), Rule(L"r", kBlock, 17, L"4011", L"*", kIn)}},
        MappingCase{"socket_owner",
                    "output",
                    "meta skuid 0 udp sport 69 drop",
                    {Bound(Rule(L"r", kBlock, 17, L"69", L"*", kOut), L"meta skuid 0")}},
        MappingCase{"cgroup",
                    "output",
                    "meta cgroup 5 accept",
                    {Bound(Rule(L"r", kAllow, 256, L"*", L"*", kOut), L"meta cgroup 5")}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(NftablesFirewallPolicyTest, QueriesFailBeforeAPolicyIsLoaded) {
    // There is deliberately no Load here. An error keeps a firewall that was not read from passing
    // for one that is switched off or has no rules.
    NftablesFirewallPolicy policy;
    std::int32_t profiles = 0;
    bool enabled = false;
    std::vector<FirewallRule> rules;
    EXPECT_NE(policy.CurrentProfileTypes(profiles), 0);
    EXPECT_NE(policy.FirewallEnabled(Platform::kFirewallProfileDomain, enabled), 0);
    EXPECT_NE(policy.Rules(rules), 0);
}

struct EnabledCase {
    const char* label;
    const char* ruleset;
    // True only if a drop or reject, as a rule or as a chain policy, can be reached from an input
    // or output hook.
    bool enabled;
};

class NftablesEnabled : public NftablesFirewallPolicyTest, public ::testing::WithParamInterface<EnabledCase> {};

TEST_P(NftablesEnabled, OnlyWhenSomethingReachableCanDropOrReject) {
    // The case with no ruleset skips the loading, so the reader meets a namespace without any
    // tables.
    if (*GetParam().ruleset != '\0') Load(GetParam().ruleset);
    EXPECT_EQ(ReadEnabled(), GetParam().enabled);
}

// Forwarded and bridged traffic does not count, even with a drop policy, and neither does a drop
// in a chain that nothing jumps to. IPv6 does count. In the last case the reader has to follow a
// map: port 22 leads to the jump, the jump to chain "deny", and only there stands the reject.
INSTANTIATE_TEST_SUITE_P(
    Rulesets, NftablesEnabled,
    ::testing::Values(
        EnabledCase{"empty", "", false},
        EnabledCase{"accepting_chains_only",
                    "table inet f {\n chain input { type filter hook input priority 0; udp dport 69 accept; }\n}\n",
                    false},
        EnabledCase{"other_hooks_and_families",
                    "table inet f {\n chain fw { type filter hook forward priority 0; policy drop; }\n}\n"
                    "table bridge b {\n chain in { type filter hook input priority 0; policy drop; }\n}\n",
                    false},
        EnabledCase{"drop_in_unreached_chain",
                    "table ip f {\n chain input { type filter hook input priority 0; }\n chain spare { drop; }\n}\n",
                    false},
        EnabledCase{"ip6_drop_policy",
                    "table ip6 f {\n chain output { type filter hook output priority 0; policy drop; }\n}\n", true},
        EnabledCase{"reject_reached_through_named_verdict_map",
                    "table inet f {\n map m { type inet_service : verdict; elements = { 22 : jump deny } }\n"
                    " chain deny { reject; }\n"
                    " chain input { type filter hook input priority 0; tcp dport vmap @m; }\n}\n",
                    true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(NftablesFirewallPolicyTest, JumpsCarryTheirConditionsAndBaseChainsRunInPriorityOrder) {
    // The late table is loaded first but has priority 10, against -10 for the early one, so the
    // order of the results must follow the priorities and not the order of the text. The rule in
    // chain "pxe" names no port at all; its ports have to come from the rule that jumps to it.
    Load(
        "table inet late {\n"
        " chain input { type filter hook input priority 10; udp dport 4011 drop comment \"late drop\"; }\n"
        "}\n"
        "table ip early {\n"
        " chain input { type filter hook input priority -10; policy drop;\n"
        "  tcp dport 22 jump ssh\n  udp dport { 69, 4011 } jump pxe\n }\n"
        " chain ssh { ip saddr 10.0.0.0/8 accept; };\n"
        " chain pxe { accept comment \"pxe\"; };\n"
        " chain output { type filter hook output priority 0; udp sport 69 goto out69; udp sport 69 drop; }\n"
        " chain out69 { ip daddr 10.0.0.0/8 accept comment \"lan\"; }\n"
        "}\n");
    // The accept of the early table passes 4011 on to the late one, which drops it. The goto
    // leaves the output chain: the drop after it is never reached, the policy accepts.
    const std::vector<FirewallRule> expected = {
        Rule(L"pxe", kAllow, 17, L"69,4011", L"*", kIn),
        Rule(L"late drop", kBlock, 17, L"4011", L"*", kIn),
        Rule(L"lan", kAllow, 17, L"69", L"*", kOut),
    };
    // Inbound 69 is accepted by "pxe" and meets no match in the late chain, whose policy accepts,
    // so it has no second record. Inbound 4011 appears twice, first accepted and then dropped. The
    // ssh accept is absent because it is reached only by TCP port 22. Outbound, "lan" takes port
    // 69 from the goto that leads to it.
    EXPECT_EQ(ReadRules(), expected);
}

TEST_F(NftablesFirewallPolicyTest, RuleWithoutCommentIsNamedByItsAddress) {
    Load("table ip filter { chain input { type filter hook input priority 0; udp dport 69 accept; }; }\n");
    const auto rules = ReadRules();
    // These two must be assertions: the lines below index the list and read the optional name,
    // which would be undefined if either were missing.
    ASSERT_EQ(rules.size(), 1u);
    ASSERT_TRUE(rules[0].name.has_value());
    const std::string name = Tessaly::ToUtf8(*rules[0].name);
    EXPECT_TRUE(name.starts_with("ip filter input handle ")) << name;
    // The prefix "ip filter input handle " is 23 characters long (3 + 7 + 6 + 7), so the number
    // starts right after it. atoi gives 0 for text that is not a number, and a real handle is
    // above 0.
    EXPECT_GT(std::atoi(name.c_str() + 23), 0) << name;
}

TEST_F(NftablesFirewallPolicyTest, IptablesLegacyRulesMakeTheReadingIncomplete) {
    // The nftables side alone allows both ports. Together with the legacy rule added next, port 69
    // is in fact dropped, so a reading from nftables only would be wrong about it.
    Load("table inet f {\n chain input { type filter hook input priority 0; udp dport { 69, 4011 } accept; }\n}\n");
    // The -w option waits for the lock on the legacy tables instead of failing when another
    // process holds it.
    ASSERT_EQ(std::system("iptables-legacy -w -A INPUT -p udp --dport 69 -j DROP"), 0);
    // The capture starts after the setup and just before the load, so the list compared below
    // holds the messages of this one failed load.
    TestSupport::LogCapture log;
    ASSERT_TRUE(log.Started());
    NftablesFirewallPolicy policy;
    EXPECT_EQ(policy.Load(), Platform::kErrorNotSupported);
    std::vector<FirewallRule> rules;
    // After a failed load the rules are withheld too; the nftables part is not handed out as if it
    // were the whole.
    EXPECT_NE(policy.Rules(rules), 0);
    const std::vector<std::string> expectedLog = {
        "NftablesFirewallPolicy::Load() the firewall cannot be read completely: iptables-legacy tables hold rules "
        "that nftables does not show (ip filter)"};
    // Compared as a whole list, so an extra message fails the test as much as a missing one. The
    // text names the legacy table at fault, here the IPv4 filter table.
    EXPECT_EQ(log.Messages(), expectedLog);

    // An empty legacy table with ACCEPT policies filters nothing; a DROP policy does.
    ASSERT_EQ(std::system("iptables-legacy -w -F INPUT"), 0);
    // The same policy object loads again and succeeds, so an earlier failure does not stick. The
    // legacy table still exists at this point; it just no longer holds a rule.
    EXPECT_EQ(policy.Load(), 0);
    // This time no rule is added, only a chain policy, and on the IPv6 side, so the reader has to
    // check both families and the policies as well as the rules.
    ASSERT_EQ(std::system("ip6tables-legacy -w -P OUTPUT DROP"), 0);
    EXPECT_EQ(policy.Load(), Platform::kErrorNotSupported);
}

}  // namespace
