#pragma once
// The antivirus check: which antivirus products the security centre knows.

#include "diagnostics/DiagnosticStore.h"
#include "platform/SecurityCenter.h"

namespace Diagnostics {

/// The verdict of the antivirus category (name empty). When the query succeeds,
/// store.antivirusProducts is replaced by the registered products and the verdict is
/// Success "No Antivirus Detected" for none, Warning "<n> Antivirus detected" otherwise,
/// code 0. When it fails: Failure "Failed" / "Information could not be retrieved" with the
/// query's code, and the list keeps the previous run's products.
DiagnosticResult CheckAntivirus(DiagnosticStore& store, Platform::SecurityCenter& securityCenter);

}  // namespace Diagnostics
