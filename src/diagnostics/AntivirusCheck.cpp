#include "diagnostics/AntivirusCheck.h"

#include <exception>

#include "diagnostics/DiagnosticsLogTexts.h"
#include "foundation/LogWrapper.h"
#include "foundation/WideFormat.h"

namespace Diagnostics {

using namespace LogTexts;

DiagnosticResult CheckAntivirus(DiagnosticStore& store, Platform::SecurityCenter& securityCenter) {
    try {
        std::vector<Platform::AntivirusProduct> products;
        if (const auto code = securityCenter.QueryAntivirusProducts(products); code != 0) {
            return NotRetrievedResult(code);
        }
        store.antivirusProducts.clear();
        for (auto& product : products) {
            store.antivirusProducts.push_back({std::move(product.displayName), std::move(product.instanceGuid)});
        }

        const auto count = static_cast<std::int32_t>(store.antivirusProducts.size());
        if (count == 0) return MakeVerdict(0, VerdictKind::Success, kStatusSuccess, L"No Antivirus Detected");
        return MakeVerdict(0, VerdictKind::Warning, kStatusWarning,
                           Tessaly::FormatWide(L"%d Antivirus detected", count).value_or(std::wstring()));
    } catch (const std::exception& e) {
        PrintErrorLog(kAntivirusStdException, e.what());
    } catch (...) {
        PrintErrorLog(kAntivirusException);
    }
    return NotRetrievedResult(-1);
}

}  // namespace Diagnostics
