#pragma once
// What the scopes and update commands share: the connection options, the
// password, and the login that reads every scope.

#include <boost/program_options.hpp>
#include <memory>
#include <optional>
#include <string>

#include "cli/Command.h"
#include "dhcp/DhcpSession.h"
#include "dhcp/PxeCore.h"
#include "frontend/DhcpWiring.h"

namespace Cli {

struct ConnectionOptions {
    std::string server;
    std::string user;
    std::optional<std::string> passwordFile;
    bool passwordStdin = false;
    std::optional<unsigned> port;
    std::optional<std::string> caFile;
    bool json = false;
};

/// Adds --server, --user, --password-file, --password-stdin, --port, --ca-file, --json.
void AddConnectionOptions(boost::program_options::options_description& options, ConnectionOptions& values);

/// Copies the optional values (password file, port, CA file) out of the parsed options.
void ReadConnectionValues(const boost::program_options::variables_map& given, ConnectionOptions& values);

/// Checks the connection options; a bad value gives a CommandError with status 2.
std::optional<CommandError> ValidateConnectionOptions(const ConnectionOptions& values,
                                                      const boost::program_options::variables_map& given);

/// A port as typed: decimal digits only, 1-65535; nullopt for anything else.
std::optional<unsigned> ParsePort(const std::string& text);

/// Four decimal numbers 0-255 separated by dots, nothing else.
bool IsDottedQuad(const std::string& text);

/// A core on the real DHCP server, logged on, with every scope read and classed.
class DhcpLogin {
public:
    /// Logs on through the DHCP server's ports that machine makes, with machine's adapters
    /// and services; machine outlives the login.
    explicit DhcpLogin(const Frontend::MachinePorts& machine) : machine_(machine) {}

    /// Detects the server products (status messages to standard error), collects the local
    /// adapters, logs on and reads. Returns an error when the login did not succeed.
    std::optional<CommandError> Run(const ConnectionOptions& options);

    Dhcp::DhcpSession& Session() { return wiring_->Session(); }
    Dhcp::CPxeCore& Core() { return wiring_->Core(); }

private:
    const Frontend::MachinePorts& machine_;
    std::unique_ptr<Frontend::DhcpWiring> wiring_;
};

}  // namespace Cli
