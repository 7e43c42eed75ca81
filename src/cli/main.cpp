// imv-pxe-cli: the PXE troubleshooting tool for terminals and scripts.
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "adapters/system/LinuxPlatform.h"
#include "cli/Command.h"
#include "cli/CommandLine.h"
#include "foundation/LogWrapper.h"
#include "foundation/TextEncoding.h"
#include "frontend/LinuxMachine.h"
#include "frontend/ToolVersion.h"

namespace {

void PrintOverview(std::FILE* out, const Frontend::MachinePorts& machine) {
    std::fprintf(out, "Usage: imv-pxe-cli COMMAND [OPTIONS]\n\nCommands:\n");
    for (const auto& command : Cli::Command::All(machine))
        std::fprintf(out, "  %-14s %s\n", command->Name().c_str(), command->Description().c_str());
    std::fprintf(out,
                 "\nRun 'imv-pxe-cli COMMAND --help' for the options of a command,\n"
                 "'imv-pxe-cli --version' for the version.\n");
}

// True when the words ask a command for its help and nothing else.
bool AsksForHelp(const std::vector<std::string>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(),
                       [](const std::string& word) { return word == "--help" || word == "-h"; });
}

int Run(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    Platform::Linux::InstallLinuxPlatform();
    // This machine's Linux implementations: the commands are handed only their ports.
    const Frontend::MachinePorts machine = Frontend::MakeLinuxMachinePorts();

    if (argc < 2) {
        PrintOverview(stderr, machine);
        return Cli::kExitBadUsage;
    }
    const std::string word = argv[1];
    if (word == "--help" || word == "-h" || word == "help") {
        PrintOverview(stdout, machine);
        return Cli::kExitSuccess;
    }
    if (word == "--version") {
        // The same version the window's version line shows.
        std::printf("imv-pxe-cli %s\n", Tessaly::ToUtf8(Frontend::kToolVersion).c_str());
        return Cli::kExitSuccess;
    }
    for (auto& command : Cli::Command::All(machine)) {
        if (command->Name() != word) continue;
        const std::vector<std::string> arguments(argv + 2, argv + argc);
        // A run that only shows the help or the version writes no log (it may run as root
        // in any folder); every command starts it before its work, as the window does.
        if (!AsksForHelp(arguments)) Tessaly::InitializeLogger(L"IMV_PXE_Tool");
        return command->Execute(arguments);
    }
    Cli::Fail(Cli::kExitBadUsage, "unknown command '" + word + "'");
    PrintOverview(stderr, machine);
    return Cli::kExitBadUsage;
}

}  // namespace

int main(int argc, char** argv) {
    // Whatever escapes a command ends here, as a message and the status for a job that
    // could not run, never as an abort.
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        return Cli::Fail(Cli::kExitCannotRun, "out of memory");
    } catch (const std::exception& e) {
        return Cli::Fail(Cli::kExitCannotRun, std::string("unexpected failure: ") + e.what());
    } catch (...) {
        return Cli::Fail(Cli::kExitCannotRun, "unexpected failure");
    }
}
