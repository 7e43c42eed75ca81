// The nftables ruleset listing (`nft -j list ruleset`) read into the firewall port's rules.

#include "FuzzSupport.h"
#include "adapters/nftables/NftablesRuleReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Platform::Linux::NftablesReading;
    NftablesReading reading;
    const std::int32_t code = Platform::Linux::ReadNftablesRuleset(ImvFuzz::AsText(data, size), reading);
    // Either the listing is understood, or it is refused as invalid data with nothing read.
    IMV_FUZZ_CHECK(code == 0 || code == 13);
    if (code != 0) IMV_FUZZ_CHECK(reading == NftablesReading{});
    // Reading is a pure function of the text.
    NftablesReading again;
    IMV_FUZZ_CHECK(Platform::Linux::ReadNftablesRuleset(ImvFuzz::AsText(data, size), again) == code);
    IMV_FUZZ_CHECK(again == reading);
    return 0;
}
