#include "diagnostics/FirewallCheck.h"

#include <cerrno>
#include <string_view>

#include "diagnostics/DiagnosticsLogTexts.h"
#include "foundation/LogWrapper.h"
#include "foundation/WideFormat.h"

namespace Diagnostics {

using namespace LogTexts;

namespace {

using Platform::FirewallRule;

constexpr const wchar_t* kAllPorts = L"All Ports";

/// Whether port is one complete element of a comma-separated list, taken as written.
bool IsListElement(std::wstring_view list, std::wstring_view port) {
    std::size_t start = 0;
    while (true) {
        const auto comma = list.find(L',', start);
        const auto element =
            list.substr(start, comma == std::wstring_view::npos ? std::wstring_view::npos : comma - start);
        if (element == port) return true;
        if (comma == std::wstring_view::npos) return false;
        start = comma + 1;
    }
}

/// The record's text for one side of a rule: "All Ports" or the port, or nothing on no match.
std::optional<std::wstring> MatchPorts(const std::optional<std::wstring>& rulePorts, const std::wstring& port) {
    if (!rulePorts) return std::nullopt;
    if (*rulePorts == L"*") return kAllPorts;
    if (IsListElement(*rulePorts, port)) return port;
    return std::nullopt;
}

std::wstring ProfileNames(std::int32_t profiles) {
    std::wstring names;
    for (const auto& [bit, name] : {std::pair{Platform::kFirewallProfileDomain, L"Domain"},
                                    std::pair{Platform::kFirewallProfilePrivate, L"Private"},
                                    std::pair{Platform::kFirewallProfilePublic, L"Public"}}) {
        if ((profiles & bit) == 0) continue;
        if (!names.empty()) names += L", ";
        names += name;
    }
    return names;
}

std::wstring DirectionText(std::optional<Platform::FirewallDirection> direction) {
    if (direction == Platform::kFirewallDirectionInbound) return L"Inbound Rule";
    if (direction == Platform::kFirewallDirectionOutbound) return L"Outbound Rule";
    return {};
}

/// A verdict carrying the thread's last system error as its code, which nothing reads.
DiagnosticResult Verdict(VerdictKind kind, std::wstring status, std::wstring remarks) {
    return MakeVerdict(errno, kind, std::move(status), std::move(remarks));
}

/// Which of the two PXE ports the allow rules open, per direction.
struct PortCoverage {
    bool inbound = false;
    bool outbound = false;
    bool seen = false;
};

void AppendMissing(std::wstring& remarks, const PortCoverage& coverage, const std::wstring& port) {
    if (!coverage.seen) {
        remarks += Tessaly::FormatWide(L"Inbound & Outbound rules for \"UDP Protocol\" PORT %s is Missing, ", port)
                       .value_or(std::wstring());
        return;
    }
    if (!coverage.inbound) {
        remarks += Tessaly::FormatWide(L"Inbound rule for \"UDP Protocol\" PORT %s is Missing, ", port)
                       .value_or(std::wstring());
    }
    if (!coverage.outbound) {
        remarks += Tessaly::FormatWide(L"Outbound rule for \"UDP Protocol\" PORT %s is Missing, ", port)
                       .value_or(std::wstring());
    }
}

}  // namespace

void MatchFirewallRule(const FirewallRule& rule, const std::wstring& port, std::vector<FirewallRuleRecord>& rules,
                       Platform::FirewallAction wantedAction) {
    if (rule.enabled && !*rule.enabled) return;
    if (rule.action && *rule.action != wantedAction) return;
    if (rule.applicationName) return;  // bound to one program

    FirewallRuleRecord record;
    if (rule.protocol) {
        switch (*rule.protocol) {
            case Platform::kFirewallProtocolTcp:
            case 0:
            case 1:
                return;
            case Platform::kFirewallProtocolUdp:
                record.protocol = L"UDP";
                break;
            default:
                break;  // any protocol, or one that may carry UDP ports: judged by its ports
        }
        const auto local = MatchPorts(rule.localPorts, port);
        const auto remote = MatchPorts(rule.remotePorts, port);
        if (local) record.localPorts = *local;
        if (remote) record.remotePorts = *remote;
        if (!local && !remote) return;
    }
    record.name = rule.name.value_or(std::wstring());
    record.profiles = ProfileNames(rule.profiles.value_or(0));
    record.direction = DirectionText(rule.direction);
    rules.push_back(std::move(record));
}

namespace {

/// One side's port text of a rule matched for several ports: "All Ports" stays alone, the
/// ports found join as a comma-separated list, the way a rule writes its own port list.
void MergePorts(std::wstring& merged, const std::wstring& more) {
    if (more.empty() || merged == kAllPorts || IsListElement(merged, more)) return;
    if (more == kAllPorts || merged.empty()) {
        merged = more;
        return;
    }
    merged += L',' + more;
}

/// The records MatchFirewallRule gives one rule for each port, as one row: a rule is one
/// rule whatever the number of ports it touches, and a port it meets only on its
/// all-ports side is no port of its own.
void AppendRule(const FirewallRule& rule, const std::vector<std::wstring>& ports,
                std::vector<FirewallRuleRecord>& rules, Platform::FirewallAction wantedAction) {
    std::vector<FirewallRuleRecord> perPort;
    for (const auto& port : ports) MatchFirewallRule(rule, port, perPort, wantedAction);
    if (perPort.empty()) return;
    FirewallRuleRecord merged = std::move(perPort.front());
    for (std::size_t i = 1; i < perPort.size(); ++i) {
        MergePorts(merged.localPorts, perPort[i].localPorts);
        MergePorts(merged.remotePorts, perPort[i].remotePorts);
    }
    rules.push_back(std::move(merged));
}

/// CollectFirewallRules on a policy already loaded, so one reading can serve both the block
/// and the allow pass: listing a large ruleset costs far more than matching it.
DiagnosticResult CollectLoadedFirewallRules(const Platform::FirewallPolicy& policy,
                                            const std::vector<std::wstring>& ports,
                                            std::vector<FirewallRuleRecord>& rules,
                                            Platform::FirewallAction wantedAction) {
    try {
        std::int32_t activeProfiles = 0;
        if (const auto code = policy.CurrentProfileTypes(activeProfiles); code != 0) return NotRetrievedResult(code);
        bool enabledForAny = false;
        for (const auto profile :
             {Platform::kFirewallProfileDomain, Platform::kFirewallProfilePrivate, Platform::kFirewallProfilePublic}) {
            if ((activeProfiles & profile) == 0) continue;
            bool enabled = false;
            if (const auto code = policy.FirewallEnabled(profile, enabled); code != 0) return NotRetrievedResult(code);
            enabledForAny = enabledForAny || enabled;
        }
        if (!enabledForAny) {
            return MakeVerdict(kFirewallNotEnabledCode, VerdictKind::Success, kStatusSuccess,
                               L"Firewall Not Enabled for Currently Active Network Profiles");
        }

        std::vector<Platform::FirewallRule> policyRules;
        if (const auto code = policy.Rules(policyRules); code != 0) return NotRetrievedResult(code);
        rules.clear();
        for (const auto& rule : policyRules) AppendRule(rule, ports, rules, wantedAction);
        return DiagnosticResult();
    } catch (const std::exception& error) {
        PrintErrorLog(kFirewallRulesUnread, error.what());
        return NotRetrievedResult(-1);
    }
}

/// Loads the policy: 0, or the result that reports it could not be read.
DiagnosticResult LoadPolicy(Platform::FirewallPolicy& policy) {
    try {
        if (const auto code = policy.Load(); code != 0) return NotRetrievedResult(code);
        return DiagnosticResult();
    } catch (const std::exception& error) {
        PrintErrorLog(kFirewallRulesUnread, error.what());
        return NotRetrievedResult(-1);
    }
}

}  // namespace

DiagnosticResult CollectFirewallRules(Platform::FirewallPolicy& policy, const std::vector<std::wstring>& ports,
                                      std::vector<FirewallRuleRecord>& rules, Platform::FirewallAction wantedAction) {
    auto result = LoadPolicy(policy);
    if (result.code != 0) return result;
    return CollectLoadedFirewallRules(policy, ports, rules, wantedAction);
}

DiagnosticResult CheckFirewall(DiagnosticStore& store, Platform::FirewallPolicy& policy) {
    // One reading of the policy serves both passes.
    auto result = CollectFirewallRules(policy, kPxeFirewallPorts, store.blockingRules, Platform::kFirewallActionBlock);
    if (result.code != 0) return result;
    if (!store.blockingRules.empty()) {
        return Verdict(VerdictKind::Failure, L"Firewall Blocked the PXE Server", L"PXE Server is blocked by firewall");
    }

    result = CollectLoadedFirewallRules(policy, kPxeFirewallPorts, store.allowingRules, Platform::kFirewallActionAllow);
    if (result.code != 0) return result;
    if (store.allowingRules.empty()) {
        return Verdict(VerdictKind::Warning, kStatusWarning, L"No Firewall Rule is added to allow the PXE Service");
    }

    PortCoverage tftp;      // port 69
    PortCoverage bootPort;  // port 4011
    for (const auto& rule : store.allowingRules) {
        const bool inbound = rule.direction == L"Inbound Rule";
        const std::wstring& ports = inbound ? rule.localPorts : rule.remotePorts;
        const auto cover = [inbound](PortCoverage& coverage) {
            (inbound ? coverage.inbound : coverage.outbound) = true;
            coverage.seen = true;
        };
        if (ports == kAllPorts) {
            cover(tftp);
            cover(bootPort);
            continue;
        }
        if (IsListElement(ports, kPxeFirewallPorts[0])) cover(tftp);
        if (IsListElement(ports, kPxeFirewallPorts[1])) cover(bootPort);
    }
    if (tftp.inbound && tftp.outbound && bootPort.inbound && bootPort.outbound) {
        return Verdict(VerdictKind::Success, kStatusSuccess, L"Imrova PXE Server is not blocked by the firewall");
    }

    std::wstring remarks;
    AppendMissing(remarks, bootPort, kPxeFirewallPorts[1]);
    AppendMissing(remarks, tftp, kPxeFirewallPorts[0]);
    if (remarks.size() >= 2) remarks.resize(remarks.size() - 2);  // the trailing ", "
    return Verdict(VerdictKind::Warning, L"Firewall Rules Missing", std::move(remarks));
}

}  // namespace Diagnostics
