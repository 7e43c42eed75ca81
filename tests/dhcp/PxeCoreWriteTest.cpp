// Writing one boot mode into a scope or the server scope of the in-memory DHCP server.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "CoreFixture.h"
#include "foundation/LogWrapper.h"
#include "foundation/TextEncoding.h"

using namespace Dhcp;

namespace {

using DhcpTest::ApiCall;
using DhcpTest::InMemoryDhcpServer;
using DhcpTest::kServer;
using DhcpTest::kSubnet;
using DhcpTest::kSubnetText;

// Used as text here. Policy options carry it as a string, while the direct path carries the same
// address as a number, so both forms are checked below.
const std::wstring kPxe = L"10.0.0.5";

// Leaves the range fields and singleBoot at their defaults, so tests that need them set them
// afterwards. isServerScope stays 0 even when the server's own address is passed, which makes the
// core work out the server scope from the address.
UpdateRequest Request(const std::wstring& scope, BootMode mode) {
    UpdateRequest request;
    request.isServerScope = 0;
    request.scopeAddress = scope;
    request.bootMode = mode;
    return request;
}

// Keeps the order of the calls, so comparing the result with a full list checks the sequence and
// also that no extra call was recorded.
std::vector<std::string> NamesOf(const std::vector<ApiCall>& calls) {
    std::vector<std::string> names;
    for (const ApiCall& call : calls) names.push_back(call.name);
    return names;
}

class PxeCoreWriteTest : public DhcpTest::CoreFixture {
protected:
    // Set in the constructor so that the address is in place before a test body first asks for
    // Core().
    PxeCoreWriteTest() { pxeAddress = kPxe; }
};

// Each mode, into a subnet and into the server scope: class, policy, then options 67 and 66 as strings.
TEST_F(PxeCoreWriteTest, EachModeIntoASubnetAndTheServerScope) {
    for (const BootModeNames& names : AllBootModeNames()) {
        for (const bool serverScope : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(names.mode) << " server " << serverScope);
            // Each pass starts on an empty server. Otherwise the exact call list below would also
            // hold the calls of earlier modes.
            server = std::make_shared<InMemoryDhcpServer>(kServer);
            server->AddSubnet(kSubnet);
            // Drops the core that worked with the previous server, so that the next Core() call
            // works with the new one.
            core.reset();
            // The request names the server's address; the core itself marks it as the server scope.
            ASSERT_EQ(Core().UpdateConfiguration(Request(serverScope ? kServer : kSubnetText, names.mode)), 0);

            // The class comes first, then the policy whose condition uses the class data, then the
            // two options stored under the policy's name. The list is exact, so a repeated or
            // additional call fails here.
            EXPECT_EQ(NamesOf(server->calls), (std::vector<std::string>{"CreateClass", "V4CreatePolicy",
                                                                        "V4SetOptionValue", "V4SetOptionValue"}));
            // An assertion rather than an expectation, because at() on the next line would throw
            // if the class were missing.
            ASSERT_EQ(server->Classes().count(std::wstring(names.name)), 1u);
            const Platform::DhcpClassInfo& created = server->Classes().at(std::wstring(names.name));
            EXPECT_EQ(created.comment, names.classComment);
            EXPECT_EQ(created.data, names.classData);
            EXPECT_EQ(created.data.size(), 20u);
            EXPECT_TRUE(created.isVendor);
            EXPECT_EQ(created.flags, 3u);

            // Policies are keyed by server flag, subnet and name. A server scope policy has no
            // subnet of its own and is filed under 0.
            const std::uint32_t subnet = serverScope ? 0 : kSubnet;
            const auto policy = server->Policies().find({serverScope, subnet, std::wstring(names.name)});
            ASSERT_NE(policy, server->Policies().end());
            EXPECT_EQ(policy->second.subnet, subnet);
            EXPECT_EQ(policy->second.processingOrder, 0u);
            EXPECT_EQ(policy->second.description, names.policyDescription);
            EXPECT_TRUE(policy->second.enabled);
            EXPECT_TRUE(policy->second.ranges.empty());
            ASSERT_EQ(policy->second.conditions.size(), 1u);
            const Platform::DhcpPolicyCondition& condition = policy->second.conditions[0];
            EXPECT_EQ(condition.parentExpression, 0u);
            EXPECT_EQ(condition.attributeType, 1u);
            // DHCP option 60 is the vendor class identifier that a client sends, so the policy is
            // chosen by what the booting machine reports about itself.
            EXPECT_EQ(condition.optionId, 60u);
            EXPECT_EQ(condition.subOptionId, 0u);
            EXPECT_TRUE(condition.vendorName.empty());
            EXPECT_EQ(condition.comparison, 2u);
            // The condition must compare against the same data the class was created with, or the
            // policy and its class would describe different clients.
            EXPECT_EQ(condition.value, names.classData);
            ASSERT_EQ(policy->second.expressions.size(), 1u);
            EXPECT_EQ(policy->second.expressions[0].parentExpression, 0u);
            EXPECT_EQ(policy->second.expressions[0].logicalOperator, 0u);

            // The order of the writes matters here: sets[0] is the boot file and sets[1] the PXE
            // address, and the text checks after the loop rely on that.
            const auto sets = server->CallsNamed("V4SetOptionValue");
            ASSERT_EQ(sets.size(), 2u);
            EXPECT_EQ(sets[0].optionId, 67u);
            EXPECT_EQ(sets[1].optionId, 66u);
            for (const ApiCall& set : sets) {
                EXPECT_EQ(set.policyName, names.name);
                EXPECT_EQ(set.scope.type,
                          serverScope ? Platform::DhcpOptionScopeType::Global : Platform::DhcpOptionScopeType::Subnet);
                // The two scope types identify their target differently: a global scope lists the
                // option ids it covers, here just the one being set, while a subnet scope carries
                // the subnet address.
                if (serverScope)
                    EXPECT_EQ(set.scope.globalOptionIds, std::vector<std::uint32_t>{set.optionId});
                else
                    EXPECT_EQ(set.scope.subnetAddress, kSubnet);
                ASSERT_EQ(set.data.size(), 1u);
                EXPECT_EQ(set.data[0].type, Platform::kDhcpStringElement);
            }
            EXPECT_EQ(sets[0].data[0].text, names.defaultBootFile);
            EXPECT_EQ(sets[1].data[0].text, kPxe);
        }
    }
    // The log is not reset between passes, so this finds the line left by an earlier UefiX64 pass,
    // whatever the order of the modes.
    EXPECT_TRUE(log.Contains(L"CPxeCore::UpdateConfigurationForUefiX64() Success."));
}

// A second write must succeed on a subnet that already has the class and policy, and must replace
// the option values instead of skipping them.
TEST_F(PxeCoreWriteTest, WritingAModeTwiceSetsTheOptionsAgain) {
    ASSERT_EQ(Core().UpdateConfiguration(Request(kSubnetText, BootMode::UefiX64)), 0);
    // Changes the address on the existing core, so the second write differs from the first and an
    // option left untouched would show up.
    Core().SetPxeIpAddress(L"10.0.0.9");
    ASSERT_EQ(Core().UpdateConfiguration(Request(kSubnetText, BootMode::UefiX64)), 0);
    // Two options for each of two writes make four calls.
    EXPECT_EQ(server->CallsNamed("V4SetOptionValue").size(), 4u);
    EXPECT_EQ(server->Option(kSubnet, L"PXEClient (UEFI x64)", 66)->at(0).text, L"10.0.0.9");
    EXPECT_TRUE(log.Contains(L"CPxeCore::CreateVendorClass() Success Ret Code(0)"));
    EXPECT_TRUE(log.Contains(L"CPxeCore::CreatePolicy() Success Ret Code(0)"));
}

// The same range is sent three times: for Legacy on the subnet, for UefiX86 on the subnet and for
// Legacy on the server scope. Just the first may store it, since both the mode and a subnet scope
// have to match.
TEST_F(PxeCoreWriteTest, RangeGoesOnlyToTheNamedModesSubnetPolicy) {
    UpdateRequest request = Request(kSubnetText, BootMode::Legacy);
    request.rangeStart = L"192.168.1.100";
    request.rangeEnd = L"192.168.1.150";
    // Names the mode that owns the range. With 1 the Legacy subnet policy receives it, while the
    // UefiX86 policy written with the same request does not.
    request.rangeBootMode = 1;
    ASSERT_EQ(Core().UpdateConfiguration(request), 0);
    request.bootMode = BootMode::UefiX86;
    ASSERT_EQ(Core().UpdateConfiguration(request), 0);
    request.bootMode = BootMode::Legacy;
    request.scopeAddress = kServer;
    ASSERT_EQ(Core().UpdateConfiguration(request), 0);

    const auto& policies = server->Policies();
    const auto& legacy = policies.at({false, kSubnet, L"PXEClient (BIOS x86 & x64)"});
    ASSERT_EQ(legacy.ranges.size(), 1u);
    EXPECT_EQ(legacy.ranges[0].start, 0xC0A80164u);
    EXPECT_EQ(legacy.ranges[0].end, 0xC0A80196u);
    EXPECT_TRUE(policies.at({false, kSubnet, L"PXEClient (UEFI x86)"}).ranges.empty());
    EXPECT_TRUE(policies.at({true, 0, L"PXEClient (BIOS x86 & x64)"}).ranges.empty());
}

// The server refuses policy calls, so the core switches to writing options straight onto the scope
// and remembers the switch for later updates.
TEST_F(PxeCoreWriteTest, ServerWithoutPoliciesGetsTheOptionsDirectly) {
    server->withoutPolicyCalls = true;
    ASSERT_EQ(Core().UpdateConfiguration(Request(kSubnetText, BootMode::Legacy)), 0);
    EXPECT_TRUE(Core().IsPolicyApiUnavailable());
    const auto sets = server->CallsNamed("SetOptionValue");
    ASSERT_EQ(sets.size(), 2u);
    // On this path the order is reversed compared with the policy path: the address in option 66
    // goes first, then the boot file in option 67.
    EXPECT_EQ(sets[0].optionId, 66u);
    EXPECT_EQ(sets[0].data[0].type, Platform::kDhcpIpAddressElement);
    EXPECT_EQ(sets[0].data[0].ipAddress, 0x0A000005u);
    EXPECT_EQ(sets[1].optionId, 67u);
    EXPECT_EQ(sets[1].data[0].type, Platform::kDhcpStringElement);
    EXPECT_EQ(sets[1].data[0].text, L"boot\\pxeboot.n12");
    EXPECT_EQ(sets[1].scope.subnetAddress, kSubnet);

    // One boot file per scope: the later mode's file stays.
    ASSERT_EQ(Core().UpdateConfiguration(Request(kSubnetText, BootMode::UefiX64)), 0);
    EXPECT_EQ(server->Option(kSubnet, L"", 67)->at(0).text, L"EFI\\Boot\\bootx64.efi");
    // Once switched, no more policy calls are tried.
    EXPECT_EQ(server->CallsNamed("CreateClass").size(), 1u);
}

TEST_F(PxeCoreWriteTest, SingleBootPathAnswering1745IsReturnedNotRetried) {
    // A returned code makes the call fail with that code, and nullopt lets the server handle it as
    // usual. EnumSubnets is left working, and every other call answers that it is not offered.
    server->inject = [](const ApiCall& call) -> std::optional<std::uint32_t> {
        if (call.name != "EnumSubnets") return Platform::kDhcpCallNotOffered;
        return std::nullopt;
    };
    // CreateClass answers 1745, which sends the update to the single-boot path. There
    // SetOptionValue answers 1745 as well, and this time the code goes back to the caller, since
    // falling back again would repeat the same failing call.
    EXPECT_EQ(Core().UpdateConfiguration(Request(kSubnetText, BootMode::Legacy)), 1745);
    EXPECT_EQ(NamesOf(server->calls), (std::vector<std::string>{"CreateClass", "SetOptionValue"}));
    EXPECT_TRUE(log.Contains(L"CPxeCore::UpdateConfiguration() RetCode(1745)"));
    // Already on the single-boot path: one attempt only.
    server->calls.clear();
    // The core is kept from the first update, so it still knows that policies are unavailable and
    // goes straight to the option write.
    EXPECT_EQ(Core().UpdateConfiguration(Request(kSubnetText, BootMode::Legacy)), 1745);
    EXPECT_EQ(NamesOf(server->calls), (std::vector<std::string>{"SetOptionValue"}));
}

// Unlike a server that answers a policy call with a refusal, here the entry point itself is
// absent. The core has to notice this beforehand, so CreateClass is neither attempted nor
// recorded.
TEST_F(PxeCoreWriteTest, MissingEntryPointFallsBackToTheSingleBootPath) {
    server->missingCalls = {Platform::DhcpPolicyCall::CreateClass};
    ASSERT_EQ(Core().UpdateConfiguration(Request(kSubnetText, BootMode::UefiX86)), 0);
    EXPECT_EQ(server->callsToMissingEntryPoints, 0);
    EXPECT_EQ(NamesOf(server->calls), (std::vector<std::string>{"SetOptionValue", "SetOptionValue"}));
    EXPECT_EQ(server->Option(kSubnet, L"", 67)->at(0).text, L"EFI\\Boot\\bootia32.efi");
}

TEST_F(PxeCoreWriteTest, PlaceholderPxeAddressIsWrittenAsText) {
    // The policy path writes option 66 as a string, so text that is no IP address passes through
    // unchanged.
    Core().SetPxeIpAddress(L"--");
    ASSERT_EQ(Core().UpdateConfiguration(Request(kSubnetText, BootMode::Legacy)), 0);
    EXPECT_EQ(server->Option(kSubnet, L"PXEClient (BIOS x86 & x64)", 66)->at(0).text, L"--");
}

TEST_F(PxeCoreWriteTest, InvalidModes) {
    // Policy path: nothing written, success.
    EXPECT_EQ(Core().UpdateConfiguration(Request(kSubnetText, BootMode::None)), 0);
    EXPECT_TRUE(server->calls.empty());
    // Single-boot path: option 66 is written, then -1.
    UpdateRequest request = Request(kSubnetText, BootMode::None);
    // Asks for the single-boot path directly, although this server does offer policies.
    request.singleBoot = 1;
    EXPECT_EQ(Core().UpdateConfiguration(request), -1);
    // The address does not depend on the mode and is written before the boot file is chosen, so it
    // has already been sent when the mode turns out to be invalid.
    EXPECT_EQ(NamesOf(server->calls), (std::vector<std::string>{"SetOptionValue"}));
    EXPECT_TRUE(
        log.Contains(L"CPxeCore::UpdateSingleBootConfiguration() ERROR: Invalid configuration. Failed to "
                     L"update the configuration in dhcp server"));
}

// The policy step is refused with code 5. The options must not be attempted, and the code must
// travel unchanged through every level up to the caller, with a log line at each.
TEST_F(PxeCoreWriteTest, FailingStepStopsTheModeAndIsLogged) {
    server->inject = [](const ApiCall& call) -> std::optional<std::uint32_t> {
        if (call.name == "V4CreatePolicy") return 5u;
        return std::nullopt;
    };
    EXPECT_EQ(Core().UpdateConfiguration(Request(kSubnetText, BootMode::UefiX86)), 5);
    EXPECT_EQ(NamesOf(server->calls), (std::vector<std::string>{"CreateClass", "V4CreatePolicy"}));
    EXPECT_EQ(server->Classes().size(), 1u);  // the class stays
    EXPECT_TRUE(
        log.Contains(L"CPxeCore::CreatePolicy() Failed to create PXEClient (UEFI x86) policy in DHCP server. "
                     L"Cause: Access is denied. "));
    EXPECT_TRUE(
        log.Contains(L"CPxeCore::UpdateConfigurationForUefiX86() Failed to create policy for uefi 32 bit in "
                     L"dhcp configuration. Code: 5 Cause: Access is denied."));
    EXPECT_TRUE(log.Contains(
        L"CPxeCore::UpdateMultipleBootConfiguration() UpdateConfigurationForUefiX86() Failed Error Code(5)"));
    EXPECT_TRUE(log.Contains(L"Failed to update the configuration in DHCP server"));
    EXPECT_TRUE(log.Contains(L"CPxeCore::UpdateConfiguration() RetCode(5)"));
}

// Every failing step of every mode, on both write paths, logs its own line with the code and the
// system's text; a failed creation adds its block between dashes, a failed option write its line
// with two blanks before "Cause". Lines are checked whole and in order.
TEST_F(PxeCoreWriteTest, EachFailingStepLogsItsOwnTexts) {
    // The separator must be exactly 80 dashes, because log lines are compared whole.
    const std::wstring dashes(80, L'-');
    const std::wstring option =
        L"CPxeCore::SetOptionValue() Failed to update the option value. Code: 5  Cause: Access is denied.";
    // The class text has a blank before the colon in "Cause :" and the policy text below has none.
    // Both must stay as they are for the whole-line comparison.
    const std::wstring classBlock = L"Failed to create the %s class in DHCP server. Cause : Access is denied.";
    const std::wstring policyBlock = L"Failed to create %s policy in DHCP server. Cause: Access is denied.";
    // Builds the five lines a failed creation logs: the prefixed message with a trailing blank,
    // dashes, the bare message, dashes and the closing line with the code.
    auto block = [&](const wchar_t* prefix, const std::wstring& format, const wchar_t* name, const wchar_t* done) {
        // value() throws if formatting fails, so a broken format stops the test instead of
        // producing a wrong expectation.
        const std::wstring message = Tessaly::FormatWide(format, std::wstring(name)).value();
        return std::vector<std::wstring>{std::wstring(prefix) + message + L" ", dashes, message, dashes, done};
    };
    auto classFailed = [&](const wchar_t* name) {
        return block(L"CPxeCore::CreateVendorClass() ", classBlock, name,
                     L"CPxeCore::CreateVendorClass() Success Ret Code(5)");
    };
    auto policyFailed = [&](const wchar_t* name) {
        return block(L"CPxeCore::CreatePolicy() ", policyBlock, name, L"CPxeCore::CreatePolicy() Success Ret Code(5)");
    };
    // Takes the lines by value, so the block can be extended with the line of the calling step and
    // returned.
    auto with = [](std::vector<std::wstring> lines, std::initializer_list<std::wstring> more) {
        lines.insert(lines.end(), more);
        return lines;
    };
    const wchar_t* legacy = L"PXEClient (BIOS x86 & x64)";
    const wchar_t* x86 = L"PXEClient (UEFI x86)";
    const wchar_t* x64 = L"PXEClient (UEFI x64)";
    const std::wstring L1 = L"CPxeCore::UpdateConfigurationForLegacy() ";
    const std::wstring X86 = L"CPxeCore::UpdateConfigurationForUefiX86() ";
    const std::wstring X64 = L"CPxeCore::UpdateConfigurationForUefiX64() ";
    const std::wstring S = L"CPxeCore::UpdateSingleBootConfiguration() ";
    // Starts with a blank, so the texts placed in front of it must end without one.
    const std::wstring tail = L" in dhcp configuration. Code: 5 Cause: Access is denied.";

    struct Case {
        BootMode mode;
        bool singleBoot;
        std::string call;
        // Tells the two option writes of a mode apart. With 66 on the policy path, the earlier
        // write of 67 succeeds and just the second one fails.
        std::uint32_t optionId;  // 0: any
        // The first line may appear anywhere after the marker, but the others must follow it
        // without a gap.
        std::vector<std::wstring> lines;
    };
    // Three modes with four steps each cover the policy path. On the single-boot path the address
    // failure is listed once, as its text names no mode, and the boot file failure once per mode.
    // Wording such as "boot file name" and "bootfile name" differs between modes and is matched
    // exactly.
    const std::vector<Case> cases = {
        {BootMode::Legacy, false, "CreateClass", 0,
         with(classFailed(legacy), {L1 + L"Failed to create vendor class for legacy" + tail})},
        {BootMode::Legacy, false, "V4CreatePolicy", 0,
         with(policyFailed(legacy), {L1 + L"Failed to create policy for legacy" + tail})},
        {BootMode::Legacy,
         false,
         "V4SetOptionValue",
         67,
         {option, L1 + L"Failed to update boot file name for legacy" + tail}},
        {BootMode::Legacy,
         false,
         "V4SetOptionValue",
         66,
         {option, L1 + L"Failed to update tftp server name for legacy" + tail}},
        {BootMode::UefiX86, false, "CreateClass", 0,
         with(classFailed(x86), {X86 + L"Failed to create vendor class for uefi 32 bit" + tail})},
        {BootMode::UefiX86, false, "V4CreatePolicy", 0,
         with(policyFailed(x86), {X86 + L"Failed to create policy for uefi 32 bit" + tail})},
        {BootMode::UefiX86,
         false,
         "V4SetOptionValue",
         67,
         {option, X86 + L"Failed to update bootfile name for uefi 32 bit" + tail}},
        {BootMode::UefiX86,
         false,
         "V4SetOptionValue",
         66,
         {option, X86 + L"Failed to update tftp server for uefi 32 bit" + tail}},
        {BootMode::UefiX64, false, "CreateClass", 0,
         with(classFailed(x64), {X64 + L"Failed to create vendor class for uefi 64 bit" + tail})},
        {BootMode::UefiX64, false, "V4CreatePolicy", 0,
         with(policyFailed(x64), {X64 + L"Failed to create policy for uefi 64 bit" + tail})},
        {BootMode::UefiX64,
         false,
         "V4SetOptionValue",
         67,
         {option, X64 + L"Failed to update boot file name for uefi 64 bit" + tail}},
        {BootMode::UefiX64,
         false,
         "V4SetOptionValue",
         66,
         {option, X64 + L"Failed to update tftp server for uefi 64 bit" + tail}},
        {BootMode::Legacy, true, "SetOptionValue", 66, {option, S + L"Failed to update tftp server name" + tail}},
        {BootMode::Legacy,
         true,
         "SetOptionValue",
         67,
         {option, S + L"Failed to update bootfile name for legacy" + tail}},
        {BootMode::UefiX86,
         true,
         "SetOptionValue",
         67,
         {option, S + L"Failed to update bootfile name for uefi 32 bit" + tail}},
        {BootMode::UefiX64,
         true,
         "SetOptionValue",
         67,
         {option, S + L"Failed to update bootfile name for uefi 64 bit" + tail}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(c.mode) << " single " << c.singleBoot << " "
                                        << c.call << " " << c.optionId);
        server = std::make_shared<InMemoryDhcpServer>(kServer);
        server->AddSubnet(kSubnet);
        core.reset();
        // Fails just the chosen step with code 5. The reference to c stays valid during the update
        // because the cases vector outlives the loop.
        server->inject = [&c](const ApiCall& call) -> std::optional<std::uint32_t> {
            if (call.name == c.call && (c.optionId == 0 || call.optionId == c.optionId)) return 5u;
            return std::nullopt;
        };
        // The log keeps growing across cases, so each case starts with a marker. Its text repeats,
        // for instance CreateClass occurs for three modes, so the counts of one below hold only if
        // MessagesFrom starts at the latest marker.
        const std::wstring marker = L"--- failing " + Tessaly::FromUtf8(c.call);
        PrintLog(L"%s", marker);
        UpdateRequest request = Request(kSubnetText, c.mode);
        request.singleBoot = c.singleBoot ? 1 : 0;
        EXPECT_EQ(Core().UpdateConfiguration(request), 5);

        const std::vector<std::wstring> logged = log.MessagesFrom(marker);
        auto at = logged.begin();
        for (const std::wstring& line : c.lines) {
            // Searches from the position after the previous match. If the first line is found at
            // index 1, the second has to be at index 2; a later match is reported as a gap.
            const auto found = std::find(at, logged.end(), line);
            // Must stop the test here, since stepping past the end of the list would be invalid.
            ASSERT_NE(found, logged.end()) << "missing or out of order: " << Tessaly::ToUtf8(line);
            // Recognises the first line by its address and not its text, because texts can repeat
            // within a case, as the dashes do.
            if (&line != &c.lines.front()) {
                EXPECT_EQ(found, at) << "not right after the line before: " << Tessaly::ToUtf8(line);
            }
            // Moves past the match, so the second row of dashes cannot be satisfied by the first.
            at = found + 1;
        }
        // Both write paths must report the overall failure once, with no second attempt adding
        // another line.
        EXPECT_EQ(std::count(logged.begin(), logged.end(), L"Failed to update the configuration in DHCP server"), 1);
        EXPECT_EQ(std::count(logged.begin(), logged.end(), L"CPxeCore::UpdateConfiguration() RetCode(5)"), 1);
    }
}

// Round trip: what the three writes leave on the server must be read back and classified as
// complete, so the writer and the reader have to agree on names, options and data.
TEST_F(PxeCoreWriteTest, WriteThenReadClassesTheScopeFullyConfigured) {
    for (BootMode mode : {BootMode::Legacy, BootMode::UefiX86, BootMode::UefiX64})
        ASSERT_EQ(Core().UpdateConfiguration(Request(kSubnetText, mode)), 0);
    ASSERT_EQ(Core().LoadScopeConfigurations(), 0);
    // at() throws if loading produced no entry for the subnet, which fails the test before
    // anything is classified.
    const ScopeConfiguration scope = ClassifyScope(kSubnetText, Core().GetScopeOptionMap().at(kSubnetText), kServer,
                                                   Core().IsPolicyApiUnavailable());
    EXPECT_EQ(scope.status, ConfigurationStatus::FullyConfigured);
    EXPECT_EQ(scope.tftpServerText, kPxe);
}

}  // namespace
