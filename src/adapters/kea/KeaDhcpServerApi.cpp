/*
 * Answers DHCP management calls by fetching a Kea server's Dhcp4 configuration as JSON, and
 * carries out changes by editing that JSON and sending it back whole. Reads go through WithView,
 * which uses the snapshot of an open read pass or fetches afresh. Changes become a StagedEdit
 * handed to Stage, which adds it to an open write batch or commits it at once; Commit then tests,
 * sets, reads back and saves. mutex_ guards the snapshot, the warnings and the batch, and is
 * released before a command goes to the server. BeginReadPass and BeginWriteBatch open the shared
 * state that EndReadPass and CommitWriteBatch take away.
 */
#include "adapters/kea/KeaDhcpServerApi.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "adapters/kea/KeaErrorCodes.h"
#include "adapters/kea/KeaLogTexts.h"
#include "foundation/LogWrapper.h"
#include "foundation/TextEncoding.h"

namespace Platform::Linux {
namespace {

using nlohmann::json;

// No value means the server-wide level; each other scope type is addressed by its subnet address.
// Callers skip the check that the subnet exists when there is no value.
std::optional<std::uint32_t> SubnetOf(const DhcpOptionScope& scope) {
    if (scope.type == DhcpOptionScopeType::Global) return std::nullopt;
    return scope.subnetAddress;
}

/// The text an option write carries: the last element, an address as dotted text.
std::optional<std::string> OptionText(const std::vector<DhcpOptionElement>& data) {
    // The callers turn this empty result into kErrorInvalidParameter before anything is staged, so
    // a write without data causes no request.
    if (data.empty()) return std::nullopt;
    const DhcpOptionElement& element = data.back();
    if (element.type == kDhcpIpAddressElement) return KeaMapping::DottedAddress(element.ipAddress);
    return Tessaly::ToUtf8(element.text);
}

// DHCP options 66 (TFTP server name) and 67 (boot file name) are the ones the option calls here
// handle; other ids get kErrorNotSupported before the server is asked.
bool IsBootOption(std::uint32_t optionId) { return optionId == 66 || optionId == 67; }

// Copies the decoded text out of the entry, because the entry belongs to a view that may be gone
// once WithView returns. The value is reset first so that elements from an earlier use do not
// remain. The element is a string even when the option was written as an address.
void FillValue(std::uint32_t optionId, const json& entry, DhcpOptionValue& value) {
    value = DhcpOptionValue{};
    value.optionId = optionId;
    DhcpOptionElement element;
    element.type = kDhcpStringElement;
    element.text = Tessaly::FromUtf8(KeaMapping::DecodeOptionText(entry));
    value.elements.push_back(std::move(element));
}

}  // namespace

KeaDhcpServerApi::KeaDhcpServerApi(std::shared_ptr<KeaCommandChannel> client,
                                   std::shared_ptr<KeaCredentialBinding> binding, std::shared_ptr<KeaServerFacts> facts)
    : client_(std::move(client)), binding_(std::move(binding)), facts_(std::move(facts)) {}

// Policy calls are all reported as offered; a limit shows in the result of the call itself, such
// as kKeaPolicyRangeNotSupported from V4CreatePolicy.
bool KeaDhcpServerApi::OffersPolicyCall(DhcpPolicyCall) const { return true; }

std::uint32_t KeaDhcpServerApi::FetchConfiguration(const std::wstring& server, json& dhcp4,
                                                   const JsonMemberFilter& keep) {
    return Fetch(server, dhcp4, keep, nullptr);
}

// Gets the Dhcp4 object with config-get and, where the caller asks, the hash that came with it.
// Reads pass a filter to keep the result small; writes pass none, because what they fetch goes
// back whole through config-set and must be complete. On failure dhcp4 and hash are left
// untouched.
std::uint32_t KeaDhcpServerApi::Fetch(const std::wstring& server, json& dhcp4, const JsonMemberFilter& keep,
                                      std::string* hash) {
    const std::string host = Tessaly::ToUtf8(server);
    const KeaCredentials credentials = binding_->For(host);
    // Without a user name the server is not contacted at all.
    if (credentials.empty()) return kErrorNotLoggedOn;
    KeaCommandAnswer answer;
    const std::uint32_t code = client_->Execute(host, credentials, "config-get", nullptr, answer, keep);
    if (code != 0) return code;
    // The shape is tested before the member is used: operator[] with a key would insert a null for
    // a missing member and throws on a value such as a list or a text.
    if (!answer.arguments.is_object() || !answer.arguments.contains("Dhcp4") ||
        !answer.arguments["Dhcp4"].is_object()) {
        PrintErrorLog(KeaLogTexts::kNoDhcp4Configuration, server);
        return kKeaBadResponse;
    }
    // A server that sends no hash leaves an empty text here, which Commit takes as a sign to skip
    // the hash comparison.
    if (hash != nullptr) {
        const auto it = answer.arguments.find("hash");
        *hash = it != answer.arguments.end() && it->is_string() ? it->get<std::string>() : std::string();
    }
    dhcp4 = std::move(answer.arguments["Dhcp4"]);
    return 0;
}

// Logs a refusal and keeps its explanation in the shared facts. The log line has to come first,
// since detail is moved away afterwards. Read passes, write batches and single writes clear the
// kept refusal when they start.
void KeaDhcpServerApi::Refuse(const std::string& what, const std::wstring& server, std::uint32_t code,
                              std::string detail) {
    PrintErrorLog(KeaLogTexts::kRefused, what, server, detail, static_cast<std::int32_t>(code));
    facts_->NoteRefusal(std::move(detail));
}

// Settles, before a write, which generation of key names to use and whether config-hash-get may be
// asked. It refuses when the names are ambiguous, so a caller must not apply an edit unless this
// returned 0.
std::uint32_t KeaDhcpServerApi::PrepareWrite(const std::string& host, const KeaCredentials& credentials,
                                             const json& dhcp4, WriteTarget& target) {
    const std::wstring server = Tessaly::FromUtf8(host);
    if (auto known = facts_->Versions(host)) {
        target.versions = std::move(*known);
    } else {
        // Not connected through the session (or its version-get failed): ask now, once.
        KeaCommandAnswer answer;
        // A failure is not returned: the version text then does not get filled in here, and the
        // names found in the configuration decide below.
        if (client_->Execute(host, credentials, "version-get", nullptr, answer) == 0) {
            target.versions.server = answer.text;
            facts_->NoteVersions(host, target.versions);
        }
    }
    const auto version = KeaMapping::ParseKeaVersion(target.versions.server);
    const std::string words = DescribeKeaVersions(target.versions);
    // This comes before the choice of a generation, because a known version does not help when one
    // object already holds a key under both names.
    if (const std::string mixed = KeaMapping::FindMixedKeyNames(dhcp4); !mixed.empty()) {
        Refuse("PrepareWrite", server, kKeaMixedKeyNames,
               "The configuration of " + words + " on " + host + " names a key under both names in " + mixed +
                   "; Kea accepts one name per object, so nothing was written. Remove one of them by hand.");
        return kKeaMixedKeyNames;
    }
    const auto inUse = KeaMapping::KeyGenerationInUse(dhcp4);
    if (version) {
        // The version decides: what an older tool wrote before the server was upgraded is rewritten.
        target.names = KeaMapping::KeyGenerationOf(*version);
        target.hashGet = KeaMapping::OffersConfigHashGet(*version);
    } else if (inUse) {
        // Without a readable version the edit follows the names the configuration already uses.
        // target.hashGet is not touched on this path, as there is no version to derive it from.
        target.names = *inUse;
        PrintErrorLog(KeaLogTexts::kVersionUnreadWritingNamesInUse, server, target.versions.server);
    } else {
        // Neither the version nor the configuration tells the names, for example when a
        // configuration uses none of the keys that differ. Guessing could make Kea reject the
        // whole configuration, so the write stops.
        Refuse("PrepareWrite", server, kKeaVersionUnknown,
               "The DHCP server on " + host + " did not tell its version (version-get answered \"" +
                   target.versions.server +
                   "\"), and its configuration does not show which of Kea's key names it reads; nothing was written.");
        return kKeaVersionUnknown;
    }
    return 0;
}

// Asks for the hash alone, which spares fetching the whole configuration. On success hash is set
// and said stays as it was; on failure said explains why, for the message Commit builds.
std::uint32_t KeaDhcpServerApi::HashGet(const std::string& host, const KeaCredentials& credentials, std::string& hash,
                                        std::string& said) {
    KeaCommandAnswer answer;
    std::uint32_t code = client_->Execute(host, credentials, "config-hash-get", nullptr, answer);
    if (code == 0) {
        const auto it = answer.arguments.is_object() ? answer.arguments.find("hash") : answer.arguments.end();
        if (it != answer.arguments.end() && it->is_string()) {
            hash = it->get<std::string>();
            return 0;
        }
        // The command succeeded but carried no hash text; it is treated like a failed command from
        // here on.
        code = kKeaBadResponse;
    }
    said = answer.text.empty() ? client_->LastFailureDetail() : "it answered: " + answer.text;
    // A refused command and an unusable answer both become kKeaHashCheckFailed; other codes pass
    // through so the caller still sees the real cause.
    return code == kKeaCommandFailed || code == kKeaBadResponse ? kKeaHashCheckFailed : code;
}

// Fetches the configuration once so that the reads of a pass share it and see the same state. A
// failed fetch is stored too: each read in the pass then returns that code at once instead of
// asking the server again.
void KeaDhcpServerApi::BeginReadPass(const std::wstring& server) {
    facts_->ClearRefusal();
    Snapshot snapshot;
    snapshot.server = server;
    // A pass only reads: the parameters Kea fills into every subnet are not even built.
    snapshot.code = FetchConfiguration(server, snapshot.dhcp4, KeaMapping::ConfigViewReads);
    // The fetch above runs without the lock, so a slow server does not hold up other threads here.
    std::lock_guard lock(mutex_);
    snapshot_ = std::move(snapshot);
    readPassWarnings_.clear();
    // The view keeps the address of the configuration it indexes, so it is made only once the
    // configuration is where it stays for the pass.
    if (snapshot_->code != 0) return;
    snapshot_->view = std::make_unique<KeaMapping::ConfigView>(snapshot_->dhcp4);
    for (const auto& shadowed : snapshot_->view->shadowedSubnets()) {
        readPassWarnings_.push_back(Tessaly::FromUtf8("The subnet " + shadowed.subnet + " has the same address as " +
                                                      shadowed.shadowedBy + " and is not listed; the scope " +
                                                      KeaMapping::DottedAddress(shadowed.network) +
                                                      " shows and changes " + shadowed.shadowedBy + " only."));
        PrintErrorLog(KeaLogTexts::kReadPassWarning, readPassWarnings_.back());
    }
}

// The warnings stay until the next pass begins, so they can still be read after this call.
void KeaDhcpServerApi::EndReadPass(const std::wstring&) {
    std::lock_guard lock(mutex_);
    snapshot_.reset();
}

// Runs a read on the pass's snapshot when one is open for this server, otherwise on a
// configuration fetched for this one call. What the callback gets from the view must be copied out
// before it returns.
template <typename Read>
std::uint32_t KeaDhcpServerApi::WithView(const std::wstring& server, Read&& read) {
    {
        std::lock_guard lock(mutex_);
        if (snapshot_ && snapshot_->server == server) {
            if (snapshot_->code != 0) return snapshot_->code;
            // The callback runs with mutex_ held, which keeps a write on another thread from
            // resetting the snapshot under it. It must therefore not call a method that takes
            // mutex_ itself.
            return read(*snapshot_->view);
        }
    }
    json dhcp4;
    if (const std::uint32_t code = FetchConfiguration(server, dhcp4, KeaMapping::ConfigViewReads); code != 0)
        return code;
    // The view refers to dhcp4, so dhcp4 has to be declared first and outlive it.
    KeaMapping::ConfigView view(dhcp4);
    return read(view);
}

std::vector<std::wstring> KeaDhcpServerApi::ReadPassWarnings() const {
    std::lock_guard lock(mutex_);
    return readPassWarnings_;
}

// Fetches the configuration that later Stage calls edit in memory. There is no return value: a
// failed fetch or PrepareWrite is kept in batch.code and comes back from each Stage call for this
// server. A batch still open is replaced together with its edits.
void KeaDhcpServerApi::BeginWriteBatch(const std::wstring& server) {
    facts_->ClearRefusal();
    WriteBatch batch;
    batch.server = server;
    batch.code = Fetch(server, batch.dhcp4, nullptr, &batch.hash);
    if (batch.code == 0) {
        const std::string host = Tessaly::ToUtf8(server);
        batch.code = PrepareWrite(host, binding_->For(host), batch.dhcp4, batch.target);
    }
    std::lock_guard lock(mutex_);
    snapshot_.reset();  // a pass's snapshot no longer matches the server
    batch_ = std::move(batch);
}

// Sends the collected edits as one change. With no batch open for this server it returns 0 and
// leaves a batch for another server alone.
std::uint32_t KeaDhcpServerApi::CommitWriteBatch(const std::wstring& server) {
    std::optional<WriteBatch> batch;
    {
        std::lock_guard lock(mutex_);
        if (!batch_ || batch_->server != server) return 0;
        // The batch is taken out under the lock and committed without it, because Commit waits and
        // talks to the server. Edits staged meanwhile are no longer part of this batch.
        batch.swap(batch_);
    }
    if (batch->edits.empty()) return 0;  // nothing changed, also when the fetch failed
    return Commit(server, std::move(batch->dhcp4), std::move(batch->hash), batch->target, batch->edits);
}

// Takes an edit made of a name for the log, an apply function that changes the JSON, and a present
// function that tells whether the change is in place. With a batch open for the server, 0 means
// the edit was accepted in memory; without one, it means the change was applied, saved and found
// in place.
std::uint32_t KeaDhcpServerApi::Stage(const std::wstring& server, StagedEdit edit) {
    {
        std::lock_guard lock(mutex_);
        // Any change, even one that only goes into a batch, ends the use of the pass's snapshot;
        // later reads fetch again.
        snapshot_.reset();
        if (batch_ && batch_->server == server) {
            if (batch_->code != 0) return batch_->code;
            // Edits apply to the same working copy in turn, so a later one can build on an earlier
            // one, such as an option set on a policy created just before. An edit that fails is
            // not recorded, so Commit neither checks nor remakes it.
            const std::uint32_t code = edit.apply(batch_->dhcp4, batch_->target.names);
            if (code == 0) batch_->edits.push_back(std::move(edit));
            return code;
        }
    }
    facts_->ClearRefusal();
    // The change goes onto the configuration as it runs now, so edits made by others since the
    // tool's last read are kept.
    json dhcp4;
    std::string hash;
    if (const std::uint32_t code = Fetch(server, dhcp4, nullptr, &hash); code != 0) return code;
    const std::string host = Tessaly::ToUtf8(server);
    WriteTarget target;
    if (const std::uint32_t code = PrepareWrite(host, binding_->For(host), dhcp4, target); code != 0) return code;
    // The edit is applied before it is moved into the list below. If it fails, nothing has been
    // sent.
    if (const std::uint32_t code = edit.apply(dhcp4, target.names); code != 0) return code;
    const std::vector<StagedEdit> edits{std::move(edit)};
    return Commit(server, std::move(dhcp4), std::move(hash), target, edits);
}

namespace {

// An attempt is used up by a change that was replaced, and also by one found outdated before it
// was sent.
constexpr int kMaxWriteAttempts = 6;

// Checks only the batch's own changes, so what other writers altered elsewhere does not count as a
// loss. The view is built anew because it indexes this particular JSON.
bool AllPresent(json& dhcp4, const std::vector<std::function<bool(const KeaMapping::ConfigView&)>>& checks) {
    const KeaMapping::ConfigView view(dhcp4);
    return std::all_of(checks.begin(), checks.end(), [&](const auto& present) { return present(view); });
}

/// Waits until another writer that fetched the configuration before this one's config-set has
/// had time to send its own: longer than such a cycle takes here, with jitter so that writers
/// that met once do not meet again.
void Settle(std::chrono::steady_clock::duration cycle, std::mt19937& random) {
    using namespace std::chrono;
    // A cycle of 40 ms gives the floor of 150 ms, so the wait is 150 to 250 ms; a cycle of 300 ms
    // gives 600 to 700 ms.
    const auto base = std::max<steady_clock::duration>(milliseconds(150), 2 * cycle);
    std::uniform_int_distribution<int> jitter(0, 100);
    std::this_thread::sleep_for(base + milliseconds(jitter(random)));
}

}  // namespace

// Writes dhcp4, which already holds the edits, and returns 0 only once they were found running
// after config-write. Each attempt compares the hash where possible, tests, sets, waits, reads
// back, saves and looks again. If another writer got in between, the edits are remade on the
// configuration that now runs, so that writer's work is kept. hash must belong to the
// configuration the edits were made on.
std::uint32_t KeaDhcpServerApi::Commit(const std::wstring& server, json dhcp4, std::string hash,
                                       const WriteTarget& target, const std::vector<StagedEdit>& edits) {
    const std::string host = Tessaly::ToUtf8(server);
    const KeaCredentials credentials = binding_->For(host);
    if (credentials.empty()) return kErrorNotLoggedOn;
    // A single edit is logged under its own name, several under the name of the batch.
    const std::string what = edits.size() == 1 ? edits.front().what : std::string("CommitWriteBatch");
    std::vector<std::function<bool(const KeaMapping::ConfigView&)>> checks;
    for (const auto& edit : edits) checks.push_back(edit.present);
    // Seeded anew for each commit, so that two running copies of the tool do not draw the same
    // waits.
    std::mt19937 random(std::random_device{}());
    bool testOffered = true;  // until the server says it does not know config-test

    // Makes the batch's edits again on running (the configuration as it now runs), for the next attempt.
    const auto remake = [&](json& running) -> std::uint32_t {
        // PrepareWrite checked an earlier configuration; another writer may have brought in the
        // second name since.
        if (const std::string mixed = KeaMapping::FindMixedKeyNames(running); !mixed.empty()) {
            Refuse(what, server, kKeaMixedKeyNames,
                   "The configuration of " + DescribeKeaVersions(target.versions) + " on " + host +
                       " now names a key under both names in " + mixed + "; nothing more was written.");
            return kKeaMixedKeyNames;
        }
        // The edits run in the order they were staged, since later ones may depend on earlier
        // ones. On an error the half-edited copy is dropped by the caller.
        for (const auto& edit : edits) {
            const std::uint32_t code = edit.apply(running, target.names);
            // What another writer already made (the class, the policy) needs no making again.
            if (code != 0 && code != kDhcpClassExists && code != kDhcpPolicyExists) {
                PrintErrorLog(KeaLogTexts::kCannotRemake, edit.what, server, static_cast<std::int32_t>(code));
                return code;
            }
        }
        return 0;
    };

    for (int attempt = 1; attempt <= kMaxWriteAttempts; ++attempt) {
        const auto started = std::chrono::steady_clock::now();
        KeaCommandAnswer answer;
        std::uint32_t code = 0;
        json running;
        std::string runningHash;
        // Without a hash the attempt goes straight to the test, and a clash shows only when the
        // configuration is read back.
        if (target.hashGet && !hash.empty()) {
            // The cheap look: has anyone changed the configuration since it was read?
            std::string now;
            std::string said;
            if (code = HashGet(host, credentials, now, said); code != 0) {
                Refuse(what, server, code,
                       DescribeKeaVersions(target.versions) + " on " + host +
                           " did not give the hash of its configuration (config-hash-get; " + said +
                           "), so the tool cannot tell whether it changed since it was read; nothing was written.");
                return code;
            }
            // If the configuration was read with hash A and the server now reports B, the edits
            // are remade on a fresh copy and hash becomes that copy's. The next attempt compares
            // again, so a third change in the meantime is noticed too.
            if (now != hash) {
                PrintErrorLog(KeaLogTexts::kChangedSinceRead, what, server, attempt, kMaxWriteAttempts);
                if (code = Fetch(server, running, nullptr, &runningHash); code != 0) return code;
                if (code = remake(running); code != 0) return code;
                dhcp4 = std::move(running);
                hash = std::move(runningHash);
                // dhcp4 has not been moved from yet on this path and has just been refilled, so
                // the next attempt can use it.
                continue;
            }
        }
        // One object serves both config-test and config-set, so what was tested is what is set.
        // dhcp4 is empty of its content afterwards; a path that leads to another attempt must
        // refill it, together with hash.
        const json arguments{{"Dhcp4", std::move(dhcp4)}};
        if (testOffered) {
            code = client_->Execute(host, credentials, "config-test", arguments, answer);
            if (code == kKeaCommandFailed && answer.result == 2) {
                testOffered = false;  // a server without config-test: config-set checks alone
                PrintLog(KeaLogTexts::kNoConfigTest, what, server);
            } else if (code == kKeaCommandFailed) {
                Refuse(what, server, kKeaConfigRejected,
                       DescribeKeaVersions(target.versions) + " on " + host +
                           " refused the new configuration (config-test): " + answer.text + " Nothing was written.");
                return kKeaConfigRejected;
            } else if (code != 0) {
                // The test gave no verdict, for example because the request did not get through,
                // so config-set is not tried.
                PrintErrorLog(KeaLogTexts::kConfigTestFailed, what, server, static_cast<std::int32_t>(code));
                return code;
            }
        }
        code = client_->Execute(host, credentials, "config-set", arguments, answer);
        if (code == kKeaCommandFailed) {
            Refuse(what, server, kKeaConfigRejected,
                   DescribeKeaVersions(target.versions) + " on " + host +
                       " refused the new configuration (config-set): " + answer.text +
                       " Its configuration was left as it was.");
            return kKeaConfigRejected;
        }
        if (code != 0) {
            PrintErrorLog(KeaLogTexts::kConfigSetFailed, what, server, static_cast<std::int32_t>(code), answer.text);
            return code;
        }
        // Covers the hash look, the test and the set, as an estimate of how long another writer
        // needs for the same steps.
        const auto cycle = std::chrono::steady_clock::now() - started;
        // The program is closing: the change runs on the server; it is saved, not checked.
        if (client_->Cancelled()) return SaveCancelledChange(host, credentials, server, what);

        // Another writer's config-set, made from a configuration read before this one, replaces
        // this change without a word (Kea has no compare-and-set). Only reading back tells.
        Settle(cycle, random);
        if (code = Fetch(server, running, nullptr, &runningHash); code != 0) {
            // The read-back can fail because the program is closing; the change already runs, so
            // it is saved rather than lost at the server's next restart.
            if (client_->Cancelled()) return SaveCancelledChange(host, credentials, server, what);
            return code;
        }
        if (AllPresent(running, checks)) {
            // Saving waits until the change was seen running, so that a configuration that lost it
            // is not written to disk on its behalf.
            code = client_->Execute(host, credentials, "config-write", json::object(), answer);
            if (code != 0) {
                PrintErrorLog(KeaLogTexts::kConfigWriteFailed, what, server, static_cast<std::int32_t>(code),
                              answer.text);
                // The change is running but not stored, which is why this has a code of its own.
                return kKeaConfigSaveFailed;
            }
            // config-write saves what runs at that moment: look once more, by the hash where the
            // server has one (unchanged = what was just read back and found in place).
            Settle(cycle, random);
            bool unchanged = false;
            if (target.hashGet && !runningHash.empty()) {
                // A failed look here only costs the full read below: the change is already saved.
                std::string now;
                std::string said;
                unchanged = HashGet(host, credentials, now, said) == 0 && now == runningHash;
            }
            if (!unchanged) {
                // Refills running and runningHash together. If the change turns out to be gone,
                // the remake below starts from this newer copy and not from the one read before
                // the save.
                if (code = Fetch(server, running, nullptr, &runningHash); code != 0) {
                    if (client_->Cancelled()) PrintLog(KeaLogTexts::kSavedCancelledBeforeReadBack, what, server);
                    return code;
                }
            }
            if (unchanged || AllPresent(running, checks)) {
                PrintLog(KeaLogTexts::kAppliedAndSaved, what, server);
                return 0;
            }
        }
        PrintErrorLog(KeaLogTexts::kReplacedMakingAgain, what, server, attempt, kMaxWriteAttempts);
        // Reached when a read-back lacks one of the changes. running is that read-back, so edits
        // still in place are applied again as well; a class or policy that exists already is
        // accepted by remake.
        if (code = remake(running); code != 0) return code;
        dhcp4 = std::move(running);
        hash = std::move(runningHash);
    }
    // The copy remade in the last round is not sent. The change may have run for a while, but it
    // was not confirmed in place.
    PrintErrorLog(KeaLogTexts::kKeptBeingReplaced, what, server, kMaxWriteAttempts);
    return kKeaChangeNotKept;
}

// Stores a change that runs but can no longer be checked. Even a successful save returns
// kErrorOperationAborted, so the caller does not take the change as confirmed.
std::uint32_t KeaDhcpServerApi::SaveCancelledChange(const std::string& host, const KeaCredentials& credentials,
                                                    const std::wstring& server, const std::string& what) {
    KeaCommandAnswer answer;
    const std::uint32_t code = client_->Execute(host, credentials, "config-write", json::object(), answer);
    if (code != 0) {
        PrintErrorLog(KeaLogTexts::kCancelledNotSaved, what, server, static_cast<std::int32_t>(code), answer.text);
        return kKeaConfigSaveFailed;
    }
    PrintLog(KeaLogTexts::kCancelledSavedNotReadBack, what, server);
    return kErrorOperationAborted;
}

// Hands out the subnet addresses in pages, with resumeHandle as the index of the next one. With
// five subnets and a maximum of two, the handle goes 0, 2, 4, 5, and the fourth page call after
// that start gets kDhcpNoMoreItems. An empty list gives that code at once. elementsTotal is the
// full count, not what remains.
std::uint32_t KeaDhcpServerApi::EnumSubnets(const std::wstring& server, std::uint32_t& resumeHandle,
                                            std::uint32_t preferredMaximum, std::vector<std::uint32_t>& subnets,
                                            std::uint32_t& elementsRead, std::uint32_t& elementsTotal) {
    subnets.clear();
    elementsRead = 0;
    elementsTotal = 0;
    return WithView(server, [&](const KeaMapping::ConfigView& view) -> std::uint32_t {
        const auto& all = view.subnets();
        elementsTotal = static_cast<std::uint32_t>(all.size());
        if (resumeHandle >= all.size()) return kDhcpNoMoreItems;
        const std::size_t count = std::min<std::size_t>(preferredMaximum, all.size() - resumeHandle);
        subnets.assign(all.begin() + resumeHandle, all.begin() + resumeHandle + count);
        resumeHandle += static_cast<std::uint32_t>(count);
        elementsRead = static_cast<std::uint32_t>(count);
        return 0;
    });
}

std::uint32_t KeaDhcpServerApi::GetOptionValue(const std::wstring& server, std::uint32_t optionId,
                                               const DhcpOptionScope& scope, DhcpOptionValue& value) {
    if (!IsBootOption(optionId)) return kErrorNotSupported;
    const auto subnet = SubnetOf(scope);
    return WithView(server, [&](const KeaMapping::ConfigView& view) -> std::uint32_t {
        // Tested first so that a missing subnet is not reported as a missing option.
        if (subnet && view.FindSubnet(*subnet) == nullptr) return kDhcpSubnetNotPresent;
        const json* entry = view.FindOwnOption(subnet, optionId);
        if (entry == nullptr) return kDhcpOptionNotPresent;
        FillValue(optionId, *entry, value);
        return 0;
    });
}

std::uint32_t KeaDhcpServerApi::V4GetOptionValue(const std::wstring& server, std::uint32_t, std::uint32_t optionId,
                                                 const std::wstring& policyName, const std::wstring& vendorName,
                                                 const DhcpOptionScope& scope, DhcpOptionValue& value) {
    // An empty policy name means the option of the scope itself, so the plain call answers.
    if (policyName.empty()) return GetOptionValue(server, optionId, scope, value);
    if (!vendorName.empty() || !IsBootOption(optionId)) return kErrorNotSupported;
    const auto subnet = SubnetOf(scope);
    const std::string name = Tessaly::ToUtf8(policyName);
    return WithView(server, [&](const KeaMapping::ConfigView& view) -> std::uint32_t {
        if (subnet && view.FindSubnet(*subnet) == nullptr) return kDhcpSubnetNotPresent;
        const json* cls = view.FindPolicyClass(name, subnet);
        if (cls == nullptr) return kDhcpPolicyNotFound;
        const json* entry = KeaMapping::FindOptionEntry(*cls, optionId);
        if (entry == nullptr) return kDhcpOptionNotPresent;
        FillValue(optionId, *entry, value);
        return 0;
    });
}

// Success with address 0 means that the level or policy exists but names no next server.
std::uint32_t KeaDhcpServerApi::V4GetNextServer(const std::wstring& server, const std::wstring& policyName,
                                                const DhcpOptionScope& scope, std::uint32_t& address) {
    address = 0;
    const auto subnet = SubnetOf(scope);
    const std::string name = Tessaly::ToUtf8(policyName);
    return WithView(server, [&](const KeaMapping::ConfigView& view) -> std::uint32_t {
        // The subnet is looked up even when a policy is named, so a missing subnet is reported
        // before a missing policy.
        const json* level = subnet ? view.FindSubnet(*subnet) : &view.dhcp4();
        if (level == nullptr) return kDhcpSubnetNotPresent;
        const json* owner = name.empty() ? level : view.FindPolicyClass(name, subnet);
        if (owner == nullptr) return kDhcpPolicyNotFound;
        address = KeaMapping::NextServerOf(*owner).value_or(0);
        return 0;
    });
}

std::uint32_t KeaDhcpServerApi::SetOptionValue(const std::wstring& server, std::uint32_t optionId,
                                               const DhcpOptionScope& scope,
                                               const std::vector<DhcpOptionElement>& data) {
    if (!IsBootOption(optionId)) return kErrorNotSupported;
    const auto text = OptionText(data);
    if (!text) return kErrorInvalidParameter;
    const auto subnet = SubnetOf(scope);
    const std::string value = *text;
    // The functions capture copies, because they may run long after this call returns: when the
    // batch is committed, and again each time the edits are remade.
    return Stage(server, {"SetOptionValue",
                          [=](json& dhcp4, KeaMapping::KeaKeyGeneration names) {
                              return KeaMapping::SetOwnOption(dhcp4, subnet, optionId, value, names);
                          },
                          [=](const KeaMapping::ConfigView& view) {
                              const json* entry = view.FindOwnOption(subnet, optionId);
                              // Compares the decoded text with what was asked for, so another
                              // writer's different value for the same option counts as a loss and
                              // not as this change.
                              return entry != nullptr && KeaMapping::DecodeOptionText(*entry) == value;
                          }});
}

std::uint32_t KeaDhcpServerApi::V4SetOptionValue(const std::wstring& server, std::uint32_t, std::uint32_t optionId,
                                                 const std::wstring& policyName, const std::wstring& vendorName,
                                                 const DhcpOptionScope& scope,
                                                 const std::vector<DhcpOptionElement>& data) {
    if (policyName.empty()) return SetOptionValue(server, optionId, scope, data);
    if (!vendorName.empty() || !IsBootOption(optionId)) return kErrorNotSupported;
    const auto text = OptionText(data);
    if (!text) return kErrorInvalidParameter;
    const auto subnet = SubnetOf(scope);
    const std::string name = Tessaly::ToUtf8(policyName);
    const std::string value = *text;
    return Stage(server, {"V4SetOptionValue",
                          [=](json& dhcp4, KeaMapping::KeaKeyGeneration names) {
                              return KeaMapping::SetPolicyOption(dhcp4, name, subnet, optionId, value, names);
                          },
                          [=](const KeaMapping::ConfigView& view) {
                              // If the policy itself has gone, the change counts as missing; the
                              // remake then returns the error of SetPolicyOption if the option
                              // cannot be set.
                              const json* cls = view.FindPolicyClass(name, subnet);
                              const json* entry =
                                  cls == nullptr ? nullptr : KeaMapping::FindOptionEntry(*cls, optionId);
                              return entry != nullptr && KeaMapping::DecodeOptionText(*entry) == value;
                          }});
}

// Presence is judged by name alone, which matches remake accepting a class that another writer
// already created.
std::uint32_t KeaDhcpServerApi::CreateClass(const std::wstring& server, std::uint32_t, const DhcpClassInfo& classInfo) {
    const std::string name = Tessaly::ToUtf8(classInfo.name);
    return Stage(server, {"CreateClass",
                          [classInfo](json& dhcp4, KeaMapping::KeaKeyGeneration names) {
                              return KeaMapping::AddVendorClass(dhcp4, classInfo, names);
                          },
                          [name](const KeaMapping::ConfigView& view) { return view.HasClassNamed(name); }});
}

std::uint32_t KeaDhcpServerApi::V4CreatePolicy(const std::wstring& server, const DhcpPolicy& policy) {
    // Refused before Stage, so neither the server nor an open batch is touched.
    if (!policy.ranges.empty()) {
        PrintErrorLog(KeaLogTexts::kPolicyRangeNotWritten, policy.name);
        return kKeaPolicyRangeNotSupported;
    }
    const std::string name = Tessaly::ToUtf8(policy.name);
    // A global policy is looked up without a subnet; the policy's subnet field is ignored then.
    const std::optional<std::uint32_t> subnet =
        policy.isGlobalPolicy ? std::nullopt : std::optional<std::uint32_t>(policy.subnet);
    return Stage(server, {"V4CreatePolicy",
                          [policy](json& dhcp4, KeaMapping::KeaKeyGeneration names) {
                              return KeaMapping::AddPolicy(dhcp4, policy, names);
                          },
                          [name, subnet](const KeaMapping::ConfigView& view) {
                              return view.FindPolicyClass(name, subnet) != nullptr;
                          }});
}

}  // namespace Platform::Linux
