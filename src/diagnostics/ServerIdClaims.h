#pragma once
// One server id claimed by more than one sender: a rogue that copies the real DHCP
// server's option 54 answers as if it were that server, and a client that REQUESTs
// "that" server may take the rogue's file. The probe and the watch both tell it, in
// the same words, from the answers each of them saw.

#include <string>
#include <vector>

namespace Diagnostics {

/// One DHCP or proxyDHCP answer as this rule reads it.
struct ServerIdClaim {
    std::wstring serverId;  ///< option 54, else the sender: as the report shows it
    std::wstring sender;    ///< the IPv4 address the answer came from
    std::string bootFile;   ///< option 67, else file: the bytes as sent
};

/// For each server id claimed by two senders or more: " Two senders claim the server id X:
/// A offers f; B offers no boot file." with the senders in the order they first answered and
/// each one's first answer, server ids in their text's order. Empty when every server id has
/// one sender.
std::wstring SharedServerIds(const std::vector<ServerIdClaim>& claims);

}  // namespace Diagnostics
