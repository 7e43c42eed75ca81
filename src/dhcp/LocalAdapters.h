#pragma once
// This machine's Ethernet adapters keyed by the DHCP server that leased their
// address (static adapters under the empty key).

#include <map>
#include <string>

#include "platform/AdapterSource.h"

namespace Dhcp {

struct LocalAdapterEntry {
    bool isStatic = false;    ///< an adapter without DHCP
    std::wstring dhcpServer;  ///< empty for a static adapter
    std::wstring address;     ///< the adapter's first IPv4 address
    std::wstring mask;        ///< that address's mask
};

/// Keys order by code units; all static adapters share the empty key, the last one wins.
using LocalAdapterTable = std::map<std::wstring, LocalAdapterEntry>;

/// Refills the table from the system's adapters; leaves it unchanged when they cannot be listed.
void CollectLocalAdapters(Platform::AdapterSource& source, LocalAdapterTable& table);

}  // namespace Dhcp
