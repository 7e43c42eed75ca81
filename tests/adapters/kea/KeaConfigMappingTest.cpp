// The Kea configuration mapping, without a server.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "adapters/kea/JsonSubsetParser.h"
#include "adapters/kea/KeaConfigMapping.h"
#include "adapters/kea/KeaControlAgentClient.h"
#include "adapters/kea/KeaErrorCodes.h"
#include "adapters/kea/KeaSettings.h"
#include "adapters/system/SystemMessageTable.h"
#include "diagnostics/LogCapture.h"

namespace {

using nlohmann::json;
using namespace Platform;
using namespace Platform::Linux;
using namespace Platform::Linux::KeaMapping;

// The literals below double each backslash for C++. A comma gains a backslash, because a bare one
// ends the CSV field. A backslash is doubled where it would otherwise act on what follows it:
// before a comma, before another backslash or at the end. So the four characters x\,y become
// x\\\,y, two backslashes for the one and then the escaped comma.
TEST(KeaOptionTextTest, WhatIsWrittenIsWhatKeaServes) {
    struct Case {
        std::string value;
        std::string data;
    };
    const Case cases[] = {
        {"boot\\pxeboot.n12", "boot\\pxeboot.n12"},  // a backslash before a letter stays single
        {"a,b", "a\\,b"},
        {"tail\\", "tail\\\\"},
        {"x\\,y", "x\\\\\\,y"},
        {"two\\\\", "two\\\\\\\\"},
        {"10.0.0.5", "10.0.0.5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.data, EncodeOptionText(c.value)) << c.value;
        // Decodes what was just encoded, so a change to one direction without the other fails
        // here.
        EXPECT_EQ(c.value, DecodeOptionText(json{{"data", EncodeOptionText(c.value)}})) << c.value;
    }
    // Hand-written forms: only the first CSV field is served; hex data is bytes.
    EXPECT_EQ("first", DecodeOptionText(json{{"data", "first,second"}}));
    EXPECT_EQ("10.0.0.7", DecodeOptionText(json{{"csv-format", false}, {"data", "31:30:2E:30:2E:30:2E:37"}}));
    // An entry may give its option by name instead of by code, and the lookup has to answer the
    // same for both.
    EXPECT_EQ(67u, OptionCode(json{{"name", "boot-file-name"}}));
    EXPECT_EQ(66u, OptionCode(json{{"name", "tftp-server-name"}, {"space", "dhcp4"}}));
    // Code 67 in another option space is a different option, so it must not be taken for the
    // DHCPv4 boot file name.
    EXPECT_FALSE(OptionCode(json{{"code", 67}, {"space", "vendor-encapsulated-options-space"}}).has_value());
}

// Builds one policy up step by step and compares the whole expression each time, because Kea
// evaluates this text as it stands.
TEST(KeaPolicyTestTest, ConditionsBecomeKeaExpressions) {
    DhcpPolicy policy;
    policy.conditions.push_back({0, kDhcpAttributeOption, 60, 0, L"", kDhcpCompareBeginsWith, "PXEClient:Arch:00000"});
    policy.expressions.push_back({0, kDhcpLogicOr});
    // The length in substring is that of the value: "PXEClient:Arch:00000" has 20 characters. With
    // a wrong length the comparison could not match. A single condition gets no parentheses and no
    // operator.
    EXPECT_EQ("substring(option[60].hex,0,20) == 'PXEClient:Arch:00000'", PolicyTest(policy));

    policy.conditions[0].value = "it's";  // a quote cannot stand in a Kea string literal
    // The value is written as hex bytes instead, with 0x27 for the quote, and the length stays the
    // 4 characters of the value.
    EXPECT_EQ("substring(option[60].hex,0,4) == 0x69742773", PolicyTest(policy));

    policy.conditions.push_back({0, kDhcpAttributeOption, 77, 0, L"", 0, "x"});
    policy.expressions[0].logicalOperator = 1;
    // Comparator 0 asks for equality, so the second condition compares the whole option without
    // substring. Operator 1 gives "and", and with two conditions each gets its own parentheses.
    EXPECT_EQ("(substring(option[60].hex,0,4) == 0x69742773) and (option[77].hex == 'x')", PolicyTest(policy));

    policy.conditions[1].attributeType = 0;  // hardware address: not expressed
    // One condition that cannot be expressed voids the whole test. Dropping it from the "and"
    // would leave an expression that matches more clients than the policy means to.
    EXPECT_FALSE(PolicyTest(policy).has_value());
}

// Makes a class as the tool stores a policy: the name joins policy and scope, as in "B @ server",
// and the user context under "imv-pxe" holds the parts again along with order and enabled state.
// The scope is "server" or a dotted subnet address. The class has no only-if-required flag, so a
// test can see WirePolicies add it.
json PolicyClass(const std::string& name, const std::string& scope, int order, bool enabled = true) {
    return {{"name", name + " @ " + scope},
            {"test", "substring(option[60].hex,0,1) == 'P'"},
            {"user-context",
             {{"imv-pxe",
               {{"policy", {{"name", name}, {"scope", scope}, {"processing-order", order}, {"enabled", enabled}}}}}}}};
}

// The policies are listed out of order on purpose, so that the expected lists can come from
// sorting and not from the order in the configuration. The first subnet already requires two
// classes, one of the administrator's and one of the tool's.
TEST(KeaWiringTest, SubnetsRequireTheirPoliciesThenOwnOptionsThenServerPolicies) {
    json dhcp4 = {{"subnet4", json::array({{{"subnet", "192.168.1.0/24"},
                                            {"require-client-classes", json::array({"admin-class", "B @ server"})},
                                            {"option-data", json::array({{{"code", 67}, {"data", "own.efi"}},
                                                                         {{"code", 3}, {"data", "192.168.1.1"}}})}},
                                           {{"subnet", "192.168.2.0/24"},
                                            {"option-data", json::array({{{"code", 67}, {"data", "two.efi"}}})}}})},
                  {"client-classes", json::array({PolicyClass("B", "server", 2),
                                                  PolicyClass("A", "server", 1),
                                                  PolicyClass("Off", "server", 0, false),
                                                  PolicyClass("S2", "192.168.1.0", 5),
                                                  PolicyClass("S1", "192.168.1.0", 0),
                                                  {{"name", "admin-class"}}})}};
    WirePolicies(dhcp4);
    const json& first = dhcp4["subnet4"][0];
    // S1 has order 0 and S2 order 5, so S1 leads, although S2 stands first in the configuration; A
    // (1) and B (2) follow the same rule in the server group. "B @ server" was already in the list
    // and is moved to its place, not repeated. "Off @ server" has the lowest order but is disabled
    // and therefore missing. The administrator's class is kept and goes last.
    EXPECT_EQ(json::array({"S1 @ 192.168.1.0", "S2 @ 192.168.1.0", "Scope options @ 192.168.1.0", "A @ server",
                           "B @ server", "admin-class"}),
              first["require-client-classes"]);
    // The subnet's own boot file moved behind its policies; other options stay.
    EXPECT_EQ(nullptr, FindOptionEntry(first, 67));
    EXPECT_NE(nullptr, FindOptionEntry(first, 3));
    ConfigView view(dhcp4);
    ASSERT_NE(nullptr, view.FindOwnOption(0xC0A80100, 67));
    EXPECT_EQ("own.efi", DecodeOptionText(*view.FindOwnOption(0xC0A80100, 67)));
    // A subnet without policies keeps its options where they were and gets the server policies.
    const json& second = dhcp4["subnet4"][1];
    // Server policies alone do not make the subnet's own options move; that happens for a subnet
    // with policies of its own.
    EXPECT_EQ(json::array({"A @ server", "B @ server"}), second["require-client-classes"]);
    EXPECT_NE(nullptr, FindOptionEntry(second, 67));
    for (const auto& cls : dhcp4["client-classes"]) {
        // The user context separates the tool's classes from "admin-class", which has none and is
        // not checked for the flag. The flag keeps a class from applying where no list names it,
        // which is what gives the order of the lists its effect.
        if (cls.contains("user-context")) {
            EXPECT_TRUE(cls["only-if-required"].get<bool>()) << cls["name"];
        }
    }
    // Wiring is stable: a second pass changes nothing.
    const json once = dhcp4;
    WirePolicies(dhcp4);
    EXPECT_EQ(once, dhcp4);
}

// Each refused edit must return its code before it changes anything. The refusals therefore run on
// one configuration, which is compared with the untouched copy before the first edit that
// succeeds.
TEST(KeaWiringTest, EditsAnswerWithTheApiCodesAndLeaveTheConfigurationAlone) {
    json dhcp4 = {{"subnet4", json::array({{{"subnet", "192.168.1.0/24"}}})}};
    DhcpPolicy policy;
    policy.name = L"P";
    policy.isGlobalPolicy = false;
    policy.subnet = 0xC0A80200;
    policy.conditions.push_back({0, kDhcpAttributeOption, 60, 0, L"", kDhcpCompareBeginsWith, "PXE"});
    const json original = dhcp4;
    EXPECT_EQ(kDhcpSubnetNotPresent, AddPolicy(dhcp4, policy));
    EXPECT_EQ(kDhcpPolicyNotFound, SetPolicyOption(dhcp4, "P", std::nullopt, 67, "x"));
    EXPECT_EQ(kDhcpSubnetNotPresent, SetOwnOption(dhcp4, 0xC0A80200, 67, "x"));
    // The subnet is corrected in the same step, which leaves the address range as the one thing
    // AddPolicy has to refuse.
    policy.ranges.push_back({1, 2});
    policy.subnet = 0xC0A80100;
    EXPECT_EQ(kKeaPolicyRangeNotSupported, AddPolicy(dhcp4, policy));
    EXPECT_EQ(original, dhcp4);
    policy.ranges.clear();
    // The same policy without its range goes in, which shows that the refusals above came from the
    // range and the subnet and not from the rest of the policy.
    EXPECT_EQ(0u, AddPolicy(dhcp4, policy));
    EXPECT_EQ(kDhcpPolicyExists, AddPolicy(dhcp4, policy));
    EXPECT_EQ(kDhcpClassExists, AddVendorClass(dhcp4, {L"P @ 192.168.1.0", L"", true, 3, "PXE"}));
}

// Rewriting option 66 or 67 changes the value inside the entry that is there, wherever it lives
// (global, subnet, the subnet's scope-options class, a policy): flags, comments and user
// context an administrator put on it stay.
TEST(KeaWiringTest, RewritingAnOptionKeepsWhatElseTheEntryCarries) {
    const json extras = {{"always-send", true}, {"comment", "set by hand"}, {"user-context", {{"ticket", 42}}}};
    // Gives every entry the same extras, so one loop at the end can check them all, whichever
    // place an entry came from.
    auto entry = [&](int code, const std::string& data) {
        json e = extras;
        e["code"] = code;
        e["data"] = data;
        return e;
    };
    const std::string policyClass = "PXEClient (UEFI x64) @ 192.168.1.0";
    json dhcp4 = {
        {"option-data", json::array({entry(67, "old.efi")})},
        {"subnet4", json::array({{{"subnet", "192.168.1.0/24"}, {"option-data", json::array({entry(67, "old.efi")})}},
                                 {{"subnet", "192.168.2.0/24"}}})},
        {"client-classes",
         json::array({{{"name", policyClass},
                       {"option-data", json::array({entry(66, "10.0.0.1")})},
                       {"user-context",
                        {{"imv-pxe", {{"policy", {{"name", "PXEClient (UEFI x64)"}, {"scope", "192.168.1.0"}}}}}}}},
                      {{"name", "Scope options @ 192.168.2.0"},
                       {"option-data", json::array({entry(66, "10.0.0.2")})},
                       {"user-context", {{"imv-pxe", {{"scope-options", {{"scope", "192.168.2.0"}}}}}}}}})}};
    ASSERT_EQ(0u, SetOwnOption(dhcp4, std::nullopt, 67, "new.efi"));
    ASSERT_EQ(0u, SetOwnOption(dhcp4, 0xC0A80200, 66, "10.9.9.2"));
    ASSERT_EQ(0u, SetPolicyOption(dhcp4, "PXEClient (UEFI x64)", 0xC0A80100, 66, "10.9.9.1"));
    // The subnet with a policy keeps its own options in its scope-options class from now on.
    ASSERT_EQ(0u, SetOwnOption(dhcp4, 0xC0A80100, 67, "own.efi"));

    ConfigView view(dhcp4);
    // These are pointers into dhcp4, collected after the last write, because a write can move or
    // remove the entries they point to.
    const std::vector<std::pair<const json*, std::string>> rewritten = {
        {FindOptionEntry(dhcp4, 67), "new.efi"},
        {view.FindOwnOption(0xC0A80200, 66), "10.9.9.2"},
        {FindOptionEntry(*view.FindPolicyClass("PXEClient (UEFI x64)", 0xC0A80100), 66), "10.9.9.1"},
        {view.FindOwnOption(0xC0A80100, 67), "own.efi"},
    };
    for (const auto& [found, value] : rewritten) {
        ASSERT_NE(nullptr, found) << value;
        EXPECT_EQ(value, DecodeOptionText(*found));
        // Compares key by key, so an entry rebuilt from just code and data fails for each extra it
        // lost.
        for (const auto& [key, expected] : extras.items()) EXPECT_EQ(expected, (*found)[key]) << value << " " << key;
    }
    // An added entry would leave two for option 66 in this class. The loop above could miss that,
    // because a lookup returns a single entry.
    EXPECT_EQ(1u, dhcp4["client-classes"][1]["option-data"].size());
}

// Writing option 66 with an address puts the same address into the next-server beside it (where
// iPXE and EDK2 look), at each of the four places a write goes; a rewrite replaces what the tool
// set, a host name leaves none, and option 67 alone never touches it.
TEST(KeaNextServerTest, OptionSixtySixBringsTheNextServerBesideIt) {
    // One of the places a write can go to. write hides which edit function and scope are used, and
    // owner finds the object that should then carry the next-server. The pointer owner returns
    // leads into the configuration and not into the temporary ConfigView, so it outlives the view,
    // but it must be fetched again after each write.
    struct Place {
        const char* name;
        std::function<std::uint32_t(json&, std::uint32_t, const std::string&)> write;
        std::function<const json*(json&)> owner;
    };
    const std::vector<Place> places = {
        {"subnet policy",
         [](json& d, std::uint32_t code, const std::string& v) {
             return SetPolicyOption(d, "PXEClient (BIOS x86 & x64)", 0xC0A80100, code, v);
         },
         [](json& d) -> const json* {
             return ConfigView(d).FindPolicyClass("PXEClient (BIOS x86 & x64)", 0xC0A80100);
         }},
        {"server policy",
         [](json& d, std::uint32_t code, const std::string& v) {
             return SetPolicyOption(d, "PXEClient (UEFI x64)", std::nullopt, code, v);
         },
         [](json& d) -> const json* { return ConfigView(d).FindPolicyClass("PXEClient (UEFI x64)", std::nullopt); }},
        {"subnet's own options",
         [](json& d, std::uint32_t code, const std::string& v) { return SetOwnOption(d, 0xC0A80200, code, v); },
         [](json& d) -> const json* { return ConfigView(d).FindSubnet(0xC0A80200); }},
        {"server's own options",
         [](json& d, std::uint32_t code, const std::string& v) { return SetOwnOption(d, std::nullopt, code, v); },
         [](json& d) -> const json* { return &d; }},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        // Each place starts from a fresh configuration, so a next-server left by one cannot make
        // another pass.
        json dhcp4 = {{"subnet4", json::array({{{"subnet", "192.168.1.0/24"}}, {{"subnet", "192.168.2.0/24"}}})},
                      {"client-classes", json::array({PolicyClass("PXEClient (BIOS x86 & x64)", "192.168.1.0", 0),
                                                      PolicyClass("PXEClient (UEFI x64)", "server", 0)})}};
        // Option 67 goes first, while there is no next-server yet, to show that writing it does
        // not create one.
        ASSERT_EQ(0u, place.write(dhcp4, 67, "boot\\pxeboot.n12"));
        EXPECT_FALSE(place.owner(dhcp4)->contains("next-server"));
        ASSERT_EQ(0u, place.write(dhcp4, 66, "10.0.0.5"));
        EXPECT_EQ(0x0A000005u, NextServerOf(*place.owner(dhcp4)));
        ASSERT_EQ(0u, place.write(dhcp4, 66, "10.0.0.6"));
        EXPECT_EQ(0x0A000006u, NextServerOf(*place.owner(dhcp4)));
        ASSERT_EQ(0u, place.write(dhcp4, 67, "other.0"));
        EXPECT_EQ(0x0A000006u, NextServerOf(*place.owner(dhcp4)));
        // Only a name now: the address of the earlier PXE server must not stay in the siaddr.
        ASSERT_EQ(0u, place.write(dhcp4, 66, "pxe.example.com"));
        EXPECT_FALSE(place.owner(dhcp4)->contains("next-server")) << place.owner(dhcp4)->dump();
        // Searching the whole dump also finds the address if it stayed in the option data or in
        // the user context and not just in next-server.
        EXPECT_FALSE(place.owner(dhcp4)->dump().find("10.0.0.6") != std::string::npos) << place.owner(dhcp4)->dump();
    }
    // A first write with a host name sets none either.
    json dhcp4 = {{"subnet4", json::array()},
                  {"client-classes", json::array({PolicyClass("PXEClient (UEFI x64)", "server", 0)})}};
    // The loop reaches a host name after an address was written. This covers the other path, where
    // there is no next-server to remove.
    ASSERT_EQ(0u, SetPolicyOption(dhcp4, "PXEClient (UEFI x64)", std::nullopt, 66, "pxe.example.com"));
    EXPECT_FALSE(ConfigView(dhcp4).FindPolicyClass("PXEClient (UEFI x64)", std::nullopt)->contains("next-server"));
}

// A next-server the administrator set on a subnet or on the server stays through every write,
// also a write of option 66 into that very scope, which then says in the log that the two differ.
TEST(KeaNextServerTest, AnAdministratorsOwnNextServerSurvivesWrites) {
    // Started before the first write, so that no message is missed. Without a running capture the
    // counts at the end would mean nothing.
    TestSupport::LogCapture log;
    ASSERT_TRUE(log.Started());
    json dhcp4 = {
        {"next-server", "10.9.9.1"},
        {"subnet4",
         json::array(
             {{{"subnet", "192.168.1.0/24"}},
              {{"subnet", "192.168.2.0/24"}, {"next-server", "10.9.9.2"}, {"user-context", {{"owner", "ops"}}}}})},
        {"client-classes", json::array({PolicyClass("PXEClient (BIOS x86 & x64)", "192.168.1.0", 0)})}};
    ASSERT_EQ(0u, SetPolicyOption(dhcp4, "PXEClient (BIOS x86 & x64)", 0xC0A80100, 66, "10.0.0.5"));
    ASSERT_EQ(0u, SetOwnOption(dhcp4, 0xC0A80100, 66, "10.0.0.5"));
    EXPECT_EQ("10.9.9.2", dhcp4["subnet4"][1]["next-server"]) << "another subnet";
    // From here on the writes go to the scopes that hold the administrator's addresses. They still
    // return 0: keeping the next-server is not an error, just something to report.
    ASSERT_EQ(0u, SetOwnOption(dhcp4, 0xC0A80200, 66, "10.0.0.5"));
    ASSERT_EQ(0u, SetOwnOption(dhcp4, std::nullopt, 66, "10.0.0.5"));
    ConfigView view(dhcp4);
    EXPECT_EQ("10.9.9.2", (*view.FindSubnet(0xC0A80200))["next-server"]) << "its own scope";
    // The user context comes back exactly as it was. A mark of the tool added here would claim the
    // administrator's next-server as its own, and a later write would then replace it.
    EXPECT_EQ(json({{"owner", "ops"}}), (*view.FindSubnet(0xC0A80200))["user-context"]);
    EXPECT_EQ("10.9.9.1", dhcp4["next-server"]);
    // Where the tool writes, it does set it: the policy's class and the subnet without one.
    EXPECT_EQ(0x0A000005u, NextServerOf(*view.FindPolicyClass("PXEClient (BIOS x86 & x64)", 0xC0A80100)));
    EXPECT_EQ(0x0A000005u, NextServerOf(*view.FindSubnet(0xC0A80100)));

    const auto messages = log.Messages();
    for (const std::string said : {"the subnet 192.168.2.0 keeps its own next-server 10.9.9.2; firmware that "
                                   "ignores option 66 will ask 10.9.9.2, not 10.0.0.5",
                                   "the server scope keeps its own next-server 10.9.9.1; firmware that ignores "
                                   "option 66 will ask 10.9.9.1, not 10.0.0.5"}) {
        // Each message must appear exactly once, so neither a missing nor a repeated one passes.
        // The search is for a part of the text, because a captured message may hold more around
        // it.
        EXPECT_EQ(1, std::count_if(messages.begin(), messages.end(),
                                   [&](const std::string& m) { return m.find(said) != std::string::npos; }))
            << said;
    }
}

TEST(KeaConfigViewTest, ASecondSubnetOfTheSameAddressIsShadowedAndNamed) {
    json dhcp4 = {
        {"subnet4",
         json::array({{{"subnet", "10.0.0.0/16"}}, {{"subnet", "10.0.0.0/24"}}, {{"subnet", "10.1.0.0/16"}}})}};
    const ConfigView view(dhcp4);
    EXPECT_EQ((std::vector<std::uint32_t>{0x0A000000, 0x0A010000}), view.subnets());
    ASSERT_EQ(1u, view.shadowedSubnets().size());
    EXPECT_EQ(0x0A000000u, view.shadowedSubnets()[0].network);
    EXPECT_EQ("10.0.0.0/24", view.shadowedSubnets()[0].subnet);
    EXPECT_EQ("10.0.0.0/16", view.shadowedSubnets()[0].shadowedBy);
    // Compares addresses, not contents: the view hands out pointers into the configuration it was
    // built from, so that configuration must stay in place while the view or its pointers are in
    // use.
    EXPECT_EQ(&dhcp4["subnet4"][0], view.FindSubnet(0x0A000000));
}

// Parses one text twice, in full and through the ConfigViewReads filter, builds a view on each
// result and asks both the same questions. If a view starts to read a key that the filter
// declines, the answers differ here.
TEST(KeaConfigViewTest, ReadsAnswerTheSameFromTheConfigurationParsedForReading) {
    // A config-get answer as Kea gives it: defaulted parameters on every subnet and class, a
    // shared network, a policy, a scope-options class, next-servers, global options.
    const json defaults = {{"valid-lifetime", 7200},
                           {"pools", json::array({{{"pool", "10.0.0.10-10.0.0.20"}}})},
                           {"relay", {{"ip-addresses", json::array()}}},
                           {"reservations", json::array()},
                           {"t1-percent", 0.5},
                           {"4o6-interface", ""}};
    // The three subnets start from the same defaults, and update then adds or replaces single
    // keys, so each one carries keys the filter is expected to leave out.
    json subnetA = defaults, subnetB = defaults, shared = defaults;
    // This subnet has its next-server twice, as the value and in the user context under "imv-pxe",
    // so the filter has to let both levels through.
    subnetA.update({{"id", 1},
                    {"subnet", "10.0.0.0/24"},
                    {"next-server", "10.0.0.2"},
                    {"option-data", json::array({{{"code", 67}, {"data", "a.efi"}, {"always-send", false}}})},
                    {"user-context", {{"imv-pxe", {{"next-server", "10.0.0.2"}}}}}});
    // The same network address as the first subnet with another prefix, so it ends up as a
    // shadowed one.
    subnetB.update({{"id", 2}, {"subnet", "10.0.0.0/16"}, {"option-data", json::array()}});
    shared.update({{"id", 3},
                   {"subnet", "172.16.0.0/24"},
                   {"option-data", json::array({{{"name", "tftp-server-name"}, {"data", "shared.example"}}})}});
    const json policy = {
        {"name", "PXEClient (UEFI x64) @ 172.16.0.0"},
        {"test", "substring(option[60].hex,0,20) == 'PXEClient:Arch:00007'"},
        {"only-if-required", true},
        {"next-server", "172.16.0.9"},
        {"option-def", json::array()},
        {"option-data", json::array({{{"code", 66}, {"data", "172.16.0.9"}}})},
        {"user-context", {{"imv-pxe", {{"policy", {{"name", "PXEClient (UEFI x64)"}, {"scope", "172.16.0.0"}}}}}}}};
    const json scopeOptions = {{"name", "imv-pxe scope options 10.0.0.0"},
                               {"option-data", json::array({{{"code", 66}, {"data", "10.0.0.3"}}})},
                               {"user-context", {{"imv-pxe", {{"scope-options", {{"scope", "10.0.0.0"}}}}}}}};
    // The configuration lies inside the whole answer, a list with one result object, so the filter
    // is tried on paths that begin at the answer's top and not at Dhcp4.
    const json answer = json::array(
        {{{"result", 0},
          {"text", "ok"},
          {"arguments",
           {{"hash", "abc"},
            {"Dhcp4",
             {{"valid-lifetime", 4000},
              {"next-server", "192.0.2.1"},
              {"option-data", json::array({{{"code", 66}, {"data", "192.0.2.1"}}})},
              {"loggers", json::array({{{"name", "kea-dhcp4"}}})},
              {"subnet4", json::array({subnetA, subnetB})},
              {"shared-networks", json::array({{{"name", "net"}, {"valid-lifetime", 1}, {"subnet4", {shared}}}})},
              {"client-classes", json::array({policy, scopeOptions})}}}}}}});
    const std::string text = answer.dump();
    json full = json::parse(text)[0]["arguments"]["Dhcp4"];
    json read = ParseJsonSubset(text, ConfigViewReads)[0]["arguments"]["Dhcp4"];
    // These checks show that the filter did leave something out at each level. Without them, a
    // filter that keeps everything would pass the comparisons below.
    EXPECT_FALSE(read["subnet4"][0].contains("pools"));
    EXPECT_FALSE(read.contains("loggers"));
    EXPECT_FALSE(read["client-classes"][0].contains("test"));
    EXPECT_FALSE(read["shared-networks"][0].contains("valid-lifetime"));
    EXPECT_FALSE(read["shared-networks"][0]["subnet4"][0].contains("relay"));

    const ConfigView fullView(full), readView(read);
    ASSERT_EQ(fullView.subnets(), readView.subnets());
    ASSERT_EQ(fullView.subnets().size(), 2u);
    ASSERT_EQ(readView.shadowedSubnets().size(), 1u);
    EXPECT_EQ(readView.shadowedSubnets()[0].subnet, "10.0.0.0/16");
    EXPECT_EQ(readView.shadowedSubnets()[0].shadowedBy, "10.0.0.0/24");
    // Turns a missing value into text as well, so two null pointers compare as equal and a null
    // against a value fails with a readable message instead of a crash.
    const auto dumpOf = [](const json* value) { return value == nullptr ? std::string("null") : value->dump(); };
    // The empty optional stands for the server scope, which is asked the same questions as the
    // subnets.
    std::vector<std::optional<std::uint32_t>> scopes = {std::nullopt};
    for (std::uint32_t subnet : fullView.subnets()) scopes.push_back(subnet);
    for (const auto& scope : scopes) {
        for (std::uint32_t code : {66u, 67u}) {
            EXPECT_EQ(dumpOf(fullView.FindOwnOption(scope, code)), dumpOf(readView.FindOwnOption(scope, code)));
        }
        const json* fullClass = fullView.FindPolicyClass("PXEClient (UEFI x64)", scope);
        const json* readClass = readView.FindPolicyClass("PXEClient (UEFI x64)", scope);
        // An ASSERT, because the block below checks fullClass for null and then dereferences both
        // pointers.
        ASSERT_EQ(fullClass == nullptr, readClass == nullptr);
        if (fullClass != nullptr) {
            EXPECT_EQ(dumpOf(FindOptionEntry(*fullClass, 66)), dumpOf(FindOptionEntry(*readClass, 66)));
            EXPECT_EQ(NextServerOf(*fullClass), NextServerOf(*readClass));
        }
        // Without a subnet the level is the configuration itself, so the server's own next-server
        // is compared too.
        const json* fullLevel = scope ? fullView.FindSubnet(*scope) : &fullView.dhcp4();
        const json* readLevel = scope ? readView.FindSubnet(*scope) : &readView.dhcp4();
        EXPECT_EQ(NextServerOf(*fullLevel), NextServerOf(*readLevel));
    }
    // The loop would also pass if both views found nothing. These last checks pin real values in
    // the view made for reading.
    EXPECT_TRUE(readView.FindPolicyClass("PXEClient (UEFI x64)", ParseDotted("172.16.0.0")) != nullptr);
    // The subnet's own list has just option 67, so this value comes from the scope-options class.
    EXPECT_EQ(DecodeOptionText(*readView.FindOwnOption(ParseDotted("10.0.0.0"), 66)), "10.0.0.3");
    // This entry gives the option by name and sits in a subnet of a shared network, so the filter
    // must keep both the name and that path.
    EXPECT_EQ(DecodeOptionText(*readView.FindOwnOption(ParseDotted("172.16.0.0"), 66)), "shared.example");
}

TEST(KeaMessagesTest, EveryCodeOfTheKeaPortHasAText) {
    SystemMessageTable table;
    // A braced list in a range-for needs one type for all of its elements, so each code listed
    // here has to be a std::uint32_t.
    for (std::uint32_t code :
         {kKeaTlsVerificationFailed, kKeaTlsSetupFailed, kKeaDhcp4NotRunning, kKeaConfigRejected, kKeaConfigSaveFailed,
          kKeaPlainHttpRefused, kKeaBadResponse, kKeaCommandFailed, kKeaPolicyRangeNotSupported, kKeaSettingsInvalid,
          std::uint32_t{kErrorNotSupported}, kErrorBadNetPath, kErrorSemaphoreTimeout, kErrorInvalidNetName,
          kErrorNotLoggedOn, kErrorLogonFailure}) {
        EXPECT_FALSE(table.MessageText(code).empty()) << code;
    }
}

}  // namespace

namespace {

TEST(KeaUrlTest, PlainHttpOnlyToLoopbackUnlessTheSettingsAllowIt) {
    using Platform::Linux::KeaControlAgentClient;
    struct Case {
        KeaScheme scheme;
        bool allowPlainHttp;
        std::string host;
        std::uint32_t code;
        std::string url;
    };
    const Case cases[] = {
        {KeaScheme::Auto, false, "127.0.0.1", 0, "http://127.0.0.1:8000/"},
        {KeaScheme::Auto, false, "127.8.9.10", 0, "http://127.8.9.10:8000/"},
        {KeaScheme::Auto, false, "::1", 0, "http://[::1]:8000/"},
        {KeaScheme::Auto, true, "192.0.2.1", 0, "https://192.0.2.1:8000/"},
        {KeaScheme::Https, false, "127.0.0.1", 0, "https://127.0.0.1:8000/"},
        {KeaScheme::Http, false, "192.0.2.1", kKeaPlainHttpRefused, ""},
        {KeaScheme::Http, true, "192.0.2.1", 0, "http://192.0.2.1:8000/"},
        {KeaScheme::Http, true, "dhcp.example.org", 0, "http://dhcp.example.org:8000/"},
        {KeaScheme::Auto, false, "user@evil.example", kErrorInvalidNetName, ""},
        {KeaScheme::Auto, false, "host/path", kErrorInvalidNetName, ""},
        {KeaScheme::Auto, false, "host:99", kErrorInvalidNetName, ""},
        {KeaScheme::Auto, false, "", kErrorInvalidNetName, ""},
    };
    for (const auto& c : cases) {
        KeaSettings settings;
        settings.scheme = c.scheme;
        settings.allowPlainHttp = c.allowPlainHttp;
        KeaControlAgentClient client(settings);
        // Starts empty for each case, so the empty url expected with an error code shows that a
        // refused host leaves no URL behind.
        std::string url;
        EXPECT_EQ(c.code, client.BuildUrl(c.host, url)) << c.host;
        EXPECT_EQ(c.url, url) << c.host;
    }
}

// Two switches are checked at different versions. The key names change between 2.7.3 and 2.7.4,
// and config-hash-get is missing in 2.2.0 and there in 2.4.1. The case 10.0.0 fails if versions
// are compared as text, where "10" sorts before "2". A suffix such as "-git" is accepted, but two
// numbers, four numbers or a leading "v" make the version unreadable.
TEST(KeaVersionTest, TheVersionSaysWhichNamesAndCommandsTheServerHas) {
    struct Case {
        std::string text;
        bool readable;
        KeaKeyGeneration names;
        bool hashGet;
    };
    const Case cases[] = {
        {"2.2.0", true, KeaKeyGeneration::RequiredClasses, false},
        {"2.4.1", true, KeaKeyGeneration::RequiredClasses, true},
        {"2.6.3", true, KeaKeyGeneration::RequiredClasses, true},
        {"2.7.3", true, KeaKeyGeneration::RequiredClasses, true},
        {"2.7.4-git", true, KeaKeyGeneration::AdditionalClasses, true},
        {"3.0.3", true, KeaKeyGeneration::AdditionalClasses, true},
        {"10.0.0", true, KeaKeyGeneration::AdditionalClasses, true},
        {"", false, {}, false},
        {"kea", false, {}, false},
        {"3.0", false, {}, false},
        {"2.2.0.1", false, {}, false},
        {"v3.0.0", false, {}, false},
    };
    for (const auto& c : cases) {
        const auto version = ParseKeaVersion(c.text);
        // An ASSERT, so that a version that is unexpectedly readable or unreadable ends the test
        // before its value is used.
        ASSERT_EQ(c.readable, version.has_value()) << c.text;
        if (!version) continue;
        EXPECT_EQ(c.names, KeyGenerationOf(*version)) << c.text;
        EXPECT_EQ(c.hashGet, OffersConfigHashGet(*version)) << c.text;
    }
}

/// A configuration as a server of that generation's config-get gives it: a policy class and a scope-options
/// class of the tool's, a class of the administrator's, and the lists of a subnet, its pool and a shared network.
json ConfigOfGeneration(KeaKeyGeneration generation) {
    // The two generations differ in two keys: "only-if-required" and "require-client-classes" in
    // the older one, "only-in-additional-list" and "evaluate-additional-classes" in the newer one.
    // Taking both from the generation keeps the rest of the configuration identical, so the tests
    // see the effect of the names alone.
    const char* flag = OnlyWhenListedKey(generation);
    const char* list = ListedClassesKey(generation);
    json policy = {{"name", "PXEClient (UEFI x64) @ 192.168.1.0"},
                   {"test", "substring(option[60].hex,0,20) == 'PXEClient:Arch:00007'"},
                   {flag, true},
                   {"user-context",
                    {{"imv-pxe",
                      {{"policy",
                        {{"name", "PXEClient (UEFI x64)"},
                         {"scope", "192.168.1.0"},
                         {"processing-order", 0},
                         {"enabled", true}}}}}}}};
    // "admin-class" has the flag but no user context, and the pool and the shared network name
    // just that class. They show whether a conversion also reaches objects the tool did not make.
    return json{
        {"client-classes", json::array({policy, {{"name", "admin-class"}, {"test", "member('ALL')"}, {flag, true}}})},
        {"subnet4", json::array({{{"id", 1},
                                  {"subnet", "192.168.1.0/24"},
                                  {list, json::array({"PXEClient (UEFI x64) @ 192.168.1.0", "admin-class"})},
                                  {"pools", json::array({{{"pool", "192.168.1.10 - 192.168.1.20"},
                                                          {list, json::array({"admin-class"})}}})}}})},
        {"shared-networks", json::array({{{"name", "campus"},
                                          {list, json::array({"admin-class"})},
                                          {"subnet4", json::array({{{"id", 2}, {"subnet", "10.20.0.0/16"}}})}}})}};
}

// Whatever generation the configuration was read in (a server's own, or one an older tool wrote
// before the server was upgraded), a write leaves every object in the names of the server it goes
// to, one name per object, with the administrator's flags and lists kept.
TEST(KeaKeyNamesTest, AWriteLeavesEveryObjectInTheServersNames) {
    const KeaKeyGeneration generations[] = {KeaKeyGeneration::RequiredClasses, KeaKeyGeneration::AdditionalClasses};
    for (const auto read : generations) {
        for (const auto server : generations) {
            SCOPED_TRACE(std::string(ListedClassesKey(read)) + " -> " + ListedClassesKey(server));
            json dhcp4 = ConfigOfGeneration(read);
            DhcpPolicy legacy;
            legacy.name = L"PXEClient (BIOS x86 & x64)";
            legacy.isGlobalPolicy = false;
            legacy.subnet = 0xC0A80100;
            // Order 1 puts this policy behind the one already there, which has order 0; the
            // expected list below depends on it.
            legacy.processingOrder = 1;
            legacy.conditions.push_back(
                {0, kDhcpAttributeOption, 60, 0, L"", kDhcpCompareBeginsWith, "PXEClient:Arch:00000"});
            legacy.expressions.push_back({0, kDhcpLogicOr});
            ASSERT_EQ(0u, AddPolicy(dhcp4, legacy, server));
            ASSERT_EQ(0u, SetOwnOption(dhcp4, 0xC0A80100, 67, "boot\\pxeboot.n12", server));

            EXPECT_EQ("", FindMixedKeyNames(dhcp4));
            // An answer here means that one generation's names were found throughout; a leftover
            // key in the other's names would not give the server's generation.
            EXPECT_EQ(server, KeyGenerationInUse(dhcp4));
            const char* flag = OnlyWhenListedKey(server);
            const char* list = ListedClassesKey(server);
            // Includes "admin-class": its key is renamed and its value stays true.
            for (const auto& cls : dhcp4["client-classes"]) EXPECT_EQ(true, cls[flag]) << cls["name"];
            const json& subnet = dhcp4["subnet4"][0];
            // The two policies come by processing order, then the class that SetOwnOption made for
            // the subnet's boot file, then the administrator's class, the same order WirePolicies
            // gives elsewhere.
            EXPECT_EQ(json::array({"PXEClient (UEFI x64) @ 192.168.1.0", "PXEClient (BIOS x86 & x64) @ 192.168.1.0",
                                   "Scope options @ 192.168.1.0", "admin-class"}),
                      subnet[list]);
            // No edit above was aimed at the pool or the shared network. Their lists still take
            // the server's name, with their contents unchanged.
            EXPECT_EQ(json::array({"admin-class"}), subnet["pools"][0][list]);
            EXPECT_EQ(json::array({"admin-class"}), dhcp4["shared-networks"][0][list]);
        }
    }
}

// An object with a key under both names is named (the server would refuse it, and which of the
// two values holds is not the tool's to guess); converting leaves it as it is.
TEST(KeaKeyNamesTest, AnObjectWithBothNamesIsNamedAndLeftAlone) {
    // mix adds the newer key to one object that already has the older one, and words is the part
    // of the report that must name this object.
    struct Case {
        const char* what;
        std::function<void(json&)> mix;
        std::string words;
    };
    const Case cases[] = {
        {"class", [](json& d) { d["client-classes"][1]["only-in-additional-list"] = false; },
         "the client class \"admin-class\" (both \"only-if-required\" and \"only-in-additional-list\")"},
        {"pool", [](json& d) { d["subnet4"][0]["pools"][0]["evaluate-additional-classes"] = json::array(); },
         "the pool 192.168.1.10 - 192.168.1.20 of the subnet 192.168.1.0/24"},
        {"shared network", [](json& d) { d["shared-networks"][0]["evaluate-additional-classes"] = json::array(); },
         "the shared network \"campus\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        json dhcp4 = ConfigOfGeneration(KeaKeyGeneration::RequiredClasses);
        // Checked before mixing, so that the report after it can come from nothing but the added
        // key.
        EXPECT_EQ("", FindMixedKeyNames(dhcp4));
        c.mix(dhcp4);
        EXPECT_NE(std::string::npos, FindMixedKeyNames(dhcp4).find(c.words)) << FindMixedKeyNames(dhcp4);
        // No value here can mean mixed names or no names at all, as in the last check below;
        // FindMixedKeyNames tells the two apart.
        EXPECT_EQ(std::nullopt, KeyGenerationInUse(dhcp4));
        ConvertKeyNames(dhcp4, KeaKeyGeneration::AdditionalClasses);
        // The same object is reported again, so the conversion did not pick one of the two keys
        // and drop the other.
        EXPECT_NE(std::string::npos, FindMixedKeyNames(dhcp4).find(c.words));
    }
    // Neither name anywhere: the configuration does not tell the generation.
    EXPECT_EQ(std::nullopt, KeyGenerationInUse(json{{"subnet4", json::array({{{"subnet", "10.0.0.0/8"}}})}}));
}

}  // namespace
