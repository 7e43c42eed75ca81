#pragma once
// The channel the Kea ports send their commands over. The DHCP server ports (the API, the
// session) know only this; the Control Agent's HTTP API (KeaControlAgentClient) is one
// channel, and another way of reaching a server (its own HTTP or UNIX socket) plugs in beside it.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "adapters/kea/JsonSubsetParser.h"
#include "adapters/kea/KeaCredentials.h"

namespace Platform::Linux {

/// What Kea answered to one command.
struct KeaCommandAnswer {
    int result = -1;           // Kea's result: 0 success, 1 error, 2 unsupported, 3 empty
    std::string text;          // Kea's text, if any
    nlohmann::json arguments;  // Kea's arguments, null when none
};

/// Sends Kea commands for the dhcp4 service to a host. Implementations are thread-safe.
class KeaCommandChannel {
public:
    virtual ~KeaCommandChannel() = default;

    /// Sends command with arguments (none when null). 0 when Kea answered with result 0 or 3
    /// (empty); else 1326 (credentials refused), 53 (server not reachable), 121 (timeout), 1214
    /// (host text not usable), kErrorOperationAborted after Cancel, or one of the port's own
    /// codes (KeaErrorCodes.h). With keep, the answer's members that keep declines are left
    /// out of the parse (see JsonSubsetParser.h).
    virtual std::uint32_t Execute(const std::string& host, const KeaCredentials& credentials,
                                  const std::string& command, const nlohmann::json& arguments, KeaCommandAnswer& answer,
                                  const JsonMemberFilter& keep = nullptr) = 0;

    /// Sends command for no service: the endpoint answers it itself (the Control Agent, or the
    /// DHCPv4 server on its own HTTP socket), as for its own version. Codes as Execute.
    virtual std::uint32_t ExecuteOnEndpoint(const std::string& host, const KeaCredentials& credentials,
                                            const std::string& command, KeaCommandAnswer& answer) = 0;
    /// Whether the server on host answers a command sent without any credentials.
    virtual bool AnswersWithoutCredentials(const std::string& host) = 0;

    /// Closes what the channel keeps open and forgets what it holds (credentials included).
    virtual void Disconnect() = 0;

    /// Ends the call in flight and makes every later call fail with kErrorOperationAborted
    /// (a save of a change already sent excepted); any thread may call it.
    virtual void Cancel() = 0;
    virtual bool Cancelled() const = 0;

    /// What went wrong in the last failed call, in words a person can act on; empty after a
    /// call that succeeded.
    virtual std::string LastFailureDetail() const = 0;

protected:
    KeaCommandChannel() = default;
    KeaCommandChannel(const KeaCommandChannel&) = delete;
    KeaCommandChannel& operator=(const KeaCommandChannel&) = delete;
};

}  // namespace Platform::Linux
