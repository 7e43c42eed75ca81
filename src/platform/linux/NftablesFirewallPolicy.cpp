/*
 * Turns this machine's nftables ruleset into the firewall port's list of inbound and outbound
 * rules. Load asks libnftables for the ruleset as JSON and passes it to MapRuleset, which works
 * out which chains the input and output hooks reach and describes their rules that carry a
 * verdict, leaving out those that cannot apply. The matches of a rule are folded into Constraint
 * objects, one per quantity, by intersecting value ranges. The query methods answer from the last
 * Load and return 6 unless it succeeded.
 */
#include "platform/linux/NftablesFirewallPolicy.h"

#include <nftables/libnftables.h>

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "foundation/LogWrapper.h"
#include "foundation/TextEncoding.h"
#include "platform/RegistryStore.h"
#include "platform/WindowsErrorCodes.h"

namespace Platform::Linux {
namespace {

using nlohmann::json;

// Ports are 16-bit and protocol numbers 8-bit values; these upper ends tell Complement where to
// stop and Covers when a range takes in everything.
constexpr std::uint32_t kMaxPort = 65535;
constexpr std::uint32_t kMaxProtocol = 255;
constexpr std::int32_t kAllProfiles = kFirewallProfileDomain | kFirewallProfilePrivate | kFirewallProfilePublic;

// Direction bits of a chain: which hooks reach it.
constexpr unsigned kReachedFromInput = 1;
constexpr unsigned kReachedFromOutput = 2;

struct ValueRange {
    std::uint32_t low;
    std::uint32_t high;
};
using RangeList = std::vector<ValueRange>;

// Keeps the overlap of each pair of ranges: {1-100} with {50-60, 90-200} gives {50-60, 90-100}.
// Lists with no value in common give an empty list, which Constraint reads as a rule that cannot
// match.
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

// Walks the ranges in ascending order and collects the gaps between them. With max 65535, {67-68}
// becomes {0-66, 69-65535}, and an empty list becomes {0-65535}.
RangeList Complement(RangeList values, std::uint32_t max) {
    std::sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.low < b.low; });
    RangeList gaps;
    std::uint32_t next = 0;  // first value not yet covered
    bool done = false;
    for (const auto& range : values) {
        if (range.low > next) gaps.push_back({next, range.low - 1});
        // Nothing is left above this range. Stopping here also keeps range.high + 1 from wrapping
        // to 0 when high is the largest 32-bit value.
        if (range.high >= max) {
            done = true;
            break;
        }
        // The maximum matters for nested ranges: after 10-20, a range 12-15 must not pull next
        // back from 21 to 16.
        next = std::max(next, range.high + 1);
    }
    if (!done) gaps.push_back({next, max});
    return gaps;
}

/// What the matches of one rule allow for one quantity (a protocol number, a port).
/// No match at all leaves it unconstrained; a match it cannot understand makes it unreadable.
struct Constraint {
    // Separates two cases that both have empty ranges: no match seen, which allows every value,
    // and matches that exclude each other, which allow none.
    bool constrained = false;
    // Once set it stays set. The ranges then reflect only the matches that could be read, so
    // DescribeRule checks this flag before it uses them.
    bool unreadable = false;
    RangeList ranges;

    void Apply(const std::optional<RangeList>& matched) {
        if (!matched) {
            unreadable = true;
        } else if (!constrained) {
            constrained = true;
            ranges = *matched;
        } else {
            // All matches of a rule must hold together, so each further one can only narrow the
            // ranges.
            ranges = Intersect(ranges, *matched);
        }
    }
    bool Covers(std::uint32_t max) const {
        // Looks for one range that starts at 0 and reaches max. It does not consider unreadable,
        // which the caller tests first.
        return !constrained || (ranges.size() == 1 && ranges[0].low == 0 && ranges[0].high >= max);
    }
    // An unreadable constraint does not count as empty, so a rule is not dropped on the strength
    // of a match that was not understood.
    bool MatchesNothing() const { return constrained && !unreadable && ranges.empty(); }
    bool Contains(std::uint32_t value) const {
        return std::any_of(ranges.begin(), ranges.end(), [value](const auto& r) { return r.low <= value && value <= r.high; });
    }
};

using NameResolver = std::function<std::optional<std::uint32_t>(const std::string&)>;

std::optional<std::uint32_t> ParseNumber(const std::string& text) {
    std::uint32_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be a number: "67" is accepted, while "67a", an empty string or a value
    // beyond 32 bits gives nothing.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

/// Protocol names as nftables prints them; a match on one of these headers also implies
/// the packet's protocol.
const std::map<std::string, std::uint32_t> kProtocolNumbers = {
    {"icmp", 1}, {"igmp", 2},    {"tcp", 6},       {"udp", 17},    {"dccp", 33},
    {"gre", 47}, {"esp", 50},    {"ah", 51},       {"icmpv6", 58}, {"ipv6-icmp", 58},
    {"comp", 108}, {"sctp", 132}, {"udplite", 136}};

std::optional<std::uint32_t> ProtocolNumber(const std::string& name) {
    const auto it = kProtocolNumbers.find(name);
    // Names are tried first and plain numbers second, so "udp" and "17" both give 17.
    if (it != kProtocolNumbers.end()) return it->second;
    return ParseNumber(name);
}

/// The named sets of the ruleset, keyed by family, table and name.
class SetTable {
public:
    void Add(const json& set) {
        // Stores the address of the set inside the parsed document and no copy, so the document
        // must outlive this table.
        sets_[Key(set.value("family", ""), set.value("table", ""), set.value("name", ""))] = &set;
    }
    const json* Find(const std::string& family, const std::string& table, const std::string& name) const {
        const auto it = sets_.find(Key(family, table, name));
        return it == sets_.end() ? nullptr : it->second;
    }

private:
    static std::string Key(const std::string& family, const std::string& table, const std::string& name) {
        // The separator keeps the parts apart: without it, table "a" with set "bc" and table "ab"
        // with set "c" would share a key.
        return family + '\n' + table + '\n' + name;
    }
    std::map<std::string, const json*> sets_;
};

/// Where a rule lives, for named-set lookups and its default name.
struct RuleContext {
    std::string family;
    std::string table;
    // A reference to the table local to MapRuleset; a context must not be kept beyond that call.
    const SetTable& sets;
};

/// Appends the values a match's right-hand side stands for; false for a shape not understood.
bool AppendRanges(const json& value, const RuleContext& where, const NameResolver& resolve, RangeList& out) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint32_t>();
        out.push_back({number, number});
        return true;
    }
    if (value.is_string()) {
        const auto text = value.get<std::string>();
        if (!text.empty() && text.front() == '@') {
            // "@name" refers to a named set, which is looked up in the rule's own family and
            // table.
            const json* set = where.sets.Find(where.family, where.table, text.substr(1));
            if (set == nullptr) return false;
            if (!set->contains("elem")) return true;  // an empty set
            // Wrapping the elements as an anonymous set lets the branch for "set" below handle
            // both kinds.
            return AppendRanges(json{{"set", set->at("elem")}}, where, resolve, out);
        }
        // The resolver decides what names mean: protocol matches accept names such as "tcp", while
        // port matches pass ParseNumber and accept digits only.
        const auto number = resolve(text);
        if (!number) return false;
        out.push_back({*number, *number});
        return true;
    }
    // What remains are objects whose single key names the kind of value, so the first entry is the
    // whole content.
    if (!value.is_object() || value.size() != 1) return false;
    const std::string& kind = value.begin().key();
    const json& body = value.begin().value();
    if (kind == "set" && body.is_array()) {
        for (const auto& element : body) {
            if (!AppendRanges(element, where, resolve, out)) return false;
        }
        return true;
    }
    if (kind == "range" && body.is_array() && body.size() == 2) {
        // Both ends go through the same conversion into a scratch list. The size check then makes
        // sure each end was a single value, because a set as an end would add several.
        RangeList ends;
        if (!AppendRanges(body[0], where, resolve, ends) || !AppendRanges(body[1], where, resolve, ends)) return false;
        if (ends.size() != 2 || ends[0].low > ends[1].low) return false;
        out.push_back({ends[0].low, ends[1].low});
        return true;
    }
    // An element with extra attributes wraps its real value in "val"; the attributes do not affect
    // which values match.
    if (kind == "elem" && body.is_object() && body.contains("val")) {
        return AppendRanges(body.at("val"), where, resolve, out);
    }
    return false;
}

/// The values a match lets through, or nothing when the match cannot be understood.
std::optional<RangeList> MatchedRanges(const json& match, const RuleContext& where, const NameResolver& resolve,
                                       std::uint32_t max) {
    RangeList values;
    // A failed AppendRanges may already have added some values; they are discarded together with
    // the local list.
    if (!match.contains("right") || !AppendRanges(match.at("right"), where, resolve, values)) return std::nullopt;
    const std::string op = match.value("op", "==");
    if (op == "==" || op == "in") return values;
    if (op == "!=") return Complement(values, max);
    // An order comparison makes sense against one number only, so a set or a range on the right
    // counts as not understood.
    if (values.size() != 1 || values[0].low != values[0].high) return std::nullopt;
    const auto bound = values[0].low;
    // The bounds are tested before the subtraction and addition because these are unsigned: "<
    // 1024" gives 0-1023, but "< 0" must give an empty list and not wrap round. In the same way ">
    // max" matches nothing.
    if (op == "<") return bound == 0 ? RangeList{} : RangeList{{0, bound - 1}};
    if (op == "<=") return RangeList{{0, bound}};
    if (op == ">") return bound >= max ? RangeList{} : RangeList{{bound + 1, max}};
    if (op == ">=") return RangeList{{bound, max}};
    return std::nullopt;  // bit operations and the like
}

std::string PortText(const Constraint& ports) {
    // An unconstrained port and an explicit 0-65535 both read as "*"; otherwise {67-68, 4011}
    // becomes "67-68,4011".
    if (ports.Covers(kMaxPort)) return "*";
    std::string text;
    for (const auto& range : ports.ranges) {
        if (!text.empty()) text += ',';
        text += std::to_string(range.low);
        if (range.high != range.low) text += '-' + std::to_string(range.high);
    }
    return text;
}

/// What one rule says about a packet, read from its matches.
struct RuleMatches {
    Constraint protocol;
    Constraint destinationPort;
    Constraint sourcePort;
    std::string programBinding;
    bool skipsNewConnections = false;  // only packets of known, expected or translated connections
    bool loopbackOnly = false;         // an interface match on "lo" alone
};

/// Conntrack state bits as nftables prints them with numeric output.
constexpr std::uint32_t kConntrackNew = 8;

// Gives each state as a bit so that names and numeric output can be tested alike; a name outside
// the table must be a number.
std::optional<std::uint32_t> ConntrackStateBits(const std::string& name) {
    static const std::map<std::string, std::uint32_t> bits = {
        {"invalid", 1}, {"established", 2}, {"related", 4}, {"new", kConntrackNew}, {"untracked", 64}};
    const auto it = bits.find(name);
    if (it != bits.end()) return it->second;
    return ParseNumber(name);
}

/// Whether a `ct state` match lets the first packet of a connection through. Unknown
/// shapes are taken to let it through.
bool AdmitsNewConnections(const json& match) {
    // A match without a right-hand side yields null here, which is neither number nor string and
    // so ends in the answer true below.
    const json& right = match.value("right", json());
    std::vector<json> values;
    if (right.is_array()) {
        values.assign(right.begin(), right.end());
    } else if (right.is_object() && right.contains("set") && right.at("set").is_array()) {
        values.assign(right.at("set").begin(), right.at("set").end());
    } else {
        values.push_back(right);
    }
    bool listsNew = false;
    for (const auto& value : values) {
        std::optional<std::uint32_t> bits;
        if (value.is_number_unsigned()) bits = value.get<std::uint32_t>();
        if (value.is_string()) bits = ConntrackStateBits(value.get<std::string>());
        if (!bits) return true;
        // Any listed value with bit 8 is enough. For {established, related} the bits are 2 and 4,
        // so listsNew stays false: "==" then shuts new connections out, and "!=" lets them in.
        listsNew = listsNew || (*bits & kConntrackNew) != 0;
    }
    const std::string op = match.value("op", "==");
    if (op == "==" || op == "in") return listsNew;
    if (op == "!=") return !listsNew;
    return true;
}

/// Whether an interface match selects the loopback interface and nothing else.
bool SelectsOnlyLoopback(const json& match, const std::string& key) {
    // Anything but plain equality, such as "!=" or a set of interfaces, may let other interfaces
    // through and so does not count as loopback only.
    if (match.value("op", "==") != "==" || !match.contains("right")) return false;
    const json& right = match.at("right");
    if (right.is_string()) return right.get<std::string>() == "lo";
    // Interface indexes are per namespace, but loopback is always 1.
    return (key == "iif" || key == "oif") && right.is_number_unsigned() && right.get<std::uint32_t>() == 1;
}

// "th" stands for the transport header of whatever protocol the packet has. It is missing from
// kProtocolNumbers on purpose of this difference: its ports are read, but it implies no protocol.
bool IsTransportHeader(const std::string& header) {
    return header == "udp" || header == "tcp" || header == "sctp" || header == "dccp" || header == "udplite" ||
           header == "th";
}

void ReadMatch(const json& match, const RuleContext& where, RuleMatches& matches) {
    // A left side that is not an object names no field this function knows, so the match leaves no
    // trace in the result.
    if (!match.contains("left") || !match.at("left").is_object()) return;
    const json& left = match.at("left");
    if (left.contains("payload")) {
        const json& payload = left.at("payload");
        const std::string header = payload.value("protocol", "");
        const std::string field = payload.value("field", "");
        // A match on a transport header implies its protocol.
        if (const auto implied = kProtocolNumbers.find(header); implied != kProtocolNumbers.end()) {
            // Applied whatever the operator, since even "udp dport != 67" sees only UDP packets.
            // Together with a match on protocol tcp the intersection is empty, and DescribeRule
            // drops the rule.
            matches.protocol.Apply(RangeList{{implied->second, implied->second}});
        }
        if ((header == "ip" && field == "protocol") || (header == "ip6" && field == "nexthdr")) {
            matches.protocol.Apply(MatchedRanges(match, where, ProtocolNumber, kMaxProtocol));
        } else if (IsTransportHeader(header) && (field == "dport" || field == "sport")) {
            // Source and destination are kept as the packet has them; DescribeRule later maps them
            // to local and remote for each direction.
            auto& side = field == "dport" ? matches.destinationPort : matches.sourcePort;
            side.Apply(MatchedRanges(match, where, ParseNumber, kMaxPort));
        }
        return;
    }
    if (left.contains("ct")) {
        const std::string key = left.at("ct").value("key", "");
        // The flag is only ever set, because one match that keeps new connections out does so for
        // the whole rule.
        if (key == "state" && !AdmitsNewConnections(match)) matches.skipsNewConnections = true;
        // Only connections the kernel has translated or expects: never a client's own request.
        if (key == "status" && match.value("op", "==") != "!=") matches.skipsNewConnections = true;
        return;
    }
    std::string ownerKey;
    if (left.contains("meta")) {
        const std::string key = left.at("meta").value("key", "");
        if (key == "l4proto") {
            matches.protocol.Apply(MatchedRanges(match, where, ProtocolNumber, kMaxProtocol));
            return;
        }
        if (key == "iif" || key == "oif" || key == "iifname" || key == "oifname") {
            if (SelectsOnlyLoopback(match, key)) matches.loopbackOnly = true;
            return;
        }
        // These keys tie a rule to a user, group or control group. They are reported in place of a
        // program path, which the rule does not hold.
        if (key == "skuid" || key == "skgid" || key == "cgroup") ownerKey = "meta " + key;
    } else if (left.contains("socket")) {
        const std::string key = left.at("socket").value("key", "");
        if (key == "cgroupv2") ownerKey = "socket " + key;
    }
    if (ownerKey.empty()) return;
    if (!matches.programBinding.empty()) matches.programBinding += ", ";
    // Equality is left out of the text: user 1000 becomes "meta skuid 1000", and its negation
    // "meta skuid != 1000". Several bindings are joined with commas.
    const std::string op = match.value("op", "==");
    matches.programBinding += ownerKey + (op == "==" ? " " : " " + op + " ") + match.value("right", json()).dump();
}

/// The rule's own verdict: allow, block, or none (the rule only passes the packet on).
std::optional<std::int32_t> RuleAction(const json& expressions) {
    // Statements are read in order and the first one that settles the packet's path decides.
    // Handing the packet to another chain, a queue or a verdict map gives no verdict of the rule's
    // own.
    for (const auto& statement : expressions) {
        if (!statement.is_object()) continue;
        if (statement.contains("accept")) return kFirewallActionAllow;
        if (statement.contains("drop") || statement.contains("reject")) return kFirewallActionBlock;
        if (statement.contains("jump") || statement.contains("goto") || statement.contains("return") ||
            statement.contains("continue") || statement.contains("queue") || statement.contains("vmap")) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

/// Whether a rule decides on every packet that reaches it: it matches nothing and only
/// counts or logs before its verdict.
bool IsUnconditional(const json& expressions) {
    // all_of is true for an empty list as well; MapRuleset calls this only after RuleAction has
    // found a verdict, so the list then has at least one statement.
    return std::all_of(expressions.begin(), expressions.end(), [](const json& statement) {
        return statement.is_object() && statement.size() == 1 &&
               (statement.contains("counter") || statement.contains("log") || statement.contains("accept") ||
                statement.contains("drop") || statement.contains("reject"));
    });
}

/// Chains a rule jumps or goes to, directly or through a verdict map.
void CollectJumpTargets(const json& node, std::vector<std::string>& targets) {
    if (node.is_object()) {
        for (const char* verdict : {"jump", "goto"}) {
            const auto it = node.find(verdict);
            // Checks the shape before reading it, because the search visits every nested node and
            // may meet these key names with other content.
            if (it != node.end() && it->is_object() && it->contains("target") && it->at("target").is_string()) {
                targets.push_back(it->at("target").get<std::string>());
            }
        }
        // Descends into every child, which is how targets inside an inline verdict map are found.
        for (const auto& [key, child] : node.items()) CollectJumpTargets(child, targets);
    } else if (node.is_array()) {
        for (const auto& child : node) CollectJumpTargets(child, targets);
    }
}

std::string ChainKey(const std::string& family, const std::string& table, const std::string& chain) {
    return family + '\n' + table + '\n' + chain;
}

// Families whose input and output hooks see the host's own IP traffic; chains and rules of other
// families, such as bridge, are passed over.
bool IsHostFamily(const std::string& family) { return family == "ip" || family == "ip6" || family == "inet"; }

/// The rule in the port's terms for one direction, or nothing when it can never match.
std::optional<FirewallRule> DescribeRule(const json& rule, const RuleContext& where, std::int32_t action,
                                         std::int32_t direction) {
    RuleMatches matches;
    for (const auto& statement : rule.at("expr")) {
        // The matches are read in full before anything is decided, since a later one can still
        // narrow or rule out what an earlier one allowed.
        if (statement.is_object() && statement.contains("match")) ReadMatch(statement.at("match"), where, matches);
    }
    // Rules that can never see a PXE client's request are not rules for the PXE ports:
    // they match nothing, only loopback traffic, or only packets of known connections.
    if (matches.protocol.MatchesNothing() || matches.destinationPort.MatchesNothing() ||
        matches.sourcePort.MatchesNothing() || matches.loopbackOnly || matches.skipsNewConnections) {
        return std::nullopt;
    }

    FirewallRule result;
    const std::string comment = rule.value("comment", "");
    // The rule's comment serves as its name; without one the name is built from its place, for
    // example "inet filter input handle 7".
    result.name = Tessaly::FromUtf8(
        !comment.empty() ? comment
                         : where.family + ' ' + where.table + ' ' + rule.value("chain", "") + " handle " +
                               std::to_string(rule.value("handle", 0)));
    result.enabled = true;
    result.action = action;
    if (!matches.programBinding.empty()) result.applicationName = Tessaly::FromUtf8(matches.programBinding);
    // A protocol that could not be read leaves the field at FirewallRule's own default, so it is
    // not presented as a definite value.
    if (!matches.protocol.unreadable) {
        const auto& protocol = matches.protocol;
        if (protocol.Covers(kMaxProtocol)) {
            result.protocol = kFirewallProtocolAny;
        } else if (protocol.Contains(kFirewallProtocolUdp)) {
            result.protocol = kFirewallProtocolUdp;
        } else if (protocol.Contains(kFirewallProtocolTcp)) {
            result.protocol = kFirewallProtocolTcp;
        } else {
            // front() exists here: the protocol is constrained and readable, and an empty list was
            // turned away above.
            result.protocol = static_cast<std::int32_t>(protocol.ranges.front().low);
        }
    }
    const bool inbound = direction == kFirewallDirectionInbound;
    // For an inbound packet the local port is its destination, for an outbound one its source.
    // "udp dport 67" thus gives local "67" and remote "*" inbound, and the reverse outbound.
    const auto& local = inbound ? matches.destinationPort : matches.sourcePort;
    const auto& remote = inbound ? matches.sourcePort : matches.destinationPort;
    if (!local.unreadable) result.localPorts = Tessaly::FromUtf8(PortText(local));
    if (!remote.unreadable) result.remotePorts = Tessaly::FromUtf8(PortText(remote));
    result.profiles = kAllProfiles;
    result.direction = direction;
    return result;
}

/// Maps a `list ruleset` JSON document; throws on a document of the wrong shape.
void MapRuleset(const json& document, bool& enabled, std::vector<FirewallRule>& rules) {
    // A missing key makes at() throw, which Load reports as 13. The pass below only collects;
    // rules are described afterwards, when all sets and jumps are known whatever their order in
    // the listing.
    const json& objects = document.at("nftables");
    SetTable sets;
    std::map<std::string, unsigned> reach;                       // chain -> direction bits
    std::map<std::string, std::vector<std::string>> jumpTargets;  // chain -> chains it reaches
    std::vector<const json*> ruleList;
    enabled = false;

    for (const auto& object : objects) {
        if (object.contains("set")) {
            sets.Add(object.at("set"));
        } else if (object.contains("chain")) {
            const json& chain = object.at("chain");
            const std::string family = chain.value("family", "");
            const std::string hook = chain.value("hook", "");
            // Only base chains have a hook. Regular chains are skipped here and gain their
            // directions through the jumps that lead to them.
            if (!IsHostFamily(family) || (hook != "input" && hook != "output")) continue;
            reach[ChainKey(family, chain.value("table", ""), chain.value("name", ""))] |=
                hook == "input" ? kReachedFromInput : kReachedFromOutput;
            // An input or output filter chain that can see IPv4 traffic is what counts as an
            // enabled firewall; chains of the ip6 family alone do not.
            if (family != "ip6" && chain.value("type", "") == "filter") enabled = true;
        } else if (object.contains("rule")) {
            const json& rule = object.at("rule");
            if (!IsHostFamily(rule.value("family", ""))) continue;
            ruleList.push_back(&rule);
            std::vector<std::string> targets;
            CollectJumpTargets(rule.at("expr"), targets);
            auto& edges = jumpTargets[ChainKey(rule.value("family", ""), rule.value("table", ""), rule.value("chain", ""))];
            for (const auto& target : targets) {
                // Jumps stay within a table, so the target's key takes the family and table of the
                // rule.
                edges.push_back(ChainKey(rule.value("family", ""), rule.value("table", ""), target));
            }
        }
    }

    // Regular chains take the directions of every chain that jumps or goes to them.
    std::vector<std::string> pending;
    // Starts from the hooked chains and spreads their direction bits along the jumps until nothing
    // changes.
    for (const auto& [chain, bits] : reach) pending.push_back(chain);
    while (!pending.empty()) {
        const std::string chain = pending.back();
        pending.pop_back();
        const unsigned bits = reach[chain];
        for (const auto& target : jumpTargets[chain]) {
            unsigned& targetBits = reach[target];
            // A chain is queued again only when it gains a bit. With two bits per chain that
            // happens at most twice, so chains that jump in a circle still come to an end.
            if ((targetBits | bits) != targetBits) {
                // A chain reached from both hooks ends with 1 | 2 = 3, and its rules are then
                // considered for both directions.
                targetBits |= bits;
                pending.push_back(target);
            }
        }
    }

    rules.clear();
    std::set<std::string> endedChains;  // chains whose later rules no packet reaches
    for (const json* rule : ruleList) {
        const std::string family = rule->value("family", "");
        const std::string table = rule->value("table", "");
        const std::string chain = ChainKey(family, table, rule->value("chain", ""));
        const auto found = reach.find(chain);
        // Skips chains that neither hook leads to and rules that stand behind an unconditional
        // verdict in the same chain.
        if (found == reach.end() || found->second == 0 || endedChains.contains(chain)) continue;
        const auto action = RuleAction(rule->at("expr"));
        if (!action) continue;
        if (IsUnconditional(rule->at("expr"))) {
            // Both kinds of verdict end the chain, but an unconditional accept is still listed
            // below, because it lets through whatever is left.
            endedChains.insert(chain);
            // A rule that drops everything left is the chain's default action, as a policy is.
            if (*action == kFirewallActionBlock) continue;
        }
        const RuleContext where{family, table, sets};
        for (const auto& [bit, direction] : {std::pair{kReachedFromInput, kFirewallDirectionInbound},
                                              std::pair{kReachedFromOutput, kFirewallDirectionOutbound}}) {
            if ((found->second & bit) == 0) continue;
            // The matches are evaluated once per direction, so a rule in a chain reached from both
            // hooks can appear twice, inbound first.
            if (auto described = DescribeRule(*rule, where, *action, direction)) rules.push_back(std::move(*described));
        }
    }
}

struct ContextDeleter {
    // Lets unique_ptr free the libnftables context on every way out of Load, exceptions included.
    void operator()(nft_ctx* context) const { nft_ctx_free(context); }
};

constexpr std::int32_t kErrorGenFailure = 31;  // libnftables failed for another reason

}  // namespace

std::int32_t NftablesFirewallPolicy::Load() {
    // Cleared first, so that after a failed reload the query methods return 6 instead of answering
    // from the previous ruleset.
    loaded_ = false;
    try {
        std::unique_ptr<nft_ctx, ContextDeleter> context(nft_ctx_new(NFT_CTX_DEFAULT));
        if (!context) {
            PrintErrorLog(L"NftablesFirewallPolicy::Load() libnftables context could not be created");
            return kErrorGenFailure;
        }
        // JSON is what MapRuleset parses, handles serve the default rule names, and numeric output
        // asks for numbers where nftables would print symbolic names.
        nft_ctx_output_set_flags(context.get(),
                                 NFT_CTX_OUTPUT_JSON | NFT_CTX_OUTPUT_HANDLE | NFT_CTX_OUTPUT_NUMERIC_ALL);
        // Buffering has to be switched on before the command runs; otherwise libnftables writes to
        // the process's standard streams and there is nothing to read back.
        if (nft_ctx_buffer_output(context.get()) != 0 || nft_ctx_buffer_error(context.get()) != 0) {
            PrintErrorLog(L"NftablesFirewallPolicy::Load() libnftables output could not be buffered");
            return kErrorGenFailure;
        }
        if (nft_run_cmd_from_buffer(context.get(), "list ruleset") != 0) {
            const std::string error = nft_ctx_get_error_buffer(context.get());
            PrintErrorLog(L"NftablesFirewallPolicy::Load() listing the ruleset failed: %S", error);
            // The command's result does not say why it failed, so a refusal for lack of rights is
            // recognised by the error text and reported as 5; other failures become 31.
            const bool refused = error.find("Operation not permitted") != std::string::npos ||
                                 error.find("Permission denied") != std::string::npos;
            return refused ? kErrorAccessDenied : kErrorGenFailure;
        }
        const json document = json::parse(nft_ctx_get_output_buffer(context.get()));
        // The document must stay alive during this call because the set table and rule list point
        // into it. The finished rules hold their own strings.
        MapRuleset(document, enabled_, rules_);
        loaded_ = true;
        return 0;
    } catch (const json::exception& error) {
        PrintErrorLog(L"NftablesFirewallPolicy::Load() the ruleset listing is not understood: %S", error.what());
        // The JSON handler comes before the general one because json::exception derives from
        // std::exception and would otherwise be reported as 31.
        return kErrorInvalidData;
    } catch (const std::exception& error) {
        PrintErrorLog(L"NftablesFirewallPolicy::Load() failed: %S", error.what());
        return kErrorGenFailure;
    }
}

std::int32_t NftablesFirewallPolicy::CurrentProfileTypes(std::int32_t& profiles) const {
    if (!loaded_) return kErrorInvalidHandle;
    // nftables has no network profiles, so all three are reported as current, in line with the
    // profiles DescribeRule gives each rule.
    profiles = kAllProfiles;
    return 0;
}

std::int32_t NftablesFirewallPolicy::FirewallEnabled(FirewallProfile, bool& enabled) const {
    if (!loaded_) return kErrorInvalidHandle;
    // The profile argument is ignored: one ruleset applies whatever the network.
    enabled = enabled_;
    return 0;
}

std::int32_t NftablesFirewallPolicy::Rules(std::vector<FirewallRule>& rules) const {
    if (!loaded_) return kErrorInvalidHandle;
    // Hands out a copy, so a later Load does not change a list the caller already holds.
    rules = rules_;
    return 0;
}

}  // namespace Platform::Linux
