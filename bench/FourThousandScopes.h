/*
 * Builds the configuration as a JSON object, afresh on each call, by filling a subnet list and a
 * class list in one loop, where a class refers to its subnet only by the network address in its
 * name and user-context.
 */
#pragma once
// The Kea configuration the read benchmarks share: 4,096 subnets, every other one with a
// policy for one boot mode, as a grown installation would have.

#include <nlohmann/json.hpp>
#include <string>

namespace Bench {

inline constexpr int kScopes = 4096;

inline nlohmann::json FourThousandScopes() {
    using nlohmann::json;
    json subnets = json::array();
    json classes = json::array();
    const char* modes[][2] = {{"PXEClient (BIOS x86 & x64)", "PXEClient:Arch:00000"},
                              {"PXEClient (UEFI x86)", "PXEClient:Arch:00006"},
                              {"PXEClient (UEFI x64)", "PXEClient:Arch:00007"}};
    for (int i = 0; i < kScopes; ++i) {
        const std::string network = "10." + std::to_string(i / 256) + "." + std::to_string(i % 256) + ".0";
        subnets.push_back({{"id", i + 1}, {"subnet", network + "/24"}});
        if (i % 2 == 0) {
            // Only even i get here, and i % 3 still reaches all three modes: 0, 2, 4 pick entries
            // 0, 2, 1.
            const auto& mode = modes[i % 3];
            classes.push_back({{"name", std::string(mode[0]) + " @ " + network},
                               {"test", std::string("substring(option[60].hex,0,20) == '") + mode[1] + "'"},
                               {"only-if-required", true},
                               {"option-data", json::array({{{"code", 67}, {"data", "boot\\pxeboot.n12"}},
                                                            {{"code", 66}, {"data", "10.0.0.5"}}})},
                               {"user-context", {{"imv-pxe", {{"policy", {{"name", mode[0]}, {"scope", network}}}}}}}});
        }
    }
    return {{"subnet4", subnets}, {"client-classes", classes}};
}

}  // namespace Bench
