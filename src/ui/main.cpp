// imv-pxe-tool: the PXE troubleshooting tool's window.
#include <clocale>

#include "ui/IMVPXEConfiguratorApp.h"

int main(int argc, char** argv) {
    CIMVPXEConfiguratorApp app(argc, argv);
    std::setlocale(LC_ALL, "");
    return app.InitInstance();
}
