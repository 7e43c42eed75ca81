// What one match of a rule says about a PXE probe's packets, match by match, in the JSON
// that `nft -j list ruleset` prints.
#include "adapters/nftables/NftablesProbeMatch.h"

#include <gtest/gtest.h>

#include <string>

using namespace Platform::Linux::Nftables;
using nlohmann::json;

namespace {

const json kDocument = json::parse(R"({"nftables": [
  {"table": {"family": "inet", "name": "filter"}},
  {"chain": {"family": "inet", "table": "filter", "name": "input", "hook": "input", "prio": 0, "policy": "accept"}},
  {"set": {"family": "inet", "table": "filter", "name": "local", "type": "ipv4_addr", "elem": ["127.0.0.1"]}},
  {"set": {"family": "inet", "table": "filter", "name": "lan", "type": "ipv4_addr",
           "elem": [{"prefix": {"addr": "10.0.0.0", "len": 8}}]}}
]})");

// As nft prints it: numbers come back unsigned from the parse, as in a real listing.
json Match(const std::string& op, json left, json right) {
    return json::parse(json{{"op", op}, {"left", left}, {"right", right}}.dump());
}
json Payload(const std::string& protocol, const std::string& field) {
    return {{"payload", {{"protocol", protocol}, {"field", field}}}};
}
json Meta(const std::string& key) { return {{"meta", {{"key", key}}}}; }
json Ct(const std::string& key) { return {{"ct", {{"key", key}}}}; }

struct MatchCase {
    const char* what;
    Probe probe;
    json match;
    Judgement judgement;
};

const Probe kTftpIn{Hook::Input, 69, false};
const Probe kProxyIn{Hook::Input, 4011, false};
const Probe kTftpOut{Hook::Output, 69, false};
const Probe kTftpInV6{Hook::Input, 69, true};

TEST(NftablesProbeMatch, EachMatchJudgesTheProbesPackets) {
    const Ruleset ruleset(kDocument);
    const Chain& chain = *ruleset.BaseChains().at(0);
    const MatchCase cases[] = {
        {"its own local port", kTftpIn, Match("==", Payload("udp", "dport"), 69), Judgement::Yes},
        {"another local port", kProxyIn, Match("==", Payload("udp", "dport"), 69), Judgement::No},
        {"all local ports but another", kTftpIn, Match("!=", Payload("udp", "dport"), 4011), Judgement::Yes},
        {"a range of local ports", kTftpIn, Match("==", Payload("th", "dport"), {{"range", {67, 70}}}), Judgement::Yes},
        {"a local port below", kTftpIn, Match("<", Payload("udp", "dport"), 69), Judgement::No},
        {"the local port on the way out", kTftpOut, Match("==", Payload("udp", "sport"), 69), Judgement::Yes},
        {"the client's port", kTftpIn, Match("==", Payload("udp", "sport"), 68), Judgement::Partial},
        {"every client port", kTftpIn, Match(">=", Payload("udp", "sport"), 0), Judgement::Yes},
        {"a TCP header", kTftpIn, Match("==", Payload("tcp", "dport"), 69), Judgement::No},
        {"raw payload offsets", kTftpIn, Match("==", json{{"payload", {{"base", "th"}, {"offset", 16}}}}, 1),
         Judgement::Unreadable},
        {"the loopback address", kTftpIn, Match("==", Payload("ip", "saddr"), "127.0.0.1"), Judgement::No},
        {"all but loopback", kTftpIn,
         Match("!=", Payload("ip", "saddr"), {{"prefix", {{"addr", "127.0.0.0"}, {"len", 8}}}}), Judgement::Yes},
        {"a named set of loopback", kTftpIn, Match("==", Payload("ip", "saddr"), "@local"), Judgement::No},
        {"a named set of clients", kTftpIn, Match("==", Payload("ip", "saddr"), "@lan"), Judgement::Partial},
        {"an IPv6 header on IPv4", kTftpIn, Match("==", Payload("ip6", "saddr"), "::1"), Judgement::No},
        {"the protocol UDP", kTftpIn, Match("==", Meta("l4proto"), "udp"), Judgement::Yes},
        {"the protocol TCP", kTftpIn, Match("==", Meta("l4proto"), "tcp"), Judgement::No},
        {"the family", kTftpInV6, Match("==", Meta("nfproto"), "ipv6"), Judgement::Yes},
        {"the loopback interface", kTftpIn, Match("==", Meta("iifname"), "lo"), Judgement::No},
        {"all but the loopback interface", kTftpIn, Match("!=", Meta("iifname"), "lo"), Judgement::Yes},
        {"another interface", kTftpIn, Match("==", Meta("iifname"), "eth0"), Judgement::Partial},
        {"a new connection", kTftpIn, Match("in", Ct("state"), "new"), Judgement::Yes},
        {"established or related", kTftpIn, Match("in", Ct("state"), json::array({"established", "related"})),
         Judgement::No},
        {"a mark", kTftpIn, Match("==", Meta("mark"), 1), Judgement::Unreadable},
        {"a random share", kTftpIn, Match("<", Meta("random"), 100), Judgement::Partial},
    };
    for (const auto& c : cases) {
        const ProbeMatch match(ruleset, c.probe);
        Conditions conditions;
        EXPECT_EQ(static_cast<int>(match.Judge(c.match, chain, conditions)), static_cast<int>(c.judgement)) << c.what;
    }
}

TEST(NftablesProbeMatch, AMatchRecordsWhatItNarrows) {
    const Ruleset ruleset(kDocument);
    const Chain& chain = *ruleset.BaseChains().at(0);
    const ProbeMatch match(ruleset, kTftpIn);

    Conditions ports;
    ASSERT_EQ(Judgement::Yes, match.Judge(Match("==", Payload("udp", "dport"), {{"set", {69, 4011}}}), chain, ports));
    EXPECT_TRUE(ports.localPort.constrained);
    EXPECT_TRUE(ports.localPort.Contains(4011));
    EXPECT_FALSE(ports.localPort.Contains(70));
    EXPECT_FALSE(ports.protocol.Covers(kMaxProtocol));  // a udp header selects UDP

    Conditions owner;
    ASSERT_EQ(Judgement::Yes, match.Judge(Match("==", Meta("skuid"), 1000), chain, owner));
    ASSERT_EQ(Judgement::Yes, match.Judge(Match("!=", Meta("skgid"), 0), chain, owner));
    EXPECT_EQ("meta skuid 1000, meta skgid != 0", owner.binding);
}

TEST(NftablesProbeMatch, AMapKeyGivesTheProbesOwnValue) {
    const Ruleset ruleset(kDocument);
    Conditions conditions;
    const auto local = ProbeMatch(ruleset, kTftpOut).ProbeValue(Payload("udp", "sport"), conditions);
    EXPECT_EQ(Judgement::Yes, local.judgement);
    EXPECT_EQ(69u, local.value.value_or(0));
    EXPECT_TRUE(local.localPort);

    const auto remote = ProbeMatch(ruleset, kTftpOut).ProbeValue(Payload("udp", "dport"), conditions);
    EXPECT_EQ(Judgement::Partial, remote.judgement);
    EXPECT_FALSE(remote.value);

    const auto address = ProbeMatch(ruleset, kTftpIn).ProbeValue(Payload("ip", "saddr"), conditions);
    EXPECT_EQ(Judgement::Partial, address.judgement);
    EXPECT_TRUE(address.address);

    EXPECT_EQ(Judgement::No, ProbeMatch(ruleset, kTftpIn).ProbeValue(Payload("ip6", "nexthdr"), conditions).judgement);
    EXPECT_EQ(17u, ProbeMatch(ruleset, kTftpIn).ProbeValue(Meta("l4proto"), conditions).value.value_or(0));
    EXPECT_EQ(8u, ProbeMatch(ruleset, kTftpIn).ProbeValue(Ct("state"), conditions).value.value_or(0));
    EXPECT_EQ(Judgement::Unreadable, ProbeMatch(ruleset, kTftpIn).ProbeValue(Meta("mark"), conditions).judgement);
}

}  // namespace
