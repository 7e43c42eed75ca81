#pragma once
// A DHCP server kept in memory behind the DhcpServerApi port: subnets, vendor
// classes, policies and option values, answering with the codes a Windows
// DHCP server gives. Records every call so tests can check what was sent and
// in which order.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/DhcpServerApi.h"

namespace DhcpTest {

/// One call the core made, with what identifies it.
struct ApiCall {
    std::string name;  // "EnumSubnets", "GetOptionValue", "V4GetOptionValue", "SetOptionValue", ...
    std::wstring server;
    std::uint32_t optionId = 0;
    std::wstring policyName;
    Platform::DhcpOptionScope scope;
    std::vector<Platform::DhcpOptionElement> data;
};

class InMemoryDhcpServer final : public Platform::DhcpServerApi {
public:
    explicit InMemoryDhcpServer(std::wstring address) : address_(std::move(address)) {}

    // Contents.
    void AddSubnet(std::uint32_t subnet);
    /// Sets an option outside policies: server scope when subnet is 0.
    void PutOption(std::uint32_t subnet, std::uint32_t optionId, Platform::DhcpOptionElement element);
    /// Creates a policy (server-wide when subnet is 0) and sets an option in it.
    void PutPolicyOption(std::uint32_t subnet, const std::wstring& policy, std::uint32_t optionId,
                         Platform::DhcpOptionElement element);
    static Platform::DhcpOptionElement Text(std::wstring text);
    static Platform::DhcpOptionElement Address(std::uint32_t address);

    /// The option's elements, if set (policy empty = outside policies; subnet 0 = server scope).
    std::optional<std::vector<Platform::DhcpOptionElement>> Option(std::uint32_t subnet, const std::wstring& policy,
                                                                   std::uint32_t optionId) const;
    const std::map<std::wstring, Platform::DhcpClassInfo>& Classes() const { return classes_; }
    /// Policies by (server-wide, subnet, name).
    const std::map<std::tuple<bool, std::uint32_t, std::wstring>, Platform::DhcpPolicy>& Policies() const {
        return policies_;
    }

    // Switches.
    /// The server does not offer the policy calls: each answers 1745.
    bool withoutPolicyCalls = false;
    /// The API lacks these calls (OffersPolicyCall says no).
    std::set<Platform::DhcpPolicyCall> missingCalls;
    /// Lets a test answer a call with a code of its choice before the server looks at it.
    std::function<std::optional<std::uint32_t>(const ApiCall&)> inject;
    /// The answer of CommitWriteBatch, and what ReadPassWarnings gives.
    std::uint32_t commitCode = 0;
    std::vector<std::wstring> readWarnings;

    // Record.
    std::vector<ApiCall> calls;
    int releases = 0;
    int successfulReads = 0;
    int readPassesBegun = 0;
    int readPassesEnded = 0;
    int writeBatchesBegun = 0;
    int writeBatchesCommitted = 0;
    /// Calls made to a call the API said it lacks: always a fault of the caller.
    int callsToMissingEntryPoints = 0;

    std::vector<ApiCall> CallsNamed(const std::string& name) const;

    // DhcpServerApi
    bool OffersPolicyCall(Platform::DhcpPolicyCall call) const override { return missingCalls.count(call) == 0; }
    void BeginReadPass(const std::wstring&) override { ++readPassesBegun; }
    void EndReadPass(const std::wstring&) override { ++readPassesEnded; }
    std::vector<std::wstring> ReadPassWarnings() const override { return readWarnings; }
    void BeginWriteBatch(const std::wstring&) override { ++writeBatchesBegun; }
    std::uint32_t CommitWriteBatch(const std::wstring&) override {
        ++writeBatchesCommitted;
        return commitCode;
    }
    std::uint32_t EnumSubnets(const std::wstring& server, std::uint32_t& resumeHandle, std::uint32_t preferredMaximum,
                              std::vector<std::uint32_t>& subnets, std::uint32_t& elementsRead,
                              std::uint32_t& elementsTotal) override;
    std::uint32_t GetOptionValue(const std::wstring& server, std::uint32_t optionId,
                                 const Platform::DhcpOptionScope& scope, Platform::DhcpOptionValue& value) override;
    std::uint32_t SetOptionValue(const std::wstring& server, std::uint32_t optionId,
                                 const Platform::DhcpOptionScope& scope,
                                 const std::vector<Platform::DhcpOptionElement>& data) override;
    void ReleaseOptionValue(Platform::DhcpOptionValue& value) override;
    std::uint32_t CreateClass(const std::wstring& server, std::uint32_t reserved,
                              const Platform::DhcpClassInfo& classInfo) override;
    std::uint32_t V4CreatePolicy(const std::wstring& server, const Platform::DhcpPolicy& policy) override;
    std::uint32_t V4SetOptionValue(const std::wstring& server, std::uint32_t flags, std::uint32_t optionId,
                                   const std::wstring& policyName, const std::wstring& vendorName,
                                   const Platform::DhcpOptionScope& scope,
                                   const std::vector<Platform::DhcpOptionElement>& data) override;
    std::uint32_t V4GetOptionValue(const std::wstring& server, std::uint32_t flags, std::uint32_t optionId,
                                   const std::wstring& policyName, const std::wstring& vendorName,
                                   const Platform::DhcpOptionScope& scope, Platform::DhcpOptionValue& value) override;

private:
    using OptionKey = std::tuple<std::uint32_t, std::wstring, std::uint32_t>;  // subnet (0 = server), policy, id

    std::uint32_t ReadOption(ApiCall call, bool policyCall, Platform::DhcpOptionValue& value);
    std::optional<std::uint32_t> Precheck(ApiCall call, std::optional<Platform::DhcpPolicyCall> policyCall);
    std::optional<std::uint32_t> ScopeOf(const Platform::DhcpOptionScope& scope, std::uint32_t& subnet) const;

    std::wstring address_;
    std::vector<std::uint32_t> subnets_;
    std::map<std::wstring, Platform::DhcpClassInfo> classes_;
    std::map<std::tuple<bool, std::uint32_t, std::wstring>, Platform::DhcpPolicy> policies_;
    std::map<OptionKey, std::vector<Platform::DhcpOptionElement>> options_;
};

}  // namespace DhcpTest
