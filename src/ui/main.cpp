// imv-pxe-tool: the PXE troubleshooting tool's window, on this machine's Linux ports.
#include <clocale>

#include "adapters/system/LinuxPlatform.h"
#include "frontend/LinuxMachine.h"
#include "ui/IMVPXEConfiguratorApp.h"

int main(int argc, char** argv) {
    CIMVPXEConfiguratorApp app(argc, argv);
    std::setlocale(LC_ALL, "");
    // The process-wide ports first: logging, which the application starts, reads the registry.
    Platform::Linux::InstallLinuxPlatform();
    return app.InitInstance(Frontend::MakeLinuxMachinePorts());
}
