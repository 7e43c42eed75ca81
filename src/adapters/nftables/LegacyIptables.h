#pragma once
// The tables that iptables-legacy keeps in the kernel beside nftables. Their
// rules are invisible to an nftables listing, so a reader of nftables must know
// whether any of them filters.

#include <string>
#include <vector>

namespace Platform::Linux {

/// The legacy tables of the calling thread's network namespace that hold rules, user
/// chains or a built-in chain whose policy is not ACCEPT, as "<family> <table>" ("ip filter",
/// "ip6 nat"). Tables that cannot be queried (no privilege, no kernel support) are not
/// listed; no table is created or loaded by asking.
std::vector<std::string> LegacyTablesInUse();

}  // namespace Platform::Linux
