#include "adapters/nftables/NftablesRuleReader.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "foundation/TextEncoding.h"
#include "platform/WindowsErrorCodes.h"

namespace Platform::Linux {
namespace {

using nlohmann::json;

constexpr std::uint32_t kMaxPort = 65535;
constexpr std::uint32_t kMaxProtocol = 255;
constexpr std::uint32_t kMaxFlags = 0xFFFFFFFF;
constexpr std::uint32_t kUdp = 17;
constexpr std::array<std::uint32_t, 2> kPxePorts = {69, 4011};
constexpr std::int32_t kAllProfiles = kFirewallProfileDomain | kFirewallProfilePrivate | kFirewallProfilePublic;

// The kernel refuses jump chains deeper than 16; a deeper or looping document is not a ruleset.
constexpr int kMaxJumpDepth = 16;
// Rule visits for all probes together; far above any real ruleset, it bounds crafted input.
constexpr std::size_t kMaxRuleVisits = 4'000'000;

// ---------------------------------------------------------------------------------------
// Sets of values as sorted ranges.

struct ValueRange {
    std::uint32_t low;
    std::uint32_t high;
};
using RangeList = std::vector<ValueRange>;

RangeList Intersect(const RangeList& left, const RangeList& right) {
    RangeList result;
    for (const auto& a : left) {
        for (const auto& b : right) {
            const auto low = std::max(a.low, b.low);
            const auto high = std::min(a.high, b.high);
            if (low <= high) result.push_back({low, high});
        }
    }
    std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.low < b.low; });
    return result;
}

RangeList Complement(RangeList values, std::uint32_t max) {
    std::sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.low < b.low; });
    RangeList gaps;
    std::uint32_t next = 0;  // first value not yet covered
    for (const auto& range : values) {
        if (range.low > next) gaps.push_back({next, range.low - 1});
        if (range.high >= max) return gaps;
        next = std::max(next, range.high + 1);
    }
    gaps.push_back({next, max});
    return gaps;
}

bool RangesContain(const RangeList& ranges, std::uint32_t value) {
    return std::any_of(ranges.begin(), ranges.end(),
                       [value](const auto& r) { return r.low <= value && value <= r.high; });
}

bool RangesCover(const RangeList& ranges, std::uint32_t max) { return Complement(ranges, max).empty(); }

/// What the matches a packet passed say about one quantity (a protocol, a port).
struct Constraint {
    bool constrained = false;
    RangeList ranges;

    void Apply(const RangeList& matched) {
        ranges = constrained ? Intersect(ranges, matched) : matched;
        constrained = true;
    }
    bool Covers(std::uint32_t max) const { return !constrained || RangesCover(ranges, max); }
    bool Contains(std::uint32_t value) const { return !constrained || RangesContain(ranges, value); }
};

std::optional<std::uint32_t> ParseNumber(const std::string& text) {
    std::uint32_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

using NameResolver = std::optional<std::uint32_t> (*)(const std::string&);

/// Protocols whose header a match can name; a match on one of them also selects the protocol.
const std::map<std::string, std::uint32_t, std::less<>> kProtocolNumbers = {
    {"icmp", 1}, {"igmp", 2},    {"tcp", 6},        {"udp", 17},   {"dccp", 33},  {"gre", 47},     {"esp", 50},
    {"ah", 51},  {"icmpv6", 58}, {"ipv6-icmp", 58}, {"comp", 108}, {"sctp", 132}, {"udplite", 136}};

std::optional<std::uint32_t> ProtocolNumber(const std::string& name) {
    const auto it = kProtocolNumbers.find(name);
    if (it != kProtocolNumbers.end()) return it->second;
    return ParseNumber(name);
}

std::optional<std::uint32_t> NamedValue(const std::map<std::string, std::uint32_t, std::less<>>& names,
                                        const std::string& text) {
    const auto it = names.find(text);
    if (it != names.end()) return it->second;
    return ParseNumber(text);
}

std::optional<std::uint32_t> ConntrackState(const std::string& name) {
    static const std::map<std::string, std::uint32_t, std::less<>> names = {
        {"invalid", 1}, {"established", 2}, {"related", 4}, {"new", 8}, {"untracked", 64}};
    return NamedValue(names, name);
}

std::optional<std::uint32_t> PacketType(const std::string& name) {
    static const std::map<std::string, std::uint32_t, std::less<>> names = {
        {"host", 0}, {"broadcast", 1}, {"multicast", 2}, {"other", 3}};
    return NamedValue(names, name);
}

std::optional<std::uint32_t> NetfilterFamily(const std::string& name) {
    static const std::map<std::string, std::uint32_t, std::less<>> names = {{"ipv4", 2}, {"ipv6", 10}};
    return NamedValue(names, name);
}

std::optional<std::uint32_t> EtherType(const std::string& name) {
    static const std::map<std::string, std::uint32_t, std::less<>> names = {
        {"ip", 0x0800}, {"arp", 0x0806}, {"ip6", 0x86dd}, {"vlan", 0x8100}};
    return NamedValue(names, name);
}

// ---------------------------------------------------------------------------------------
// The ruleset's objects, indexed.

std::string ObjectKey(const std::string& family, const std::string& table, const std::string& name) {
    return family + '\n' + table + '\n' + name;
}

std::string Text(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

enum class Hook { Input, Output };

struct Chain {
    std::string family;
    std::string table;
    std::string name;
    std::optional<Hook> hook;
    std::int64_t priority = 0;
    bool dropPolicy = false;
    std::vector<const json*> rules;
};

/// Where a rule lives: named sets are looked up in its table.
struct Place {
    const Chain& chain;
    const json& rule;
};

class Ruleset {
public:
    explicit Ruleset(const json& document) {
        const json& objects = document.at("nftables");
        if (!objects.is_array()) throw std::invalid_argument("nftables is not a list");
        for (const auto& object : objects) {
            if (!object.is_object()) continue;
            if (const auto set = object.find("set"); set != object.end() && set->is_object()) AddSet(*set);
            if (const auto map = object.find("map"); map != object.end() && map->is_object()) AddSet(*map);
            if (const auto chain = object.find("chain"); chain != object.end() && chain->is_object()) AddChain(*chain);
            if (const auto rule = object.find("rule"); rule != object.end() && rule->is_object()) AddRule(*rule);
        }
        for (auto& [key, chain] : chains_) {
            if (chain.hook) baseChains_.push_back(&chain);
        }
        // The kernel runs the base chains of one hook in priority order.
        std::stable_sort(baseChains_.begin(), baseChains_.end(),
                         [](const Chain* a, const Chain* b) { return a->priority < b->priority; });
    }

    /// A "@name" reference as the set expression of that set's elements (an empty set when it
    /// has none); nothing when the chain's table has no such set.
    std::optional<json> NamedSet(const Chain& where, const std::string& reference) const {
        const json* set = FindSet(where, reference.substr(1));
        if (set == nullptr) return std::nullopt;
        const auto elements = set->find("elem");
        return json{{"set", elements == set->end() ? json::array() : *elements}};
    }
    const json* FindSet(const Chain& where, const std::string& name) const {
        const auto it = sets_.find(ObjectKey(where.family, where.table, name));
        return it == sets_.end() ? nullptr : it->second;
    }
    const Chain* FindChain(const Chain& where, const std::string& name) const {
        const auto it = chains_.find(ObjectKey(where.family, where.table, name));
        return it == chains_.end() ? nullptr : &it->second;
    }
    const std::vector<const Chain*>& BaseChains() const { return baseChains_; }

private:
    static bool IsHostFamily(const std::string& family) {
        return family == "ip" || family == "ip6" || family == "inet";
    }

    void AddSet(const json& set) {
        sets_[ObjectKey(Text(set, "family"), Text(set, "table"), Text(set, "name"))] = &set;
    }

    void AddChain(const json& object) {
        Chain& chain = chains_[ObjectKey(Text(object, "family"), Text(object, "table"), Text(object, "name"))];
        chain.family = Text(object, "family");
        chain.table = Text(object, "table");
        chain.name = Text(object, "name");
        const std::string hook = Text(object, "hook");
        if (IsHostFamily(chain.family) && (hook == "input" || hook == "output")) {
            chain.hook = hook == "input" ? Hook::Input : Hook::Output;
        }
        const auto prio = object.find("prio");
        if (prio != object.end() && prio->is_number_integer()) chain.priority = prio->get<std::int64_t>();
        chain.dropPolicy = Text(object, "policy") == "drop";
    }

    void AddRule(const json& rule) {
        const auto expr = rule.find("expr");
        if (expr == rule.end() || !expr->is_array()) return;
        const auto it = chains_.find(ObjectKey(Text(rule, "family"), Text(rule, "table"), Text(rule, "chain")));
        if (it != chains_.end()) it->second.rules.push_back(&rule);
    }

    std::unordered_map<std::string, const json*> sets_;
    std::unordered_map<std::string, Chain> chains_;
    std::vector<const Chain*> baseChains_;
};

/// The values a set expression stands for, named sets looked up; false for a shape not understood.
bool AppendRanges(const json& value, const Ruleset& ruleset, const Chain& where, NameResolver resolve, RangeList& out,
                  int depth = 0) {
    if (depth > 8) return false;
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > kMaxFlags) return false;
        out.push_back({static_cast<std::uint32_t>(number), static_cast<std::uint32_t>(number)});
        return true;
    }
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (!text.empty() && text.front() == '@') {
            const auto set = ruleset.NamedSet(where, text);
            return set && AppendRanges(*set, ruleset, where, resolve, out, depth + 1);
        }
        const auto number = resolve(text);
        if (!number) return false;
        out.push_back({*number, *number});
        return true;
    }
    if (value.is_array()) {  // flag lists: ct state { established, related }
        for (const auto& element : value) {
            if (!AppendRanges(element, ruleset, where, resolve, out, depth + 1)) return false;
        }
        return true;
    }
    if (!value.is_object() || value.size() != 1) return false;
    const std::string& kind = value.begin().key();
    const json& body = value.begin().value();
    if (kind == "set") {
        if (!body.is_array()) return AppendRanges(body, ruleset, where, resolve, out, depth + 1);
        for (const auto& element : body) {
            if (!AppendRanges(element, ruleset, where, resolve, out, depth + 1)) return false;
        }
        return true;
    }
    if (kind == "range" && body.is_array() && body.size() == 2) {
        RangeList ends;
        if (!AppendRanges(body[0], ruleset, where, resolve, ends, depth + 1) ||
            !AppendRanges(body[1], ruleset, where, resolve, ends, depth + 1)) {
            return false;
        }
        if (ends.size() != 2 || ends[0].low > ends[1].low) return false;
        out.push_back({ends[0].low, ends[1].low});
        return true;
    }
    if (kind == "elem" && body.is_object() && body.contains("val")) {
        return AppendRanges(body.at("val"), ruleset, where, resolve, out, depth + 1);
    }
    return false;
}

/// The values a match lets through, or nothing when the match cannot be understood.
std::optional<RangeList> MatchedValues(const json& match, const Ruleset& ruleset, const Chain& where,
                                       NameResolver resolve, std::uint32_t max) {
    RangeList values;
    const auto right = match.find("right");
    if (right == match.end() || !AppendRanges(*right, ruleset, where, resolve, values)) return std::nullopt;
    const std::string op = match.contains("op") ? Text(match, "op") : "==";
    if (op == "==" || op == "in") return values;
    if (op == "!=") return Complement(values, max);
    if (values.size() != 1 || values[0].low != values[0].high) return std::nullopt;
    const auto bound = values[0].low;
    if (op == "<") return bound == 0 ? RangeList{} : RangeList{{0, bound - 1}};
    if (op == "<=") return RangeList{{0, bound}};
    if (op == ">") return bound >= max ? RangeList{} : RangeList{{bound + 1, max}};
    if (op == ">=") return RangeList{{bound, max}};
    return std::nullopt;  // bit operations and the like
}

// ---------------------------------------------------------------------------------------
// Loopback: the probes come from ordinary clients, never from this host over lo.

bool IsLoopbackAddress(const std::string& text, int prefixLength) {
    in_addr v4{};
    if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127 && prefixLength >= 8;
    }
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
        return IN6_IS_ADDR_LOOPBACK(&v6) && prefixLength >= 128;
    }
    return false;
}

/// Elements of an address or interface set: false for each that is not loopback.
bool CollectLoopback(const json& value, const Ruleset& ruleset, const Chain& where, bool interface,
                     std::vector<bool>& loopback, int depth = 0) {
    if (depth > 8) return false;
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (!text.empty() && text.front() == '@') {
            const auto set = ruleset.NamedSet(where, text);
            return set && CollectLoopback(*set, ruleset, where, interface, loopback, depth + 1);
        }
        loopback.push_back(interface ? text == "lo" || text == "loopback" : IsLoopbackAddress(text, 128));
        return true;
    }
    if (value.is_number_unsigned()) {
        // Interface index 1 is loopback in every namespace; 772 is the loopback link type.
        const auto number = value.get<std::uint64_t>();
        loopback.push_back(interface && (number == 1 || number == 772));
        return true;
    }
    if (!value.is_object() || value.size() != 1) return false;
    const std::string& kind = value.begin().key();
    const json& body = value.begin().value();
    if (kind == "set" && body.is_array()) {
        for (const auto& element : body) {
            if (!CollectLoopback(element, ruleset, where, interface, loopback, depth + 1)) return false;
        }
        return true;
    }
    if (kind == "prefix" && body.is_object()) {
        const auto length = body.value("len", 0);
        loopback.push_back(!interface && IsLoopbackAddress(Text(body, "addr"), length));
        return true;
    }
    if (kind == "range" && body.is_array() && body.size() == 2) {
        std::vector<bool> ends;
        if (!CollectLoopback(body[0], ruleset, where, interface, ends, depth + 1) ||
            !CollectLoopback(body[1], ruleset, where, interface, ends, depth + 1)) {
            return false;
        }
        loopback.push_back(ends.size() == 2 && ends[0] && ends[1]);
        return true;
    }
    if (kind == "elem" && body.is_object() && body.contains("val")) {
        return CollectLoopback(body.at("val"), ruleset, where, interface, loopback, depth + 1);
    }
    return false;
}

// ---------------------------------------------------------------------------------------
// Probes and what the walk knows about the packets that reach a rule.

struct Probe {
    Hook hook;
    std::uint32_t port;  // the local PXE port
    bool ipv6;
};

/// How a match judges the probe's packets.
enum class Judgement {
    No,          // none of them
    Yes,         // all of them
    Partial,     // those of some clients only (an address, an interface, a rate)
    Unreadable,  // cannot be told (an xt match, a mark)
};

struct Conditions {
    bool conditional = false;  // some match narrowed the packets
    bool partial = false;
    bool unreadable = false;
    Constraint protocol;
    Constraint localPort;
    Constraint remotePort;
    std::string binding;  // socket owner, user, group or cgroup matches

    void Narrow(Judgement judgement) {
        conditional = true;
        partial = partial || judgement == Judgement::Partial;
        unreadable = unreadable || judgement == Judgement::Unreadable;
    }
    bool Definite() const { return !partial && !unreadable; }
};

/// What a walk through a chain ends with.
enum class Flow { Continue, Decided };

struct Decision {
    FirewallAction action = kFirewallActionAllow;
    std::optional<FirewallRule> record;
};

std::string PortText(const Constraint& ports, bool splitAroundPxePorts) {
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
            if (!splitAroundPxePorts || range.low == range.high || port < next || port > range.high) continue;
            if (port > next) append(next, port - 1);
            append(port, port);
            next = port + 1;
        }
        if (next <= range.high) append(next, range.high);
    }
    return text;
}

class ProbeWalker {
public:
    ProbeWalker(const Ruleset& ruleset, std::size_t& visits, std::vector<FirewallRule>& boundRules)
        : ruleset_(ruleset), visits_(visits), boundRules_(boundRules) {}

    /// The verdict of the hook's base chains for the probe: an accept passes the packet on to
    /// the next base chain, a drop ends it. The first allowing rule is kept as the record.
    Decision Run(const Probe& probe) {
        probe_ = probe;
        Decision allowed;
        for (const Chain* chain : ruleset_.BaseChains()) {
            if (*chain->hook != probe.hook || !SeesFamily(*chain)) continue;
            Decision decision;
            bool leave = false;
            if (WalkChain(*chain, Conditions(), 0, decision, leave) == Flow::Decided) {
                if (decision.action == kFirewallActionBlock) return decision;
                if (!allowed.record) allowed.record = std::move(decision.record);
                continue;
            }
            if (chain->dropPolicy) return Decision{kFirewallActionBlock, std::nullopt};
        }
        return allowed;
    }

private:
    bool SeesFamily(const Chain& chain) const {
        return chain.family == "inet" || chain.family == (probe_.ipv6 ? "ip6" : "ip");
    }

    /// Runs the rules of a chain; leave is set when the packets left the chain by a goto or
    /// return that all of them took.
    Flow WalkChain(const Chain& chain, const Conditions& carried, int depth, Decision& decision, bool& leave) {
        if (depth > kMaxJumpDepth) throw std::invalid_argument("jumps nested too deeply");
        Conditions entry = carried;
        for (const json* rule : chain.rules) {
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
        Conditions conditions = carried;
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
                const auto judgement = body.is_object() ? Judge(body, chain, conditions) : Judgement::Unreadable;
                if (judgement == Judgement::No) return Flow::Continue;
                conditions.Narrow(judgement);
                ownNarrowing = ownNarrowing || judgement != Judgement::Yes;
            } else if (kind == "limit" || kind == "quota" || kind == "meter" || kind == "ct count") {
                conditions.Narrow(Judgement::Partial);
                ownNarrowing = true;
            } else if (kind == "xt") {
                if (Text(body, "type") == "target") return Flow::Continue;  // a verdict it cannot read
                if (Text(body, "name") == "comment") continue;              // matches every packet
                conditions.Narrow(Judgement::Unreadable);
                ownNarrowing = true;
            } else if (IsVerdict(kind)) {
                return ApplyVerdict(kind, body, chain, rule, conditions, ownNarrowing, depth, decision, leaveChain,
                                    narrowedRest);
            } else if (kind == "vmap") {
                return ApplyVerdictMap(body, chain, rule, conditions, ownNarrowing, depth, decision, leaveChain,
                                       narrowedRest);
            } else if (!IsPassiveStatement(kind)) {
                conditions.Narrow(Judgement::Unreadable);
                ownNarrowing = true;
            }
        }
        return Flow::Continue;
    }

    static bool IsVerdict(const std::string& kind) {
        return kind == "accept" || kind == "drop" || kind == "reject" || kind == "jump" || kind == "goto" ||
               kind == "return" || kind == "continue" || kind == "queue";
    }

    /// Statements that neither filter nor end the packet's way through the chain.
    static bool IsPassiveStatement(const std::string& kind) {
        static const std::array<const char*, 18> passive = {
            "counter", "log",        "mangle",   "set",    "map",      "notrack", "dup",  "fwd",       "snat",
            "dnat",    "masquerade", "redirect", "tproxy", "synproxy", "secmark", "flow", "ct helper", "ct timeout"};
        return std::any_of(passive.begin(), passive.end(), [&kind](const char* name) { return kind == name; });
    }

    /// Whether a drop or reject names a PXE port: the probe's local port among few, or 69 or
    /// 4011 among the client's ports.
    bool NamesPxePort(const Conditions& conditions) const {
        if (conditions.localPort.constrained && !conditions.localPort.Covers(kMaxPort)) return true;
        if (!conditions.remotePort.constrained || conditions.remotePort.Covers(kMaxPort)) return false;
        return std::any_of(kPxePorts.begin(), kPxePorts.end(),
                           [&](std::uint32_t port) { return RangesContain(conditions.remotePort.ranges, port); });
    }

    Flow ApplyVerdict(const std::string& kind, const json& body, const Chain& chain, const json& rule,
                      const Conditions& conditions, bool ownNarrowing, int depth, Decision& decision, bool& leaveChain,
                      bool& narrowedRest) {
        const bool terminal = kind == "accept" || kind == "drop" || kind == "reject";
        if (terminal && !conditions.binding.empty()) {
            // Bound to a program: listed for what it is, and other programs' packets go on.
            AddUnique(boundRules_, Describe(chain, rule, conditions,
                                            kind == "accept" ? kFirewallActionAllow : kFirewallActionBlock));
            return Flow::Continue;
        }
        if (kind == "accept") {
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
            if (next == nullptr) return Flow::Continue;
            bool ignored = false;
            if (WalkChain(*next, conditions, depth + 1, decision, ignored) == Flow::Decided) return Flow::Decided;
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
        if (!body.is_object() || !body.contains("key") || !body.contains("data")) return Flow::Continue;
        const json* elements = nullptr;
        const json& data = body.at("data");
        if (data.is_object() && data.contains("set")) {
            elements = &data.at("set");
        } else if (data.is_string() && !data.get_ref<const std::string&>().empty() &&
                   data.get_ref<const std::string&>().front() == '@') {
            const json* map = ruleset_.FindSet(chain, data.get<std::string>().substr(1));
            if (map != nullptr && map->contains("elem")) elements = &map->at("elem");
        }
        if (elements == nullptr || !elements->is_array()) return Flow::Continue;

        Conditions keyed = conditions;
        const auto key = ProbeValue(body.at("key"), keyed);
        if (key.judgement == Judgement::No) return Flow::Continue;
        for (const auto& element : *elements) {
            if (!element.is_array() || element.size() != 2 || !element[1].is_object() || element[1].size() != 1) {
                continue;
            }
            Conditions chosen = keyed;
            if (key.value) {
                RangeList values;
                if (!AppendRanges(element[0], ruleset_, chain, key.resolve, values)) continue;
                if (!RangesContain(values, *key.value)) continue;
                chosen.Narrow(Judgement::Yes);
                if (key.localPort) chosen.localPort.Apply(values);
            } else {
                if (key.interface || key.address) {
                    std::vector<bool> loopback;
                    if (CollectLoopback(element[0], ruleset_, chain, key.interface, loopback) && !loopback.empty() &&
                        std::all_of(loopback.begin(), loopback.end(), [](bool b) { return b; })) {
                        continue;
                    }
                }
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
            if (ApplyVerdict(kind, target, chain, rule, chosen, true, depth, decision, leave, narrowed) ==
                Flow::Decided) {
                return Flow::Decided;
            }
            narrowedRest = narrowedRest || narrowed;
        }
        return Flow::Continue;
    }

    /// What a map key means for the probe: its value when the probe has one, else how the
    /// elements judge it.
    struct KeyValue {
        Judgement judgement = Judgement::Unreadable;
        std::optional<std::uint32_t> value;
        NameResolver resolve = ParseNumber;
        bool localPort = false;
        bool interface = false;
        bool address = false;
    };

    static KeyValue Exact(std::uint32_t value, NameResolver resolve) {
        KeyValue key;
        key.judgement = Judgement::Yes;
        key.value = value;
        key.resolve = resolve;
        return key;
    }

    static KeyValue NoKey() {
        KeyValue key;
        key.judgement = Judgement::No;
        return key;
    }

    KeyValue ProbeValue(const json& key, Conditions& conditions) const {
        KeyValue result;
        if (!key.is_object() || key.size() != 1) return result;
        const std::string& kind = key.begin().key();
        const json& body = key.begin().value();
        if (!body.is_object()) return result;
        if (kind == "payload") {
            const std::string header = Text(body, "protocol");
            const std::string field = Text(body, "field");
            if (header == "udp" || header == "th") {
                if (header == "udp") conditions.protocol.Apply({{kUdp, kUdp}});
                if (field == LocalPortField()) {
                    result = Exact(probe_.port, ParseNumber);
                    result.localPort = true;
                } else if (field == RemotePortField()) {
                    result.judgement = Judgement::Partial;
                }
                return result;
            }
            if (header == "ip" || header == "ip6") {
                if ((header == "ip6") != probe_.ipv6) return NoKey();
                if (field == "protocol" || field == "nexthdr") return Exact(kUdp, ProtocolNumber);
                if (field == "saddr" || field == "daddr") {
                    result.judgement = Judgement::Partial;
                    result.address = true;
                }
                return result;
            }
            if (kProtocolNumbers.contains(header)) return NoKey();
            return result;
        }
        if (kind == "meta") {
            const std::string name = Text(body, "key");
            if (name == "l4proto") return Exact(kUdp, ProtocolNumber);
            if (name == "nfproto") return Exact(probe_.ipv6 ? 10u : 2u, NetfilterFamily);
            if (name == "pkttype") return Exact(0, PacketType);
            if (IsOwnInterfaceKey(name)) {
                result.judgement = Judgement::Partial;
                result.interface = true;
            }
            return result;
        }
        if (kind == "ct" && Text(body, "key") == "state" && !body.contains("dir")) {
            return Exact(8, ConntrackState);
        }
        return result;
    }

    const char* LocalPortField() const { return probe_.hook == Hook::Input ? "dport" : "sport"; }
    const char* RemotePortField() const { return probe_.hook == Hook::Input ? "sport" : "dport"; }

    /// The interface keys of the probe's own side: the input interface on input, the output one on output.
    bool IsOwnInterfaceKey(const std::string& name) const {
        return probe_.hook == Hook::Input ? name == "iif" || name == "iifname" || name == "iiftype"
                                          : name == "oif" || name == "oifname" || name == "oiftype";
    }

    static Judgement ValueJudgement(const std::optional<RangeList>& values, std::uint32_t value) {
        if (!values) return Judgement::Unreadable;
        return RangesContain(*values, value) ? Judgement::Yes : Judgement::No;
    }

    /// Judges a match against the probe's packets, recording what it says about them.
    Judgement Judge(const json& match, const Chain& chain, Conditions& conditions) const {
        const auto left = match.find("left");
        if (left == match.end() || !left->is_object() || left->size() != 1) return Judgement::Unreadable;
        const std::string& kind = left->begin().key();
        const json& body = left->begin().value();
        if (!body.is_object()) return Judgement::Unreadable;
        const std::string op = match.contains("op") ? Text(match, "op") : "==";

        if (kind == "payload") {
            if (!body.contains("protocol")) return Judgement::Unreadable;  // raw payload offsets
            const std::string header = Text(body, "protocol");
            const std::string field = Text(body, "field");
            if (header == "udp" || header == "th") {
                if (header == "udp") conditions.protocol.Apply({{kUdp, kUdp}});
                if (field != "dport" && field != "sport") return Judgement::Unreadable;
                const auto values = MatchedValues(match, ruleset_, chain, ParseNumber, kMaxPort);
                if (!values) return Judgement::Unreadable;
                if (field == LocalPortField()) {
                    conditions.localPort.Apply(*values);
                    return RangesContain(*values, probe_.port) ? Judgement::Yes : Judgement::No;
                }
                conditions.remotePort.Apply(*values);
                if (values->empty()) return Judgement::No;
                return RangesCover(*values, kMaxPort) ? Judgement::Yes : Judgement::Partial;
            }
            if (header == "ip" || header == "ip6") {
                if ((header == "ip6") != probe_.ipv6) return Judgement::No;
                if (field == "protocol" || field == "nexthdr") {
                    const auto values = MatchedValues(match, ruleset_, chain, ProtocolNumber, kMaxProtocol);
                    if (values) conditions.protocol.Apply(*values);
                    return ValueJudgement(values, kUdp);
                }
                if (field == "saddr" || field == "daddr") return LoopbackJudgement(match, chain, op, false);
                return Judgement::Unreadable;
            }
            // Headers of other protocols: a UDP packet never has them.
            if (kProtocolNumbers.contains(header) || header == "arp") return Judgement::No;
            if (header == "ether" || header == "vlan") return Judgement::Partial;
            return Judgement::Unreadable;
        }
        if (kind == "meta") {
            const std::string name = Text(body, "key");
            if (name == "l4proto") {
                const auto values = MatchedValues(match, ruleset_, chain, ProtocolNumber, kMaxProtocol);
                if (values) conditions.protocol.Apply(*values);
                return ValueJudgement(values, kUdp);
            }
            if (name == "nfproto") {
                return ValueJudgement(MatchedValues(match, ruleset_, chain, NetfilterFamily, kMaxFlags),
                                      probe_.ipv6 ? 10 : 2);
            }
            if (name == "protocol") {
                return ValueJudgement(MatchedValues(match, ruleset_, chain, EtherType, kMaxFlags),
                                      probe_.ipv6 ? 0x86dd : 0x0800);
            }
            if (name == "pkttype")
                return ValueJudgement(MatchedValues(match, ruleset_, chain, PacketType, kMaxFlags), 0);
            if (IsOwnInterfaceKey(name)) return LoopbackJudgement(match, chain, op, true);
            if (name == "skuid" || name == "skgid" || name == "cgroup") {
                AddBinding(conditions, "meta " + name, op, match);
                return Judgement::Yes;
            }
            if (name == "random" || name == "cpu" || name == "iifgroup" || name == "oifgroup" || name == "time" ||
                name == "day" || name == "hour" || name == "length") {
                return Judgement::Partial;
            }
            return Judgement::Unreadable;  // marks, priorities and the like
        }
        if (kind == "ct") {
            if (body.contains("dir")) return Judgement::Unreadable;
            const std::string name = Text(body, "key");
            if (name == "state") {
                return ValueJudgement(MatchedValues(match, ruleset_, chain, ConntrackState, kMaxFlags), 8);
            }
            if (name == "status") {
                // A new connection from a client is neither expected nor translated.
                return op == "!=" ? Judgement::Yes : Judgement::No;
            }
            return Judgement::Unreadable;
        }
        if (kind == "socket" && Text(body, "key") == "cgroupv2") {
            AddBinding(conditions, "socket cgroupv2", op, match);
            return Judgement::Yes;
        }
        if (kind == "fib" || kind == "osf" || kind == "numgen" || kind == "jhash" || kind == "symhash") {
            return Judgement::Partial;
        }
        return Judgement::Unreadable;
    }

    /// Address and interface matches: only loopback means no client; anything else, some clients.
    Judgement LoopbackJudgement(const json& match, const Chain& chain, const std::string& op, bool interface) const {
        std::vector<bool> loopback;
        if (!match.contains("right") || !CollectLoopback(match.at("right"), ruleset_, chain, interface, loopback)) {
            return Judgement::Partial;
        }
        const bool onlyLoopback = std::all_of(loopback.begin(), loopback.end(), [](bool b) { return b; });
        if (op == "==" || op == "in") return onlyLoopback ? Judgement::No : Judgement::Partial;
        if (op == "!=") return onlyLoopback ? Judgement::Yes : Judgement::Partial;
        return Judgement::Partial;
    }

    static void AddBinding(Conditions& conditions, const std::string& key, const std::string& op, const json& match) {
        if (!conditions.binding.empty()) conditions.binding += ", ";
        conditions.binding += key + (op == "==" ? " " : " " + op + " ") + match.value("right", json()).dump();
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
        result.name = Tessaly::FromUtf8(
            !comment.empty() ? comment
                             : chain.family + ' ' + chain.table + ' ' + chain.name + " handle " +
                                   (handle != rule.end() && handle->is_number() ? handle->dump() : std::string("?")));
        result.enabled = true;
        result.action = action;
        if (!conditions.binding.empty()) result.applicationName = Tessaly::FromUtf8(conditions.binding);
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
        if (std::find(rules.begin(), rules.end(), rule) == rules.end()) rules.push_back(std::move(rule));
    }

private:
    const Ruleset& ruleset_;
    std::size_t& visits_;
    std::vector<FirewallRule>& boundRules_;
    Probe probe_{Hook::Input, 0, false};
};

// ---------------------------------------------------------------------------------------
// Enabled: can anything reachable from an input or output base chain drop or reject?

bool CanDrop(const json& node, const Ruleset& ruleset, const Chain& chain, std::vector<const Chain*>& reached,
             int depth = 0) {
    if (depth > 64) return false;
    if (node.is_object()) {
        if (node.contains("drop") || node.contains("reject")) return true;
        for (const char* verdict : {"jump", "goto"}) {
            const auto it = node.find(verdict);
            if (it != node.end() && it->is_object()) {
                const Chain* target = ruleset.FindChain(chain, Text(*it, "target"));
                if (target != nullptr) reached.push_back(target);
            }
        }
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
        if (chain->dropPolicy) return true;
        pending.push_back(chain);
    }
    std::vector<const Chain*> seen;
    while (!pending.empty()) {
        const Chain* chain = pending.back();
        pending.pop_back();
        if (std::find(seen.begin(), seen.end(), chain) != seen.end()) continue;
        seen.push_back(chain);
        for (const json* rule : chain->rules) {
            if (CanDrop(rule->at("expr"), ruleset, *chain, pending)) return true;
        }
    }
    return false;
}

}  // namespace

std::int32_t ReadNftablesRuleset(const json& document, NftablesReading& reading) {
    reading = NftablesReading();
    try {
        const Ruleset ruleset(document);
        NftablesReading result;
        result.enabled = FiltersAnything(ruleset);
        std::size_t visits = 0;
        std::vector<FirewallRule> boundRules;
        ProbeWalker walker(ruleset, visits, boundRules);
        for (const bool ipv6 : {false, true}) {
            for (const Hook hook : {Hook::Input, Hook::Output}) {
                for (const auto port : kPxePorts) {
                    auto decision = walker.Run(Probe{hook, port, ipv6});
                    if (!decision.record) continue;
                    // PXE clients boot over IPv4; an IPv6 verdict adds only what blocks IPv6 clients.
                    if (ipv6 && decision.action != kFirewallActionBlock) continue;
                    ProbeWalker::AddUnique(result.rules, std::move(*decision.record));
                }
            }
        }
        for (auto& rule : boundRules) ProbeWalker::AddUnique(result.rules, std::move(rule));
        reading = std::move(result);
        return 0;
    } catch (const std::exception&) {
        return kErrorInvalidData;
    }
}

std::int32_t ReadNftablesRuleset(std::string_view jsonText, NftablesReading& reading) {
    reading = NftablesReading();
    const json document = json::parse(jsonText.begin(), jsonText.end(), nullptr, false);
    if (document.is_discarded()) return kErrorInvalidData;
    return ReadNftablesRuleset(document, reading);
}

}  // namespace Platform::Linux
