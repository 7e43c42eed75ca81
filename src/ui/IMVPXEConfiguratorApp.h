#pragma once
// The application: starts logging, reads the DHCP server's settings and runs the main
// window until it is closed, on the ports its program's main hands it.

#include <QApplication>

#include "frontend/MachinePorts.h"

class CIMVPXEConfiguratorApp : public QApplication {
    Q_OBJECT
public:
    CIMVPXEConfiguratorApp(int& argc, char** argv);

    /// Runs the tool on this machine's ports (the process-wide ones installed before);
    /// returns the process's exit status.
    int InitInstance(Frontend::MachinePorts machine);
};
