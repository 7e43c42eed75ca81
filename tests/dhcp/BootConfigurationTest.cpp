/*
 * Pins down how the boot options of a DHCP scope are turned into a status, display texts and
 * per-mode values, along with the fixed names of the boot modes and the conversion between IPv4
 * numbers and text. The classification is driven by a table: small builders make the option
 * values, each row pairs them with the expected result, and one test passes the rows through
 * ClassifyScope. The remaining tests call one function or record each and compare with literals.
 * Nothing is shared between tests but a few constant strings.
 */
#include "dhcp/BootConfiguration.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

using namespace Dhcp;

namespace {

// Builds one option value as if read through the policy of the given mode. None stands for a value
// set on the scope outside any policy.
BootOptionValue Value(std::uint32_t optionId, std::wstring text, BootMode mode) {
    BootOptionValue value;
    value.optionId = optionId;
    value.value = std::move(text);
    value.bootMode = mode;
    // There are no names for None, so the policy name then stays as the record starts out.
    if (const BootModeNames* names = FindBootModeNames(mode)) value.policyName = std::wstring(names->name);
    return value;
}

BootOptionValue BootFile(std::wstring text, BootMode mode) { return Value(kOptionBootFileName, std::move(text), mode); }
BootOptionValue Tftp(std::wstring text, BootMode mode) { return Value(kOptionTftpServerName, std::move(text), mode); }

// The default boot files, written out here on their own so that a changed default in the tested
// code shows up as a failure. Rows that expect a mode to be configured use exactly these texts.
const std::wstring kLegacyFile = L"boot\\pxeboot.n12";
const std::wstring kX86File = L"EFI\\Boot\\bootia32.efi";
const std::wstring kX64File = L"EFI\\Boot\\bootx64.efi";

// One row of the table. The rows are filled by position, so a field added or moved here has to be
// added or moved in each of them. An empty {} for an array expects three empty strings.
struct ClassifyCase {
    const char* name;
    std::wstring scopeAddress;
    // The order counts: when an option comes twice for the same mode, the later text is the one
    // kept.
    std::vector<BootOptionValue> values;
    // False means that only values tied to a policy count and those with mode None are ignored.
    // True turns this round: the values with mode None are taken, and they apply to all three
    // modes at once.
    bool policyApiUnavailable;
    // With policies the number of configured modes decides: none, one or two, or all three.
    // Without policies a single matching boot file with a TFTP server is already FullyConfigured,
    // as there is just one value to set.
    ConfigurationStatus status;
    // The labels of the configured modes joined in fixed order. A label ends in a comma and a
    // blank, and only the last comma is dropped, so two modes read "UEFIx86, UEFIx64 " with the
    // blank still there.
    std::wstring bootConfigurationsText;
    std::wstring tftpServerText;
    // A flag needs both the mode's exact default boot file and a TFTP server. Letter case and a
    // trailing blank make the file a different one. Once the default file has been seen, a later
    // other file replaces the text but does not clear the flag.
    std::array<std::int32_t, 3> configured;  // Legacy, UEFI x86, UEFI x64
    // The texts as found, kept even when they do not match the default and the flag stays 0.
    std::array<std::wstring, 3> bootFiles;
    std::array<std::wstring, 3> tftpServers;
    // 1 only when the scope address is the same text as the server address; one extra blank makes
    // it 0.
    std::int32_t isServerScope;
};

// Passed to ClassifyScope as the server address for all rows. Two rows use it as the scope address
// too, once as it is and once with a blank added.
const std::wstring kServer = L"10.0.0.1";

// A function and not a global table, so the rows are built when the test runs, after the constant
// strings above have been set up.
std::vector<ClassifyCase> ClassifyCases() {
    using enum BootMode;
    using enum ConfigurationStatus;
    // Each mode is compared with its own default only. The UEFI x64 file delivered through the
    // legacy policy is therefore recorded as the legacy file but configures nothing, while the
    // same file without policies sets the UEFI x64 flag.
    return {
        {"empty list", L"192.168.1.0", {}, false, NotConfigured, L"", L"", {0, 0, 0}, {}, {}, 0},
        {"only other options",
         L"192.168.1.0",
         {Value(kOptionRouterAddress, L"192.168.1.1", None), Value(kOptionRouterAddress, L"192.168.1.1", Legacy)},
         false,
         NotConfigured,
         L"",
         L"",
         {0, 0, 0},
         {},
         {},
         0},
        {"legacy boot file in other letter case",
         L"192.168.1.0",
         {BootFile(L"Boot\\PXEboot.n12", Legacy), Tftp(L"10.0.0.5", Legacy)},
         false,
         NotConfigured,
         L"",
         L"",
         {0, 0, 0},
         {L"Boot\\PXEboot.n12", L"", L""},
         {L"10.0.0.5", L"", L""},
         0},
        {"legacy boot file with trailing blank",
         L"192.168.1.0",
         {BootFile(kLegacyFile + L" ", Legacy), Tftp(L"10.0.0.5", Legacy)},
         false,
         NotConfigured,
         L"",
         L"",
         {0, 0, 0},
         {kLegacyFile + L" ", L"", L""},
         {L"10.0.0.5", L"", L""},
         0},
        {"default boot file without tftp",
         L"192.168.1.0",
         {BootFile(kX86File, UefiX86)},
         false,
         NotConfigured,
         L"",
         L"",
         {0, 0, 0},
         {L"", kX86File, L""},
         {},
         0},
        {"tftp with another boot file",
         L"192.168.1.0",
         {BootFile(L"EFI\\Boot\\grubx64.efi", UefiX64), Tftp(L"10.0.0.5", UefiX64)},
         false,
         NotConfigured,
         L"",
         L"",
         {0, 0, 0},
         {L"", L"", L"EFI\\Boot\\grubx64.efi"},
         {L"", L"", L"10.0.0.5"},
         0},
        {"only legacy configured",
         L"192.168.1.0",
         {BootFile(kLegacyFile, Legacy), Tftp(L"10.0.0.5", Legacy)},
         false,
         PartiallyConfigured,
         L"Legacy ",
         L"10.0.0.5 ",
         {1, 0, 0},
         {kLegacyFile, L"", L""},
         {L"10.0.0.5", L"", L""},
         0},
        {"all three with the same tftp",
         L"192.168.1.0",
         {BootFile(kLegacyFile, Legacy), Tftp(L"10.0.0.5", Legacy), BootFile(kX86File, UefiX86),
          Tftp(L"10.0.0.5", UefiX86), BootFile(kX64File, UefiX64), Tftp(L"10.0.0.5", UefiX64)},
         false,
         FullyConfigured,
         L"Legacy, UEFIx86, UEFIx64 ",
         L"10.0.0.5",
         {1, 1, 1},
         {kLegacyFile, kX86File, kX64File},
         {L"10.0.0.5", L"10.0.0.5", L"10.0.0.5"},
         0},
        {"all three with different tftp",
         L"192.168.1.0",
         {BootFile(kLegacyFile, Legacy), Tftp(L"10.0.0.5", Legacy), BootFile(kX86File, UefiX86),
          Tftp(L"10.0.0.6", UefiX86), BootFile(kX64File, UefiX64), Tftp(L"10.0.0.7", UefiX64)},
         false,
         FullyConfigured,
         L"Legacy, UEFIx86, UEFIx64 ",
         L"10.0.0.5, 10.0.0.6, 10.0.0.7 ",
         {1, 1, 1},
         {kLegacyFile, kX86File, kX64File},
         {L"10.0.0.5", L"10.0.0.6", L"10.0.0.7"},
         0},
        {"two modes with the same tftp, third mode empty",
         L"192.168.1.0",
         {BootFile(kX86File, UefiX86), Tftp(L"10.0.0.5", UefiX86), BootFile(kX64File, UefiX64),
          Tftp(L"10.0.0.5", UefiX64)},
         false,
         PartiallyConfigured,
         L"UEFIx86, UEFIx64 ",
         L"10.0.0.5, 10.0.0.5 ",
         {0, 1, 1},
         {L"", kX86File, kX64File},
         {L"", L"10.0.0.5", L"10.0.0.5"},
         0},
        {"without policies: non-policy x64 boot file and tftp",
         L"192.168.1.0",
         {BootFile(kX64File, None), Tftp(L"10.0.0.5", None)},
         true,
         FullyConfigured,
         L"UEFIx64 ",
         L"10.0.0.5",
         {0, 0, 1},
         {kX64File, kX64File, kX64File},
         {L"10.0.0.5", L"10.0.0.5", L"10.0.0.5"},
         0},
        {"without policies: only a tftp value",
         L"192.168.1.0",
         {Tftp(L"10.0.0.5", None)},
         true,
         NotConfigured,
         L"",
         L"10.0.0.5",
         {0, 0, 0},
         {},
         {L"10.0.0.5", L"10.0.0.5", L"10.0.0.5"},
         0},
        {"with policies: x64 boot file through the legacy policy",
         L"192.168.1.0",
         {BootFile(kX64File, Legacy), Tftp(L"10.0.0.5", Legacy)},
         false,
         NotConfigured,
         L"",
         L"",
         {0, 0, 0},
         {kX64File, L"", L""},
         {L"10.0.0.5", L"", L""},
         0},
        {"with policies: non-policy values are ignored",
         L"192.168.1.0",
         {BootFile(kLegacyFile, None), Tftp(L"10.0.0.5", None)},
         false,
         NotConfigured,
         L"",
         L"",
         {0, 0, 0},
         {},
         {},
         0},
        {"a later value overwrites the text but keeps the flag",
         L"192.168.1.0",
         {BootFile(kLegacyFile, Legacy), BootFile(L"boot\\other.n12", Legacy), Tftp(L"10.0.0.5", Legacy),
          Tftp(L"10.0.0.9", Legacy)},
         false,
         PartiallyConfigured,
         L"Legacy ",
         L"10.0.0.9 ",
         {1, 0, 0},
         {L"boot\\other.n12", L"", L""},
         {L"10.0.0.9", L"", L""},
         0},
        {"server scope key equals the server address",
         kServer,
         {BootFile(kLegacyFile, Legacy), Tftp(L"10.0.0.5", Legacy)},
         false,
         PartiallyConfigured,
         L"Legacy ",
         L"10.0.0.5 ",
         {1, 0, 0},
         {kLegacyFile, L"", L""},
         {L"10.0.0.5", L"", L""},
         1},
        {"server scope key differs by a blank",
         kServer + L" ",
         {},
         false,
         NotConfigured,
         L"",
         L"",
         {0, 0, 0},
         {},
         {},
         0},
    };
}

TEST(ClassifyScopeTest, CasesTable) {
    for (const ClassifyCase& c : ClassifyCases()) {
        // Adds the row's name to failure messages. As the checks below are EXPECT and not ASSERT,
        // one wrong row does not hide the others.
        SCOPED_TRACE(c.name);
        const ScopeConfiguration result = ClassifyScope(c.scopeAddress, c.values, kServer, c.policyApiUnavailable);
        EXPECT_EQ(result.scopeAddress, c.scopeAddress);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.bootConfigurationsText, c.bootConfigurationsText);
        EXPECT_EQ(result.tftpServerText, c.tftpServerText);
        // The three fields are gathered into an array in the row's order, Legacy, UEFI x86, UEFI
        // x64, so a mismatch prints all three side by side.
        EXPECT_EQ(
            (std::array<std::int32_t, 3>{result.legacyConfigured, result.uefiX86Configured, result.uefiX64Configured}),
            c.configured);
        EXPECT_EQ((std::array<std::wstring, 3>{result.legacyBootFile, result.uefiX86BootFile, result.uefiX64BootFile}),
                  c.bootFiles);
        EXPECT_EQ(
            (std::array<std::wstring, 3>{result.legacyTftpServer, result.uefiX86TftpServer, result.uefiX64TftpServer}),
            c.tftpServers);
        EXPECT_EQ(result.isServerScope, c.isServerScope);
    }
}

TEST(BootModeNamesTest, FixedNamesPerMode) {
    const BootModeNames* legacy = FindBootModeNames(BootMode::Legacy);
    const BootModeNames* x86 = FindBootModeNames(BootMode::UefiX86);
    const BootModeNames* x64 = FindBootModeNames(BootMode::UefiX64);
    // Must stop the test on a null pointer, as the checks below read through all three.
    ASSERT_TRUE(legacy && x86 && x64);
    EXPECT_EQ(FindBootModeNames(BootMode::None), nullptr);
    // 4 lies just past the real modes. A number cast to the enumeration must give null as None
    // does, not a neighbouring entry.
    EXPECT_EQ(FindBootModeNames(static_cast<BootMode>(4)), nullptr);
    EXPECT_EQ(legacy->name, L"PXEClient (BIOS x86 & x64)");
    EXPECT_EQ(x86->classData, "PXEClient:Arch:00006");
    EXPECT_EQ(x64->classComment, L"PXEClient:Arch:00007");
    EXPECT_EQ(x64->policyDescription, L"Delivers the correct bootfile for (UEFI x64)");
    // The lengths catch a stray or lost character, such as a backslash escaped wrongly:
    // "boot\pxeboot.n12" is 4 + 1 + 11 = 16 characters.
    EXPECT_EQ(legacy->defaultBootFile.size(), 16u);
    EXPECT_EQ(x86->defaultBootFile.size(), 21u);
    EXPECT_EQ(x64->defaultBootFile.size(), 20u);
    // The comma and blank belong to the label. The joined text of configured modes relies on them,
    // as the table's expected texts show.
    EXPECT_EQ(x86->label, L"UEFIx86, ");
}

TEST(BootModeNamesTest, DisplayNamesAndTheMarkForAnyOtherMode) {
    const std::pair<BootMode, std::wstring_view> cases[] = {
        {BootMode::Legacy, L"Legacy"}, {BootMode::UefiX86, L"UEFI x86"},  {BootMode::UefiX64, L"UEFI x64"},
        {BootMode::None, L"--"},       {static_cast<BootMode>(4), L"--"},
    };
    for (const auto& [mode, expected] : cases) EXPECT_EQ(BootModeDisplayName(mode), expected) << static_cast<int>(mode);
}

TEST(BootModeNamesTest, WordsAndFirmwareNamesReadBackAndMarkAnyOtherMode) {
    const struct {
        BootMode mode;
        std::wstring_view word;
        std::wstring_view firmwareName;
    } cases[] = {
        {BootMode::Legacy, L"legacy", L"Legacy BIOS"},  {BootMode::UefiX86, L"uefi-x86", L"UEFI x86"},
        {BootMode::UefiX64, L"uefi-x64", L"UEFI x64"},  {BootMode::None, L"other", L"Other"},
        {static_cast<BootMode>(4), L"other", L"Other"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BootModeWord(c.mode), c.word) << static_cast<int>(c.mode);
        EXPECT_EQ(BootModeFirmwareName(c.mode), c.firmwareName) << static_cast<int>(c.mode);
        // Only a real mode survives the way there and back: UefiX86 gives "uefi-x86", which reads
        // back as UefiX86. None and 4 both give "other", and that word reads back as no mode at
        // all.
        const bool real = FindBootModeNames(c.mode) != nullptr;
        EXPECT_EQ(BootModeOfWord(c.word), real ? std::optional<BootMode>(c.mode) : std::nullopt)
            << static_cast<int>(c.mode);
    }
    // Words are taken exactly as written.
    for (const std::wstring_view word : {L"Legacy", L"uefi_x64", L"", L"legacy "})
        EXPECT_EQ(BootModeOfWord(word), std::nullopt);
}

TEST(BootConfigurationRecordsTest, StartValues) {
    const UpdateRequest request;
    // The one flag here that starts at 1: a fresh request is meant for the server scope until it
    // is told otherwise.
    EXPECT_EQ(request.isServerScope, 1);
    EXPECT_EQ(request.useRange, 0);
    EXPECT_EQ(request.singleBoot, 0);
    EXPECT_EQ(request.bootMode, BootMode::None);
    EXPECT_EQ(request.rangeBootMode, 0u);
    const ScopeConfiguration scope;
    EXPECT_EQ(scope.status, ConfigurationStatus::NotConfigured);
    EXPECT_EQ(ConfigurationStatusText(ConfigurationStatus::NotConfigured), L"Not Configured");
    EXPECT_EQ(ConfigurationStatusText(ConfigurationStatus::PartiallyConfigured), L"Partially Configured");
    EXPECT_EQ(ConfigurationStatusText(ConfigurationStatus::FullyConfigured), L"Fully Configured");
}

TEST(BootConfigurationRecordsTest, MapKeysOrderByCodeUnits) {
    ScopeOptionMap map;
    map[L"9.0.0.0"] = {};
    map[L"10.1.0.0"] = {};
    map[L"192.168.1.0"] = {};
    std::vector<std::wstring> keys;
    for (const auto& entry : map) keys.push_back(entry.first);
    EXPECT_EQ(keys, (std::vector<std::wstring>{L"10.1.0.0", L"192.168.1.0", L"9.0.0.0"}));
}

TEST(OptionNameTest, NamedAndUnnamedIds) {
    EXPECT_EQ(GetOptionIdName(3), L"Router Address");
    EXPECT_EQ(GetOptionIdName(66), L"TFTP Server Name");
    EXPECT_EQ(GetOptionIdName(67), L"Boot File Name");
    // An id without a name gives a single blank and not an empty text, so a test for empty would
    // not recognise it.
    EXPECT_EQ(GetOptionIdName(60), L" ");
    EXPECT_EQ(GetOptionIdName(68), L" ");
}

TEST(IpAddressTextTest, ConvertAndParse) {
    // The first octet sits in the highest byte: C0, A8, 01, 00 are 192, 168, 1, 0.
    EXPECT_EQ(ConvertToIpAddress(0xC0A80100u), L"192.168.1.0");
    EXPECT_EQ(ConvertToIpAddress(0u), L"0.0.0.0");
    EXPECT_EQ(ConvertToIpAddress(0xFFFFFFFFu), L"255.255.255.255");
    EXPECT_EQ(ParseIpAddress(L"192.168.1.0"), 0xC0A80100u);
    EXPECT_EQ(ParseIpAddress(L""), 0u);
    // The round trip takes in both ends of the range and octets of 0 and 255, where a wrong shift
    // or a sign error would show; 0x0A63FE01, for instance, is 10.99.254.1.
    for (std::uint32_t number : {0u, 0x0A000005u, 0x0A63FE01u, 0xFFFFFFFFu, 0x01020304u, 0xAC10FF0Au}) {
        EXPECT_EQ(ParseIpAddress(ConvertToIpAddress(number)), number) << number;
    }
}

// Malformed text is not reported as an error. What counts is that the walk, which goes from the
// end of the text to its start, does not step outside it.
TEST(IpAddressTextTest, MalformedTextStaysInsideTheText) {
    // A leading dot ends the walk at the first character; the result is just the sum so far.
    EXPECT_EQ(ParseIpAddress(L".5"), 5u);
    EXPECT_EQ(ParseIpAddress(L"."), 0u);
    // The last group fills the lowest byte, so 3, 2 and 1 give 3 + 2 * 256 + 1 * 65536, which is
    // 0x00010203, and the empty group before the leading dot adds nothing.
    EXPECT_EQ(ParseIpAddress(L".1.2.3"), 0x00010203u);
    // Three groups: the first octet stays 0.
    EXPECT_EQ(ParseIpAddress(L"10.0.5"), 0x000A0005u);
    // Not an address at all: some number, no validation.
    (void)ParseIpAddress(L"--");
    (void)ParseIpAddress(L"1.2.3.4.5.6");
}

}  // namespace
