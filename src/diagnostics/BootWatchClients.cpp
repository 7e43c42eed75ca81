/*
 * Keeps the table of followed clients, keyed by hardware address, and two side indexes that lead
 * from a leased address or a TFTP endpoint back to that key. The indexes hold keys, not pointers,
 * so a lookup through them ends in Find. An index entry is erased only while it still names the
 * client concerned, because a later client may have taken over the address or endpoint. Events and
 * verdicts change the client first and reach the sink, if there is one, afterwards.
 */
#include "diagnostics/BootWatchClients.h"

#include <algorithm>

namespace Diagnostics::Watch {

std::uint64_t KeyOf(const Wire::MacAddress& mac) {
    std::uint64_t key = 0;
    for (std::uint8_t b : mac) key = (key << 8) | b;
    return key;
}

std::uint64_t EndpointKey(std::uint32_t address, std::uint16_t port) { return (std::uint64_t{address} << 16) | port; }

WatchedClients::WatchedClients(ProbeClock::time_point startTime, std::vector<Wire::MacAddress> followed,
                               BootWatchSink* watchSink, BootWatchLimits watchLimits)
    : start(startTime), macs(std::move(followed)), sink(watchSink), limits(watchLimits) {
    if (limits.maxClients == 0) limits.maxClients = 1;
    // With room for at least one event, the trimming in AddEvent can't remove the event just
    // added.
    if (limits.maxEventsPerClient == 0) limits.maxEventsPerClient = 1;
}

double WatchedClients::Seconds(ProbeClock::time_point t) const {
    return std::max(0.0, std::chrono::duration<double>(t - start).count());
}

bool WatchedClients::Followed(const Wire::MacAddress& mac) const {
    return macs.empty() || std::find(macs.begin(), macs.end(), mac) != macs.end();
}

Client* WatchedClients::Find(std::uint64_t key) {
    const auto it = clients.find(key);
    return it == clients.end() ? nullptr : &it->second;
}

void WatchedClients::Forget(std::uint64_t key, const Client& c) {
    if (c.address != 0) {
        const auto it = byAddress.find(c.address);
        if (it != byAddress.end() && it->second == key) byAddress.erase(it);
    }
    if (c.transfer) ForgetEndpoint(key, *c.transfer);
}

void WatchedClients::ForgetEndpoint(std::uint64_t key, const Transfer& t) {
    const auto it = byEndpoint.find(EndpointKey(t.clientAddress, t.clientPort));
    if (it != byEndpoint.end() && it->second == key) byEndpoint.erase(it);
}

void WatchedClients::Remember(std::uint64_t key, const Transfer& t) {
    byEndpoint[EndpointKey(t.clientAddress, t.clientPort)] = key;
}

void WatchedClients::Lease(std::uint64_t key, Client& c, std::uint32_t address) {
    if (c.address != 0 && c.address != address) {
        const auto it = byAddress.find(c.address);
        if (it != byAddress.end() && it->second == key) byAddress.erase(it);
    }
    c.address = address;
    // The newest lease wins: an entry that named another client for this address is overwritten.
    byAddress[address] = key;
}

Client* WatchedClients::Follow(const Wire::MacAddress& mac, ProbeClock::time_point now) {
    const std::uint64_t key = KeyOf(mac);
    if (Client* known = Find(key)) return known;
    if (clients.size() >= limits.maxClients && !clients.empty()) {
        auto victim = clients.end();
        for (auto it = clients.begin(); it != clients.end(); ++it) {
            // A judged client goes before an unjudged one whatever their ages; between equals the
            // smaller lastSeen goes. A judged client seen at 50 s is dropped before an unjudged
            // one seen at 10 s.
            if (victim == clients.end() || (it->second.judged && !victim->second.judged) ||
                (it->second.judged == victim->second.judged && it->second.lastSeen < victim->second.lastSeen))
                victim = it;
        }
        // The index entries go first, since Forget reads the client that erase destroys.
        Forget(victim->first, victim->second);
        clients.erase(victim);
        ++dropped;
    }
    Client& c = clients[key];
    c.shown.mac = mac;
    c.order = nextOrder++;
    c.lastSeen = now;
    return &c;
}

void WatchedClients::AddEvent(Client& c, ProbeClock::time_point time, std::wstring what, std::wstring from,
                              std::wstring to, std::wstring detail) {
    c.lastSeen = time;
    auto& events = c.shown.events;
    events.push_back({Seconds(time), std::move(what), std::move(from), std::move(to), std::move(detail)});
    while (events.size() > limits.maxEventsPerClient && !events.empty()) {
        events.pop_front();
        ++c.shown.droppedEvents;
    }
    if (sink != nullptr && !events.empty()) sink->OnEvent(c.shown, events.back());
}

void WatchedClients::Verdict(Client& c, ProbeClock::time_point now) {
    Refresh(c);
    Judge(c, limits.transferTimeout, now);
    if (sink != nullptr) sink->OnVerdict(c.shown);
}

std::vector<Client*> WatchedClients::InOrder() {
    std::vector<Client*> kept;
    kept.reserve(clients.size());
    for (auto& [key, c] : clients) kept.push_back(&c);
    // The map has no order of its own. A client dropped and followed again gets a new number and
    // so moves to the end.
    std::sort(kept.begin(), kept.end(), [](const Client* a, const Client* b) { return a->order < b->order; });
    return kept;
}

std::vector<const Client*> WatchedClients::InOrder() const {
    // The cast is sound because the other overload only collects pointers and changes no client.
    const auto kept = const_cast<WatchedClients*>(this)->InOrder();
    return {kept.begin(), kept.end()};
}

}  // namespace Diagnostics::Watch
