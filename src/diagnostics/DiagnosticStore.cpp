/*
 * Maps a DiagnosticCategory to the store field holding its result; both Result overloads go
 * through ResultOf, so reading and writing reach the same field.
 */
#include "diagnostics/DiagnosticStore.h"

namespace Diagnostics {

namespace {

// Store deduces as const for the const overload, so the returned reference is const too.
template <typename Store>
auto& ResultOf(Store& store, DiagnosticCategory category) {
    switch (category) {
        case DiagnosticCategory::PxeServer:
            return store.pxeServerResult;
        case DiagnosticCategory::Antivirus:
            return store.antivirusResult;
        case DiagnosticCategory::Firewall:
            return store.firewallResult;
        case DiagnosticCategory::PxeMedia:
            break;
    }
    return store.mediaResult;
}

}  // namespace

DiagnosticResult& DiagnosticStore::Result(DiagnosticCategory category) { return ResultOf(*this, category); }

const DiagnosticResult& DiagnosticStore::Result(DiagnosticCategory category) const { return ResultOf(*this, category); }

}  // namespace Diagnostics
