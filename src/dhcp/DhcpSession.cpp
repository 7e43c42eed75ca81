/*
 * Runs a login against the DHCP core, classes the scopes it read and writes boot modes into one
 * scope. Control goes from BeginLogin, which checks the inputs and sets the addresses, through
 * LogOn, which connects before it logs on, to PopulateScopes, which rebuilds the scope map and the
 * counts. UpdateScope repeats the last part after its writes. NoteReadResult stands between a read
 * and the classing in both paths, so that a failed read never replaces the scopes already held.
 */
#include "dhcp/DhcpSession.h"

#include <arpa/inet.h>

#include <algorithm>

#include "dhcp/DhcpLogTexts.h"
#include "foundation/LogWrapper.h"
#include "foundation/TextEncoding.h"
#include "platform/SystemMessages.h"

namespace Dhcp {

using namespace LogTexts;

std::wstring FormatErrorCode(std::int32_t code) {
    constexpr std::uint32_t kCustomerBit = 0x20000000;
    const auto bits = static_cast<std::uint32_t>(code);
    // The sign test comes first because a negative code can have the bit too: 0xA0000001 is
    // printed as -1610612735, while 0x20004B07 is positive and stays hexadecimal.
    if (code > 0 && (bits & kCustomerBit) != 0) {
        return Tessaly::FormatWide(L"0x%08X", bits).value_or(std::to_wstring(code));
    }
    return std::to_wstring(code);
}

std::wstring DescribeFailure(std::int32_t code, const std::wstring& detail) {
    std::wstring text = Platform::SystemMessageText(code);
    // The space is added only between two texts, so a detail without a system text does not start
    // with a blank.
    if (!detail.empty()) text += (text.empty() ? L"" : L" ") + detail;
    if (text.empty()) text = Tessaly::FormatWide(L"Error 0x%08X", static_cast<std::uint32_t>(code)).value_or(L"");
    return text;
}

DhcpSession::DhcpSession(CPxeCore& core) : core_(core) {}

bool IsLoopbackOrUnspecified(const std::wstring& address) {
    in_addr v4{};
    const std::string text = Tessaly::ToUtf8(address);
    if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        const std::uint32_t host = ntohl(v4.s_addr);
        return host == 0 || (host >> 24) == 127;
    }
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6) || IN6_IS_ADDR_UNSPECIFIED(&v6);
    // Text that is neither form of address, such as a host name or an empty string, ends here.
    return false;
}

std::wstring DhcpSession::ChoosePxeServerAddress(const std::wstring& dhcpServer, int serverProductState,
                                                 const LocalAdapterTable& adapters) {
    if (serverProductState == 0) return L"--";
    const auto local = adapters.find(dhcpServer);
    const std::wstring chosen = local != adapters.end() ? local->second.address : dhcpServer;
    if (!IsLoopbackOrUnspecified(chosen)) return chosen;
    // A PXE client can never reach this machine by a loopback or unspecified address (a
    // DHCP server on this machine, logged on to as 127.0.0.1): this machine's own adapter
    // address, the first the page lists as "PXE Server IP address", is the one it reaches.
    for (const auto& [key, entry] : adapters) {
        if (entry.address.empty() || IsLoopbackOrUnspecified(entry.address)) continue;
        PrintLog(kUnreachablePxeAddress, kSessionUnitName, __LINE__, chosen, entry.address);
        return entry.address;
    }
    // No adapter offers a better address, so the login goes on with the unreachable one instead of
    // failing.
    return chosen;
}

LoginOutcome DhcpSession::BeginLogin(const std::wstring& userName, const std::wstring& password,
                                     const std::wstring& dhcpServer, int serverProductState,
                                     const LocalAdapterTable& adapters) {
    LoginOutcome outcome;
    // A fresh outcome has the kind Ignored, so returning it untouched is the answer. Nothing is
    // logged or changed for the running login.
    if (loginInProgress_) return outcome;  // Ignored
    PrintLog(kLoginGiven, userName, dhcpServer);
    if (userName.empty() || password.empty() || dhcpServer.empty()) {
        outcome.kind = LoginOutcome::Kind::InputMissing;
        outcome.message = kInputMissingText;
        return outcome;
    }
    // The core is touched only after the inputs have passed, so an incomplete form leaves its
    // addresses as they were. It also leaves loginInProgress_ clear, and the user can try again at
    // once.
    core_.setDhcpServerIp(dhcpServer);
    userName_ = userName;
    if (auto text = Tessaly::FormatWide(kDhcpServerAddressLine, dhcpServer))
        PrintLog(kUnitLine, kWindowUnitName, __LINE__, *text);
    core_.SetPxeIpAddress(ChoosePxeServerAddress(dhcpServer, serverProductState, adapters));
    loginInProgress_ = true;
    outcome.kind = LoginOutcome::Kind::Started;
    return outcome;
}

LoginOutcome DhcpSession::LogOn(const std::wstring& userName, const std::wstring& password) {
    LoginOutcome outcome;
    const std::int32_t connectResult = core_.ConnectToServer(userName, password);
    outcome.code = connectResult;
    if (connectResult != 0) {
        loginInProgress_ = false;
        outcome.kind = LoginOutcome::Kind::ConnectFailed;
        const std::wstring cause = DescribeFailure(connectResult, core_.LastFailureDetail());
        outcome.message = Tessaly::FormatWide(kConnectFailedFormat, cause).value_or(cause);
        PrintLog(kMessage, outcome.message);
        return outcome;
    }
    outcome.code = core_.Server(userName, password);
    // Asked before the logon result is judged, so the warning also accompanies a failed logon.
    if (core_.ServerAcceptsUnauthenticated()) {
        outcome.serverWithoutAuthentication = true;
        outcome.warnings.push_back(kNoAuthenticationWarningText);
    }
    if (outcome.code != 0) {
        loginInProgress_ = false;
        outcome.kind = LoginOutcome::Kind::LogonFailed;
        const std::wstring cause = DescribeFailure(outcome.code, core_.LastFailureDetail());
        outcome.message = Tessaly::FormatWide(kConnectFailedFormat, cause).value_or(cause);
        PrintLog(kMessage, outcome.message);
        return outcome;
    }
    if (outcome.code == 0 && NoteReadResult(kReadFailedFormat)) {
        // Logged on, but nothing was read: an empty list would look like an empty server.
        loginInProgress_ = false;
        outcome.kind = LoginOutcome::Kind::ReadFailed;
        outcome.code = lastReadCode_;
        outcome.message = lastReadFailure_;
        return outcome;
    }
    // loginInProgress_ stays set on success. Further logins are ignored until EndLogin clears it,
    // whereas each failure above clears it itself.
    outcome.kind = LoginOutcome::Kind::Connected;
    outcome.message = kConnectedText;
    for (const std::wstring& warning : core_.ReadWarnings()) outcome.warnings.push_back(warning);
    return outcome;
}

LoginOutcome DhcpSession::Login(const std::wstring& userName, const std::wstring& password,
                                const std::wstring& dhcpServer, int serverProductState,
                                const LocalAdapterTable& adapters) {
    LoginOutcome started = BeginLogin(userName, password, dhcpServer, serverProductState, adapters);
    if (started.kind != LoginOutcome::Kind::Started) return started;
    LoginOutcome outcome = LogOn(userName, password);
    if (outcome.kind == LoginOutcome::Kind::Connected) PopulateScopes();
    return outcome;
}

void DhcpSession::PopulateScopes() {
    fullyConfiguredCount_ = partiallyConfiguredCount_ = notConfiguredCount_ = 0;
    const ScopeOptionMap scopes = core_.GetScopeOptionMap();
    scopeConfigurations_.clear();
    PrintLog(kUnitLine, kWindowUnitName, __LINE__, kPopulatingScopes);
    const std::wstring server = core_.GetDhcpServerIp();
    const bool all = core_.IsPolicyApiUnavailable();
    for (const auto& [address, values] : scopes) {
        ScopeConfiguration config = ClassifyScope(address, values, server, all);
        switch (config.status) {
            case ConfigurationStatus::FullyConfigured:
                ++fullyConfiguredCount_;
                break;
            case ConfigurationStatus::PartiallyConfigured:
                ++partiallyConfiguredCount_;
                break;
            // Takes NotConfigured and any unexpected status, so the three counts add up to the
            // number of scopes.
            default:
                ++notConfiguredCount_;
                break;
        }
        // Has to come before the move below, which may leave the texts of config empty.
        PrintLog(kScopeLine, address, config.bootConfigurationsText, config.tftpServerText);
        scopeConfigurations_[address] = std::move(config);
    }
}

std::vector<ModeUpdateResult> DhcpSession::UpdateScope(const std::wstring& scopeAddress,
                                                       const std::wstring& pxeServerAddress,
                                                       const std::vector<BootMode>& modes) {
    const std::wstring previousPxeAddress = core_.GetPxeIpAddress();
    UpdateRequest request;
    request.scopeAddress = scopeAddress;
    // A new request is server-wide by default; without this line the write would be aimed at the
    // global settings.
    request.isServerScope = 0;
    core_.SetPxeIpAddress(pxeServerAddress);

    struct ModeStep {
        BootMode mode;
        const wchar_t* logText;
    };
    // The table, not the caller's list, sets the order, and each mode is written at most once.
    // Asking for UefiX64, Legacy, Legacy writes Legacy and then UefiX64; None matches no row and
    // is skipped.
    static const ModeStep kSteps[] = {
        {BootMode::Legacy, kLegacySelected},
        {BootMode::UefiX86, kUefiX86Selected},
        {BootMode::UefiX64, kUefiX64Selected},
    };
    std::vector<ModeUpdateResult> results;
    // One change for all modes: fewer chances for another writer to come in between.
    core_.BeginUpdateBatch();
    for (const auto& step : kSteps) {
        if (std::find(modes.begin(), modes.end(), step.mode) == modes.end()) continue;
        PrintLog(step.logText, pxeServerAddress);
        request.bootMode = step.mode;
        ModeUpdateResult result;
        result.mode = step.mode;
        result.code = core_.UpdateConfiguration(request);
        // A failed mode is recorded and the loop goes on, so one failure does not keep the other
        // modes from being tried.
        if (result.code != 0) result.message = DescribeFailure(result.code, core_.LastFailureDetail());
        results.push_back(std::move(result));
    }
    // A failed commit turns the apparent successes into failures, while a mode that had failed
    // already keeps its own code. With results 0 and 5 and a commit code of 7, the caller gets 7
    // and 5.
    if (const std::int32_t committed = core_.CommitUpdateBatch(); committed != 0) {
        const std::wstring message = DescribeFailure(committed, core_.LastFailureDetail());
        for (ModeUpdateResult& result : results) {
            if (result.code != 0) continue;
            result.code = committed;
            result.message = message;
        }
    }
    // Runs after failed writes too, so the scopes shown reflect the server and not what was
    // requested.
    core_.LoadScopeConfigurations();
    if (!NoteReadResult(kReadBackFailedFormat)) PopulateScopes();
    core_.SetPxeIpAddress(previousPxeAddress);
    return results;
}

bool DhcpSession::NoteReadResult(const wchar_t* failureFormat) {
    lastReadCode_ = core_.LastReadResult();
    // Cleared before the test, so the text of an earlier failure does not outlive a later good
    // read.
    lastReadFailure_.clear();
    if (!CPxeCore::IsReadFailure(lastReadCode_)) return false;
    // Should formatting fail, the raw format is kept, so the failure still has a text to show.
    lastReadFailure_ = Tessaly::FormatWide(failureFormat, DescribeFailure(lastReadCode_, core_.LastFailureDetail()))
                           .value_or(std::wstring(failureFormat));
    PrintErrorLog(kReadFailureLine, kSessionUnitName, __LINE__, lastReadFailure_, FormatErrorCode(lastReadCode_));
    return true;
}

}  // namespace Dhcp
