#pragma once
// Private Kea instances for tests and benchmarks: a kea-dhcp4 with a control
// socket and a kea-ctrl-agent on a free port of 127.0.0.1 with basic
// authentication (optionally HTTPS with a test CA made by openssl), all files
// in a temporary directory. Everything is stopped and removed on destruction.
// The Kea may be the host's or one of another Debian release run from a root
// (KeaServerMatrix.h), and may be reached through kea-dhcp4's own HTTP socket
// instead of the agent.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/KeaServerMatrix.h"
#include "support/TempDir.h"

namespace TestSupport {

/// Runs a program (no shell) and returns its exit status; output goes to logFile when given.
int RunProgram(const std::vector<std::string>& argv, const std::string& logFile = "/dev/null");

struct KeaTestOptions {
    bool https = false;                   // agent with a certificate from a test CA
    bool requireClientCert = false;       // with https: the agent requires a client certificate of that CA
    std::string netns;                    // run kea-dhcp4 inside this network namespace
    std::vector<std::string> interfaces;  // interfaces kea-dhcp4 serves (none: control only)
    bool withoutAuthentication = false;   // an agent without an "authentication" section, as Debian ships it
    std::string suite;                    // run Kea from the root of this Debian suite; empty: the host's
    std::string expectedVersion;          // with a root: what version-get must start with
    bool ownHttpSocket = false;           // kea-dhcp4 serves the commands itself; no agent
};

/// Options for one server of the list, on top of base (network namespace, interfaces...).
KeaTestOptions OptionsFor(const KeaServerKind& server, KeaTestOptions base = {});

class KeaTestServer {
public:
    /// dhcp4 is merged into the generated Dhcp4 configuration (subnets, classes, options...).
    explicit KeaTestServer(const nlohmann::json& dhcp4 = nlohmann::json::object(), KeaTestOptions options = {});
    ~KeaTestServer();
    KeaTestServer(const KeaTestServer&) = delete;
    KeaTestServer& operator=(const KeaTestServer&) = delete;

    /// Starts both daemons (kea-dhcp4 alone with its own HTTP socket) and waits until they
    /// answer; false with error on failure, the root that could not be made included.
    bool Start(std::string& error);

    void StopAgent();
    void StopDhcp4();
    /// Starts kea-dhcp4 again from its (possibly rewritten) configuration file.
    bool StartDhcp4(std::string& error);

    /// The port of the HTTP control endpoint: the agent's, or kea-dhcp4's own.
    std::uint16_t port() const { return port_; }
    /// The tool's settings file text that reaches this server from 127.0.0.1: the port, and
    /// with TLS the scheme and the test CA (and the client certificate when one is required).
    std::string ToolSettings() const;
    /// version-get's text of the running server ("3.0.3").
    const std::string& version() const { return version_; }
    const std::string& user() const { return user_; }
    const std::string& password() const { return password_; }
    const std::filesystem::path& dir() const { return dir_.path(); }
    std::filesystem::path dhcp4ConfigFile() const { return dir_.path() / "conf" / "kea-dhcp4.conf"; }
    std::filesystem::path caFile() const { return dir_.path() / "tls" / "ca.pem"; }
    /// A client certificate and key signed by the test CA (made with https).
    std::filesystem::path clientCertFile() const { return dir_.path() / "tls" / "client.pem"; }
    std::filesystem::path clientKeyFile() const { return dir_.path() / "tls" / "client.key"; }

    /// How many commands kea-dhcp4 has received so far (its log's COMMAND_RECEIVED lines): the
    /// round trips to the server, whichever way they came in.
    std::size_t CommandsReceived() const;

    /// The ERROR lines of the daemons' logs, to tell in a failed test's message why Kea refused.
    std::string ErrorLines() const;

    /// The Dhcp4 object of the configuration file on disk.
    nlohmann::json SavedDhcp4() const;

    /// Sends a command to dhcp4 through the agent as an independent client (plain curl), with
    /// the test credentials; returns the first answer object (null on transport failure).
    nlohmann::json Command(const std::string& command, const nlohmann::json& arguments = nullptr) const;

    /// Posts a prepared request body to the agent with the test credentials; the answer body as
    /// received ("" on transport failure).
    std::string Post(const std::string& body) const;

    /// The running Dhcp4 configuration (config-get), null on failure.
    nlohmann::json RunningDhcp4() const;

    /// Replaces the running configuration (config-set) as another administrator would; true on success.
    bool SetRunningDhcp4(const nlohmann::json& dhcp4) const;

private:
    bool MakeCertificates(std::string& error);
    bool StartAgent(std::string& error);
    bool CheckVersion(std::string& error);
    /// argv that runs a Kea program of this server (from its root, in its namespace).
    std::vector<std::string> KeaCommand(const std::string& program, const std::filesystem::path& config) const;

    TempDir dir_;
    KeaTestOptions options_;
    nlohmann::json dhcp4Extra_;
    std::uint16_t port_ = 0;
    std::string user_ = "kea-admin";
    std::string password_;
    pid_t dhcp4Pid_ = -1;
    pid_t agentPid_ = -1;
    std::filesystem::path root_;
    std::string version_;
};

/// A free TCP port on 127.0.0.1 at the time of the call.
std::uint16_t FreeLoopbackPort();

}  // namespace TestSupport
