#pragma once
// The troubleshoot run: the four local checks in their fixed order, their
// verdicts stored and logged.

#include <array>
#include <atomic>

#include "diagnostics/DiagnosticStore.h"
#include "diagnostics/ServerProducts.h"
#include "platform/FirewallPolicy.h"
#include "platform/ProcessInfo.h"
#include "platform/SecurityCenter.h"
#include "platform/ServiceManager.h"
#include "platform/UdpSocketTable.h"

namespace Diagnostics {

/// The platform services the local checks ask.
struct LocalDiagnosticPorts {
    Platform::ServiceManager& services;
    Platform::UdpSocketTable& udpSockets;
    Platform::ProcessInfo& processes;
    Platform::SecurityCenter& securityCenter;
    Platform::FirewallPolicy& firewall;
};

/// Runs CheckPxeServer, CheckAntivirus, CheckFirewall and CheckPxeMedia in this order. Each
/// result replaces the store's record with its name set from the category table, and one
/// line "<category> Status: %s Remarks: %s" is logged per check. Every check completes
/// and yields its record, whatever the others did. Returns the four results in category
/// order (the verdict list's rows). Once cancel (when given) is true, the checks not yet
/// begun are not made (their records say so); the one under way finishes.
std::array<DiagnosticResult, kDiagnosticCategoryCount> RunTroubleshoot(DiagnosticStore& store,
                                                                       const ServerProductFlags& runningFlags,
                                                                       const LocalDiagnosticPorts& ports,
                                                                       const std::atomic<bool>* cancel = nullptr);

/// Which categories a partial run checks, indexed by DiagnosticCategory.
using CategorySelection = std::array<bool, kDiagnosticCategoryCount>;

/// The record of a check that did not run: no verdict (kind None, code 0), status "Not
/// Checked" and the reason as its remarks, so the row says so instead of guessing.
DiagnosticResult NotCheckedResult(const std::wstring& reason);

/// As RunTroubleshoot, for the selected categories only; every other category gets
/// NotCheckedResult(reason) (logged like a verdict) and its detail rows are emptied, so
/// that no earlier run's details stand beside it.
std::array<DiagnosticResult, kDiagnosticCategoryCount> RunTroubleshootPartly(
    DiagnosticStore& store, const ServerProductFlags& runningFlags, const LocalDiagnosticPorts& ports,
    const CategorySelection& selected, const std::wstring& reason, const std::atomic<bool>* cancel = nullptr);

}  // namespace Diagnostics
