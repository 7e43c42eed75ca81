/*
 * Judges one match of a rule, or the key of a verdict map, against the packets of one probe. Judge
 * branches on the match's left side, resolves the right side to number ranges and compares them
 * with the value the probe has there. ProbeValue hands such a value back, so that the caller can
 * look up map elements with it. Both write into the caller's Conditions on the way, in some
 * branches before the judgement is known, so the caller passes a copy it can discard when the
 * answer is No.
 */
#include "adapters/nftables/NftablesProbeMatch.h"

#include <algorithm>
#include <vector>

namespace Platform::Linux::Nftables {

// The resolver travels with the value because the map's elements have to be turned into the same
// kind of number before the two can be compared.
ProbeMatch::KeyValue ProbeMatch::Exact(std::uint32_t value, NameResolver resolve) {
    KeyValue key;
    key.judgement = Judgement::Yes;
    key.value = value;
    key.resolve = resolve;
    return key;
}

// The packet lacks the header the key reads, so the lookup finds no element and the caller skips
// the whole map.
ProbeMatch::KeyValue ProbeMatch::NoKey() {
    KeyValue key;
    key.judgement = Judgement::No;
    return key;
}

// The local end is the destination of a packet coming in and the source of one going out.
const char* ProbeMatch::LocalPortField() const { return probe_.hook == Hook::Input ? "dport" : "sport"; }

const char* ProbeMatch::RemotePortField() const { return probe_.hook == Hook::Input ? "sport" : "dport"; }

bool ProbeMatch::IsOwnInterfaceKey(const std::string& name) const {
    // An interface key of the other side is refused here and ends as Unreadable in both Judge and
    // ProbeValue.
    return probe_.hook == Hook::Input ? name == "iif" || name == "iifname" || name == "iiftype"
                                      : name == "oif" || name == "oifname" || name == "oiftype";
}

Judgement ProbeMatch::ValueJudgement(const std::optional<RangeList>& values, std::uint32_t value) {
    // A missing list means the right side could not be resolved. An empty list is different: it
    // contains nothing and gives No.
    if (!values) return Judgement::Unreadable;
    return RangesContain(*values, value) ? Judgement::Yes : Judgement::No;
}

void ProbeMatch::AddBinding(Conditions& conditions, const std::string& key, const std::string& op, const json& match) {
    // A match on user 1000 adds "meta skuid 1000", an unequal one "meta skuid != 1000"; several
    // are joined by commas. The right side is dumped as JSON, so strings keep their quotes and a
    // missing side reads null.
    if (!conditions.binding.empty()) conditions.binding += ", ";
    conditions.binding += key + (op == "==" ? " " : " " + op + " ") + match.value("right", json()).dump();
}

Judgement ProbeMatch::LoopbackJudgement(const json& match, const Chain& chain, const std::string& op,
                                        bool interface) const {
    std::vector<bool> loopback;
    if (!match.contains("right") || !CollectLoopback(match.at("right"), ruleset_, chain, interface, loopback)) {
        return Judgement::Partial;
    }
    // With lo alone on the right, iif == lo gives No, since no client arrives there, and iif != lo
    // gives Yes. A list of lo and eth0 gives Partial under either operator. An empty list counts
    // as loopback alone, because all_of holds on nothing.
    const bool onlyLoopback = std::all_of(loopback.begin(), loopback.end(), [](bool b) { return b; });
    if (op == "==" || op == "in") return onlyLoopback ? Judgement::No : Judgement::Partial;
    if (op == "!=") return onlyLoopback ? Judgement::Yes : Judgement::Partial;
    return Judgement::Partial;
}

ProbeMatch::KeyValue ProbeMatch::ProbeValue(const json& key, Conditions& conditions) const {
    // The default judgement is Unreadable, so a key that falls through the branches unchanged
    // counts as one that cannot be told.
    KeyValue result;
    if (!key.is_object() || key.size() != 1) return result;
    const std::string& kind = key.begin().key();
    const json& body = key.begin().value();
    if (!body.is_object()) return result;
    if (kind == "payload") {
        const std::string header = Text(body, "protocol");
        const std::string field = Text(body, "field");
        if (header == "udp" || header == "th") {
            // A udp key exists in UDP packets only and narrows the protocol; th reads the port of
            // whatever transport is there and leaves the protocol open.
            if (header == "udp") conditions.protocol.Apply({{kUdp, kUdp}});
            if (field == LocalPortField()) {
                result = Exact(probe_.port, ParseNumber);
                result.localPort = true;
            } else if (field == RemotePortField()) {
                // The far end's port differs between clients, so there is no single value to look
                // up and an element holds for some clients only.
                result.judgement = Judgement::Partial;
            }
            return result;
        }
        if (header == "ip" || header == "ip6") {
            if ((header == "ip6") != probe_.ipv6) return NoKey();
            if (field == "protocol" || field == "nexthdr") return Exact(kUdp, ProtocolNumber);
            if (field == "saddr" || field == "daddr") {
                result.judgement = Judgement::Partial;
                // The flag lets the caller pass over elements that name nothing but loopback
                // addresses.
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

Judgement ProbeMatch::Judge(const json& match, const Chain& chain, Conditions& conditions) const {
    const auto left = match.find("left");
    // An unexpected shape is Unreadable and not No: No would end the rule, while Unreadable lets
    // the walk go on to a drop that names the PXE port.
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
                // The whole list is recorded, not just the probe's port, so that the rule can be
                // described with its own ports. On input, dport 60-70 and a probe on port 69 give
                // Yes and local ports 60-70.
                conditions.localPort.Apply(*values);
                return RangesContain(*values, probe_.port) ? Judgement::Yes : Judgement::No;
            }
            conditions.remotePort.Apply(*values);
            // No port fits no packet and the full range fits all of them; anything between picks
            // clients by their port.
            if (values->empty()) return Judgement::No;
            return RangesCover(*values, kMaxPort) ? Judgement::Yes : Judgement::Partial;
        }
        if (header == "ip" || header == "ip6") {
            if ((header == "ip6") != probe_.ipv6) return Judgement::No;
            if (field == "protocol" || field == "nexthdr") {
                const auto values = MatchedValues(match, ruleset_, chain, ProtocolNumber, kMaxProtocol);
                // A list of tcp and udp is recorded as both and still judged Yes, because the
                // probe is UDP. An unresolved list leaves the constraint as it was.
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
        if (name == "pkttype") return ValueJudgement(MatchedValues(match, ruleset_, chain, PacketType, kMaxFlags), 0);
        if (IsOwnInterfaceKey(name)) return LoopbackJudgement(match, chain, op, true);
        if (name == "skuid" || name == "skgid" || name == "cgroup") {
            // These name the local program and not the packets, so the match passes and the
            // binding is noted instead. ProbeWalker then lists the verdict behind it and lets the
            // probe go on.
            AddBinding(conditions, "meta " + name, op, match);
            return Judgement::Yes;
        }
        if (name == "random" || name == "cpu" || name == "iifgroup" || name == "oifgroup" || name == "time" ||
            name == "day" || name == "hour" || name == "length") {
            // Partial and Unreadable are not interchangeable here: an accept behind a Partial
            // match still counts, while one behind an Unreadable match is passed over.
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

}  // namespace Platform::Linux::Nftables
