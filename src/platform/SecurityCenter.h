#pragma once
// Port: the security centre's register of antivirus products, reduced to the
// query the antivirus check runs and the two properties it reads.

#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

/// One registered antivirus product: its display name and its instance identifier.
struct AntivirusProduct {
    std::wstring displayName;
    std::wstring instanceGuid;

    bool operator==(const AntivirusProduct&) const = default;
};

/// The security centre of this machine.
class SecurityCenter {
public:
    virtual ~SecurityCenter() = default;

    /// Fills products with the registered antivirus products, in the centre's order, and
    /// returns 0; or returns a failure code (an HRESULT) and leaves products untouched.
    virtual std::int32_t QueryAntivirusProducts(std::vector<AntivirusProduct>& products) = 0;
};

}  // namespace Platform
