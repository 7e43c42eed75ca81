#pragma once
// Port: the DHCP server management calls the DHCP core makes, with the
// records they carry and Windows' error codes as the common vocabulary.
// Results are owned values; ReleaseOptionValue stands where the API frees a
// returned buffer, so the order of calls stays observable.

#include <cstdint>

#include <string>
#include <vector>
#include "platform/WindowsErrorCodes.h"

namespace Platform {

// A DhcpServerApi answers with 0 (success) or one of the kDhcp* and kError* codes of
// WindowsErrorCodes.h.

/// Data element types of an option value (only these two are met).
enum DhcpOptionElementType : std::uint32_t {
    kDhcpIpAddressElement = 4,
    kDhcpStringElement = 5,
};

/// One element of an option's data: an IPv4 address (host order) or a string.
struct DhcpOptionElement {
    std::uint32_t type = kDhcpStringElement;
    std::uint32_t ipAddress = 0;
    std::wstring text;
};

/// An option value as read from the server.
struct DhcpOptionValue {
    std::uint32_t optionId = 0;
    std::vector<DhcpOptionElement> elements;
};

/// Where an option value lives: the server scope (type 1, with its one-element
/// option id list) or a subnet (type 2, with the subnet's address number).
enum class DhcpOptionScopeType : std::uint32_t { Global = 1, Subnet = 2 };

struct DhcpOptionScope {
    DhcpOptionScopeType type = DhcpOptionScopeType::Global;
    std::uint32_t subnetAddress = 0;
    std::vector<std::uint32_t> globalOptionIds;
};

/// A vendor (or user) class.
struct DhcpClassInfo {
    std::wstring name;
    std::wstring comment;
    bool isVendor = true;
    std::uint32_t flags = 0;
    std::string data;  // 8-bit bytes; the data length is data.size()
};

/// Condition attribute and comparison numbers of the policy records.
inline constexpr std::uint32_t kDhcpAttributeOption = 1;
inline constexpr std::uint32_t kDhcpCompareBeginsWith = 2;
inline constexpr std::uint32_t kDhcpLogicOr = 0;

struct DhcpPolicyCondition {
    std::uint32_t parentExpression = 0;
    std::uint32_t attributeType = kDhcpAttributeOption;
    std::uint32_t optionId = 0;
    std::uint32_t subOptionId = 0;
    std::wstring vendorName;  // empty = none
    std::uint32_t comparison = kDhcpCompareBeginsWith;
    std::string value;  // bytes; the value length is value.size()
};

struct DhcpPolicyExpression {
    std::uint32_t parentExpression = 0;
    std::uint32_t logicalOperator = kDhcpLogicOr;
};

struct DhcpIpRange {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

struct DhcpPolicy {
    std::wstring name;
    bool isGlobalPolicy = true;
    std::uint32_t subnet = 0;  // 0 for a global policy
    std::uint32_t processingOrder = 0;
    std::vector<DhcpPolicyCondition> conditions;
    std::vector<DhcpPolicyExpression> expressions;
    std::vector<DhcpIpRange> ranges;
    std::wstring description;
    bool enabled = true;
};

/// The four calls that only newer servers and APIs have; an API may lack any of them.
enum class DhcpPolicyCall { CreateClass, CreatePolicy, SetOptionValueV4, GetOptionValueV4 };

/// The management calls of one DHCP server API. Every call names the server by its
/// address text, as typed by the user.
class DhcpServerApi {
public:
    virtual ~DhcpServerApi() = default;

    /// Whether this API has the call at all (a missing entry point, not a server's refusal).
    virtual bool OffersPolicyCall(DhcpPolicyCall call) const = 0;

    /// Marks the start and the end of one read of the whole server (enumeration and every
    /// option read that follows it); an API may serve the reads in between from one snapshot.
    virtual void BeginReadPass(const std::wstring& server) { (void)server; }
    virtual void EndReadPass(const std::wstring& server) { (void)server; }

    /// Texts the administrator should see about the last read pass (parts of the server's
    /// configuration the read could not show); empty when there is nothing to say.
    virtual std::vector<std::wstring> ReadPassWarnings() const { return {}; }

    /// Marks the start of the writes of one update. Until CommitWriteBatch an API may stage the
    /// writes and answer each with the result it will have; CommitWriteBatch then makes them
    /// take effect together and answers 0 only when all of them are in place on the server.
    virtual void BeginWriteBatch(const std::wstring& server) { (void)server; }
    virtual std::uint32_t CommitWriteBatch(const std::wstring& server) {
        (void)server;
        return 0;
    }

    /// Lists up to preferredMaximum subnet addresses from resumeHandle on; resumeHandle is
    /// advanced. 0 while more may follow, kDhcpNoMoreItems when none are left, else an error code.
    virtual std::uint32_t EnumSubnets(const std::wstring& server, std::uint32_t& resumeHandle,
                                      std::uint32_t preferredMaximum, std::vector<std::uint32_t>& subnets,
                                      std::uint32_t& elementsRead, std::uint32_t& elementsTotal) = 0;

    /// Reads an option outside policies.
    virtual std::uint32_t GetOptionValue(const std::wstring& server, std::uint32_t optionId,
                                         const DhcpOptionScope& scope, DhcpOptionValue& value) = 0;

    /// Writes an option outside policies.
    virtual std::uint32_t SetOptionValue(const std::wstring& server, std::uint32_t optionId,
                                         const DhcpOptionScope& scope, const std::vector<DhcpOptionElement>& data) = 0;

    /// Releases a value returned by a successful read.
    virtual void ReleaseOptionValue(DhcpOptionValue& value) { value = {}; }

    /// Policy-era calls; only made when OffersPolicyCall says the API has them.
    virtual std::uint32_t CreateClass(const std::wstring& server, std::uint32_t reserved,
                                      const DhcpClassInfo& classInfo) = 0;
    virtual std::uint32_t V4CreatePolicy(const std::wstring& server, const DhcpPolicy& policy) = 0;
    virtual std::uint32_t V4SetOptionValue(const std::wstring& server, std::uint32_t flags, std::uint32_t optionId,
                                           const std::wstring& policyName, const std::wstring& vendorName,
                                           const DhcpOptionScope& scope,
                                           const std::vector<DhcpOptionElement>& data) = 0;
    virtual std::uint32_t V4GetOptionValue(const std::wstring& server, std::uint32_t flags, std::uint32_t optionId,
                                           const std::wstring& policyName, const std::wstring& vendorName,
                                           const DhcpOptionScope& scope, DhcpOptionValue& value) = 0;

    /// The BOOTP next-server (siaddr, host order) sent beside a policy's options, or beside the
    /// scope's own options when policyName is empty; 0 when none is set. An API whose server
    /// keeps no next-server of its own does not offer the call.
    virtual std::uint32_t V4GetNextServer(const std::wstring& server, const std::wstring& policyName,
                                          const DhcpOptionScope& scope, std::uint32_t& address) {
        (void)server;
        (void)policyName;
        (void)scope;
        address = 0;
        return kDhcpCallNotOffered;
    }
};

}  // namespace Platform
