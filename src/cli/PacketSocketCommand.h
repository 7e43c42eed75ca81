#pragma once
// The failure of a command that opens a packet socket on an interface (probe, watch): its
// message, in the words the window uses too, and its exit status.

#include <cstdint>
#include <string>

#include "cli/Command.h"
#include "frontend/PxeBootTest.h"

namespace Cli {

/// What a command that opens a packet socket on an interface is, for its failure message.
struct PacketSocketCommand {
    Frontend::BootJob job;   ///< the words come from Frontend::BootJobFailureText, shared with the window
    int badInterfaceStatus;  ///< the exit status for a missing or non-Ethernet interface
};

/// The message and exit status for a packet socket that could not be opened on interfaceName;
/// code is the port's Windows code.
CommandError InterfaceOpenError(const PacketSocketCommand& command, std::int32_t code,
                                const std::string& interfaceName);

/// Ends the command for a packet socket that could not be opened: prints the message of
/// InterfaceOpenError and returns its exit status.
int FailOpeningInterface(const PacketSocketCommand& command, std::int32_t code, const std::string& interfaceName);

}  // namespace Cli
