#pragma once
// What the scope list page reads of the main window: the run's DHCP session, this
// machine's server product state, and who must hear that the scopes were classed again.

#include "dhcp/DhcpSession.h"

/// Implemented by the main window. The page keeps the host it was last refreshed with
/// and uses it for the update flow; the host outlives the page.
class ScopeListHost {
public:
    virtual ~ScopeListHost() = default;

    /// The session of the run: the core, the classed scopes, the three counts and the user.
    virtual Dhcp::DhcpSession& Session() = 0;

    /// The server product state of this machine found by the troubleshoot page (0: no
    /// server product installed).
    virtual int ServerProductState() const = 0;

    /// The session has classed the scopes again after an update: the troubleshoot page's
    /// DHCP summary must follow (WM_PXE_SCOPES_READY).
    virtual void ScopesRepopulated() = 0;
};
