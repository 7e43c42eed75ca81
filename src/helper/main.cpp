// imv-pxe-helper: runs the local checks that need root (the owner of UDP port 69, the
// firewall rules) for a window that runs as its user, and writes the results as one
// JSON document on standard output. Started as root through pkexec, it takes nothing
// from its caller but one word from a closed set, and reads no paths or commands.
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "adapters/system/LinuxPlatform.h"
#include "diagnostics/DiagnosticStore.h"
#include "diagnostics/TroubleshootRun.h"
#include "foundation/LogWrapper.h"
#include "frontend/DiagnosticJson.h"
#include "frontend/LinuxMachine.h"
#include "helper/HelperLogTexts.h"

using namespace Diagnostics;
using namespace Helper::LogTexts;

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitBadUsage = 2;
constexpr int kExitCannotRun = 3;

/// The detection's status messages go to the log only: the window shows its own.
class LogStatusSink final : public ProductStatusSink {
public:
    void ShowProductStatus(ProductStatusKind, const std::wstring& text) override { PrintLog(kMessage, text); }
};

/// Logs go to Logs/IMV_PXE_Tool beside the program when the product is not installed:
/// a fixed place, whatever folder pkexec or the caller started it in.
void EnterProgramFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) std::filesystem::current_path(self.parent_path(), error);
}

int Troubleshoot() {
    LogStatusSink status;
    const Frontend::MachinePorts ports = Frontend::MakeLinuxMachinePorts();
    const ServerProductDetection products = DetectServerProducts(*ports.services, status);
    DiagnosticStore store;
    RunTroubleshoot(store, products.flags, ports.Diagnostics());
    const std::string document = Frontend::DiagnosticStoreToJson(store, products.state);
    if (std::fwrite(document.data(), 1, document.size(), stdout) != document.size() ||
        std::fputc('\n', stdout) == EOF || std::fflush(stdout) != 0) {
        PrintErrorLog(kReportUnwritten, std::strerror(errno));
        return kExitCannotRun;
    }
    PrintLog(kReportWritten);
    return kExitSuccess;
}

int Run(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    EnterProgramFolder();
    Platform::Linux::InstallLinuxPlatform();
    if (!Tessaly::InitializeLogger(L"IMV_PXE_Tool")) return kExitCannotRun;

    if (argc != 2 || std::strcmp(argv[1], "troubleshoot") != 0) {
        PrintErrorLog(kArgumentsRefused, argc - 1);
        std::fprintf(stderr, "usage: imv-pxe-helper troubleshoot\n");
        return kExitBadUsage;
    }
    // pkexec names the user it runs the helper for; only the log reads it.
    const char* caller = std::getenv("PKEXEC_UID");
    PrintLog(kStarted, caller ? caller : "none");
    return Troubleshoot();
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "imv-pxe-helper: unexpected failure: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "imv-pxe-helper: unexpected failure\n");
    }
    return kExitCannotRun;
}
