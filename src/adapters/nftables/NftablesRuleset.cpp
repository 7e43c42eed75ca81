#include "adapters/nftables/NftablesRuleset.h"

#include <arpa/inet.h>

#include <charconv>

namespace Platform::Linux::Nftables {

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

const std::map<std::string, std::uint32_t, std::less<>> kProtocolNumbers = {
    {"icmp", 1}, {"igmp", 2},    {"tcp", 6},        {"udp", 17},   {"dccp", 33},  {"gre", 47},     {"esp", 50},
    {"ah", 51},  {"icmpv6", 58}, {"ipv6-icmp", 58}, {"comp", 108}, {"sctp", 132}, {"udplite", 136}};

std::optional<std::uint32_t> ParseNumber(const std::string& text) {
    std::uint32_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

std::optional<std::uint32_t> ProtocolNumber(const std::string& name) {
    const auto it = kProtocolNumbers.find(name);
    if (it != kProtocolNumbers.end()) return it->second;
    return ParseNumber(name);
}

namespace {

std::optional<std::uint32_t> NamedValue(const std::map<std::string, std::uint32_t, std::less<>>& names,
                                        const std::string& text) {
    const auto it = names.find(text);
    if (it != names.end()) return it->second;
    return ParseNumber(text);
}

}  // namespace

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

std::string ObjectKey(const std::string& family, const std::string& table, const std::string& name) {
    return family + '\n' + table + '\n' + name;
}

std::string Text(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool AppendRanges(const json& value, const Ruleset& ruleset, const Chain& where, NameResolver resolve, RangeList& out,
                  int depth) {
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

bool CollectLoopback(const json& value, const Ruleset& ruleset, const Chain& where, bool interface,
                     std::vector<bool>& loopback, int depth) {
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

}  // namespace Platform::Linux::Nftables
