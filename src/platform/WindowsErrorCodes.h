#pragma once
// Every Windows error code the program uses, in one place: the core keeps them as
// its vocabulary and each port translates what its facility reports into them.

#include <cstdint>

namespace Platform {

inline constexpr std::int32_t kErrorFileNotFound = 2;
inline constexpr std::int32_t kErrorAccessDenied = 5;
inline constexpr std::int32_t kErrorInvalidHandle = 6;
inline constexpr std::int32_t kErrorNotEnoughMemory = 8;
inline constexpr std::int32_t kErrorInvalidData = 13;
inline constexpr std::int32_t kErrorGenFailure = 31;  // a device or facility failed for another reason
inline constexpr std::int32_t kErrorNotSupported = 50;
inline constexpr std::int32_t kErrorInvalidParameter = 87;
inline constexpr std::int32_t kErrorOperationAborted = 995;  ///< the program cancelled the call (it is closing)
inline constexpr std::int32_t kErrorNoAccess = 998;          ///< a pointer the caller should have given is missing
inline constexpr std::int32_t kErrorRpcServerUnavailable = 1722;

// The registry.
inline constexpr std::int32_t kErrorSuccess = 0;
inline constexpr std::int32_t kErrorMoreData = 234;
inline constexpr std::int32_t kErrorBadRegistry = 1009;  // the store's file is corrupt

// Network adapters, services and the probe's link.
inline constexpr std::uint32_t kErrorBufferOverflow = 111;
inline constexpr std::int32_t kErrorServiceDoesNotExist = 1060;
inline constexpr std::int32_t kErrorNotFound = 1168;            ///< no interface of that name
inline constexpr std::int32_t kErrorTimeout = 1460;             ///< nothing arrived before the deadline
inline constexpr std::int32_t kErrorNetworkUnreachable = 1231;  ///< the link is down or has no route
inline constexpr std::int32_t kErrorHostNotFound = 11001;       ///< a server name that does not resolve
inline constexpr std::int32_t kErrorCancelled = 1223;           ///< a wait given up because the caller asked to stop

// The DHCP server management API.
inline constexpr std::uint32_t kDhcpNoMoreItems = 259;      // enumeration finished
inline constexpr std::uint32_t kDhcpCallNotOffered = 1745;  // the server does not offer the call
inline constexpr std::uint32_t kDhcpSubnetNotPresent = 20005;
inline constexpr std::uint32_t kDhcpOptionNotPresent = 20010;
inline constexpr std::uint32_t kDhcpClassExists = 20045;
inline constexpr std::uint32_t kDhcpPolicyExists = 20105;
inline constexpr std::uint32_t kDhcpPolicyNotFound = 20111;

// Network connections and logon.
inline constexpr std::uint32_t kErrorBadNetPath = 53;
inline constexpr std::uint32_t kErrorSemaphoreTimeout = 121;
inline constexpr std::uint32_t kErrorInvalidNetName = 1214;
inline constexpr std::uint32_t kErrorNotLoggedOn = 1245;
inline constexpr std::uint32_t kErrorNotConnected = 2250;  ///< no connection to that server to cancel
inline constexpr std::uint32_t kErrorLogonFailure = 1326;

}  // namespace Platform
