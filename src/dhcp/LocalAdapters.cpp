/*
 * Asks the adapter source for the machine's adapters and reduces them to one table row per DHCP
 * server. The table is cleared only after a listing has succeeded, and adapters that are not
 * Ethernet or lack a usable address are left out.
 */
#include "dhcp/LocalAdapters.h"

#include <arpa/inet.h>

#include "foundation/TextEncoding.h"

namespace Dhcp {

namespace {

// An address text that names no address: empty, unreadable or 0.0.0.0.
bool IsZeroAddress(const std::wstring& text) {
    in_addr parsed{};
    if (text.empty() || ::inet_pton(AF_INET, Tessaly::ToUtf8(text).c_str(), &parsed) != 1) return true;
    return parsed.s_addr == 0;
}

}  // namespace

void CollectLocalAdapters(Platform::AdapterSource& source, LocalAdapterTable& table) {
    std::uint32_t bufferBytes = 704;
    std::vector<Platform::NetworkAdapter> adapters;
    std::uint32_t code = source.QueryAdapters(bufferBytes, adapters);
    // A single retry with the same size variable; a second overflow counts as a failure.
    if (code == Platform::kErrorBufferOverflow) {
        adapters.clear();
        code = source.QueryAdapters(bufferBytes, adapters);
    }
    if (code != 0) return;

    table.clear();
    for (const auto& adapter : adapters) {
        if (adapter.interfaceType != Platform::kIfTypeEthernet) continue;
        const Platform::AdapterUnicastAddress* first = nullptr;
        for (const auto& address : adapter.unicastAddresses) {
            if (address.family == Platform::AddressFamily::IPv4) {
                first = &address;
                break;
            }
        }
        if (first == nullptr || IsZeroAddress(first->address)) continue;
        LocalAdapterEntry entry;
        entry.address = first->address;
        entry.mask = first->mask;
        if (adapter.dhcpEnabled) {
            if (IsZeroAddress(adapter.dhcpServer)) continue;
            entry.dhcpServer = adapter.dhcpServer;
        } else {
            entry.isStatic = true;
        }
        table[entry.dhcpServer] = entry;
    }
}

}  // namespace Dhcp
