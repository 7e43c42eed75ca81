#pragma once
// The clients a watch follows, within its bounds: found by hardware address, by the
// address their ACK gave them and by the endpoint of their TFTP read; each one's
// timeline kept short, and what happens told to the sink.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "diagnostics/BootWatchAttempt.h"

namespace Diagnostics::Watch {

/// The key of a client: its hardware address as a number.
std::uint64_t KeyOf(const Wire::MacAddress& mac);

/// The key of a TFTP endpoint.
std::uint64_t EndpointKey(std::uint32_t address, std::uint16_t port);

/// The followed clients and their indexes. Limits of 0 count as 1.
struct WatchedClients {
    WatchedClients(ProbeClock::time_point start, std::vector<Wire::MacAddress> macs, BootWatchSink* sink,
                   BootWatchLimits limits);

    ProbeClock::time_point start;
    std::vector<Wire::MacAddress> macs;
    BootWatchSink* sink = nullptr;
    BootWatchLimits limits;
    std::unordered_map<std::uint64_t, Client> clients;
    std::unordered_map<std::uint32_t, std::uint64_t> byAddress;   // leased address -> client
    std::unordered_map<std::uint64_t, std::uint64_t> byEndpoint;  // TFTP client address:port -> client
    std::size_t nextOrder = 0;
    std::size_t dropped = 0;  ///< clients dropped to stay within maxClients

    /// Seconds from the start; a frame that arrived just before the watch's clock started
    /// counts from its start.
    double Seconds(ProbeClock::time_point t) const;

    /// Whether the watch follows mac: every client when no macs were named.
    bool Followed(const Wire::MacAddress& mac) const;

    /// The client of key, null when not followed.
    Client* Find(std::uint64_t key);

    /// The client of mac, taken on when it is new; the least recently active client (judged
    /// ones first) makes room when the bound is reached.
    Client* Follow(const Wire::MacAddress& mac, ProbeClock::time_point now);

    /// Takes the address an ACK gave the client of key into the index.
    void Lease(std::uint64_t key, Client& c, std::uint32_t address);

    /// Takes the client of key's TFTP endpoint into the index.
    void Remember(std::uint64_t key, const Transfer& t);

    /// Drops the transfer's endpoint from the index, if it still names the client of key.
    void ForgetEndpoint(std::uint64_t key, const Transfer& t);

    /// Adds an event to the client's timeline, dropping its oldest past the bound, and tells
    /// the sink.
    void AddEvent(Client& c, ProbeClock::time_point time, std::wstring what, std::wstring from, std::wstring to,
                  std::wstring detail);

    /// Judges the client's attempt as it stands at now and tells the sink.
    void Verdict(Client& c, ProbeClock::time_point now);

    /// Every client kept, in the order first seen.
    std::vector<Client*> InOrder();
    std::vector<const Client*> InOrder() const;

private:
    void Forget(std::uint64_t key, const Client& c);
};

}  // namespace Diagnostics::Watch
