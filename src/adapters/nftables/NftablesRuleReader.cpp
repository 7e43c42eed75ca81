/*
 * Turns an nftables JSON listing into firewall rules by sending probe packets through it. For both
 * IP versions, both hooks and the PXE ports, a ProbeWalker follows the base chains, their jumps
 * and their verdict maps until an accept or a drop decides, and the deciding rule is described as
 * a FirewallRule. Verdicts bound to a program are gathered on the side and appended last. Whether
 * the firewall is enabled comes from a separate search for reachable drops that ignores the
 * probes. Errors anywhere in the reading surface as exceptions, which the entry point turns into
 * one error code with an empty result.
 */
#include "adapters/nftables/NftablesRuleReader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <string>

#include "adapters/nftables/NftablesProbeMatch.h"
#include "adapters/nftables/NftablesRuleset.h"
#include "foundation/TextEncoding.h"
#include "platform/WindowsErrorCodes.h"

namespace Platform::Linux {
namespace {

using namespace Nftables;

constexpr std::int32_t kAllProfiles = kFirewallProfileDomain | kFirewallProfilePrivate | kFirewallProfilePublic;

// The kernel refuses jump chains deeper than 16; a deeper or looping document is not a ruleset.
constexpr int kMaxJumpDepth = 16;
// Rule visits for all probes together; far above any real ruleset, it bounds crafted input.
constexpr std::size_t kMaxRuleVisits = 4'000'000;

/// What a walk through a chain ends with.
enum class Flow { Continue, Decided };

// What one probe met. The default, an allow without a record, is also the answer when no chain
// decides; a record is missing as well when a chain policy or an unconditional verdict decided.
struct Decision {
    FirewallAction action = kFirewallActionAllow;
    std::optional<FirewallRule> record;
};

std::string PortText(const Constraint& ports, bool splitAroundPxePorts) {
    // Ports that cover the full range are written as a star. Otherwise the ranges become a
    // comma-separated list, so 4000-4020 on the local side reads 4000-4010,4011,4012-4020.
    if (ports.Covers(kMaxPort)) return "*";
    std::string text;
    const auto append = [&text](std::uint64_t low, std::uint64_t high) {
        if (!text.empty()) text += ',';
        text += std::to_string(low);
        if (high != low) text += '-' + std::to_string(high);
    };
    for (const auto& range : ports.ranges) {
        // On the local side a range that holds a PXE port is written around it, so the port
        // stands as an element of the list.
        std::uint64_t next = range.low;
        for (const std::uint64_t port : kPxePorts) {
            // Ports below next are skipped, so kPxePorts has to be in ascending order for each
            // port in the range to get its own element. A range of a single port needs no
            // splitting and is written by the last append.
            if (!splitAroundPxePorts || range.low == range.high || port < next || port > range.high) continue;
            if (port > next) append(next, port - 1);
            append(port, port);
            next = port + 1;
        }
        // When the PXE port was the last of the range, next is already past the end and nothing is
        // left to write.
        if (next <= range.high) append(next, range.high);
    }
    return text;
}

// Follows one probe at a time through the chains. WalkChain, RunRule and ApplyVerdict call each
// other for jumps, and a Decision is filled by whichever rule ends the walk. The object can be
// reused for further probes, but the ruleset, the visit counter and the list of bound rules belong
// to the caller and must outlive it.
class ProbeWalker {
public:
    // Run resets neither the counter nor the bound rules, so both add up over the probes of one
    // reading.
    ProbeWalker(const Ruleset& ruleset, std::size_t& visits, std::vector<FirewallRule>& boundRules)
        : ruleset_(ruleset), visits_(visits), boundRules_(boundRules) {}

    /// The verdict of the hook's base chains for the probe: an accept passes the packet on to
    /// the next base chain, a drop ends it. The first allowing rule is kept as the record.
    Decision Run(const Probe& probe) {
        probe_ = probe;
        // ProbeMatch holds a reference and cannot be assigned, so it is built anew for each probe.
        // This has to happen before the first chain is walked.
        match_.emplace(ruleset_, probe);
        Decision allowed;
        for (const Chain* chain : ruleset_.BaseChains()) {
            // Base chains are expected to have a hook: it is read without a test.
            if (*chain->hook != probe.hook || !SeesFamily(*chain)) continue;
            Decision decision;
            bool leave = false;
            // Each base chain starts with empty conditions, since what a packet matched in one
            // chain narrows nothing in the next.
            if (WalkChain(*chain, Conditions(), 0, decision, leave) == Flow::Decided) {
                if (decision.action == kFirewallActionBlock) return decision;
                if (!allowed.record) allowed.record = std::move(decision.record);
                continue;
            }
            // The policy applies when no rule decided, which includes packets that left the chain
            // by a return or a goto. It overrides an accept from an earlier base chain and has no
            // rule to show for it.
            if (chain->dropPolicy) return Decision{kFirewallActionBlock, std::nullopt};
        }
        return allowed;
    }

private:
    bool SeesFamily(const Chain& chain) const {
        // An inet chain sees both IP versions. Chains of families other than these are passed over
        // for both probes.
        return chain.family == "inet" || chain.family == (probe_.ipv6 ? "ip6" : "ip");
    }

    /// Runs the rules of a chain; leave is set when the packets left the chain by a goto or
    /// return that all of them took.
    Flow WalkChain(const Chain& chain, const Conditions& carried, int depth, Decision& decision, bool& leave) {
        // The base chain has depth 0, so 16 nested jumps are followed and the next one throws.
        // This is also what ends a loop of jumps.
        if (depth > kMaxJumpDepth) throw std::invalid_argument("jumps nested too deeply");
        // A copy, because what is narrowed below holds for the rest of this chain and the chains
        // it jumps to, not for the caller's.
        Conditions entry = carried;
        for (const json* rule : chain.rules) {
            // The depth limit alone would not do: chains that jump several times to the next one
            // multiply the visits at each level.
            if (++visits_ > kMaxRuleVisits) throw std::invalid_argument("ruleset too complex");
            bool leaveChain = false;
            bool narrowedRest = false;
            if (RunRule(chain, *rule, entry, depth, decision, leaveChain, narrowedRest) == Flow::Decided) {
                return Flow::Decided;
            }
            if (leaveChain) {
                leave = true;
                return Flow::Continue;
            }
            // Some packets left the chain here, which ones cannot be told: the rest of the
            // chain sees only some clients.
            if (narrowedRest) entry.Narrow(Judgement::Partial);
        }
        return Flow::Continue;
    }

    Flow RunRule(const Chain& chain, const json& rule, const Conditions& carried, int depth, Decision& decision,
                 bool& leaveChain, bool& narrowedRest) {
        // Statements run from left to right and narrow this copy, so a rule that ends without a
        // verdict leaves no trace for the next one.
        Conditions conditions = carried;
        // Kept apart from the conditions, which also hold what the calling chains matched. A
        // return without matches of its own takes all packets that reached this chain, even if a
        // narrowed jump led here.
        bool ownNarrowing = false;  // the rule's own matches narrow the packets
        for (const auto& statement : rule.at("expr")) {
            if (!statement.is_object() || statement.size() != 1) {
                conditions.Narrow(Judgement::Unreadable);
                ownNarrowing = true;
                continue;
            }
            const std::string& kind = statement.begin().key();
            const json& body = statement.begin().value();
            if (kind == "match") {
                const auto judgement =
                    body.is_object() ? match_->Judge(body, chain, conditions) : Judgement::Unreadable;
                if (judgement == Judgement::No) return Flow::Continue;
                conditions.Narrow(judgement);
                // A Yes still marks the conditions as conditional, so the verdict gets a record,
                // but it holds no packet back and therefore does not count as narrowing.
                ownNarrowing = ownNarrowing || judgement != Judgement::Yes;
            } else if (kind == "limit" || kind == "quota" || kind == "meter" || kind == "ct count") {
                // Only packets within the rate or count get past, so the rest of the rule holds
                // for some of them.
                conditions.Narrow(Judgement::Partial);
                ownNarrowing = true;
            } else if (kind == "xt") {
                if (Text(body, "type") == "target") return Flow::Continue;  // a verdict it cannot read
                if (Text(body, "name") == "comment") continue;              // matches every packet
                conditions.Narrow(Judgement::Unreadable);
                ownNarrowing = true;
            } else if (IsVerdict(kind)) {
                // A verdict ends the rule; statements after it are not looked at.
                return ApplyVerdict(kind, body, chain, rule, conditions, ownNarrowing, depth, decision, leaveChain,
                                    narrowedRest);
            } else if (kind == "vmap") {
                return ApplyVerdictMap(body, chain, rule, conditions, ownNarrowing, depth, decision, leaveChain,
                                       narrowedRest);
            } else if (!IsPassiveStatement(kind)) {
                // An unknown statement might hold packets back. An accept after it is then passed
                // over, while a drop still counts if it names the PXE port.
                conditions.Narrow(Judgement::Unreadable);
                ownNarrowing = true;
            }
        }
        return Flow::Continue;
    }

    static bool IsVerdict(const std::string& kind) {
        // Continue and queue are listed although they decide nothing, so that they are not taken
        // for unknown statements.
        return kind == "accept" || kind == "drop" || kind == "reject" || kind == "jump" || kind == "goto" ||
               kind == "return" || kind == "continue" || kind == "queue";
    }

    /// Statements that neither filter nor end the packet's way through the chain.
    static bool IsPassiveStatement(const std::string& kind) {
        // The array size has to equal the number of names: a spare element would be a null
        // pointer, and comparing the kind with it is undefined.
        static const std::array<const char*, 18> passive = {
            "counter", "log",        "mangle",   "set",    "map",      "notrack", "dup",  "fwd",       "snat",
            "dnat",    "masquerade", "redirect", "tproxy", "synproxy", "secmark", "flow", "ct helper", "ct timeout"};
        return std::any_of(passive.begin(), passive.end(), [&kind](const char* name) { return kind == name; });
    }

    /// Whether a drop or reject names a PXE port: the probe's local port among few, or 69 or
    /// 4011 among the client's ports.
    bool NamesPxePort(const Conditions& conditions) const {
        // The rule got this far, so its local ports contain the probe's own port; any real limit
        // on them therefore names a PXE port.
        if (conditions.localPort.constrained && !conditions.localPort.Covers(kMaxPort)) return true;
        if (!conditions.remotePort.constrained || conditions.remotePort.Covers(kMaxPort)) return false;
        return std::any_of(kPxePorts.begin(), kPxePorts.end(),
                           [&](std::uint32_t port) { return RangesContain(conditions.remotePort.ranges, port); });
    }

    Flow ApplyVerdict(const std::string& kind, const json& body, const Chain& chain, const json& rule,
                      const Conditions& conditions, bool ownNarrowing, int depth, Decision& decision, bool& leaveChain,
                      bool& narrowedRest) {
        const bool terminal = kind == "accept" || kind == "drop" || kind == "reject";
        // The binding may come from a match before a jump, as conditions are carried into the
        // target chain. This test stands before those for unreadable and partial conditions, so a
        // bound verdict is listed even when they hold.
        if (terminal && !conditions.binding.empty()) {
            // Bound to a program: listed for what it is, and other programs' packets go on.
            AddUnique(boundRules_, Describe(chain, rule, conditions,
                                            kind == "accept" ? kFirewallActionAllow : kFirewallActionBlock));
            return Flow::Continue;
        }
        if (kind == "accept") {
            // Partial conditions do not stop an accept: one for a single subnet already counts as
            // an allow.
            if (conditions.unreadable) return Flow::Continue;  // never read as an allow for everyone
            decision = Decide(chain, rule, conditions, kFirewallActionAllow);
            return Flow::Decided;
        }
        if (kind == "drop" || kind == "reject") {
            // Drops for some clients only (blocklists, rate limits) block PXE only when they name its port.
            if (!conditions.Definite() && !NamesPxePort(conditions)) return Flow::Continue;
            decision = Decide(chain, rule, conditions, kFirewallActionBlock);
            return Flow::Decided;
        }
        if (kind == "jump" || kind == "goto") {
            const std::string target = body.is_object() ? Text(body, "target") : std::string();
            const Chain* next = ruleset_.FindChain(chain, target);
            // A jump to a chain the ruleset does not have is passed over.
            if (next == nullptr) return Flow::Continue;
            // A return inside the target ends the target only, so its leave flag must not end the
            // calling chain.
            bool ignored = false;
            if (WalkChain(*next, conditions, depth + 1, decision, ignored) == Flow::Decided) return Flow::Decided;
            // Unlike a jump, a goto does not come back to this chain. If the rule's own matches
            // let some packets stay behind, the chain goes on for those; otherwise it ends here.
            if (kind == "goto") {
                if (ownNarrowing) {
                    narrowedRest = true;
                } else {
                    leaveChain = true;
                }
            }
            return Flow::Continue;
        }
        if (kind == "return") {
            if (ownNarrowing) {
                narrowedRest = true;
            } else {
                leaveChain = true;
            }
        }
        return Flow::Continue;  // continue, queue
    }

    /// A verdict map: the probe's own value picks one element; a key that differs between
    /// clients makes every element a verdict for some clients.
    Flow ApplyVerdictMap(const json& body, const Chain& chain, const json& rule, const Conditions& conditions,
                         bool ownNarrowing, int depth, Decision& decision, bool& leaveChain, bool& narrowedRest) {
        // Take a map on udp dport with 69 : accept and 4011 : drop, and an input probe on 4011.
        // The first element does not contain the value and is skipped; the second blocks, and the
        // rule is recorded with local port 4011.
        if (!body.is_object() || !body.contains("key") || !body.contains("data")) return Flow::Continue;
        const json* elements = nullptr;
        const json& data = body.at("data");
        if (data.is_object() && data.contains("set")) {
            // The elements stand in the rule itself or in a named map, given as @name and looked
            // up without the @.
            elements = &data.at("set");
        } else if (data.is_string() && !data.get_ref<const std::string&>().empty() &&
                   data.get_ref<const std::string&>().front() == '@') {
            const json* map = ruleset_.FindSet(chain, data.get<std::string>().substr(1));
            if (map != nullptr && map->contains("elem")) elements = &map->at("elem");
        }
        if (elements == nullptr || !elements->is_array()) return Flow::Continue;

        // Reading the key can narrow the protocol, which then holds for whichever element is
        // chosen; the rule's own conditions stay as they are.
        Conditions keyed = conditions;
        const auto key = match_->ProbeValue(body.at("key"), keyed);
        if (key.judgement == Judgement::No) return Flow::Continue;
        for (const auto& element : *elements) {
            if (!element.is_array() || element.size() != 2 || !element[1].is_object() || element[1].size() != 1) {
                continue;
            }
            // Elements are alternatives, so each starts from the key's conditions and not from
            // those of the element before it.
            Conditions chosen = keyed;
            if (key.value) {
                RangeList values;
                // An element that cannot be resolved is skipped as if it did not contain the
                // value.
                if (!AppendRanges(element[0], ruleset_, chain, key.resolve, values)) continue;
                if (!RangesContain(values, *key.value)) continue;
                // Nothing is narrowed by a Yes, but it marks the verdict as conditional; without
                // it Decide would take the element for a default action and record nothing.
                chosen.Narrow(Judgement::Yes);
                if (key.localPort) chosen.localPort.Apply(values);
            } else {
                if (key.interface || key.address) {
                    std::vector<bool> loopback;
                    // Elements for loopback alone concern no client. The test for an empty list is
                    // needed because all_of holds on nothing.
                    if (CollectLoopback(element[0], ruleset_, chain, key.interface, loopback) && !loopback.empty() &&
                        std::all_of(loopback.begin(), loopback.end(), [](bool b) { return b; })) {
                        continue;
                    }
                }
                // The judgement is Partial or Unreadable here, so after an Unreadable key an
                // accepting element is passed over.
                chosen.Narrow(key.judgement);
            }
            const std::string& kind = element[1].begin().key();
            if (!IsVerdict(kind)) continue;
            const json& target = element[1].begin().value();
            if (key.value) {
                // The element of the probe's own value: the rule's verdict for all its packets.
                return ApplyVerdict(kind, target, chain, rule, chosen, ownNarrowing, depth, decision, leaveChain,
                                    narrowedRest);
            }
            bool leave = false;
            bool narrowed = false;
            // Passing true says that some clients pick this element and others do not. A goto or
            // return can then set narrowed but not leave, so leave needs no look afterwards.
            if (ApplyVerdict(kind, target, chain, rule, chosen, true, depth, decision, leave, narrowed) ==
                Flow::Decided) {
                return Flow::Decided;
            }
            // Collected until all elements are done, because a return in one element takes nothing
            // from the clients of another.
            narrowedRest = narrowedRest || narrowed;
        }
        return Flow::Continue;
    }

    Decision Decide(const Chain& chain, const json& rule, const Conditions& conditions, FirewallAction action) const {
        // A verdict for every packet, met through unconditional jumps only, is a chain's default
        // action, as a policy is, and no rule of the firewall's.
        if (!conditions.conditional) return Decision{action, std::nullopt};
        return Decision{action, Describe(chain, rule, conditions, action)};
    }

    FirewallRule Describe(const Chain& chain, const json& rule, const Conditions& conditions,
                          FirewallAction action) const {
        FirewallRule result;
        const std::string comment = Text(rule, "comment");
        const auto handle = rule.find("handle");
        // The rule's comment serves as its name. Without one the name gives its place, such as
        // inet filter input handle 12, with a question mark when the handle is missing.
        result.name = Tessaly::FromUtf8(
            !comment.empty() ? comment
                             : chain.family + ' ' + chain.table + ' ' + chain.name + " handle " +
                                   (handle != rule.end() && handle->is_number() ? handle->dump() : std::string("?")));
        result.enabled = true;
        result.action = action;
        if (!conditions.binding.empty()) result.applicationName = Tessaly::FromUtf8(conditions.binding);
        // Anything short of all protocols is reported as UDP, since the rule matched a UDP probe.
        // A rule for tcp and udp thus shows UDP alone.
        result.protocol =
            conditions.protocol.Covers(kMaxProtocol) ? kFirewallProtocolAny : static_cast<std::int32_t>(kUdp);
        result.localPorts = Tessaly::FromUtf8(PortText(conditions.localPort, true));
        result.remotePorts = Tessaly::FromUtf8(PortText(conditions.remotePort, false));
        result.profiles = kAllProfiles;
        result.direction = probe_.hook == Hook::Input ? kFirewallDirectionInbound : kFirewallDirectionOutbound;
        return result;
    }

public:
    static void AddUnique(std::vector<FirewallRule>& rules, FirewallRule rule) {
        // One rule often decides several probes, for example on two ports or on both IP versions,
        // and is to be listed once.
        if (std::find(rules.begin(), rules.end(), rule) == rules.end()) rules.push_back(std::move(rule));
    }

private:
    const Ruleset& ruleset_;
    std::size_t& visits_;
    std::vector<FirewallRule>& boundRules_;
    // A placeholder until Run sets the probe; match_ is empty until then, so no other walking
    // method may run before Run.
    Probe probe_{Hook::Input, 0, false};
    std::optional<ProbeMatch> match_;
};

// ---------------------------------------------------------------------------------------
// Enabled: can anything reachable from an input or output base chain drop or reject?

bool CanDrop(const json& node, const Ruleset& ruleset, const Chain& chain, std::vector<const Chain*>& reached,
             int depth = 0) {
    // Searches the JSON of a rule or of map elements for a drop or reject at any depth up to 64;
    // anything nested deeper counts as none. Matches are not weighed, so a drop for a single
    // client is enough.
    if (depth > 64) return false;
    if (node.is_object()) {
        if (node.contains("drop") || node.contains("reject")) return true;
        for (const char* verdict : {"jump", "goto"}) {
            const auto it = node.find(verdict);
            if (it != node.end() && it->is_object()) {
                const Chain* target = ruleset.FindChain(chain, Text(*it, "target"));
                // Jump targets are handed to the caller's list instead of being searched here,
                // which keeps chains that jump in a circle from recursing.
                if (target != nullptr) reached.push_back(target);
            }
        }
        // A named map stands outside the rule and has to be fetched; elements written in the rule
        // are reached by the search through the children below.
        if (const auto vmap = node.find("vmap"); vmap != node.end() && vmap->is_object()) {
            const auto data = vmap->find("data");
            if (data != vmap->end() && data->is_string() && !data->get_ref<const std::string&>().empty()) {
                const json* map = ruleset.FindSet(chain, data->get<std::string>().substr(1));
                if (map != nullptr && map->contains("elem") &&
                    CanDrop(map->at("elem"), ruleset, chain, reached, depth + 1)) {
                    return true;
                }
            }
        }
        for (const auto& [key, child] : node.items()) {
            if (CanDrop(child, ruleset, chain, reached, depth + 1)) return true;
        }
    } else if (node.is_array()) {
        for (const auto& child : node) {
            if (CanDrop(child, ruleset, chain, reached, depth + 1)) return true;
        }
    }
    return false;
}

bool FiltersAnything(const Ruleset& ruleset) {
    std::vector<const Chain*> pending;
    for (const Chain* chain : ruleset.BaseChains()) {
        // A drop policy settles the question without looking at any rule.
        if (chain->dropPolicy) return true;
        pending.push_back(chain);
    }
    std::vector<const Chain*> seen;
    while (!pending.empty()) {
        const Chain* chain = pending.back();
        pending.pop_back();
        // Chains can be reached over several jumps or in a circle; without this test the loop
        // might not end.
        if (std::find(seen.begin(), seen.end(), chain) != seen.end()) continue;
        seen.push_back(chain);
        for (const json* rule : chain->rules) {
            // The call may append to pending while this chain is searched. That is no problem, as
            // chain is a copy of the pointer and not a reference into the vector.
            if (CanDrop(rule->at("expr"), ruleset, *chain, pending)) return true;
        }
    }
    return false;
}

}  // namespace

std::int32_t ReadNftablesRuleset(const json& document, NftablesReading& reading) {
    // The result is built aside and moved over at the end, so a failure half way leaves the
    // reading empty and not partly filled.
    reading = NftablesReading();
    try {
        const Ruleset ruleset(document);
        NftablesReading result;
        result.enabled = FiltersAnything(ruleset);
        // One counter for all probes, so the limit holds for the reading as a whole.
        std::size_t visits = 0;
        std::vector<FirewallRule> boundRules;
        ProbeWalker walker(ruleset, visits, boundRules);
        for (const bool ipv6 : {false, true}) {
            for (const Hook hook : {Hook::Input, Hook::Output}) {
                for (const auto port : kPxePorts) {
                    auto decision = walker.Run(Probe{hook, port, ipv6});
                    // A default action decided, or nothing did; there is no rule to list.
                    if (!decision.record) continue;
                    // PXE clients boot over IPv4; an IPv6 verdict adds only what blocks IPv6 clients.
                    if (ipv6 && decision.action != kFirewallActionBlock) continue;
                    ProbeWalker::AddUnique(result.rules, std::move(*decision.record));
                }
            }
        }
        // Bound rules come after the deciding ones, and those already in the list are left out.
        for (auto& rule : boundRules) ProbeWalker::AddUnique(result.rules, std::move(rule));
        reading = std::move(result);
        return 0;
    } catch (const std::exception&) {
        // Missing JSON members, wrong types and the walker's own limits all end here and give the
        // same code.
        return kErrorInvalidData;
    }
}

std::int32_t ReadNftablesRuleset(std::string_view jsonText, NftablesReading& reading) {
    reading = NftablesReading();
    // With exceptions switched off, a syntax error gives a discarded value, which has to be tested
    // before the document is used.
    const json document = json::parse(jsonText.begin(), jsonText.end(), nullptr, false);
    if (document.is_discarded()) return kErrorInvalidData;
    return ReadNftablesRuleset(document, reading);
}

}  // namespace Platform::Linux
