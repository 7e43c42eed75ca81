/*
 * Runs four diagnostic checks one after another on the calling thread and turns each outcome,
 * whether a verdict, an exception, a deselection or a cancellation, into a record. A full run is a
 * partial run with everything selected, so both share one path: stale details are cleared, each
 * check is run or skipped, and its record is named, logged and stored. The checks also receive the
 * store itself, so the caller's store changes while the run is under way.
 */
#include "diagnostics/TroubleshootRun.h"

#include <exception>
#include <functional>

#include "diagnostics/AntivirusCheck.h"
#include "diagnostics/DiagnosticsLogTexts.h"
#include "diagnostics/FirewallCheck.h"
#include "diagnostics/MediaCheck.h"
#include "diagnostics/PxeServerCheck.h"
#include "foundation/LogWrapper.h"

namespace Diagnostics {

using namespace LogTexts;

namespace {

/// Runs one check; a check that throws still yields a record (the failure verdict), so the
/// run always completes.
DiagnosticResult RunCheck(const std::function<DiagnosticResult()>& check) {
    try {
        return check();
    } catch (const std::exception& e) {
        PrintErrorLog(kCheckStdException, e.what());
    } catch (...) {
        PrintErrorLog(kCheckException);
    }
    // Reached only through the handlers above, as a check that succeeds returns inside the try.
    // The exception's text goes to the log alone; the record does not carry it.
    return NotRetrievedResult(-1);
}

// Takes the result by value so it can set the name and then move it into the store. The logging
// must come before the move, which may leave the strings empty.
void Record(DiagnosticStore& store, DiagnosticCategory category, DiagnosticResult result, const wchar_t* logFormat) {
    result.name = DiagnosticCategoryName(category);
    PrintLog(logFormat, result.status, result.remarks);
    store.Result(category) = std::move(result);
}

}  // namespace

DiagnosticResult NotCheckedResult(const std::wstring& reason) {
    DiagnosticResult result;
    result.status = L"Not Checked";
    result.remarks = reason;
    return result;
}

std::array<DiagnosticResult, kDiagnosticCategoryCount> RunTroubleshoot(DiagnosticStore& store,
                                                                       const ServerProductFlags& runningFlags,
                                                                       const LocalDiagnosticPorts& ports,
                                                                       const std::atomic<bool>* cancel) {
    // With all four selected, the empty reason is never used; a cancelled check brings its own
    // text.
    return RunTroubleshootPartly(store, runningFlags, ports, {true, true, true, true}, {}, cancel);
}

std::array<DiagnosticResult, kDiagnosticCategoryCount> RunTroubleshootPartly(
    DiagnosticStore& store, const ServerProductFlags& runningFlags, const LocalDiagnosticPorts& ports,
    const CategorySelection& selected, const std::wstring& reason, const std::atomic<bool>* cancel) {
    // Cancellation is tested first and afresh for each category, so it also overrides the caller's
    // reason for deselected ones. If cancel turns true during the antivirus check, that verdict is
    // kept, while firewall and media both become "The run was cancelled".
    const auto run = [&](DiagnosticCategory category, const std::function<DiagnosticResult()>& check) {
        if (cancel != nullptr && cancel->load()) return NotCheckedResult(L"The run was cancelled");
        return selected[static_cast<std::size_t>(category)] ? RunCheck(check) : NotCheckedResult(reason);
    };
    if (!selected[static_cast<std::size_t>(DiagnosticCategory::PxeServer)]) store.pxeServerDetails.clear();
    if (!selected[static_cast<std::size_t>(DiagnosticCategory::Antivirus)]) store.antivirusProducts.clear();
    if (!selected[static_cast<std::size_t>(DiagnosticCategory::Firewall)]) {
        store.blockingRules.clear();
        store.allowingRules.clear();
    }
    if (!selected[static_cast<std::size_t>(DiagnosticCategory::PxeMedia)]) store.mediaDetails = MediaDetails();

    Record(store, DiagnosticCategory::PxeServer,
           run(DiagnosticCategory::PxeServer,
               [&] { return CheckPxeServer(store, runningFlags, ports.services, ports.udpSockets, ports.processes); }),
           L"PXE Server Status: %s Remarks: %s");
    Record(store, DiagnosticCategory::Antivirus,
           run(DiagnosticCategory::Antivirus, [&] { return CheckAntivirus(store, ports.securityCenter); }),
           L"Antivirus Status: %s Remarks: %s");
    Record(store, DiagnosticCategory::Firewall,
           run(DiagnosticCategory::Firewall, [&] { return CheckFirewall(store, ports.firewall); }),
           L"Firewall Status: %s Remarks: %s");
    Record(store, DiagnosticCategory::PxeMedia,
           run(DiagnosticCategory::PxeMedia, [&] { return CheckPxeMedia(store, ports.services); }),
           L"PXE Media Status: %s Remarks: %s");
    // Copies the records out of the store, so later changes to the store do not reach the returned
    // array.
    return {store.pxeServerResult, store.antivirusResult, store.firewallResult, store.mediaResult};
}

}  // namespace Diagnostics
