#pragma once
// How the DHCP core's scopes, options, vendor classes and policies live in a
// Kea Dhcp4 configuration (see docs/kea-mapping.md), as pure functions over
// the configuration's JSON. No I/O: the API fetches and sends the JSON.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/DhcpServerApi.h"

namespace Platform::Linux::KeaMapping {

/// The key under "user-context" that marks what the tool reads and manages.
inline constexpr const char* kUserContextKey = "imv-pxe";

/// "<policy name> @ <scope>", scope being "server" or the subnet's dotted address.
std::string PolicyClassName(const std::string& policyName, std::optional<std::uint32_t> subnet);

/// The class that carries a subnet's own options once the subnet has policies.
std::string ScopeOptionsClassName(std::uint32_t subnet);

/// "server" or the dotted address.
std::string ScopeText(std::optional<std::uint32_t> subnet);

/// Dotted text of a host-order address.
std::string DottedAddress(std::uint32_t address);

/// Host-order address of dotted text; nullopt when the text is not an IPv4 address.
std::optional<std::uint32_t> ParseDotted(const std::string& text);

/// Kea's test for "option <code> begins with data": substring(option[60].hex,0,<len>) == '<data>'
/// (a hex literal when the data holds a quote or a non-printable byte).
std::string BeginsWithTest(std::uint32_t optionId, const std::string& data);

/// Kea's test for a policy's conditions; nullopt when they use what Kea cannot express here.
std::optional<std::string> PolicyTest(const DhcpPolicy& policy);

/// The "data" text that makes Kea carry exactly value in a string option (commas and
/// backslashes escaped only where Kea's CSV reading would otherwise change them).
std::string EncodeOptionText(const std::string& value);

/// The string value Kea serves for an option-data entry (CSV text or hex).
std::string DecodeOptionText(const nlohmann::json& entry);

/// An option-data entry's code in the dhcp4 space (from "code" or the standard names of
/// options 66 and 67); nullopt for other spaces or unknown names.
std::optional<std::uint32_t> OptionCode(const nlohmann::json& entry);

/// Whether the reads through a ConfigView (and NextServerOf, FindOptionEntry, DecodeOptionText on
/// what it finds) look at the member of a config-get answer at path (the keys from the answer's
/// top level: "arguments", "Dhcp4", ...). Everything outside the Dhcp4 object is kept; inside it,
/// the subnets' addresses, the option data, next-servers, and the classes' names and
/// user-context. A configuration parsed with it (ParseJsonSubset) serves reads only, never a write.
bool ConfigViewReads(std::span<const std::string> path);

/// Index over one Dhcp4 object: subnets, policy classes and scope-option classes. Pointers
/// stay valid while the object is not restructured; rebuild after an edit that adds entries.
class ConfigView {
public:
    explicit ConfigView(nlohmann::json& dhcp4);

    /// Network addresses of every subnet4, top level first, then those of shared networks.
    const std::vector<std::uint32_t>& subnets() const { return subnets_; }

    /// A subnet4 whose network address an earlier subnet4 already has (10.0.0.0/24 after
    /// 10.0.0.0/16): it is not listed, and calls for that address go to the earlier one.
    struct ShadowedSubnet {
        std::uint32_t network = 0;
        std::string subnet;      // its "subnet" text
        std::string shadowedBy;  // the listed subnet's "subnet" text
    };
    const std::vector<ShadowedSubnet>& shadowedSubnets() const { return shadowed_; }

    nlohmann::json* FindSubnet(std::uint32_t network) const;
    /// The policy class whose user-context names this policy and scope (nullopt = server).
    nlohmann::json* FindPolicyClass(const std::string& policyName, std::optional<std::uint32_t> subnet) const;
    nlohmann::json* FindScopeOptionsClass(std::uint32_t subnet) const;
    bool HasClassNamed(const std::string& name) const { return classNames_.count(name) != 0; }

    /// The own option of a scope (nullopt = server): subnet (or global) option-data first, as Kea
    /// serves it, then the subnet's scope-options class. Null when not set.
    const nlohmann::json* FindOwnOption(std::optional<std::uint32_t> subnet, std::uint32_t code) const;

    nlohmann::json& dhcp4() const { return *dhcp4_; }

private:
    nlohmann::json* dhcp4_;
    std::vector<std::uint32_t> subnets_;
    std::vector<ShadowedSubnet> shadowed_;
    std::unordered_map<std::uint32_t, nlohmann::json*> subnetByNetwork_;
    std::unordered_map<std::uint64_t, std::unordered_map<std::string, nlohmann::json*>> policiesByScope_;
    std::unordered_map<std::uint32_t, nlohmann::json*> scopeOptionsBySubnet_;
    std::unordered_map<std::string, bool> classNames_;
};

/// The option-data entry with this code in an object's "option-data", or null.
const nlohmann::json* FindOptionEntry(const nlohmann::json& owner, std::uint32_t code);

/// Sets a string option in an object's "option-data": the value of an existing entry changes
/// (its other fields stay), or a new entry is appended.
void SetOptionEntry(nlohmann::json& owner, std::uint32_t code, const std::string& value);

/// The BOOTP next-server (siaddr) a subnet, class or the Dhcp4 object itself carries; nullopt when
/// it has none (absent, 0.0.0.0 or not an address).
std::optional<std::uint32_t> NextServerOf(const nlohmann::json& owner);

/// Kea 2.7.4 renamed the two keys that make a class evaluated only where a subnet, pool or shared
/// network lists it: "only-if-required" became "only-in-additional-list" and
/// "require-client-classes" became "evaluate-additional-classes". A server accepts one
/// generation per object (3.x refuses an object with both; 2.6 and older know only the first).
enum class KeaKeyGeneration {
    RequiredClasses,    // Kea 2.2 to 2.7.3
    AdditionalClasses,  // Kea 2.7.4 and later
};

/// The class key ("only-if-required" / "only-in-additional-list") of a generation.
const char* OnlyWhenListedKey(KeaKeyGeneration generation);
/// The subnet, pool and shared-network key ("require-client-classes" / "evaluate-additional-classes").
const char* ListedClassesKey(KeaKeyGeneration generation);

/// A Kea version as version-get reports it ("2.2.0", "3.0.3", "2.7.4-git").
struct KeaVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
    std::string text;  // as the server gave it
};

/// The version at the start of text; nullopt when it does not start with "<major>.<minor>.<patch>".
std::optional<KeaVersion> ParseKeaVersion(const std::string& text);
/// The key names a server of this version reads.
KeaKeyGeneration KeyGenerationOf(const KeaVersion& version);
/// Whether the server answers config-hash-get (Kea 2.4 and later).
bool OffersConfigHashGet(const KeaVersion& version);

/// The generation whose keys appear in the configuration; nullopt when neither does, or both do.
std::optional<KeaKeyGeneration> KeyGenerationInUse(const nlohmann::json& dhcp4);

/// The first object (a client class, shared network, subnet or pool, in words: "the subnet
/// 10.0.0.0/24") that carries a key under both names; empty when none does.
std::string FindMixedKeyNames(const nlohmann::json& dhcp4);

/// Renames the keys of every class, shared network, subnet and pool into generation's names
/// (the values stay). Objects that carry both names are left as they are (FindMixedKeyNames).
void ConvertKeyNames(nlohmann::json& dhcp4, KeaKeyGeneration generation);

/// Edits of one Dhcp4 object; each returns 0 or the DHCP API's code, and leaves the object
/// unchanged when it fails. Every edit ends with WirePolicies.
///
/// Writing option 66 also sets the next-server beside it (firmware such as iPXE and EDK2 asks the
/// siaddr for its file and never reads option 66): on the policy's class, or for a scope's own
/// options on the subnet (the Dhcp4 object for the server scope). A host name sets none. On the
/// tool's classes the next-server follows option 66; on a subnet or the Dhcp4 object only one
/// that is unset or that the tool set earlier (recorded in its user-context) is changed.
/// What they write is in the names of generation (Kea 2.2's when not given), and every object is
/// left in those names (ConvertKeyNames).
std::uint32_t AddVendorClass(nlohmann::json& dhcp4, const DhcpClassInfo& classInfo,
                             KeaKeyGeneration generation = KeaKeyGeneration::RequiredClasses);
std::uint32_t AddPolicy(nlohmann::json& dhcp4, const DhcpPolicy& policy,
                        KeaKeyGeneration generation = KeaKeyGeneration::RequiredClasses);
std::uint32_t SetOwnOption(nlohmann::json& dhcp4, std::optional<std::uint32_t> subnet, std::uint32_t code,
                           const std::string& value, KeaKeyGeneration generation = KeaKeyGeneration::RequiredClasses);
std::uint32_t SetPolicyOption(nlohmann::json& dhcp4, const std::string& policyName, std::optional<std::uint32_t> subnet,
                              std::uint32_t code, const std::string& value,
                              KeaKeyGeneration generation = KeaKeyGeneration::RequiredClasses);

/// Makes Kea serve with a Windows server's precedence (scope policy, scope option, server
/// policy, server option): every policy class is evaluated on demand, each subnet requires its
/// own enabled policies (by processing order), then its scope-options class, then the enabled
/// server policies; a subnet with policies keeps its own options 66/67 in its scope-options
/// class, because Kea would serve subnet options before any class. Entries the tool does not
/// manage keep their order after the tool's own. Lists and flags are read under either name and
/// written under generation's.
void WirePolicies(nlohmann::json& dhcp4, KeaKeyGeneration generation = KeaKeyGeneration::RequiredClasses);

}  // namespace Platform::Linux::KeaMapping
