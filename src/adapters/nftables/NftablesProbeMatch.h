#pragma once
// What one match of a rule says about the packets of a PXE probe: the probe (a new UDP flow
// from an ordinary client to a local PXE port, or the server's packets leaving it), how a
// match judges its packets, and what the matches a packet passed narrow (the protocol, the
// ports, the program a rule is bound to). Internal to the nftables adapter.

#include <cstdint>
#include <optional>
#include <string>

#include "adapters/nftables/NftablesRuleset.h"

namespace Platform::Linux::Nftables {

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

/// Judges the matches and map keys of one ruleset against one probe's packets.
class ProbeMatch {
public:
    ProbeMatch(const Ruleset& ruleset, const Probe& probe) : ruleset_(ruleset), probe_(probe) {}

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

    /// Judges a match against the probe's packets, recording what it says about them.
    Judgement Judge(const json& match, const Chain& chain, Conditions& conditions) const;
    /// What a map key means for the probe, recording what it says about its packets.
    KeyValue ProbeValue(const json& key, Conditions& conditions) const;

private:
    static KeyValue Exact(std::uint32_t value, NameResolver resolve);
    static KeyValue NoKey();
    const char* LocalPortField() const;
    const char* RemotePortField() const;
    /// The interface keys of the probe's own side: the input interface on input, the output one on output.
    bool IsOwnInterfaceKey(const std::string& name) const;
    static Judgement ValueJudgement(const std::optional<RangeList>& values, std::uint32_t value);
    /// Address and interface matches: only loopback means no client; anything else, some clients.
    Judgement LoopbackJudgement(const json& match, const Chain& chain, const std::string& op, bool interface) const;
    static void AddBinding(Conditions& conditions, const std::string& key, const std::string& op, const json& match);

    const Ruleset& ruleset_;
    Probe probe_;
};

}  // namespace Platform::Linux::Nftables
