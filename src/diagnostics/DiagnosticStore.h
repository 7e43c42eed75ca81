#pragma once
// The results of the last troubleshoot run and the details the checks collect,
// kept for the summary page.

#include <string>
#include <vector>

#include "diagnostics/DiagnosticResult.h"

namespace Diagnostics {

/// One labelled row of the PXE server details.
struct DetailPair {
    std::wstring name;
    std::wstring value;

    bool operator==(const DetailPair&) const = default;
};

/// One antivirus product known to the security centre.
struct AntivirusEntry {
    std::wstring displayName;
    std::wstring instanceGuid;

    bool operator==(const AntivirusEntry&) const = default;
};

/// One firewall rule that touches a PXE port; the field order is the column order of the
/// summary page's firewall grid.
struct FirewallRuleRecord {
    std::wstring name;
    std::wstring protocol;
    std::wstring profiles;
    std::wstring localPorts;
    std::wstring remotePorts;
    std::wstring direction;

    bool operator==(const FirewallRuleRecord&) const = default;
};

/// The published media: its folder name and "Local Office" or "Remote Office".
struct MediaDetails {
    std::wstring mediaName;
    std::wstring remoteOffice;

    bool operator==(const MediaDetails&) const = default;
};

/// Results and details of the last run. Created empty (fresh results, empty lists); each
/// run replaces the four results, and each list is emptied only by the check that fills it.
struct DiagnosticStore {
    DiagnosticResult pxeServerResult;
    DiagnosticResult antivirusResult;
    DiagnosticResult firewallResult;
    DiagnosticResult mediaResult;
    std::vector<DetailPair> pxeServerDetails;
    std::vector<AntivirusEntry> antivirusProducts;
    std::vector<FirewallRuleRecord> blockingRules;
    std::vector<FirewallRuleRecord> allowingRules;
    MediaDetails mediaDetails;

    /// The result of one category.
    DiagnosticResult& Result(DiagnosticCategory category);
    const DiagnosticResult& Result(DiagnosticCategory category) const;
};

}  // namespace Diagnostics
