// imv-pxe-cli: the PXE troubleshooting tool for terminals and scripts.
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
#include "cli/Utils.h"
#include "foundation/LogWrapper.h"
#include "foundation/TextEncoding.h"
#include "frontend/ToolVersion.h"

namespace {

void PrintOverview(std::FILE* out) {
    std::fprintf(out, "Usage: imv-pxe-cli COMMAND [OPTIONS]\n\nCommands:\n");
    for (const auto& command : Cli::Command::All())
        std::fprintf(out, "  %-14s %s\n", command->Name().c_str(), command->Description().c_str());
    std::fprintf(out,
                 "\nRun 'imv-pxe-cli COMMAND --help' for the options of a command,\n"
                 "'imv-pxe-cli --version' for the version.\n");
}

int Run(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    // Logging starts first, as it does for the window.
    Platform::Linux::InstallLinuxPlatform();
    Tessaly::InitializeLogger(L"IMV_PXE_Tool");

    if (argc < 2) {
        PrintOverview(stderr);
        return Cli::kExitBadUsage;
    }
    const std::string word = argv[1];
    if (word == "--help" || word == "-h" || word == "help") {
        PrintOverview(stdout);
        return Cli::kExitSuccess;
    }
    if (word == "--version") {
        // The same version the window's version line shows.
        std::printf("imv-pxe-cli %s\n", Tessaly::ToUtf8(Frontend::kToolVersion).c_str());
        return Cli::kExitSuccess;
    }
    for (auto& command : Cli::Command::All()) {
        if (command->Name() != word) continue;
        const std::vector<std::string> arguments(argv + 2, argv + argc);
        return command->Execute(arguments);
    }
    Cli::Fail(Cli::kExitBadUsage, "unknown command '" + word + "'");
    PrintOverview(stderr);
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
