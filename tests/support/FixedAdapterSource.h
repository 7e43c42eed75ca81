#pragma once
// The one stand-in for this machine's adapter listing: the adapters a test gives, the
// buffer size the listing needs, and the code it fails with.

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/AdapterSource.h"
#include "platform/WindowsErrorCodes.h"

namespace TestSupport {

/// A fixed adapter listing that needs a given buffer size. Set the fields before handing it
/// to the code under test; it may then be asked from any thread.
class FixedAdapterSource final : public Platform::AdapterSource {
public:
    explicit FixedAdapterSource(std::vector<Platform::NetworkAdapter> listed = {}) : adapters(std::move(listed)) {}

    std::vector<Platform::NetworkAdapter> adapters;
    /// Bytes the listing needs; a smaller buffer is answered with 111 and the size.
    std::uint32_t bytesNeeded = 1000;
    /// Raised by this much after each 111, as when adapters appear between two queries.
    std::uint32_t growthPerQuery = 0;
    /// Answered once the buffer is large enough. The adapters are handed out even then: a
    /// caller must go by the code, not by what the list holds.
    std::uint32_t failureCode = 0;
    /// The buffer size of every query, in order.
    std::vector<std::uint32_t> bufferSizesSeen;

    std::uint32_t QueryAdapters(std::uint32_t& bufferBytes, std::vector<Platform::NetworkAdapter>& out) override {
        std::lock_guard lock(mutex_);
        bufferSizesSeen.push_back(bufferBytes);
        out.clear();
        if (bufferBytes < bytesNeeded) {
            bufferBytes = bytesNeeded;
            bytesNeeded += growthPerQuery;
            return Platform::kErrorBufferOverflow;
        }
        out = adapters;
        return failureCode;
    }

private:
    std::mutex mutex_;
};

/// An up Ethernet adapter "eth0" with a fixed IPv4 address in a /24 (no DHCP lease).
inline Platform::NetworkAdapter StaticEthernetAdapter(const std::wstring& address) {
    Platform::NetworkAdapter adapter;
    adapter.name = L"eth0";
    adapter.operStatus = Platform::kOperStatusUp;
    adapter.interfaceType = Platform::kIfTypeEthernet;
    Platform::AdapterUnicastAddress unicast;
    unicast.address = address;
    unicast.mask = L"255.255.255.0";
    adapter.unicastAddresses.push_back(unicast);
    return adapter;
}

}  // namespace TestSupport
