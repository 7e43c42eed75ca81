// The registry file: the installation-directory lookup every program starts with, and
// the store's own key and value calls, over a file of arbitrary bytes.

#include <vector>

#include "FuzzSupport.h"
#include "adapters/system/RegistryFileStore.h"
#include "foundation/Registry.h"

namespace {

const ImvFuzz::ScratchFile g_file("registry.reg");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Platform;
    g_file.Write(ImvFuzz::AsText(data, size));
    Linux::RegistryFileStore store(g_file.path());

    std::wstring directory;
    const std::uint32_t status = Tessaly::GetInstallDirectory(directory, store);
    IMV_FUZZ_CHECK(status == 0 || directory.empty());
    IMV_FUZZ_CHECK(store.OpenKeyCount() == 0);

    // Ask for the size first, then read into a buffer of exactly that size, as callers do.
    RegistryKeyHandle key = 0;
    if (store.OpenKey(RegistryRoot::LocalMachine, L"SOFTWARE\\Quillon\\imv\\agent", 0, 0, key) == kErrorSuccess) {
        std::uint32_t type = 0;
        std::uint32_t bytes = 0;
        if (store.QueryValue(key, L"InstallDir", &type, nullptr, &bytes) == kErrorSuccess) {
            std::vector<std::uint8_t> buffer(bytes + 1);
            std::uint32_t capacity = bytes;
            IMV_FUZZ_CHECK(store.QueryValue(key, L"InstallDir", &type, buffer.data(), &capacity) == kErrorSuccess);
            IMV_FUZZ_CHECK(capacity == bytes);
        }
        IMV_FUZZ_CHECK(store.CloseKey(key) == kErrorSuccess);
    }
    IMV_FUZZ_CHECK(store.OpenKeyCount() == 0);
    return 0;
}
