// Reading every scope's boot configuration from the in-memory DHCP server.

#include <gtest/gtest.h>

#include <memory>

#include "CoreFixture.h"

using namespace Dhcp;

namespace {

using DhcpTest::InMemoryDhcpServer;
using DhcpTest::kServer;
using DhcpTest::kSubnet;
using DhcpTest::kSubnetText;
using Platform::DhcpPolicyCall;

// The result of the lookup is dereferenced unchecked, so the mode must be one that has names.
// ExpectList therefore keeps BootMode::None away from it.
std::wstring PolicyOf(BootMode mode) { return std::wstring(FindBootModeNames(mode)->name); }
std::wstring BootFileOf(BootMode mode) { return std::wstring(FindBootModeNames(mode)->defaultBootFile); }

// One expected value in a scope's list. The type defaults to string, so only values stored as an
// IP address need to name theirs.
struct Expected {
    std::uint32_t optionId;
    std::wstring value;
    BootMode mode;
    std::uint32_t valueType = kValueTypeString;
};

// Compares position by position, so the order of the list is part of what is tested. Option and
// policy names are derived from the id and mode instead of being spelled out in each row.
void ExpectList(const std::vector<BootOptionValue>& actual, const std::vector<Expected>& expected) {
    // Stops this helper before the loop can index past the shorter list. It does not stop the
    // calling test, which goes on with its next line.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].optionId, expected[i].optionId);
        EXPECT_EQ(actual[i].optionName, GetOptionIdName(expected[i].optionId));
        EXPECT_EQ(actual[i].value, expected[i].value);
        EXPECT_EQ(actual[i].bootMode, expected[i].mode);
        EXPECT_EQ(actual[i].valueType, expected[i].valueType);
        // Values read outside policies must carry an empty policy name.
        EXPECT_EQ(actual[i].policyName, expected[i].mode == BootMode::None ? L"" : PolicyOf(expected[i].mode));
    }
}

class PxeCoreReadTest : public DhcpTest::CoreFixture {
protected:
    // Every mode's policy in the server scope, with the non-policy pair too.
    void ConfigureServerScopeFully() {
        for (BootMode mode : {BootMode::Legacy, BootMode::UefiX86, BootMode::UefiX64}) {
            server->PutPolicyOption(0, PolicyOf(mode), 67, InMemoryDhcpServer::Text(BootFileOf(mode)));
            server->PutPolicyOption(0, PolicyOf(mode), 66, InMemoryDhcpServer::Text(L"10.0.0.5"));
        }
        server->PutOption(0, 67, InMemoryDhcpServer::Text(L"boot\\pxeboot.n12"));
        server->PutOption(0, 66, InMemoryDhcpServer::Address(0x0A000005));
    }
};

TEST_F(PxeCoreReadTest, ServerWithPoliciesGivesTheListOrderAndClasses) {
    ConfigureServerScopeFully();
    // The subnet: only Legacy has a policy, and outside policies only a boot file.
    server->PutPolicyOption(kSubnet, PolicyOf(BootMode::Legacy), 67, InMemoryDhcpServer::Text(L"boot\\pxeboot.n12"));
    server->PutPolicyOption(kSubnet, PolicyOf(BootMode::Legacy), 66, InMemoryDhcpServer::Text(L"10.0.0.7"));
    server->PutOption(kSubnet, 67, InMemoryDhcpServer::Text(L"EFI\\Boot\\bootx64.efi"));

    ASSERT_EQ(Core().LoadScopeConfigurations(), 0);
    const ScopeOptionMap map = Core().GetScopeOptionMap();
    ASSERT_EQ(map.size(), 2u);
    // The modes come in a fixed order, Legacy, UEFI x86, UEFI x64, then the values outside
    // policies, with the boot file before the server name in each pair. That makes three policies
    // times two plus two, eight values.
    ExpectList(map.at(kServer), {{67, BootFileOf(BootMode::Legacy), BootMode::Legacy},
                                 {66, L"10.0.0.5", BootMode::Legacy},
                                 {67, BootFileOf(BootMode::UefiX86), BootMode::UefiX86},
                                 {66, L"10.0.0.5", BootMode::UefiX86},
                                 {67, BootFileOf(BootMode::UefiX64), BootMode::UefiX64},
                                 {66, L"10.0.0.5", BootMode::UefiX64},
                                 {67, L"boot\\pxeboot.n12", BootMode::None},
                                 {66, L"10.0.0.5", BootMode::None, kValueTypeIpAddress}});
    // Options that are not set take no place in the list: there are no empty entries for the two
    // UEFI modes or for option 66 outside policies.
    ExpectList(map.at(kSubnetText), {{67, L"boot\\pxeboot.n12", BootMode::Legacy},
                                     {66, L"10.0.0.7", BootMode::Legacy},
                                     {67, L"EFI\\Boot\\bootx64.efi", BootMode::None}});
    EXPECT_FALSE(Core().IsPolicyApiUnavailable());

    // The last argument matches what IsPolicyApiUnavailable reports in the test, false here.
    const ScopeConfiguration serverScope = ClassifyScope(kServer, map.at(kServer), kServer, false);
    EXPECT_EQ(serverScope.status, ConfigurationStatus::FullyConfigured);
    EXPECT_EQ(serverScope.isServerScope, 1);
    const ScopeConfiguration subnet = ClassifyScope(kSubnetText, map.at(kSubnetText), kServer, false);
    // The complete Legacy pair is enough for a partial status and for its name in the text. The
    // EFI boot file outside policies adds nothing to that text while policies are available.
    EXPECT_EQ(subnet.status, ConfigurationStatus::PartiallyConfigured);
    EXPECT_EQ(subnet.bootConfigurationsText, L"Legacy ");

    // One read pass, every returned buffer handed back.
    EXPECT_EQ(server->readPassesBegun, 1);
    EXPECT_EQ(server->readPassesEnded, 1);
    // The in-memory server counts a read only when it hands out a value, so equal counts mean that
    // failed reads were not followed by an extra release.
    EXPECT_EQ(server->releases, server->successfulReads);
    // The first reads: enumeration, then the server scope's Legacy policy, option 67 before 66.
    ASSERT_GE(server->calls.size(), 4u);
    EXPECT_EQ(server->calls[0].name, "EnumSubnets");
    // Searched for rather than taken by index, because other kinds of calls may come between the
    // listing and the first policy read.
    const auto firstPolicyRead = std::find_if(server->calls.begin(), server->calls.end(),
                                              [](const auto& call) { return call.name == "V4GetOptionValue"; });
    ASSERT_NE(firstPolicyRead, server->calls.end());
    EXPECT_EQ(firstPolicyRead->optionId, 67u);
    EXPECT_EQ(firstPolicyRead->policyName, PolicyOf(BootMode::Legacy));
    EXPECT_EQ(firstPolicyRead->scope.type, Platform::DhcpOptionScopeType::Global);
    // A server scope read lists the wanted option in the scope as well as in the option argument,
    // and both must agree.
    EXPECT_EQ(firstPolicyRead->scope.globalOptionIds, std::vector<std::uint32_t>{67});
    EXPECT_TRUE(log.Contains(L"DHCP IP Address 10.0.0.1, Elements read 1 "));
}

TEST_F(PxeCoreReadTest, ServerWithoutPolicyCallsReadsOnlyOutsidePolicies) {
    // OffersPolicyCall still says yes with this switch, so the core can only find out from the
    // answer to a policy read.
    server->withoutPolicyCalls = true;
    server->PutOption(0, 67, InMemoryDhcpServer::Text(L"EFI\\Boot\\bootx64.efi"));
    server->PutOption(0, 66, InMemoryDhcpServer::Text(L"10.0.0.5"));
    server->PutOption(kSubnet, 66, InMemoryDhcpServer::Address(0x0A000006));

    ASSERT_EQ(Core().LoadScopeConfigurations(), 0);
    // Set during the load, by the refusal of the first policy read.
    EXPECT_TRUE(Core().IsPolicyApiUnavailable());
    const ScopeOptionMap map = Core().GetScopeOptionMap();
    ExpectList(map.at(kServer), {{67, L"EFI\\Boot\\bootx64.efi", BootMode::None}, {66, L"10.0.0.5", BootMode::None}});
    ExpectList(map.at(kSubnetText), {{66, L"10.0.0.6", BootMode::None, kValueTypeIpAddress}});
    // Only the very first policy read was tried.
    EXPECT_EQ(server->CallsNamed("V4GetOptionValue").size(), 1u);

    const ScopeConfiguration serverScope = ClassifyScope(kServer, map.at(kServer), kServer, true);
    EXPECT_EQ(serverScope.status, ConfigurationStatus::FullyConfigured);
    // Without policies the value has no boot mode, so the name in the text has to come from the
    // boot file, here the x64 one.
    EXPECT_EQ(serverScope.bootConfigurationsText, L"UEFIx64 ");
}

// Takes away one policy call at a time. Whichever it is, the load must behave as if there were no
// policies at all, even when the read call itself is present.
TEST_F(PxeCoreReadTest, MissingEntryPointActsLikeAServerWithoutPolicies) {
    struct Case {
        DhcpPolicyCall call;
        const wchar_t* logText;
        bool setByBinding;
    };
    // setByBinding tells whether LoadDhcpApi alone raises the flag. For CreateClass it only logs,
    // and the flag is seen once the scopes have been loaded.
    const Case cases[] = {
        {DhcpPolicyCall::CreateClass, L"CPxeCore::Unable to find the symbol for DhcpCreateClass in dll.", false},
        {DhcpPolicyCall::CreatePolicy, L"CPxeCore::Unable to find the symbol for DhcpV4CreatePolicy in dll.", true},
        {DhcpPolicyCall::SetOptionValueV4, L"CPxeCore::Unable to find the symbol for DhcpV4SetOptionValue in dll.",
         true},
        {DhcpPolicyCall::GetOptionValueV4, L"CPxeCore::Unable to find the symbol for DhcpV4GetOptionValue in dll.",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.call));
        auto api = std::make_shared<InMemoryDhcpServer>(kServer);
        api->AddSubnet(kSubnet);
        api->missingCalls = {c.call};
        // A policy value that a normal read would find. The empty server scope below proves that
        // it was not asked for.
        api->PutPolicyOption(0, PolicyOf(BootMode::Legacy), 67, InMemoryDhcpServer::Text(L"boot\\pxeboot.n12"));
        api->PutOption(kSubnet, 67, InMemoryDhcpServer::Text(L"boot\\pxeboot.n12"));
        CPxeCore reader(api, session, adapters);
        reader.setDhcpServerIp(kServer);
        reader.LoadDhcpApi();
        // Checked between binding and loading, because after the load the flag is set in every
        // case and the difference is gone.
        EXPECT_EQ(reader.IsPolicyApiUnavailable(), c.setByBinding);
        EXPECT_TRUE(log.Contains(c.logText));

        reader.LoadScopeConfigurations();
        EXPECT_TRUE(reader.IsPolicyApiUnavailable());
        const ScopeOptionMap map = reader.GetScopeOptionMap();
        EXPECT_TRUE(map.at(kServer).empty());
        ExpectList(map.at(kSubnetText), {{67, L"boot\\pxeboot.n12", BootMode::None}});
        EXPECT_TRUE(api->CallsNamed("V4GetOptionValue").empty());
        // An empty record of policy reads is not enough, since another missing call could have
        // been made; this counter covers all four.
        EXPECT_EQ(api->callsToMissingEntryPoints, 0);
    }
}

TEST_F(PxeCoreReadTest, WithoutTheManagementLibraryNothingIsBound) {
    // A null port stands for the library that could not be loaded.
    CPxeCore reader(nullptr, session, adapters);
    reader.LoadDhcpApi();
    EXPECT_TRUE(log.Contains(L"Unable to load dhcpsapi.dll."));
    // A missing library is not reported as missing policies: the flag stays down, and the load
    // fails with -1 instead of falling back to reads outside policies.
    EXPECT_FALSE(reader.IsPolicyApiUnavailable());
    EXPECT_EQ(reader.LoadScopeConfigurations(), -1);
    EXPECT_TRUE(reader.GetScopeOptionMap().empty());
}

TEST_F(PxeCoreReadTest, MissingPoliciesAndOptionsLeaveOnlyTheirValuesOut) {
    // UEFI x86 has no policy at all (20111); the Legacy policy has option 67 but not 66 (20010).
    server->PutPolicyOption(kSubnet, PolicyOf(BootMode::Legacy), 67, InMemoryDhcpServer::Text(L"boot\\pxeboot.n12"));
    // Comes after the gap left by UEFI x86, so a read that stopped at the first missing policy
    // would lose both x64 values.
    server->PutPolicyOption(kSubnet, PolicyOf(BootMode::UefiX64), 67, InMemoryDhcpServer::Text(L"x64"));
    server->PutPolicyOption(kSubnet, PolicyOf(BootMode::UefiX64), 66, InMemoryDhcpServer::Address(0x0A000005));
    ASSERT_EQ(Core().LoadScopeConfigurations(), 0);
    ExpectList(Core().GetScopeOptionMap().at(kSubnetText), {{67, L"boot\\pxeboot.n12", BootMode::Legacy},
                                                            {67, L"x64", BootMode::UefiX64},
                                                            {66, L"10.0.0.5", BootMode::UefiX64, kValueTypeIpAddress}});
    // A missing policy or option is an answer about one value and must not be taken for a server
    // without policies.
    EXPECT_FALSE(Core().IsPolicyApiUnavailable());
}

// The failure table: which read, which code, and the message it must produce.
TEST_F(PxeCoreReadTest, FailedPolicyReadsAreLoggedByCode) {
    struct Case {
        bool subnetRead;
        std::uint32_t optionId;
        std::uint32_t code;
        std::wstring prefixed;  // the line with the operation's name
        std::wstring message;   // the final message; empty when none follows
        std::string severity;
    };
    // Hides the fixture's member of the same name inside this test; the table needs only the text.
    const std::wstring server = L"CPxeCore::RetrieveConfigurationFromServerPolicies() ";
    const std::wstring subnet = L"CPxeCore::RetrieveConfigurationFromSubnetPolicies() ";
    const std::wstring base = L"Failed to retrieve the configuration details. Code: ";
    // The texts are compared whole, blanks included, and they are not uniform: the wording after
    // the code and the severity depend on scope, option and code. Code 5, for example, is an error
    // for the server's option 67 but info for its option 66. Change a row only together with the
    // message it mirrors.
    const std::vector<Case> cases = {
        {false, 67, 20111, server + base + L"20111 ", base + L"20111 Cause: No Policies configured ", "info"},
        {false, 67, 20005, server + base + L"20005 ",
         base + L"20005 Cause: Specified Scope does not exist on the DHCP server", "info"},
        {false, 67, 5, server + base + L"5 ", base + L"5 Cause: Access is denied.", "error"},
        {false, 66, 20111, server + base + L"20111 ", base + L"20111 No Policies configured ", "info"},
        {false, 66, 20005, server + base + L"20005 ",
         base + L"20005 Cause: Specified Scope does not exist on the DHCP server", "info"},
        {false, 66, 5, server + base + L"5 ", base + L"5 Cause: Access is denied.", "info"},
        {true, 67, 20111, subnet + base + L"20111 ", base + L"20111 Cause: No Policies configured ", "info"},
        {true, 67, 20005, subnet + base + L"20005 ",
         base + L"20005 Cause: Specified Scope does not exist on the DHCP server", "info"},
        {true, 67, 5, subnet + base + L"5 ", base + L"5 Cause: Access is denied.", "info"},
        {true, 66, 20111, subnet + base + L"20111", base + L"20111Cause: No Policies configured ", "info"},
        {true, 66, 20005, subnet + base + L"20005 ",
         base + L"20005 Cause:Specified Scope does not exist on the DHCP server ", "info"},
        {true, 66, 5, subnet + base + L"5 ", L"Cause : Access is denied.", "error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "subnet " << c.subnetRead << " option " << c.optionId << " code " << c.code);
        auto api = std::make_shared<InMemoryDhcpServer>(kServer);
        api->AddSubnet(kSubnet);
        // Both scopes get a complete Legacy policy, so the injected code is the only reason for a
        // read to fail.
        for (std::uint32_t subnetNumber : {0u, kSubnet}) {
            api->PutPolicyOption(subnetNumber, PolicyOf(BootMode::Legacy), 67, InMemoryDhcpServer::Text(L"f"));
            api->PutPolicyOption(subnetNumber, PolicyOf(BootMode::Legacy), 66, InMemoryDhcpServer::Text(L"t"));
        }
        // Matches the call's name, scope, option and policy, so one read fails and the others are
        // answered from the contents.
        api->inject = [&](const DhcpTest::ApiCall& call) -> std::optional<std::uint32_t> {
            const bool subnetCall = call.scope.type == Platform::DhcpOptionScopeType::Subnet;
            if (call.name == "V4GetOptionValue" && subnetCall == c.subnetRead && call.optionId == c.optionId &&
                call.policyName == PolicyOf(BootMode::Legacy))
                return c.code;
            return std::nullopt;
        };
        CPxeCore reader(api, session, adapters);
        reader.setDhcpServerIp(kServer);
        reader.LoadDhcpApi();
        std::vector<BootOptionValue> values;
        const std::int32_t result =
            c.subnetRead ? reader.RetrieveConfigurationFromSubnetPolicies(kSubnetText, BootMode::Legacy, values)
                         : reader.RetrieveConfigurationFromServerPolicies(BootMode::Legacy, values);
        // One failed read makes the whole retrieval return -1, even when the other option was
        // read.
        EXPECT_EQ(result, -1);
        // Option 67 is read first: if it fails nothing is collected, and if 66 fails the boot file
        // already read stays in the list.
        EXPECT_EQ(values.size(), c.optionId == 67 ? 0u : 1u);
        const auto tail = log.MessagesFrom(c.prefixed);
        // Guards the indexes below, which reach tail[3] only for the subnet's option 66, where
        // messageAt is 2.
        ASSERT_GE(tail.size(), 3u);
        // The line with the operation's name is where the tail starts, so the later positions
        // count from this failure and not from earlier cases in the same log.
        EXPECT_EQ(tail[0], c.prefixed);
        // The final message follows (after the dashes for the subnet option 66 read) and ends with dashes.
        const std::size_t messageAt = c.subnetRead && c.optionId == 66 ? 2 : 1;
        EXPECT_EQ(tail[messageAt], c.message);
        EXPECT_EQ(log.SeverityOf(c.message), c.severity);
        // npos means that no character other than a dash was found; an empty line would pass as
        // well.
        EXPECT_EQ(tail[messageAt + 1].find_first_not_of(L'-'), std::wstring::npos);
    }
}

TEST_F(PxeCoreReadTest, FirstServerReadAnswering1745SetsTheFlagSilently) {
    // Refuses by code while OffersPolicyCall still says yes, so the flag below is set by the
    // answer and not by binding.
    server->inject = [](const DhcpTest::ApiCall& call) -> std::optional<std::uint32_t> {
        if (call.name == "V4GetOptionValue") return Platform::kDhcpCallNotOffered;
        return std::nullopt;
    };
    std::vector<BootOptionValue> values;
    // The operation is called directly, without a load around it, to show that it sets the flag
    // itself.
    EXPECT_EQ(Core().RetrieveConfigurationFromServerPolicies(BootMode::Legacy, values), -1);
    EXPECT_TRUE(Core().IsPolicyApiUnavailable());
    EXPECT_TRUE(values.empty());
}

TEST_F(PxeCoreReadTest, UnknownModeIsRefused) {
    std::vector<BootOptionValue> values;
    EXPECT_EQ(Core().RetrieveConfigurationFromServerPolicies(BootMode::None, values), -1);
    // 7 is cast to show that a value outside the named modes is refused like None, rather than
    // looked up.
    EXPECT_EQ(Core().RetrieveConfigurationFromSubnetPolicies(kSubnetText, static_cast<BootMode>(7), values), -1);
    EXPECT_TRUE(log.Contains(L"Unknown boot name"));
    // The mode is checked before the server is asked, so a refused mode costs no call.
    EXPECT_TRUE(server->CallsNamed("V4GetOptionValue").empty());
}

TEST_F(PxeCoreReadTest, ScopeRemovedDuringTheReadIsLoggedAndLeftEmpty) {
    // The subnet disappears between the listing and its option reads.
    server->inject = [](const DhcpTest::ApiCall& call) -> std::optional<std::uint32_t> {
        // The listing is let through by name, so the subnet is still announced and only the reads
        // aimed at it fail.
        if (call.name != "EnumSubnets" && call.scope.type == Platform::DhcpOptionScopeType::Subnet)
            return Platform::kDhcpSubnetNotPresent;
        return std::nullopt;
    };
    // The load as a whole succeeds: a scope that has gone is logged, and its key stays in the map
    // with an empty list.
    ASSERT_EQ(Core().LoadScopeConfigurations(), 0);
    EXPECT_TRUE(Core().GetScopeOptionMap().at(kSubnetText).empty());
    EXPECT_TRUE(log.Contains(L"Failed to retrieve the Boot Filename value from the DHCP server"));
    EXPECT_TRUE(log.Contains(L"Failed to retrieve the TFTP Server's value from the DHCP server"));
    EXPECT_TRUE(log.Contains(L"Given Scope not Present in the server"));
    EXPECT_TRUE(log.Contains(
        L"CPxeCore::RetrieveConfigurationFromServerForSingleBoot() retrieveing tftp server value Return Code(20005)"));
}

TEST_F(PxeCoreReadTest, ServerWithoutSubnetsReadsNothing) {
    auto empty = std::make_shared<InMemoryDhcpServer>(kServer);
    // Set in the server scope to show that it is not read either when the listing finds no subnet.
    empty->PutOption(0, 67, InMemoryDhcpServer::Text(L"boot\\pxeboot.n12"));
    CPxeCore reader(empty, session, adapters);
    reader.setDhcpServerIp(kServer);
    reader.LoadDhcpApi();
    // The code that ends a normal listing is the result here, because it comes on the first call
    // with nothing listed.
    EXPECT_EQ(reader.LoadScopeConfigurations(), static_cast<std::int32_t>(Platform::kDhcpNoMoreItems));
    EXPECT_TRUE(reader.GetScopeOptionMap().empty());
    EXPECT_EQ(empty->calls.size(), 1u);
    // The pass must be closed on this early exit too.
    EXPECT_EQ(empty->readPassesEnded, 1);
}

TEST_F(PxeCoreReadTest, EverySubnetIsReadBeyondOneListingCall) {
    auto large = std::make_shared<InMemoryDhcpServer>(kServer);
    // Each step of i moves on by one 256-address subnet. For i = 2499, which is 0x9C3, the number
    // is 0x0A09C300, or 10.9.195.0.
    for (std::uint32_t i = 0; i < 2500; ++i) large->AddSubnet(0x0A000000u + (i << 8));
    CPxeCore reader(large, session, adapters);
    reader.setDhcpServerIp(kServer);
    reader.LoadDhcpApi();
    ASSERT_EQ(reader.LoadScopeConfigurations(), 0);
    const ScopeOptionMap map = reader.GetScopeOptionMap();
    // 2500 subnets and the server scope.
    EXPECT_EQ(map.size(), 2501u);
    EXPECT_EQ(map.count(L"10.9.195.0"), 1u);                 // the last subnet, number 2499
    EXPECT_EQ(large->CallsNamed("EnumSubnets").size(), 4u);  // 1000, 1000, 500, then "no more items"
    EXPECT_TRUE(log.Contains(L"DHCP IP Address 10.0.0.1, Elements read 2500 "));
}

TEST_F(PxeCoreReadTest, ListingCutShortIsAFailureButKeepsWhatWasRead) {
    auto large = std::make_shared<InMemoryDhcpServer>(kServer);
    for (std::uint32_t i = 0; i < 1500; ++i) large->AddSubnet(0x0A000000u + (i << 8));
    int listings = 0;
    large->inject = [&](const DhcpTest::ApiCall& call) -> std::optional<std::uint32_t> {
        // The name is tested first, so listings counts only the listing calls. The first gives
        // 1000 subnets and the second is refused with 500 still to come.
        if (call.name == "EnumSubnets" && ++listings == 2) return 1722u;
        return std::nullopt;
    };
    CPxeCore reader(large, session, adapters);
    reader.setDhcpServerIp(kServer);
    reader.LoadDhcpApi();
    // The listing's code is returned as it is, but the subnets already listed are still read: 1000
    // of them and the server scope make 1001 entries.
    EXPECT_EQ(reader.LoadScopeConfigurations(), 1722);
    EXPECT_EQ(reader.GetScopeOptionMap().size(), 1001u);
    EXPECT_EQ(log.SeverityOf(L"Listing the subnets stopped after 1000 subnets. Code: 1722"), "error");
}

TEST_F(PxeCoreReadTest, SubnetWithTheServersAddressReplacesTheServerScopeList) {
    // The server's address text equals the subnet's, so both scopes fall on the same key of the
    // map.
    auto api = std::make_shared<InMemoryDhcpServer>(kSubnetText);
    api->AddSubnet(kSubnet);
    api->PutOption(0, 67, InMemoryDhcpServer::Text(L"server-wide"));
    api->PutOption(kSubnet, 67, InMemoryDhcpServer::Text(L"subnet"));
    CPxeCore reader(api, session, adapters);
    reader.setDhcpServerIp(kSubnetText);
    reader.LoadDhcpApi();
    ASSERT_EQ(reader.LoadScopeConfigurations(), 0);
    const ScopeOptionMap map = reader.GetScopeOptionMap();
    ASSERT_EQ(map.size(), 1u);
    // The server scope is stored first and the subnet's list then takes its place; the two are not
    // merged, or server-wide would appear as well.
    ExpectList(map.at(kSubnetText), {{67, L"subnet", BootMode::None}});
}

TEST_F(PxeCoreReadTest, EachReadStartsFromAnEmptyMap) {
    // Makes sure the first load leaves a value that could be carried over.
    server->PutOption(kSubnet, 67, InMemoryDhcpServer::Text(L"first"));
    ASSERT_EQ(Core().LoadScopeConfigurations(), 0);
    // The second load finds no subnets and so stores nothing, which means anything left in the map
    // would come from the first one.
    server->inject = [](const DhcpTest::ApiCall& call) -> std::optional<std::uint32_t> {
        if (call.name == "EnumSubnets") return Platform::kDhcpNoMoreItems;
        return std::nullopt;
    };
    Core().LoadScopeConfigurations();
    EXPECT_TRUE(Core().GetScopeOptionMap().empty());
}

}  // namespace
