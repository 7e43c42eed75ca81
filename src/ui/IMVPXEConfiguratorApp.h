#pragma once
// The application: starts the platform and logging, reads the Kea settings and
// runs the main window until it is closed.

#include <QApplication>

class CIMVPXEConfiguratorApp : public QApplication {
    Q_OBJECT
public:
    CIMVPXEConfiguratorApp(int& argc, char** argv);

    /// Runs the tool; returns the process's exit status.
    int InitInstance();
};
