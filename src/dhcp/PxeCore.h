#pragma once
// The DHCP core: knows which DHCP server to talk to and which address this
// machine's PXE server has, reaches the server with the administrator's
// credentials, reads every scope's boot configuration and writes one boot
// mode into a scope or the server scope.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "dhcp/BootConfiguration.h"
#include "platform/AdapterSource.h"
#include "platform/DhcpServerApi.h"
#include "platform/ServerSession.h"

namespace Dhcp {

/// A vendor class as the core creates it: 16-bit name and comment, 8-bit data.
struct VendorClassDescriptor {
    std::wstring name;
    std::wstring comment;
    std::string data;
};

/// A policy as the core creates it.
struct PolicyDescriptor {
    std::wstring name;
    std::wstring description;
    std::uint32_t processingOrder = 0;
};

/// Per scope (keyed like ScopeOptionMap) and boot mode, the next-server (BOOTP siaddr) sent
/// beside the mode's option 66, in dotted text; a mode without one is absent.
using ScopeNextServerMap = std::map<std::wstring, std::map<BootMode, std::wstring>>;

/// The DHCP core. Results are 32-bit codes: 0 success, a system or DHCP API code, or -1 for a
/// failure of its own; no operation throws.
/// Threads: the core belongs to one thread at a time. Its owner may hand it to a worker for one
/// whole operation (a logon with its read, an update with its read-back) and must not call it
/// again until it has joined that worker: the join hands it back. CancelCalls is the exception:
/// any thread may call it at any time.
class CPxeCore {
public:
    /// The ports stay shared with the caller; dhcpApi may be null (no management library).
    CPxeCore(std::shared_ptr<Platform::DhcpServerApi> dhcpApi, std::shared_ptr<Platform::ServerSession> session,
             std::shared_ptr<Platform::AdapterSource> adapters);
    /// Ends the owner thread's impersonation and cancels the connection to the current server.
    ~CPxeCore();
    CPxeCore(const CPxeCore&) = delete;
    CPxeCore& operator=(const CPxeCore&) = delete;

    // Connection (start-up, login, addresses).

    /// Binds the policy calls, then takes this machine's address and its DHCP server from the
    /// adapters. 0, the adapter query's code, or -1.
    std::int32_t Initialize();
    /// Binds the four policy calls the API offers, in their fixed order, stopping at the first missing.
    void LoadDhcpApi();
    /// Connects to "\\<DHCP server>" with the credentials, replacing an earlier connection of that
    /// name. Safe to call from a worker thread. 0 or the connection's code.
    std::int32_t ConnectToServer(std::wstring userName, std::wstring password);
    /// Logs on with the credentials, impersonates them on the calling thread and reads every scope.
    /// 0 when the impersonation succeeded; otherwise the logon's or the impersonation's code.
    std::int32_t Server(std::wstring userName, std::wstring password);
    std::int32_t setDhcpServerIp(std::wstring address);
    std::int32_t SetPxeIpAddress(std::wstring address);
    std::wstring GetDhcpServerIp() const;
    std::wstring GetPxeIpAddress() const;
    /// The result of the last read.
    ScopeOptionMap GetScopeOptionMap() const;
    /// The next-servers of the last read (empty for a server that keeps none).
    const ScopeNextServerMap& GetNextServerMap() const { return nextServers_; }
    /// True when the policy calls cannot be used; reads and writes then take their single-boot paths.
    bool IsPolicyApiUnavailable() const;
    /// True when the last connection found that the server answers without any credentials,
    /// so the ones given were never checked.
    bool ServerAcceptsUnauthenticated() const;
    /// Words beyond the code's own text about the last failed call (what was waited for, what the
    /// server answered); empty when there are none.
    std::wstring LastFailureDetail() const;
    /// Ends the server calls in flight as soon as they can end, and makes every later one fail at
    /// once with kErrorOperationAborted; a write already sent finishes. Any thread, any time: the
    /// program calls it when it closes.
    void CancelCalls();

    // Reading.

    /// Reads the server scope and every subnet into the scope option map. 0; the enumeration's
    /// code when the server has no subnet or the enumeration failed; -1 on an internal failure.
    std::int32_t LoadScopeConfigurations();
    /// What the last LoadScopeConfigurations returned (0 before the first).
    std::int32_t LastReadResult() const { return lastReadResult_; }
    /// True for a read result that means the server could not be read (not for an empty server).
    static bool IsReadFailure(std::int32_t readResult);
    /// What the API said about the last read that the administrator should see (parts of the
    /// server's configuration the read could not show).
    std::vector<std::wstring> ReadWarnings() const { return readWarnings_; }
    /// Appends the mode's options 67 and 66 of the server-scope policy. 0 when both were read, else -1.
    std::int32_t RetrieveConfigurationFromServerPolicies(BootMode mode, std::vector<BootOptionValue>& values);
    /// Appends the mode's options 67 and 66 of the subnet's policy. 0 when both were read, else -1.
    std::int32_t RetrieveConfigurationFromSubnetPolicies(const std::wstring& subnetAddress, BootMode mode,
                                                         std::vector<BootOptionValue>& values);
    /// Appends options 67 and 66 set outside policies. Returns the code of the option 66 read.
    std::int32_t RetrieveConfigurationFromServerForSingleBoot(bool serverScope, const std::string& subnetAddress,
                                                              std::vector<BootOptionValue>& values);

    // Writing.

    /// Writes the request's boot mode; switches to the single-boot path once if the server does not
    /// offer the policy calls. 0 or the failing step's code; the steps take effect together, and a
    /// failure to put them in place on the server is the result too.
    std::int32_t UpdateConfiguration(UpdateRequest request);
    /// Groups the writes until the matching CommitUpdateBatch, so the server takes them as one
    /// change; batches nest, and only the outermost commit sends. 0 or the commit's code.
    void BeginUpdateBatch();
    std::int32_t CommitUpdateBatch();
    std::int32_t UpdateMultipleBootConfiguration(UpdateRequest request);
    std::int32_t UpdateConfigurationForLegacy(UpdateRequest request);
    std::int32_t UpdateConfigurationForUefiX86(UpdateRequest request);
    std::int32_t UpdateConfigurationForUefiX64(UpdateRequest request);
    /// Writes options 66 (as an address) and 67 directly into the scope. 0, the code, or -1 for a bad mode.
    std::int32_t UpdateSingleBootConfiguration(UpdateRequest request);
    /// Creates the class; an existing class counts as success.
    std::int32_t CreateVendorClass(const VendorClassDescriptor& vendorClass);
    /// Creates the policy selecting the class's clients; an existing policy counts as success.
    std::int32_t CreatePolicy(const PolicyDescriptor& policy, const VendorClassDescriptor& vendorClass,
                              const UpdateRequest& request);
    /// Sets one option in the request's scope, through the value's policy unless single-boot.
    std::int32_t SetOptionValue(const BootOptionValue& value, const UpdateRequest& request);

private:
    // Which of the API's policy calls are bound ("entry points").
    struct PolicyEntryPoints {
        bool createClass = false;
        bool createPolicy = false;
        bool setOptionValueV4 = false;
        bool getOptionValueV4 = false;
    };

    std::int32_t ReadAllScopes();
    void ReadNextServers(const std::wstring& key, const Platform::DhcpOptionScope& scope);
    std::int32_t UpdateConfigurationOnPath(UpdateRequest request, bool mayChangePath);
    std::int32_t UpdateConfigurationForMode(const BootModeNames& names, UpdateRequest request);
    std::uint32_t ReadPolicyOption(std::uint32_t optionId, const std::wstring& policyName,
                                   const Platform::DhcpOptionScope& scope, BootOptionValue& value);
    void LogAdapters(const std::vector<Platform::NetworkAdapter>& adapters);
    std::wstring ServerAddress() const;
    // Sets one of the two addresses under the lock and logs the old and the new one.
    std::int32_t ReplaceAddress(std::wstring& slot, std::wstring address, std::wstring_view logFormat);

    std::shared_ptr<Platform::DhcpServerApi> api_;
    std::shared_ptr<Platform::ServerSession> session_;
    std::shared_ptr<Platform::AdapterSource> adapters_;

    PolicyEntryPoints entryPoints_;
    bool policyApiUnavailable_ = false;

    // The two addresses are also read by the tear-down; a lock keeps each read whole.
    mutable std::mutex addressMutex_;
    std::wstring dhcpServerAddress_;
    std::wstring pxeServerAddress_;

    // Serialises adding and cancelling the network connection between a worker and tear-down.
    std::mutex connectionMutex_;

    ScopeOptionMap scopeOptions_;
    ScopeNextServerMap nextServers_;
    std::int32_t lastReadResult_ = 0;
    std::vector<std::wstring> readWarnings_;
    int updateBatchDepth_ = 0;
    Platform::LogonToken logonToken_ = 0;
};

}  // namespace Dhcp
