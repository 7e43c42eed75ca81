// The DHCP clients' lease files (networkd, NetworkManager, dhclient): the first byte
// picks the format, the rest is the file's text.

#include <arpa/inet.h>

#include "FuzzSupport.h"
#include "adapters/net/NetlinkAdapterSource.h"
#include "foundation/TextEncoding.h"

namespace {

bool IsDotted(const std::wstring& text) {
    in_addr ignored{};
    return ::inet_pton(AF_INET, Tessaly::ToUtf8(text).c_str(), &ignored) == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Platform::Linux::LeaseFileFormat;
    if (size == 0) return 0;
    const LeaseFileFormat formats[] = {LeaseFileFormat::Networkd, LeaseFileFormat::NetworkManager,
                                       LeaseFileFormat::Dhclient};
    const LeaseFileFormat format = formats[data[0] % 3];
    const std::string content(ImvFuzz::AsText(data + 1, size - 1));
    const auto lease = Platform::Linux::ParseLeaseFile(format, content, "eth0");
    if (lease) {
        // A lease is only taken when it names its server by address; the leased address is
        // an address or left empty.
        IMV_FUZZ_CHECK(IsDotted(lease->serverAddress));
        IMV_FUZZ_CHECK(lease->address.empty() || IsDotted(lease->address));
    }
    return 0;
}
