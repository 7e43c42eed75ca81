#pragma once
// DhcpServerApi on ISC Kea: every call becomes config-get (reads) or
// config-get + config-test + config-set + config-write (writes) through the
// Control Agent or the DHCPv4 server's own HTTP control socket, with the mapping
// of KeaConfigMapping.h in the key names of the server's version. A read pass is served from one snapshot;
// the writes of a batch are made on one configuration and sent once.

#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "adapters/kea/KeaCommandChannel.h"
#include "adapters/kea/KeaConfigMapping.h"
#include "adapters/kea/KeaServerSession.h"
#include "platform/DhcpServerApi.h"

namespace Platform::Linux {

/// The DHCP server management calls against a Kea DHCPv4 server. Calls use the credentials the
/// session bound (1245 before that); failures come back as the codes of the Windows API
/// (20005, 20010, 20045, 20105, 20111, 259) or of the client (1326, 53, 121, the port's own).
class KeaDhcpServerApi final : public DhcpServerApi {
public:
    KeaDhcpServerApi(std::shared_ptr<KeaCommandChannel> client, std::shared_ptr<KeaCredentialBinding> binding,
                     std::shared_ptr<KeaServerFacts> facts);

    bool OffersPolicyCall(DhcpPolicyCall call) const override;

    /// Takes one config-get; the calls of the pass read from it. A failed fetch makes the calls of
    /// the pass answer with its code.
    void BeginReadPass(const std::wstring& server) override;
    void EndReadPass(const std::wstring& server) override;
    /// Subnets the last read pass could not list (same network address as an earlier subnet).
    std::vector<std::wstring> ReadPassWarnings() const override;

    /// Takes one config-get; the writes until CommitWriteBatch are made on it in memory and answer
    /// with their own results. A failed fetch makes every write of the batch answer with its code.
    void BeginWriteBatch(const std::wstring& server) override;
    /// Sends the batch's configuration once (config-set, after config-test has accepted it and, on
    /// Kea 2.4 and later, config-hash-get has shown that the server's configuration is still the
    /// one read), reads it back and saves it (config-write) when every change of the batch is in place; a change that
    /// another writer's config-set replaced is made again on the configuration as it then runs, a bounded number of
    /// times (then kKeaChangeNotKept). 0 also for an empty batch.
    std::uint32_t CommitWriteBatch(const std::wstring& server) override;

    std::uint32_t EnumSubnets(const std::wstring& server, std::uint32_t& resumeHandle, std::uint32_t preferredMaximum,
                              std::vector<std::uint32_t>& subnets, std::uint32_t& elementsRead,
                              std::uint32_t& elementsTotal) override;
    std::uint32_t GetOptionValue(const std::wstring& server, std::uint32_t optionId, const DhcpOptionScope& scope,
                                 DhcpOptionValue& value) override;
    std::uint32_t SetOptionValue(const std::wstring& server, std::uint32_t optionId, const DhcpOptionScope& scope,
                                 const std::vector<DhcpOptionElement>& data) override;
    std::uint32_t CreateClass(const std::wstring& server, std::uint32_t reserved,
                              const DhcpClassInfo& classInfo) override;
    std::uint32_t V4CreatePolicy(const std::wstring& server, const DhcpPolicy& policy) override;
    std::uint32_t V4SetOptionValue(const std::wstring& server, std::uint32_t flags, std::uint32_t optionId,
                                   const std::wstring& policyName, const std::wstring& vendorName,
                                   const DhcpOptionScope& scope, const std::vector<DhcpOptionElement>& data) override;
    std::uint32_t V4GetOptionValue(const std::wstring& server, std::uint32_t flags, std::uint32_t optionId,
                                   const std::wstring& policyName, const std::wstring& vendorName,
                                   const DhcpOptionScope& scope, DhcpOptionValue& value) override;
    /// The next-server of the policy's class, of the subnet or of the Dhcp4 object.
    std::uint32_t V4GetNextServer(const std::wstring& server, const std::wstring& policyName,
                                  const DhcpOptionScope& scope, std::uint32_t& address) override;

    /// Fetches the running Dhcp4 configuration (the object inside "Dhcp4"); with keep, only the
    /// members it keeps (for reads: KeaMapping::ConfigViewReads).
    std::uint32_t FetchConfiguration(const std::wstring& server, nlohmann::json& dhcp4,
                                     const JsonMemberFilter& keep = nullptr);

private:
    struct Snapshot {
        std::wstring server;
        std::uint32_t code = 0;
        nlohmann::json dhcp4;
        std::unique_ptr<KeaMapping::ConfigView> view;
    };

    /// Runs read on the pass's snapshot for server, or on a fresh config-get outside a pass.
    template <typename Read>
    std::uint32_t WithView(const std::wstring& server, Read&& read);

    /// One change of a write: how it is made on a configuration (in the key names given) and how
    /// to see that it is there.
    struct StagedEdit {
        std::string what;
        std::function<std::uint32_t(nlohmann::json&, KeaMapping::KeaKeyGeneration)> apply;
        std::function<bool(const KeaMapping::ConfigView&)> present;
    };

    /// The server a write goes to, as far as the write depends on it.
    struct WriteTarget {
        KeaServerVersions versions;
        KeaMapping::KeaKeyGeneration names = KeaMapping::KeaKeyGeneration::RequiredClasses;
        bool hashGet = false;  // config-hash-get answers
    };

    struct WriteBatch {
        std::wstring server;
        std::uint32_t code = 0;  // of the fetch that started it
        nlohmann::json dhcp4;
        std::string hash;  // the configuration's hash as read (Kea 2.4 and later)
        WriteTarget target;
        std::vector<StagedEdit> edits;
    };

    /// FetchConfiguration that also gives the hash config-get carries (empty before Kea 2.4).
    std::uint32_t Fetch(const std::wstring& server, nlohmann::json& dhcp4, const JsonMemberFilter& keep,
                        std::string* hash);
    /// What a write to host must know of the server (its versions, read at login or now) and of the
    /// configuration read from it: refused (with the facts' refusal noted) when its version cannot
    /// be read and the configuration names neither generation, or when an object of the
    /// configuration carries a key under both names.
    std::uint32_t PrepareWrite(const std::string& host, const KeaCredentials& credentials, const nlohmann::json& dhcp4,
                               WriteTarget& target);
    /// Notes the words of a refused write for LastFailureDetail and the error log.
    void Refuse(const std::string& what, const std::wstring& server, std::uint32_t code, std::string detail);
    /// config-hash-get: 0 with hash, or the failure (kKeaHashCheckFailed when Kea answered with an
    /// error or without a hash) with what was said.
    std::uint32_t HashGet(const std::string& host, const KeaCredentials& credentials, std::string& hash,
                          std::string& said);

    /// Makes the change on the open batch for server, or alone: re-read, change, Commit.
    std::uint32_t Stage(const std::wstring& server, StagedEdit edit);

    /// config-set of dhcp4, read-back check of every edit, config-write; edits made again on
    /// the running configuration when another writer replaced them.
    std::uint32_t Commit(const std::wstring& server, nlohmann::json dhcp4, std::string hash, const WriteTarget& target,
                         const std::vector<StagedEdit>& edits);
    /// After a cancel that came once the config-set was sent: saves what runs (config-write) so
    /// that the server's file and its running state agree, and says so in the log.
    /// kErrorOperationAborted when saved, kKeaConfigSaveFailed when not.
    std::uint32_t SaveCancelledChange(const std::string& host, const KeaCredentials& credentials,
                                      const std::wstring& server, const std::string& what);

    std::shared_ptr<KeaCommandChannel> client_;
    std::shared_ptr<KeaCredentialBinding> binding_;
    std::shared_ptr<KeaServerFacts> facts_;
    mutable std::mutex mutex_;
    std::optional<Snapshot> snapshot_;
    std::optional<WriteBatch> batch_;
    std::vector<std::wstring> readPassWarnings_;
};

}  // namespace Platform::Linux
