#pragma once
// What the scope list page reads of the main window: the run's DHCP session, this
// machine's server product state, and who must hear that the scopes were classed again.

#include <string>
#include <vector>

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

    /// True while a logon, an update or a troubleshoot run is in flight: the session then
    /// belongs to that work, and the page neither reads nor starts anything.
    virtual bool WorkRunning() const = 0;

    /// Starts the update of one scope's boot modes off the window's thread
    /// (DhcpSession::UpdateScope); the page's UpdateFinished gets the results on the
    /// window's thread. False, and nothing done, while other work runs.
    virtual bool StartScopeUpdate(const std::wstring& scopeAddress, const std::wstring& pxeServerAddress,
                                  const std::vector<Dhcp::BootMode>& modes) = 0;
};
