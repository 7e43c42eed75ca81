// The key-value reader of the PXE media check over a TFTP settings file of arbitrary bytes.

#include "FuzzSupport.h"
#include "diagnostics/MediaCheck.h"
#include "foundation/TextEncoding.h"

using namespace Diagnostics;

namespace {

const ImvFuzz::ScratchFile g_file("tftpSettings.conf");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content = ImvFuzz::AsText(data, size);
    g_file.Write(content);
    const auto value = ReadConfigValue(Tessaly::FromUtf8(g_file.path()), kTftpRootKey);
    // A value exactly when some line holds the key; quotes never survive.
    const bool hasKey = content.find(Tessaly::ToUtf8(kTftpRootKey)) != std::string_view::npos;
    IMV_FUZZ_CHECK(value.has_value() == hasKey);
    if (value) IMV_FUZZ_CHECK(value->find(L'"') == std::wstring::npos);
    return 0;
}
