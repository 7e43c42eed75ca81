#pragma once
// The Kea servers the integration tests run against: the host's own Kea and Kea of later
// Debian releases from roots made with mmdebstrap, each reached through the Control Agent
// or through the DHCP server's own HTTP(S) control socket. Roots are made on first use and
// cached in the build tree.

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace TestSupport {

/// One server of the list: where its programs come from and how the tool reaches it.
struct KeaServerKind {
    std::string name;             // test name part: server and way in ("Kea30OwnHttps")
    std::string suite;            // Debian suite of the root; empty: the host's own Kea
    std::string expectedVersion;  // what version-get must start with ("3.0.")
    bool ownHttpSocket = false;   // kea-dhcp4's own control socket instead of kea-ctrl-agent
    bool https = false;           // TLS with a certificate of a test CA
};

/// How a test's messages name its server.
inline void PrintTo(const KeaServerKind& server, std::ostream* out) { *out << server.name; }

/// Kea 2.2 (the host) through the agent; 2.6 (trixie) through the agent; 3.0
/// (trixie-backports) through the agent and through its own socket with and without TLS.
const std::vector<KeaServerKind>& KeaServers();

/// The list without the TLS way, for front ends whose HTTPS towards loopback needs settings
/// a test cannot give them (the settings file is the system's).
std::vector<KeaServerKind> KeaServersWithoutTls();

/// The servers reached through an agent: those that can serve a network namespace of a test
/// while the tool, on the host's loopback, reaches them (the server's own socket would listen
/// on the namespace's loopback).
std::vector<KeaServerKind> KeaAgentServers();

/// The cached root of a suite (made now when missing, at most one maker at a time); false
/// with the reason when it cannot be made.
bool KeaRoot(const std::string& suite, std::filesystem::path& root, std::string& error);

}  // namespace TestSupport
