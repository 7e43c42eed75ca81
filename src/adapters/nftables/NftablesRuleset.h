#pragma once
// The parts of an nftables ruleset listing that the reader works on: sets of values as
// sorted ranges, the names a match may give a value, the ruleset's chains and sets indexed
// by table, and the reading of set expressions (named sets looked up, loopback told apart).
// Internal to the nftables adapter; pure code over the JSON of `nft -j list ruleset`.

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace Platform::Linux::Nftables {

using nlohmann::json;

inline constexpr std::uint32_t kMaxPort = 65535;
inline constexpr std::uint32_t kMaxProtocol = 255;
inline constexpr std::uint32_t kMaxFlags = 0xFFFFFFFF;
inline constexpr std::uint32_t kUdp = 17;
inline constexpr std::array<std::uint32_t, 2> kPxePorts = {69, 4011};

// ---------------------------------------------------------------------------------------
// Sets of values as sorted ranges.

struct ValueRange {
    std::uint32_t low;
    std::uint32_t high;
};
using RangeList = std::vector<ValueRange>;

/// The values in both, sorted by their low ends.
RangeList Intersect(const RangeList& left, const RangeList& right);
/// The values from 0 to max that are in none of the ranges.
RangeList Complement(RangeList values, std::uint32_t max);
bool RangesContain(const RangeList& ranges, std::uint32_t value);
/// Whether the ranges hold every value from 0 to max.
bool RangesCover(const RangeList& ranges, std::uint32_t max);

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

/// A decimal number, nothing for any other text.
std::optional<std::uint32_t> ParseNumber(const std::string& text);

/// Reads the value a match writes as a name or a number ("udp" or 17).
using NameResolver = std::optional<std::uint32_t> (*)(const std::string&);

/// Protocols whose header a match can name; a match on one of them also selects the protocol.
extern const std::map<std::string, std::uint32_t, std::less<>> kProtocolNumbers;

// The names nft prints for the values of a protocol, a conntrack state (bits), a packet
// type, a netfilter family and an ether type; each also reads a plain number.
std::optional<std::uint32_t> ProtocolNumber(const std::string& name);
std::optional<std::uint32_t> ConntrackState(const std::string& name);
std::optional<std::uint32_t> PacketType(const std::string& name);
std::optional<std::uint32_t> NetfilterFamily(const std::string& name);
std::optional<std::uint32_t> EtherType(const std::string& name);

// ---------------------------------------------------------------------------------------
// The ruleset's objects, indexed.

/// The key of a set or chain of the ruleset: names are looked up within their table.
std::string ObjectKey(const std::string& family, const std::string& table, const std::string& name);

/// A string member of object, "" when missing or not a string.
std::string Text(const json& object, const char* key);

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

/// The chains and sets of a listing, indexed; it points into the document, which must outlive it.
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
                  int depth = 0);

/// The values a match lets through, or nothing when the match cannot be understood.
std::optional<RangeList> MatchedValues(const json& match, const Ruleset& ruleset, const Chain& where,
                                       NameResolver resolve, std::uint32_t max);

// ---------------------------------------------------------------------------------------
// Loopback: the probes come from ordinary clients, never from this host over lo.

bool IsLoopbackAddress(const std::string& text, int prefixLength);

/// Elements of an address or interface set: false for each that is not loopback.
bool CollectLoopback(const json& value, const Ruleset& ruleset, const Chain& where, bool interface,
                     std::vector<bool>& loopback, int depth = 0);

}  // namespace Platform::Linux::Nftables
