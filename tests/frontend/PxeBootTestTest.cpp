// What both front ends say before a probe or a watch runs: the interfaces offered, and why
// one could not be opened.
#include "frontend/PxeBootTest.h"

#include <gtest/gtest.h>

#include "adapters/system/LinuxPlatform.h"
#include "platform/WindowsErrorCodes.h"
#include "support/FixedAdapterSource.h"

namespace {

// Sets only the name, status and type; the other fields keep the defaults of NetworkAdapter.
Platform::NetworkAdapter Adapter(const wchar_t* name, std::uint32_t status, std::uint32_t type) {
    Platform::NetworkAdapter a;
    a.name = name;
    a.operStatus = status;
    a.interfaceType = type;
    return a;
}

// Each adapter left out fails for one reason: lo is up but is the loopback, eth1 is down, and eth2
// is not up because its lower layer is down. The two that remain keep the source's order.
TEST(PxeBootTestTest, OffersTheAdaptersThatAreUpWithoutTheLoopback) {
    TestSupport::FixedAdapterSource source;
    source.adapters = {Adapter(L"lo", Platform::kOperStatusUp, Platform::kIfTypeSoftwareLoopback),
                       Adapter(L"eth0", Platform::kOperStatusUp, Platform::kIfTypeEthernet),
                       Adapter(L"eth1", Platform::kOperStatusDown, Platform::kIfTypeEthernet),
                       Adapter(L"wlan0", Platform::kOperStatusUp, Platform::kIfTypeWireless),
                       Adapter(L"eth2", Platform::kOperStatusLowerLayerDown, Platform::kIfTypeEthernet)};
    source.bytesNeeded = 1 << 20;  // more than a first guess: the listing is asked again
    EXPECT_EQ(Frontend::UpInterfaceNames(source), (std::vector<std::wstring>{L"eth0", L"wlan0"}));
    // The adapters stay in the source, so the empty result comes from the failure and not from an
    // empty listing.
    source.failureCode = 31;
    EXPECT_TRUE(Frontend::UpInterfaceNames(source).empty()) << "a listing that failed offers nothing";
}

TEST(PxeBootTestTest, SaysWhyTheInterfaceCouldNotBeUsed) {
    // Must come before the loop, because the expected texts for access denied and for code 8 end
    // with the system's message.
    Platform::Linux::InstallLinuxPlatform();  // the system's texts for the codes
    using Frontend::BootJob;
    // Four codes have their own wording, which differs between the two jobs. Other codes get the
    // general form with the number: code 8 has a system text, which follows a colon, while 424242
    // has none and the sentence ends after the bracket.
    const struct {
        BootJob job;
        std::int32_t code;
        const wchar_t* text;
    } cases[] = {
        {BootJob::Probe, Platform::kErrorAccessDenied,
         L"the probe needs raw network access: run it as root (or with CAP_NET_RAW). Access is denied."},
        {BootJob::Watch, Platform::kErrorAccessDenied,
         L"the watch needs raw network access: run it as root (or with CAP_NET_RAW). Access is denied."},
        {BootJob::Probe, Platform::kErrorNotFound, L"no network interface 'eth9'"},
        {BootJob::Watch, Platform::kErrorNotFound, L"cannot watch: no network interface 'eth9'"},
        {BootJob::Probe, Platform::kErrorNetworkUnreachable, L"interface 'eth9' is down or has no link"},
        {BootJob::Watch, Platform::kErrorNetworkUnreachable, L"cannot watch: interface 'eth9' is down"},
        {BootJob::Probe, Platform::kErrorNotSupported, L"interface 'eth9' is not an Ethernet interface"},
        {BootJob::Watch, Platform::kErrorNotSupported, L"cannot watch: interface 'eth9' is not an Ethernet interface"},
        {BootJob::Probe, 8,
         L"cannot probe on 'eth9' (code 8): Not enough memory resources are available to process "
         L"this command."},
        {BootJob::Watch, 424242, L"cannot watch on 'eth9' (code 424242)"},
    };
    // The interface name is passed in every case, though the access denied texts do not mention
    // it.
    for (const auto& c : cases) EXPECT_EQ(Frontend::BootJobFailureText(c.job, c.code, L"eth9"), c.text);
}

}  // namespace
