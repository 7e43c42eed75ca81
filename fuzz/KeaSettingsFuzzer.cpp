// The tool's settings file ([kea] section) read from arbitrary bytes.

#include "FuzzSupport.h"
#include "adapters/kea/KeaSettings.h"

namespace {

const ImvFuzz::ScratchFile g_file("imv-pxe-tool.conf");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    g_file.Write(ImvFuzz::AsText(data, size));
    const Platform::Linux::KeaSettingsLoad load = Platform::Linux::LoadKeaSettings(g_file.path());
    if (!load.ok) {
        // A refused file says why.
        IMV_FUZZ_CHECK(!load.error.empty());
        return 0;
    }
    // Whatever the file says, an accepted setting is one the client can use.
    IMV_FUZZ_CHECK(load.settings.port != 0);
    IMV_FUZZ_CHECK(load.settings.timeoutSeconds >= 1);
    return 0;
}
