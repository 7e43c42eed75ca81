#pragma once
// The main window's page host: creates each page on first use, keeps it until the host
// is destroyed, and shows one page at a time.

#include <QWidget>

#include "diagnostics/DiagnosticStore.h"
#include "frontend/MachinePorts.h"

class CPXEBootTestDlg;
class CPXEScopeListDlg;
class CPXETroubleshootDlg;
class CTroubleshootSummary;
class TroubleshootHost;

/// Which page the host shows.
enum class PageIndex : int { ScopeList = 0, Troubleshoot = 1, Summary = 3, BootTest = 4 };

class CPXEDynWnd : public QWidget {
    Q_OBJECT
public:
    /// The pages send their messages to mainWindow; the troubleshoot page asks
    /// troubleshootHost, the summary page reads the store. Both outlive the host.
    CPXEDynWnd(QObject* mainWindow, TroubleshootHost& troubleshootHost, const Diagnostics::DiagnosticStore& store,
               QWidget* parent = nullptr);
    ~CPXEDynWnd() override;

    /// Hides every page; shows page 0, 1, 3 or 4, creating it the first time. Any other
    /// index leaves every page hidden.
    void ShowPage(int index);

    /// The ports the PXE boot test page runs on; they outlive the host. Without them the
    /// page is not made.
    void SetBootTestPorts(const Frontend::MachinePorts* ports) { bootTestPorts_ = ports; }

    CPXEScopeListDlg* ScopeListPage() const { return scopeList_; }
    CPXETroubleshootDlg* TroubleshootPage() const { return troubleshoot_; }
    CTroubleshootSummary* SummaryPage() const { return summary_; }
    CPXEBootTestDlg* BootTestPage() const { return bootTest_; }

protected:
    bool event(QEvent* event) override;

private:
    void Place(QWidget* page);

    QObject* mainWindow_;
    TroubleshootHost& troubleshootHost_;
    const Diagnostics::DiagnosticStore& store_;
    CPXEScopeListDlg* scopeList_ = nullptr;
    CPXETroubleshootDlg* troubleshoot_ = nullptr;
    CTroubleshootSummary* summary_ = nullptr;
    const Frontend::MachinePorts* bootTestPorts_ = nullptr;
    CPXEBootTestDlg* bootTest_ = nullptr;
};
