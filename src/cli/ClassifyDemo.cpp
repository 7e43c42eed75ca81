// A short demonstration of what the core already does: class a sample scope
// list the way a DHCP server read would fill it, and log every result.
#include <cstdio>
#include <iostream>

#include "dhcp/BootConfiguration.h"
#include "foundation/LogWrapper.h"
#include "foundation/TextEncoding.h"
#include "platform/linux/LinuxPlatform.h"

int main() {
    Platform::Linux::InstallLinuxPlatform();
    Tessaly::InitializeLogger(L"IMV_PXE_Tool");

    // Makes one option value as a policy of the given boot mode would carry it. The mode must be
    // one FindBootModeNames knows, because its result is dereferenced unchecked.
    auto policyValue = [](BootMode mode, std::uint32_t id, const wchar_t* value) {
        BootOptionValue v;
        v.optionId = id;
        v.optionName = GetOptionIdName(id);
        v.value = value;
        v.bootMode = mode;
        v.policyName = std::wstring(FindBootModeNames(mode)->name);
        return v;
    };
    const std::wstring server = L"192.168.1.10";
    ScopeOptionMap scopes;
    // The server's own address is a key too, with no values, so the loop also classifies an entry
    // equal to the server argument.
    scopes[server] = {};
    // Three boot modes, each with its boot file (67) and the same TFTP server (66).
    scopes[L"192.168.1.0"] = {policyValue(BootMode::Legacy, 67, L"boot\\pxeboot.n12"),
                              policyValue(BootMode::Legacy, 66, L"10.0.0.5"),
                              policyValue(BootMode::UefiX86, 67, L"EFI\\Boot\\bootia32.efi"),
                              policyValue(BootMode::UefiX86, 66, L"10.0.0.5"),
                              policyValue(BootMode::UefiX64, 67, L"EFI\\Boot\\bootx64.efi"),
                              policyValue(BootMode::UefiX64, 66, L"10.0.0.5")};
    // One mode only, and a different TFTP server from the other scopes.
    scopes[L"10.20.0.0"] = {policyValue(BootMode::Legacy, 67, L"boot\\pxeboot.n12"),
                            policyValue(BootMode::Legacy, 66, L"10.0.0.7")};
    // The boot file differs from the UefiX64 one above only in letter case.
    scopes[L"172.16.0.0"] = {policyValue(BootMode::UefiX64, 67, L"EFI\\Boot\\BOOTX64.EFI"),
                             policyValue(BootMode::UefiX64, 66, L"10.0.0.5")};

    std::printf("%-14s %-22s %-30s %s\n", "Scope", "Status", "Boot Configurations", "TFTP Server Name");
    for (const auto& [address, values] : scopes) {
        const ScopeConfiguration config = ClassifyScope(address, values, server, false);
        PrintLog(L"Scope IP: %s, Boot Configurations: %s, TFTP Server Name: %s ", config.scopeAddress,
                 config.bootConfigurationsText, config.tftpServerText);
        // The ToUtf8 temporaries live until printf returns, so their c_str() pointers stay valid.
        // The widths pad but never cut: a longer text pushes the later columns right.
        std::printf("%-14s %-22s %-30s %s\n", Tessaly::ToUtf8(address).c_str(),
                    Tessaly::ToUtf8(ConfigurationStatusText(config.status)).c_str(),
                    Tessaly::ToUtf8(config.bootConfigurationsText).c_str(),
                    Tessaly::ToUtf8(config.tftpServerText).c_str());
    }
    // Without a logger instance the folder line is left out.
    if (auto* logger = Tessaly::GetLoggerInstance())
        std::printf("\nLog folder: %s\n", Tessaly::ToUtf8(logger->GetLogFolderPath()).c_str());
    return 0;
}
