// The firewall check: on real nftables rulesets in a network namespace of the test's own,
// and the rule matching on rule properties that nftables cannot produce.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "VerdictExpectations.h"
#include "adapters/nftables/NftablesFirewallPolicy.h"
#include "diagnostics/FirewallCheck.h"
#include "support/NamedNetworkNamespace.h"
#include "support/NftRuleset.h"

#include "foundation/TextEncoding.h"

using namespace Diagnostics;

// Quotes all six texts in the order the record declares them, so an empty column shows as "" and
// can be told from one that says All Ports.
void PrintTo(const FirewallRuleRecord& record, std::ostream* out) {
    *out << '{';
    for (const auto* field : {&record.name, &record.protocol, &record.profiles, &record.localPorts, &record.remotePorts,
                              &record.direction}) {
        *out << '"' << Tessaly::ToUtf8(*field) << "\" ";
    }
    *out << '}';
}

namespace {

using TestSupport::ExpectVerdict;

using Platform::FirewallRule;
using TestSupport::NamedNetworkNamespace;

// The profile text expected on rows that come from nftables rules. Rules built by AllowRule below
// give a different text, since they set two profiles.
const std::wstring kAllProfiles = L"Domain, Private, Public";

// Builds an expected row. The profiles go in third place, between protocol and local ports, to
// follow the record's field order; the fields are all wide strings, so two swapped arguments would
// still compile and show up as a failed comparison.
FirewallRuleRecord Record(std::wstring name, std::wstring protocol, std::wstring local, std::wstring remote,
                          std::wstring direction) {
    return {std::move(name),  std::move(protocol), kAllProfiles,
            std::move(local), std::move(remote),   std::move(direction)};
}

/// A table with an inbound filter chain that drops by default and an outbound one that
/// accepts, the given rules added to them.
std::string Ruleset(const std::string& inputRules, const std::string& outputRules) {
    // The output chain names no policy, which nftables takes as accept. With empty outputRules the
    // host lets replies out, yet the check still reports the outbound rules as missing, because it
    // looks for allow rules and not for the chain's policy.
    return "table inet pxe {\n"
           " chain input { type filter hook input priority 0; policy drop;\n" +
           inputRules + "\n }\n chain output { type filter hook output priority 0;\n" + outputRules + "\n }\n}\n";
}

// Gives a test its own namespace and an empty store. Both last for the whole test, so a test that
// loads several rulesets has to put "flush ruleset" before the later ones, and has to reset store_
// itself when earlier rows would disturb the next case.
class FirewallCheckTest : public ::testing::Test {
protected:
    // A fatal assertion ends just the function it stands in. After a failed load the test is
    // marked as failed, but its body goes on with whatever rules the namespace holds.
    void Load(const std::string& ruleset) { ASSERT_TRUE(TestSupport::LoadNftRuleset(ruleset)) << ruleset; }

    // A new policy object per call means the verdict comes from the ruleset loaded at that moment.
    // The store is carried over, so lists that a check doesn't reach keep their earlier rows.
    DiagnosticResult Check() {
        Platform::Linux::NftablesFirewallPolicy policy;
        return CheckFirewall(store_, policy);
    }

    NamedNetworkNamespace netns_;
    DiagnosticStore store_;
};

TEST_F(FirewallCheckTest, NoRulesetMeansFirewallOffAndKeepsEarlierLists) {
    // The lists start with one and two rows, so clearing, swapping or refilling them would change
    // a size. When the firewall is off the check returns before it touches either list.
    const auto earlier = Record(L"earlier", L"UDP", L"69", L"", L"Inbound Rule");
    store_.blockingRules = {earlier};
    store_.allowingRules = {earlier, earlier};

    const auto result = Check();

    ExpectVerdict(result, VerdictKind::Success, L"Success",
                  L"Firewall Not Enabled for Currently Active Network Profiles");
    // A code other than 0 doesn't mean failure: 100 accompanies this Success verdict.
    EXPECT_EQ(result.code, 100);
    EXPECT_EQ(store_.blockingRules, std::vector{earlier});
    EXPECT_EQ(store_.allowingRules.size(), 2u);
}

TEST_F(FirewallCheckTest, BlockRuleForTftpFails) {
    // One rule for one of the two PXE ports is enough for the Failure verdict; 4011 isn't
    // mentioned in this ruleset at all.
    Load(Ruleset("udp dport 69 drop comment \"Block TFTP\"", ""));
    store_.allowingRules = {Record(L"earlier", L"UDP", L"69", L"", L"Inbound Rule")};

    ExpectVerdict(Check(), VerdictKind::Failure, L"Firewall Blocked the PXE Server",
                  L"PXE Server is blocked by firewall");
    // No source port given means all remote ports; the rule is still one row, port 69 its own.
    const std::vector<FirewallRuleRecord> expected = {
        Record(L"Block TFTP", L"UDP", L"69", L"All Ports", L"Inbound Rule"),
    };
    EXPECT_EQ(store_.blockingRules, expected);
    EXPECT_EQ(store_.allowingRules.size(), 1u) << "the allow rules are not read once a block rule is found";
}

TEST_F(FirewallCheckTest, ProgramBoundAndTcpBlockRulesAreIgnored) {
    // The skuid and skgid rules bind to the owner of a socket and so don't speak for the PXE
    // server in general, and the TCP drop concerns another protocol. What is left are the accepts:
    // inbound by destination port and outbound by source port, since the server answers from its
    // own ports.
    Load(Ruleset("udp dport 69 meta skuid 0 drop\n tcp dport { 69, 4011 } drop\n udp dport { 69, 4011 } accept",
                 "meta skgid 0 udp sport 4011 reject\n udp sport { 69, 4011 } accept"));

    const auto result = Check();

    EXPECT_TRUE(store_.blockingRules.empty());
    ExpectVerdict(result, VerdictKind::Success, L"Success", L"Imrova PXE Server is not blocked by the firewall");
}

TEST_F(FirewallCheckTest, UsualStatefulFirewallWithPxeRulesPasses) {
    // Connection-state and loopback rules do not decide on a client's request.
    Load(
        Ruleset("ct state invalid drop\n ct state established,related accept\n iif lo accept\n"
                " udp dport { 69, 4011 } accept",
                "udp sport { 69, 4011 } accept"));

    ExpectVerdict(Check(), VerdictKind::Success, L"Success", L"Imrova PXE Server is not blocked by the firewall");
    EXPECT_TRUE(store_.blockingRules.empty());
    // The ruleset holds four accept rules, but the ones for tracked connections and loopback give
    // no row. A count of 4 would mean they were taken for rules that open all ports.
    EXPECT_EQ(store_.allowingRules.size(), 2u);  // one row per rule
}

/// A firewalld-style ruleset: zone chains reached through jumps and gotos, and a closing
/// reject in the base chain instead of a drop policy.
std::string ZonedRuleset(const std::string& zoneAllowRules) {
    // A client's packet runs from filter_INPUT by jump to filter_INPUT_ZONES, by goto to
    // filter_IN_public and by jump to filter_IN_public_allow. If nothing there accepts it, it
    // comes back to filter_INPUT, because a goto leaves no return point in the chain it was used
    // in, and meets the closing reject. The outbound side has its accept for both ports built in,
    // so zoneAllowRules alone decides the verdict.
    return "table inet firewalld {\n"
           " chain filter_INPUT { type filter hook input priority 10; policy accept;\n"
           "  ct state { established, related } accept\n  ct status dnat accept\n  iifname \"lo\" accept\n"
           "  ct state invalid drop\n  jump filter_INPUT_ZONES\n  reject with icmpx admin-prohibited\n }\n"
           " chain filter_OUTPUT { type filter hook output priority 10; policy accept;\n"
           "  oifname \"lo\" accept\n  jump filter_OUTPUT_POLICIES\n }\n"
           " chain filter_INPUT_ZONES { goto filter_IN_public; }\n"
           " chain filter_IN_public { jump filter_IN_public_allow; meta l4proto { icmp, ipv6-icmp } accept; }\n"
           " chain filter_IN_public_allow {\n" +
           zoneAllowRules +
           "\n }\n"
           " chain filter_OUTPUT_POLICIES { udp sport { 69, 4011 } accept; }\n"
           "}\n";
}

TEST_F(FirewallCheckTest, ZonedFirewallWithClosingRejectIsJudgedByItsAllowRules) {
    // An accept for TCP 22 covers neither port. The status is still "Firewall Rules Missing" and
    // not the plain "Warning", since the outbound rule has already given a row.
    Load(ZonedRuleset("tcp dport 22 accept"));
    ExpectVerdict(Check(), VerdictKind::Warning, L"Firewall Rules Missing",
                  L"Inbound rule for \"UDP Protocol\" PORT 4011 is Missing, "
                  L"Inbound rule for \"UDP Protocol\" PORT 69 is Missing");
    // The closing reject names no port and acts as the chain's default, so it mustn't be listed as
    // a rule that blocks PXE.
    EXPECT_TRUE(store_.blockingRules.empty());

    // The flush is needed because nftables adds to chains that already exist: the new rules would
    // otherwise join those of the first load.
    Load("flush ruleset\n" + ZonedRuleset("tcp dport 22 accept\n udp dport 69 accept\n udp dport 4011 accept"));
    ExpectVerdict(Check(), VerdictKind::Success, L"Success", L"Imrova PXE Server is not blocked by the firewall");
}

TEST_F(FirewallCheckTest, ListedPortsInboundAndAllPortsOutboundCoverEverything) {
    // The outbound rule names a protocol and no port, so both of its port columns read All Ports,
    // and that covers 69 and 4011 together.
    Load(Ruleset("udp dport { 69, 4011 } accept comment \"PXE in\"", "meta l4proto udp accept comment \"UDP out\""));

    ExpectVerdict(Check(), VerdictKind::Success, L"Success", L"Imrova PXE Server is not blocked by the firewall");
    const std::vector<FirewallRuleRecord> expected = {
        Record(L"PXE in", L"UDP", L"69,4011", L"All Ports", L"Inbound Rule"),
        Record(L"UDP out", L"UDP", L"All Ports", L"All Ports", L"Outbound Rule"),
    };
    EXPECT_EQ(store_.allowingRules, expected);
    EXPECT_TRUE(store_.blockingRules.empty());
}

TEST_F(FirewallCheckTest, MissingAllowRulesAreNamedByDirectionAndPort) {
    struct Case {
        std::string inputRules;
        std::wstring missing;
    };
    // Coverage is worked out per port and direction. With just 69 open inbound, 4011 lacks both
    // directions and is reported as "Inbound & Outbound", while 69 lacks the outbound one. In the
    // text 4011 comes before 69.
    const Case cases[] = {
        {"udp dport 69 accept\n udp dport 4011 accept",
         L"Outbound rule for \"UDP Protocol\" PORT 4011 is Missing, "
         L"Outbound rule for \"UDP Protocol\" PORT 69 is Missing"},
        {"udp dport 69 accept",
         L"Inbound & Outbound rules for \"UDP Protocol\" PORT 4011 is Missing, "
         L"Outbound rule for \"UDP Protocol\" PORT 69 is Missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inputRules);
        // The store and the ruleset are both reset, so that a case is judged on its own rules and
        // not on rows or rules from the one before.
        store_ = DiagnosticStore{};
        Load("flush ruleset\n" + Ruleset(c.inputRules, ""));
        ExpectVerdict(Check(), VerdictKind::Warning, L"Firewall Rules Missing", c.missing);
    }
}

TEST_F(FirewallCheckTest, PortRangeAroundTftpCountsForItOnTheLocalSide) {
    Load(Ruleset("udp dport 60-80 accept comment \"range in\"", "udp dport 60-80 accept"));

    // The host accepts UDP 69 inbound through the range, so the record names 69 as an element.
    // Outbound the range is the clients' side, which the coverage does not read.
    ExpectVerdict(Check(), VerdictKind::Warning, L"Firewall Rules Missing",
                  L"Inbound & Outbound rules for \"UDP Protocol\" PORT 4011 is Missing, "
                  L"Outbound rule for \"UDP Protocol\" PORT 69 is Missing");
    // The outbound range still gives a row, though it adds nothing to the coverage. The size is
    // asserted fatally because the next line indexes into the list.
    ASSERT_EQ(store_.allowingRules.size(), 2u);
    EXPECT_EQ(store_.allowingRules[0], Record(L"range in", L"UDP", L"69", L"All Ports", L"Inbound Rule"));
}

TEST_F(FirewallCheckTest, NoAllowRuleForThePorts) {
    // One rule has the right port with the wrong protocol, the other the right protocol with the
    // wrong ports. Neither gives a row, and an empty list is what separates this verdict from
    // "Firewall Rules Missing", which needs at least one row.
    Load(Ruleset("tcp dport 69 accept", "udp sport 67 udp dport 68 accept"));

    ExpectVerdict(Check(), VerdictKind::Warning, L"Warning", L"No Firewall Rule is added to allow the PXE Service");
    EXPECT_TRUE(store_.allowingRules.empty());
}

TEST_F(FirewallCheckTest, AnyProtocolAllowRuleCountsWithEmptyProtocol) {
    // The th expression matches a port in whichever transport header is present, and the outbound
    // rule has no protocol condition at all. Both therefore apply to UDP as well. Excluding
    // loopback doesn't narrow the rule for clients on the network, so it still counts as all
    // ports.
    Load(Ruleset("th dport { 69, 4011 } accept comment \"any in\"", "oifname != \"lo\" accept comment \"any out\""));

    ExpectVerdict(Check(), VerdictKind::Success, L"Success", L"Imrova PXE Server is not blocked by the firewall");
    ASSERT_EQ(store_.allowingRules.size(), 2u);
    EXPECT_EQ(store_.allowingRules[0], Record(L"any in", L"", L"69,4011", L"All Ports", L"Inbound Rule"));
    EXPECT_EQ(store_.allowingRules[1], Record(L"any out", L"", L"All Ports", L"All Ports", L"Outbound Rule"));
}

TEST_F(FirewallCheckTest, BlockRuleInChainReachedByJump) {
    Load(
        "table ip filter {\n"
        " chain output { type filter hook output priority 0; meta l4proto udp jump pxe_out; }\n"
        " chain pxe_out { udp dport 4011 reject comment \"no boot server\"; }\n"
        "}\n");

    ExpectVerdict(Check(), VerdictKind::Failure, L"Firewall Blocked the PXE Server",
                  L"PXE Server is blocked by firewall");
    // On the way out the destination port belongs to the other side, so 4011 lands in the remote
    // column and the local one reads All Ports. A block rule that names a PXE port on the remote
    // side is thus enough for the Failure verdict.
    const std::vector<FirewallRuleRecord> expected = {
        Record(L"no boot server", L"UDP", L"All Ports", L"4011", L"Outbound Rule"),
    };
    EXPECT_EQ(store_.blockingRules, expected);
}

TEST_F(FirewallCheckTest, EachBlockRuleIsOneRowWithItsOwnPorts) {
    struct Case {
        const char* inputRule;
        std::wstring localPorts;
    };
    // A rule naming one PXE port used to come back a second time, for the other port, with
    // no local port at all (which reads as all ports).
    for (const Case& c :
         {Case{"udp dport 4011 drop comment \"r\"", L"4011"}, Case{"udp dport 69 reject comment \"r\"", L"69"},
          Case{"udp dport { 69, 4011 } drop comment \"r\"", L"69,4011"},
          Case{"udp dport 60-5000 drop comment \"r\"", L"69,4011"}}) {
        SCOPED_TRACE(c.inputRule);
        store_ = DiagnosticStore{};
        Load("flush ruleset\n" + Ruleset(c.inputRule, ""));
        ExpectVerdict(Check(), VerdictKind::Failure, L"Firewall Blocked the PXE Server",
                      L"PXE Server is blocked by firewall");
        // Comparing the whole list also catches a surplus row. The range 60-5000 contains both PXE
        // ports and is recorded as "69,4011": the row names the ports that matter to the check,
        // not the range as written.
        EXPECT_EQ(store_.blockingRules, std::vector{Record(L"r", L"UDP", c.localPorts, L"All Ports", L"Inbound Rule")});
    }
}

// Rulesets real hosts have: shipped with the nftables package, written the way
// distributions write them, and generated by the real ufw and iptables-nft commands.
struct HostCase {
    // Becomes the last part of the test's name, which GoogleTest restricts to letters, digits and
    // underscores; it also has to be unique within the suite.
    const char* label;
    const char* shippedFile;  // loaded first when set; the test fails when the machine lacks it
    // Has to point at a string, since the test reads its first character: an empty one means there
    // is nothing to load, whereas shippedFile uses a null pointer for that.
    const char* ruleset;      // nft text
    std::string commands;     // shell commands run in the test's namespace
    VerdictKind kind;
    const wchar_t* status;
    const wchar_t* remarks;
};

constexpr const wchar_t* kNotBlocked = L"Imrova PXE Server is not blocked by the firewall";
constexpr const wchar_t* kNoAllowRule = L"No Firewall Rule is added to allow the PXE Service";
// These two texts are for hosts where one direction lacks both ports. If a port lacked both
// directions, the check would join them into a single "Inbound & Outbound" entry instead.
constexpr const wchar_t* kInboundMissing =
    L"Inbound rule for \"UDP Protocol\" PORT 4011 is Missing, Inbound rule for \"UDP Protocol\" PORT 69 is Missing";
constexpr const wchar_t* kOutboundMissing =
    L"Outbound rule for \"UDP Protocol\" PORT 4011 is Missing, Outbound rule for \"UDP Protocol\" PORT 69 is Missing";

// ufw in a mount namespace of its own, so that its files and the machine's start-up state
// stay untouched; its sysctl file is emptied for the same reason.
constexpr const char* kUfwWithPxeRules =
    "unshare --mount --propagation private sh -ec '"
    "d=$(mktemp -d); trap \"rm -rf $d\" EXIT; cp -a /etc/ufw/. \"$d\"/; : > \"$d\"/sysctl.conf; "
    "mount --bind \"$d\" /etc/ufw; mount -t tmpfs tmpfs /run; "
    "ufw --force enable; ufw allow 69/udp; ufw allow 4011/udp' >/dev/null";

// What iptables-nft writes for Docker-style hosts: conntrack, addrtype and comment as xt matches.
const std::string kIptablesStatefulBase =
    "set -e; iptables-nft -w -P INPUT DROP; "
    "iptables-nft -w -A INPUT -m conntrack --ctstate RELATED,ESTABLISHED -j ACCEPT; "
    "iptables-nft -w -A INPUT -m conntrack --ctstate INVALID -j DROP; "
    "iptables-nft -w -A INPUT -i lo -j ACCEPT; "
    "iptables-nft -w -N DOCKER-USER; iptables-nft -w -A FORWARD -j DOCKER-USER; "
    "iptables-nft -w -A DOCKER-USER -j RETURN; iptables-nft -w -t nat -N DOCKER; "
    "iptables-nft -w -t nat -A OUTPUT -m addrtype --dst-type LOCAL -j DOCKER; ";

// Inherits the namespace and the store from the plain fixture, so a host case starts without rules
// left by another.
class FirewallOnRealHosts : public FirewallCheckTest, public ::testing::WithParamInterface<HostCase> {};

TEST_P(FirewallOnRealHosts, GivesTheTrueVerdict) {
    const auto& param = GetParam();
    // The shipped file goes in before the test's own ruleset. Such files may begin by flushing
    // everything, which in the other order would wipe the rules added here.
    if (param.shippedFile != nullptr) {
        ASSERT_TRUE(std::filesystem::exists(param.shippedFile)) << param.shippedFile << " is not on this machine";
        ASSERT_EQ(std::system(("nft -f " + std::string(param.shippedFile)).c_str()), 0) << param.shippedFile;
    }
    if (*param.ruleset != '\0') Load(param.ruleset);
    if (!param.commands.empty()) {
        // The shell is a child of this process and inherits its network namespace, so nft,
        // iptables-nft and ufw change the test's rules and not the machine's. The status is that
        // of the whole command line, which is why the longer scripts stop at their first error.
        ASSERT_EQ(std::system(param.commands.c_str()), 0) << param.commands;
    }

    const auto result = Check();

    ExpectVerdict(result, param.kind, param.status, param.remarks);
    // Holds for all the cases: drops of invalid packets, rate limits, closing rejects and drops of
    // other ports such as 137 and 138 don't count as blocking PXE, even where the verdict is a
    // warning.
    EXPECT_TRUE(store_.blockingRules.empty());
}

// The first case guards against reading a rule without the jump that leads to it. The accept in
// chain ssh names no port; taken alone it would look like an accept for all ports, but the jump
// restricts it to TCP 22, so no row results. The rate limit case drops just the excess of new
// connections, so it blocks nothing by itself. The Arch-style ruleset has no output chain and
// ufw's allow commands open the inbound side, hence the outbound warnings for both.
INSTANTIATE_TEST_SUITE_P(
    Rulesets, FirewallOnRealHosts,
    ::testing::Values(
        HostCase{"jump_keeps_its_conditions", nullptr,
                 "table inet filter {\n"
                 " chain input { type filter hook input priority 0; policy drop; tcp dport 22 jump ssh; }\n"
                 " chain ssh { ip saddr 192.168.0.0/16 accept; }\n"
                 " chain output { type filter hook output priority 0; policy drop; tcp sport 22 accept; }\n"
                 "}\n",
                 "", VerdictKind::Warning, L"Warning", kNoAllowRule},
        HostCase{"shipped_workstation_example_icmpv6_is_no_udp", "/usr/share/doc/nftables/examples/workstation.nft",
                 "table inet pxe_out {\n"
                 " chain output { type filter hook output priority 0; udp sport { 69, 4011 } accept; }\n}\n",
                 "", VerdictKind::Warning, L"Firewall Rules Missing", kInboundMissing},
        HostCase{"arch_style_closing_rate_limited_reject", nullptr,
                 "table inet filter {\n"
                 " chain input {\n  type filter hook input priority filter; policy drop;\n"
                 "  ct state invalid drop comment \"early drop of invalid connections\"\n"
                 "  ct state { established, related } accept comment \"allow tracked connections\"\n"
                 "  iifname lo accept comment \"allow from loopback\"\n"
                 "  ip protocol icmp accept comment \"allow icmp\"\n"
                 "  meta l4proto ipv6-icmp accept comment \"allow icmp v6\"\n"
                 "  tcp dport ssh accept comment \"allow sshd\"\n"
                 "  udp dport { 69, 4011 } accept comment \"allow pxe\"\n"
                 "  pkttype host limit rate 5/second counter reject with icmpx type admin-prohibited\n"
                 "  counter\n }\n"
                 " chain forward { type filter hook forward priority filter; policy drop; }\n}\n",
                 "", VerdictKind::Warning, L"Firewall Rules Missing", kOutboundMissing},
        HostCase{"rate_limit_on_new_connections", nullptr,
                 "table inet f {\n"
                 " chain input { type filter hook input priority 0; policy drop;\n"
                 "  ct state new limit rate over 100/second drop\n  udp dport { 69, 4011 } accept\n }\n"
                 " chain output { type filter hook output priority 0; udp sport { 69, 4011 } accept; }\n}\n",
                 "", VerdictKind::Success, L"Success", kNotBlocked},
        HostCase{"drop_of_other_ports", nullptr,
                 "table inet f {\n"
                 " chain input { type filter hook input priority 0; policy drop;\n"
                 "  udp dport { 137, 138 } drop\n  udp dport { 69, 4011 } accept\n }\n"
                 " chain output { type filter hook output priority 0; udp sport { 69, 4011 } accept; }\n}\n",
                 "", VerdictKind::Success, L"Success", kNotBlocked},
        HostCase{"shipped_debian_default_filters_nothing", "/etc/nftables.conf", "", "", VerdictKind::Success,
                 L"Success", L"Firewall Not Enabled for Currently Active Network Profiles"},
        HostCase{"verdict_maps_both_ways", nullptr,
                 "table inet f {\n"
                 " chain input { type filter hook input priority 0; policy drop;\n"
                 "  ct state vmap { established : accept, related : accept, invalid : drop }\n"
                 "  udp dport vmap { 69 : accept, 4011 : accept }\n }\n"
                 " chain output { type filter hook output priority 0; policy drop;\n"
                 "  udp sport vmap { 69 : accept, 4011 : accept }\n }\n}\n",
                 "", VerdictKind::Success, L"Success", kNotBlocked},
        HostCase{"iptables_nft_stateful_without_pxe_rules", nullptr, "", kIptablesStatefulBase, VerdictKind::Warning,
                 L"Warning", kNoAllowRule},
        HostCase{"iptables_nft_stateful_with_pxe_rules", nullptr, "",
                 kIptablesStatefulBase +
                     "iptables-nft -w -A INPUT -p udp --dport 69 -m comment --comment tftp -j ACCEPT; "
                     "iptables-nft -w -A INPUT -p udp --dport 4011 -j ACCEPT; "
                     "iptables-nft -w -A OUTPUT -p udp --sport 69 -j ACCEPT; "
                     "iptables-nft -w -A OUTPUT -p udp --sport 4011 -j ACCEPT",
                 VerdictKind::Success, L"Success", kNotBlocked},
        HostCase{"ufw_with_pxe_ports_allowed", nullptr, "", kUfwWithPxeRules, VerdictKind::Warning,
                 L"Firewall Rules Missing", kOutboundMissing}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(FirewallCheckTest, UnreadablePolicyFailsAndKeepsTheLists) {
    // Without CAP_NET_ADMIN the kernel refuses to list the ruleset: run the check as nobody.
    store_.blockingRules = {Record(L"earlier", L"UDP", L"69", L"", L"Inbound Rule")};
    // The privileges are given up in a child process, because they can't be regained and the
    // parent still needs them. The child has its own copy of store_, so the list has to be
    // compared there and the outcome passed back as an exit code.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first, as a process that has given up its user id may no longer change
        // its group. Setting the real, effective and saved ids together leaves no way back and
        // makes the kernel drop the capabilities. Leaving through _exit keeps the child from
        // running the test program's own shutdown.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(2);
        const auto result = Check();
        // The row count is compared too: a failed read must leave the seeded row in place, so that
        // earlier findings aren't replaced by an empty list.
        const bool asExpected = result.kind == VerdictKind::Failure && result.status == L"Failed" &&
                                result.remarks == L"Information could not be retrieved" && result.code == 5 &&
                                store_.blockingRules.size() == 1;
        ::_exit(asExpected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code, so this has to hold before WEXITSTATUS is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: wrong verdict or list changed, 2: could not drop privileges";
}

// Rule texts that nftables never produces, judged on the rule's properties.

FirewallRule AllowRule(std::wstring local, std::wstring remote, Platform::FirewallDirection direction) {
    // The starting point for the matching tests: enabled, allowing and UDP, so that the ports and
    // the direction decide. Tests of other properties change one of them afterwards.
    FirewallRule rule;
    rule.name = L"rule";
    rule.enabled = true;
    rule.action = Platform::kFirewallActionAllow;
    rule.protocol = Platform::kFirewallProtocolUdp;
    rule.localPorts = std::move(local);
    rule.remotePorts = std::move(remote);
    rule.profiles = Platform::kFirewallProfileDomain | Platform::kFirewallProfilePublic;
    rule.direction = direction;
    return rule;
}

// Starts from an empty list, so the result shows what one rule yields for one port. It asks for
// allow rules, which makes a block rule come back as no row.
std::vector<FirewallRuleRecord> Match(const FirewallRule& rule, const std::wstring& port) {
    std::vector<FirewallRuleRecord> records;
    MatchFirewallRule(rule, port, records, Platform::kFirewallActionAllow);
    return records;
}

TEST(MatchFirewallRuleTest, PortMustBeAWholeListElementAsWritten) {
    struct Case {
        const wchar_t* ports;
        bool matches69;
    };
    // The list is split at commas and an element has to equal the port exactly. "4011, 69" fails
    // because its second element is " 69" with the blank, and "169,6" fails although the
    // characters 69 occur in it. Ranges aren't expanded here: for nftables rules the policy
    // already names 69 as an element of its own. The remote port is held at 1024 so that it can't
    // produce a match.
    for (const auto& c :
         {Case{L"69", true}, Case{L"4011,69", true}, Case{L"69,4011", true}, Case{L"4011, 69", false},
          Case{L" 69", false}, Case{L"690", false}, Case{L"60-80", false}, Case{L"169,6", false}, Case{L"", false}}) {
        const auto records = Match(AllowRule(c.ports, L"1024", Platform::kFirewallDirectionInbound), L"69");
        EXPECT_EQ(records.size(), c.matches69 ? 1u : 0u) << std::wstring(c.ports).size();
    }
}

TEST(MatchFirewallRuleTest, RecordCarriesProfilesAndDirectionTexts) {
    // The star matches any port and is written as All Ports. Remote port 7 isn't 4011, so that
    // column stays empty, and a direction value of 3 is neither inbound nor outbound and gives an
    // empty text.
    const auto records = Match(AllowRule(L"*", L"7", static_cast<Platform::FirewallDirection>(3)), L"4011");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], (FirewallRuleRecord{L"rule", L"UDP", L"Domain, Public", L"All Ports", L"", L""}));
}

TEST(MatchFirewallRuleTest, RemoteOnlyMatchIsRecordedButCoversNothingInbound) {
    // A match on either side is enough for a row. The side that doesn't match, here local port
    // 1024, is left empty instead of being copied.
    const auto records = Match(AllowRule(L"1024", L"69", Platform::kFirewallDirectionInbound), L"69");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].localPorts, L"");
    EXPECT_EQ(records[0].remotePorts, L"69");

    class StorePolicy final : public Platform::FirewallPolicy {
    public:
        std::vector<FirewallRule> rules;
        std::int32_t Load() override { return 0; }
        std::int32_t CurrentProfileTypes(std::int32_t& profiles) const override {
            // Private is active while AllowRule sets Domain and Public, and the rule still gets
            // its row: a rule's profiles are written into the record but don't filter it.
            profiles = Platform::kFirewallProfilePrivate;
            return 0;
        }
        std::int32_t FirewallEnabled(Platform::FirewallProfile, bool& enabled) const override {
            enabled = true;
            return 0;
        }
        std::int32_t Rules(std::vector<FirewallRule>& out) const override {
            out = rules;
            return 0;
        }
    } policy;
    // Both ports match on the remote side of one inbound rule, which gives a single row. Coverage
    // reads the local side, so all four combinations of port and direction are still reported as
    // missing.
    policy.rules = {AllowRule(L"1024", L"69,4011", Platform::kFirewallDirectionInbound)};
    DiagnosticStore store;
    const auto result = CheckFirewall(store, policy);
    EXPECT_EQ(store.allowingRules.size(), 1u);
    EXPECT_EQ(result.remarks,
              L"Inbound & Outbound rules for \"UDP Protocol\" PORT 4011 is Missing, "
              L"Inbound & Outbound rules for \"UDP Protocol\" PORT 69 is Missing");
}

TEST(MatchFirewallRuleTest, UnreadablePropertiesLetTheRuleThrough) {
    FirewallRule unknown;  // nothing readable: recorded without any port test
    EXPECT_EQ(Match(unknown, L"69"), std::vector{FirewallRuleRecord{}});

    auto disabled = AllowRule(L"69", L"*", Platform::kFirewallDirectionInbound);
    disabled.enabled = false;
    // A rule that is readable but switched off is dropped, unlike the one above whose state is
    // unknown.
    EXPECT_TRUE(Match(disabled, L"69").empty());

    auto blocking = AllowRule(L"69", L"*", Platform::kFirewallDirectionInbound);
    blocking.action = Platform::kFirewallActionBlock;
    EXPECT_TRUE(Match(blocking, L"69").empty());

    // Protocols other than UDP are skipped even when port and action fit.
    for (const std::int32_t ignored : {0, 1, 6}) {
        auto rule = AllowRule(L"69", L"*", Platform::kFirewallDirectionInbound);
        rule.protocol = ignored;
        EXPECT_TRUE(Match(rule, L"69").empty()) << ignored;
    }
    // With the protocol known to be UDP the ports are tested, and absent port lists then match
    // nothing. This differs from the rule at the top, where the protocol is unknown too and the
    // port test is left out.
    auto nullPorts = AllowRule(L"", L"", Platform::kFirewallDirectionInbound);
    nullPorts.localPorts.reset();
    nullPorts.remotePorts.reset();
    EXPECT_TRUE(Match(nullPorts, L"69").empty());
}

/// A policy that counts how often it is read; its queries fail until the first read, as the
/// real adapter's do.
class CountingPolicy final : public Platform::FirewallPolicy {
public:
    bool enabled = true;
    std::vector<FirewallRule> rules;
    // Goes up in Load alone. The queries are const and can't load by themselves, so the count
    // shows exactly how often the check asked for a read.
    int loads = 0;

    std::int32_t Load() override {
        ++loads;
        return 0;
    }
    std::int32_t CurrentProfileTypes(std::int32_t& profiles) const override {
        // Fails with a code until Load has run, so a check that queried too early would end in a
        // wrong verdict here and not pass unnoticed.
        if (loads == 0) return 6;
        profiles = Platform::kFirewallProfilePrivate;
        return 0;
    }
    std::int32_t FirewallEnabled(Platform::FirewallProfile, bool& on) const override {
        if (loads == 0) return 6;
        on = enabled;
        return 0;
    }
    std::int32_t Rules(std::vector<FirewallRule>& out) const override {
        if (loads == 0) return 6;
        out = rules;
        return 0;
    }
};

TEST(FirewallCheckReadingTest, PolicyIsReadOncePerCheckWhateverTheVerdict) {
    auto blocking = AllowRule(L"69", L"*", Platform::kFirewallDirectionInbound);
    blocking.action = Platform::kFirewallActionBlock;
    const auto inbound = AllowRule(L"69,4011", L"*", Platform::kFirewallDirectionInbound);
    // All local ports are open on this rule, and that is what covers 69 and 4011 outbound; the
    // remote list adds to the row but not to the coverage.
    const auto outbound = AllowRule(L"*", L"69,4011", Platform::kFirewallDirectionOutbound);
    struct Case {
        const char* label;
        bool enabled;
        std::vector<FirewallRule> rules;
        VerdictKind kind;
        const wchar_t* remarks;
    };
    // The blocked case also holds rules that would cover everything, which shows that a block rule
    // outweighs them. The case with the firewall off has an allow rule for one direction only, and
    // this isn't reported.
    const Case cases[] = {
        {"off", false, {inbound}, VerdictKind::Success, L"Firewall Not Enabled for Currently Active Network Profiles"},
        {"blocked", true, {blocking, inbound, outbound}, VerdictKind::Failure, L"PXE Server is blocked by firewall"},
        {"no allow rule", true, {}, VerdictKind::Warning, L"No Firewall Rule is added to allow the PXE Service"},
        {"allowed",
         true,
         {inbound, outbound},
         VerdictKind::Success,
         L"Imrova PXE Server is not blocked by the firewall"},
    };
    for (const auto& c : cases) {
        CountingPolicy policy;
        policy.enabled = c.enabled;
        policy.rules = c.rules;
        DiagnosticStore store;
        const auto result = CheckFirewall(store, policy);
        EXPECT_EQ(result.kind, c.kind) << c.label;
        EXPECT_EQ(result.remarks, c.remarks) << c.label;
        // Looking for block rules and then for allow rules has to share one read, so that both
        // lists describe the same state of the firewall.
        EXPECT_EQ(policy.loads, 1) << c.label;
    }
}

TEST(FirewallCheckReadingTest, CollectingReadsThePolicyEachTime) {
    // Called on its own, the collection reads the policy as it stands now.
    CountingPolicy policy;
    policy.rules = {AllowRule(L"69", L"*", Platform::kFirewallDirectionInbound)};
    std::vector<FirewallRuleRecord> records;
    // The same list is passed twice, and the comparison below expects one row: a second collection
    // must not add the rule again.
    EXPECT_EQ(CollectFirewallRules(policy, kPxeFirewallPorts, records, Platform::kFirewallActionAllow).code, 0);
    EXPECT_EQ(CollectFirewallRules(policy, kPxeFirewallPorts, records, Platform::kFirewallActionAllow).code, 0);
    // 69 locally, 4011 only through all remote ports: one rule, one record.
    const FirewallRuleRecord expected{L"rule", L"UDP", L"Domain, Public", L"69", L"All Ports", L"Inbound Rule"};
    EXPECT_EQ(records, std::vector{expected});
    EXPECT_EQ(policy.loads, 2);
}

}  // namespace
