/*
 * Judges how far a DHCP scope is set up for PXE boot and supplies the names and address
 * conversions that go with it. One table describes the three boot modes; the lookups search it and
 * fall back to a neutral text or an empty result for a mode or word it lacks. ClassifyScope pairs
 * each table row with the matching fields of its result, sorts the option values into them, and
 * derives the status and the display texts from what it found.
 */
#include "dhcp/BootConfiguration.h"

#include <exception>

#include "dhcp/DhcpLogTexts.h"
#include "foundation/LogWrapper.h"
#include "foundation/TextEncoding.h"

namespace Dhcp {

namespace {

using namespace LogTexts;

// The boot configuration model belongs to the DHCP core, whose catch blocks log as "PxeCore".
void LogUnhandledException(int line) { PrintLog(kUnhandledException, kCoreUnitName, line, L""); }

}  // namespace

// ClassifyScope takes the rows by position (0 Legacy, 1 UEFI x86, 2 UEFI x64), so their order must
// not change. The table is static, which keeps the pointers from FindBootModeNames valid after the
// call.
const std::vector<BootModeNames>& AllBootModeNames() {
    static const std::vector<BootModeNames> names = {
        {BootMode::Legacy, L"PXEClient (BIOS x86 & x64)", "PXEClient:Arch:00000", L"PXEClient:Arch:00000",
         L"Delivers the correct bootfile for BIOS machines", L"boot\\pxeboot.n12", L"Legacy, ", L"Legacy", L"legacy",
         L"Legacy BIOS"},
        {BootMode::UefiX86, L"PXEClient (UEFI x86)", "PXEClient:Arch:00006", L"PXEClient:Arch:00006",
         L"Delivers the correct bootfile for (UEFI x86) machines", L"EFI\\Boot\\bootia32.efi", L"UEFIx86, ",
         L"UEFI x86", L"uefi-x86", L"UEFI x86"},
        {BootMode::UefiX64, L"PXEClient (UEFI x64)", "PXEClient:Arch:00007", L"PXEClient:Arch:00007",
         L"Delivers the correct bootfile for (UEFI x64)", L"EFI\\Boot\\bootx64.efi", L"UEFIx64, ", L"UEFI x64",
         L"uefi-x64", L"UEFI x64"},
    };
    return names;
}

const BootModeNames* FindBootModeNames(BootMode mode) {
    for (const BootModeNames& names : AllBootModeNames()) {
        if (names.mode == mode) return &names;
    }
    return nullptr;
}

std::wstring_view BootModeDisplayName(BootMode mode) {
    const BootModeNames* names = FindBootModeNames(mode);
    return names != nullptr ? names->displayName : L"--";
}

std::wstring_view BootModeWord(BootMode mode) {
    const BootModeNames* names = FindBootModeNames(mode);
    return names != nullptr ? names->word : L"other";
}

// The comparison is exact, letter case included. The fallback "other" from BootModeWord has no
// row, so it does not convert back to a mode.
std::optional<BootMode> BootModeOfWord(std::wstring_view word) {
    for (const BootModeNames& names : AllBootModeNames()) {
        if (names.word == word) return names.mode;
    }
    return std::nullopt;
}

std::wstring_view BootModeFirmwareName(BootMode mode) {
    const BootModeNames* names = FindBootModeNames(mode);
    return names != nullptr ? names->firmwareName : L"Other";
}

std::wstring ConfigurationStatusText(ConfigurationStatus status) {
    switch (status) {
        case ConfigurationStatus::NotConfigured:
            return L"Not Configured";
        case ConfigurationStatus::PartiallyConfigured:
            return L"Partially Configured";
        case ConfigurationStatus::FullyConfigured:
            return L"Fully Configured";
    }
    // Reached only by a value outside the enumeration, for example one cast from a number.
    return {};
}

std::wstring GetOptionIdName(std::uint32_t optionId) {
    try {
        PrintLog(kOptionIdName, optionId);
        switch (optionId) {
            case kOptionRouterAddress:
                return L"Router Address";
            case kOptionTftpServerName:
                return L"TFTP Server Name";
            case kOptionBootFileName:
                return L"Boot File Name";
            default:
                // An unknown option gives a single blank, not an empty string, so a caller cannot
                // detect it with empty().
                return L" ";
        }
    } catch (...) {
        LogUnhandledException(__LINE__);
    }
    return L" ";
}

std::wstring ConvertToIpAddress(std::uint32_t address) {
    std::wstring text;
    try {
        for (int shift = 24; shift >= 0; shift -= 8) {
            if (shift != 24) text += L'.';
            text += std::to_wstring((address >> shift) & 0xFFu);
        }
        PrintLog(kConvertedAddress, address, text);
    } catch (...) {
        LogUnhandledException(__LINE__);
    }
    return text;
}

std::uint32_t ParseIpAddress(const std::wstring& text) {
    const std::string bytes = Tessaly::NarrowToBytes(text);
    // Walk from the last character to the first; unsigned arithmetic keeps malformed
    // text (other characters, long groups) defined: it gives a number, nothing more.
    std::uint32_t sum = 0;
    std::uint32_t multiplier = 1;
    std::uint32_t digitPosition = 0;
    std::size_t index = bytes.size();
    while (index > 0) {
        --index;
        std::uint32_t weight;
        if (bytes[index] == '.') {
            // Each dot moves one byte up. After four dots the multiplier has overflowed to 0, so
            // further groups add nothing.
            multiplier <<= 8;
            digitPosition = 0;
            // A leading dot has no character before it: the walk ends inside the text.
            if (index == 0) break;
            // The dot and the last digit of the group before it are handled in one pass, which is
            // why the weight is 1 here.
            --index;
            weight = 1;
        } else {
            weight = digitPosition == 1 ? 10u : digitPosition == 2 ? 100u : 1u;
        }
        const std::uint32_t digit =
            static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[index])) - static_cast<std::uint32_t>('0');
        sum += digit * weight * multiplier;
        ++digitPosition;
    }
    return sum;
}

namespace {

// The fields and working flags ClassifyScope keeps for one mode.
struct ModeSlot {
    const BootModeNames& names;
    // References into the ScopeConfiguration being built: writing through a slot fills the result
    // directly, so the result must outlive the slots.
    std::wstring& bootFile;
    std::wstring& tftpServer;
    std::int32_t& configured;
    bool defaultBootFile = false;
    bool tftpSeen = false;
};

}  // namespace

ScopeConfiguration ClassifyScope(const std::wstring& scopeAddress, const std::vector<BootOptionValue>& values,
                                 const std::wstring& dhcpServerAddress, bool policyApiUnavailable) {
    ScopeConfiguration result;
    result.scopeAddress = scopeAddress;
    result.isServerScope = scopeAddress == dhcpServerAddress ? 1 : 0;

    const std::vector<BootModeNames>& names = AllBootModeNames();
    ModeSlot slots[] = {
        {names[0], result.legacyBootFile, result.legacyTftpServer, result.legacyConfigured},
        {names[1], result.uefiX86BootFile, result.uefiX86TftpServer, result.uefiX86Configured},
        {names[2], result.uefiX64BootFile, result.uefiX64TftpServer, result.uefiX64Configured},
    };
    const bool all = policyApiUnavailable;

    for (const BootOptionValue& value : values) {
        for (ModeSlot& slot : slots) {
            // Without the policy API the mode of a value is ignored, and each value is offered to
            // the slots in table order.
            if (value.bootMode != slot.names.mode && !all) continue;
            if (value.optionId == kOptionBootFileName) {
                // Stored before the comparison, so a custom boot file is still reported although
                // it does not make the mode count as configured.
                slot.bootFile = value.value;
                if (value.value == slot.names.defaultBootFile) {
                    // The value found its mode; it says nothing about the others.
                    slot.defaultBootFile = true;
                    break;
                }
            } else if (value.optionId == kOptionTftpServerName) {
                slot.tftpServer = value.value;
                // There is no break here: without the policy API one server value serves all three
                // modes. An empty value counts as seen too.
                slot.tftpSeen = true;
            }
        }
    }

    bool allFlagsSet = true;
    for (ModeSlot& slot : slots) {
        allFlagsSet = allFlagsSet && slot.defaultBootFile && slot.tftpSeen;
        // A mode counts as configured only with both its default boot file and a TFTP server
        // value; either one alone adds nothing to the texts.
        if (slot.defaultBootFile && slot.tftpSeen) {
            result.bootConfigurationsText += slot.names.label;
            result.tftpServerText += slot.tftpServer + L", ";
            slot.configured = 1;
        }
    }

    if (allFlagsSet) {
        result.status = ConfigurationStatus::FullyConfigured;
    } else if (all && !result.bootConfigurationsText.empty()) {
        // Without the policy API a boot file value can match one mode at most, so a scope with a
        // single such value could never set all the flags. One complete mode is therefore enough
        // for the full status.
        result.status = ConfigurationStatus::FullyConfigured;
    } else if (!result.bootConfigurationsText.empty()) {
        result.status = ConfigurationStatus::PartiallyConfigured;
    } else {
        result.status = ConfigurationStatus::NotConfigured;
    }

    // Drop the comma of the last ", " and keep its blank.
    for (std::wstring* text : {&result.bootConfigurationsText, &result.tftpServerText}) {
        if (text->size() >= 2) text->erase(text->size() - 2, 1);
    }
    if (result.uefiX64TftpServer == result.uefiX86TftpServer && result.uefiX86TftpServer == result.legacyTftpServer) {
        result.tftpServerText = result.uefiX64TftpServer;
    }
    return result;
}

}  // namespace Dhcp
