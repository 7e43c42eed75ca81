/*
 * Dereferences five of the shared ports for the troubleshoot run; none may be null.
 */
#include "frontend/MachinePorts.h"

namespace Frontend {

Diagnostics::LocalDiagnosticPorts MachinePorts::Diagnostics() const {
    return Diagnostics::LocalDiagnosticPorts{*services, *udpSockets, *processes, *securityCenter, *firewall};
}

}  // namespace Frontend
