#pragma once
// What the three parts of the DHCP core (connection, reading, writing) share: the unit's
// log texts, the guarded call at each operation's boundary and the option scopes.
// Private to src/dhcp/PxeCore*.cpp.

#include <cstdint>
#include <string>
#include <string_view>

#include "dhcp/BootConfiguration.h"
#include "dhcp/DhcpLogTexts.h"
#include "foundation/LogWrapper.h"
#include "foundation/WideFormat.h"
#include "platform/DhcpServerApi.h"

namespace Dhcp::PxeCoreInternals {

using namespace LogTexts;

inline constexpr std::int32_t kOwnFailure = -1;

inline void LogUnhandledException(int line) { PrintLog(kUnhandledException, kCoreUnitName, line, L""); }

/// Runs one operation at its own boundary. An exception it lets out is logged as caught at
/// `line` (the line each operation's record has always named, so the log reads the same
/// wherever the code moves) and the call returns `onException` as it stands then: a result
/// variable of the caller's keeps what the operation had reached.
template <typename Result, typename Body>
Result Guarded(int line, const Result& onException, Body&& body) {
    try {
        return body();
    } catch (...) {
        LogUnhandledException(line);
    }
    return onException;
}

/// The same for an operation without a result.
template <typename Body>
void Guarded(int line, Body&& body) {
    try {
        body();
    } catch (...) {
        LogUnhandledException(line);
    }
}

template <typename... Args>
std::wstring Format(std::wstring_view format, const Args&... args) {
    return Tessaly::FormatWide(format, args...).value_or(std::wstring());
}

inline std::int32_t AsCode(std::uint32_t code) { return static_cast<std::int32_t>(code); }

inline Platform::DhcpOptionScope GlobalScope(std::uint32_t optionId) {
    Platform::DhcpOptionScope scope;
    scope.type = Platform::DhcpOptionScopeType::Global;
    scope.globalOptionIds = {optionId};
    return scope;
}

inline Platform::DhcpOptionScope SubnetScope(const std::wstring& subnetAddress) {
    Platform::DhcpOptionScope scope;
    scope.type = Platform::DhcpOptionScopeType::Subnet;
    scope.subnetAddress = ParseIpAddress(subnetAddress);
    return scope;
}

}  // namespace Dhcp::PxeCoreInternals
