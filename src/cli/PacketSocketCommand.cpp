/*
 * Maps the code of a failed packet socket to a printable message and an exit status.
 */
#include "cli/PacketSocketCommand.h"

#include "cli/CommandLine.h"
#include "cli/Utils.h"
#include "foundation/TextEncoding.h"
#include "platform/WindowsErrorCodes.h"

namespace Cli {

CommandError InterfaceOpenError(const PacketSocketCommand& command, std::int32_t code,
                                const std::string& interfaceName) {
    const std::string message =
        Printable(Tessaly::ToUtf8(Frontend::BootJobFailureText(command.job, code, Tessaly::FromUtf8(interfaceName))));
    // These two codes put the blame on the interface argument. With probe's command,
    // kErrorNotFound gives kExitBadUsage, while a code outside the pair gives kExitCannotRun.
    const bool badInterface = code == Platform::kErrorNotFound || code == Platform::kErrorNotSupported;
    return {badInterface ? command.badInterfaceStatus : kExitCannotRun, message};
}

int FailOpeningInterface(const PacketSocketCommand& command, std::int32_t code, const std::string& interfaceName) {
    const CommandError error = InterfaceOpenError(command, code, interfaceName);
    return Fail(error.status, error.message);
}

}  // namespace Cli
