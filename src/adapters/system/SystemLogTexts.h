#pragma once
// What the system adapter writes to the log: the fixed texts of its units, in one place.

namespace Platform::Linux::SystemLogTexts {

// The settings file that stands in for the registry (RegistryFileStore.cpp).
inline constexpr wchar_t kRegistryUnreadable[] = L"RegistryFileStore: cannot read %S: %S";
inline constexpr wchar_t kRegistryLineUnreadable[] = L"RegistryFileStore: cannot read %S, line %u: %s";

// The antivirus products from the catalogue (CatalogueSecurityCenter.cpp).
inline constexpr wchar_t kCatalogueUnopenable[] =
    L"CatalogueSecurityCenter: cannot open the antivirus catalogue %S (errno %d)";
inline constexpr wchar_t kCatalogueNotUnderstood[] =
    L"CatalogueSecurityCenter: the antivirus catalogue %S is not understood (%S)";

}  // namespace Platform::Linux::SystemLogTexts
