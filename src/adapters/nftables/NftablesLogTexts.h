#pragma once
// What the nftables adapter writes to the log: the fixed texts of its units, in one place.

namespace Platform::Linux::NftablesLogTexts {

// Reading the ruleset through libnftables (NftablesFirewallPolicy.cpp).
inline constexpr wchar_t kNoContext[] = L"NftablesFirewallPolicy::Load() libnftables context could not be created";
inline constexpr wchar_t kNoBufferedOutput[] =
    L"NftablesFirewallPolicy::Load() libnftables output could not be buffered";
inline constexpr wchar_t kListingFailed[] = L"NftablesFirewallPolicy::Load() listing the ruleset failed: %S";
inline constexpr wchar_t kListingNotUnderstood[] =
    L"NftablesFirewallPolicy::Load() the ruleset listing is not understood";
inline constexpr wchar_t kLegacyTablesHideRules[] =
    L"NftablesFirewallPolicy::Load() the firewall cannot be read completely: iptables-legacy tables "
    L"hold rules that nftables does not show (%S)";
inline constexpr wchar_t kLoadFailed[] = L"NftablesFirewallPolicy::Load() failed: %S";

}  // namespace Platform::Linux::NftablesLogTexts
