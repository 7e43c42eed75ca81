#pragma once
// The main window's page host: creates each page on first use, keeps it until the host
// is destroyed, and shows one page at a time.

#include <QWidget>

#include "diagnostics/DiagnosticStore.h"

class CPXEScopeListDlg;
class CPXETroubleshootDlg;
class CTroubleshootSummary;
class TroubleshootHost;

/// Which page the host shows.
enum class PageIndex : int { ScopeList = 0, Troubleshoot = 1, Summary = 3 };

class CPXEDynWnd : public QWidget {
    Q_OBJECT
public:
    /// The pages send their messages to mainWindow; the troubleshoot page asks
    /// troubleshootHost, the summary page reads the store. Both outlive the host.
    CPXEDynWnd(QObject* mainWindow, TroubleshootHost& troubleshootHost, const Diagnostics::DiagnosticStore& store,
               QWidget* parent = nullptr);
    ~CPXEDynWnd() override;

    /// Hides every page; shows page 0, 1 or 3, creating it the first time. Any other
    /// index leaves every page hidden.
    void ShowPage(int index);

    CPXEScopeListDlg* ScopeListPage() const { return scopeList_; }
    CPXETroubleshootDlg* TroubleshootPage() const { return troubleshoot_; }
    CTroubleshootSummary* SummaryPage() const { return summary_; }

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
};
