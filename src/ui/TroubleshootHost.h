#pragma once
// What the diagnostics and login page asks of the window above it: the detection of
// the server products, the adapter table, the troubleshoot run and, once the scopes are
// classed, the session whose login it sums up. Everything else goes up as a window
// message.

#include "dhcp/DhcpSession.h"
#include "dhcp/LocalAdapters.h"
#include "diagnostics/ServerProducts.h"
#include "frontend/TroubleshootRunner.h"

/// Implemented by the main window; the host outlives the page and keeps what it returns.
class TroubleshootHost {
public:
    virtual ~TroubleshootHost() = default;

    /// Finds which server products run on this machine; the status messages go to the sink.
    virtual const Diagnostics::ServerProductDetection& DetectServerProducts(Diagnostics::ProductStatusSink& status) = 0;

    /// Lists this machine's adapters.
    virtual const Dhcp::LocalAdapterTable& CollectAdapters() = 0;

    /// Starts the four local checks off the window's thread; the page's TroubleshootFinished
    /// gets their results in category order (the verdict list's rows), and why some could not
    /// run, on the window's thread, once the store the summary page shows holds them. False,
    /// and nothing done, while other work runs.
    virtual bool StartTroubleshoot() = 0;

    /// True while a logon or an update has the session: the page must not read it then (it
    /// hears WM_PXE_SCOPES_READY again when that work has ended).
    virtual bool SessionBusy() const = 0;

    /// The session of the run: the user, the server, the three counts.
    virtual Dhcp::DhcpSession& Session() = 0;
};
