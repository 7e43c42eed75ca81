#pragma once
// The security centre port on Linux: a catalogue of antivirus products for
// Linux, each registered when systemd knows one of its units or one of its
// program paths exists.

#include <functional>
#include <string>
#include <vector>

#include "platform/SecurityCenter.h"

namespace Platform::Linux {

/// Whether systemd knows a unit, by its full name ("clamav-daemon.service"); false when
/// systemd cannot be asked.
using UnitKnownQuery = std::function<bool(const std::string& unitName)>;

/// The catalogue installed with the tool (found from the running program's place, so a
/// package and an install under any prefix both work), or the one beside the sources
/// when the tool runs from its build tree.
std::string DefaultAntivirusCataloguePath();

/// The instance identifier of a catalogue entry: the name-based (SHA-1) UUID of its id in
/// the tool's own namespace, upper case in braces, as the security centre writes them.
std::wstring AntivirusInstanceGuid(const std::string& entryId);

/// Reads the catalogue afresh on every query. Catalogue: a JSON object whose "products"
/// array holds entries {"id", "displayName", "units": [...], "paths": [...]}. A product is
/// registered when one of its paths exists below the root directory or systemd knows one of
/// its units; without systemd the paths alone decide.
class CatalogueSecurityCenter final : public SecurityCenter {
public:
    /// The installed catalogue, the machine's root directory and systemd on the system bus.
    CatalogueSecurityCenter();
    CatalogueSecurityCenter(std::string cataloguePath, std::string rootDirectory, UnitKnownQuery unitKnown);

    /// 0 with the registered products in catalogue order; a catalogue that cannot be read
    /// or understood gives HRESULT_FROM_WIN32 of 2 (missing), 5 (refused) or 13 (malformed).
    std::int32_t QueryAntivirusProducts(std::vector<AntivirusProduct>& products) override;

private:
    std::string cataloguePath_;
    std::string rootDirectory_;
    UnitKnownQuery unitKnown_;
};

}  // namespace Platform::Linux
