#pragma once
// The diagnostics and login page (template 105): the troubleshoot half with the
// verdict list, and the DHCP half with the login form or, after a logon, the
// DHCP summary box.

#include <QPixmap>
#include <QWidget>
#include <string>
#include <vector>

#include "controls/WindowMessages.h"
#include "dhcp/LocalAdapters.h"
#include "diagnostics/DiagnosticResult.h"
#include "diagnostics/ServerProducts.h"
#include "frontend/TroubleshootRunner.h"
#include "ui/DialogLayout.h"

class TroubleshootHost;
class CGridListCtrlEx;
class CJpegButton;
class CPictureEx;
class QComboBox;
class QLineEdit;

/// One row of the verdict list.
struct VerdictRow {
    std::wstring name;
    std::wstring status;
    std::wstring remarks;
    std::wstring action;  ///< kept, not shown
    int icon = 0;         ///< the verdict kind; 0 no icon
};

/// The diagnostics and login page.
class CPXETroubleshootDlg : public QWidget {
    Q_OBJECT
public:
    /// The page's template.
    static const Ui::DialogTemplate& Template();
    /// The 29 controls that move when the verdict list is collapsed or expanded.
    static const std::vector<int>& MovingControls();

    /// Builds the page and initialises it (server products, adapters, remote-office line):
    /// mainWindow gets the page's messages, host answers what the page asks.
    CPXETroubleshootDlg(QObject* mainWindow, TroubleshootHost* host, QWidget* parent = nullptr);
    ~CPXETroubleshootDlg() override;

    /// Texts of the login form (each at most 255 characters).
    std::wstring DhcpServerText() const;
    std::wstring UserNameText() const;
    std::wstring PasswordText() const;

    int ServerProductState() const { return static_cast<int>(products_->state); }
    const Diagnostics::ServerProductFlags& RunningFlags() const { return products_->flags; }
    const Dhcp::LocalAdapterTable& Adapters() const { return *adapters_; }
    const std::vector<VerdictRow>& VerdictRows() const { return verdictRows_; }
    int CollapseHeight() const { return collapseHeight_; }
    bool PasswordMasked() const { return passwordMasked_; }

    /// While a logon runs the Login button hides and the loader plays in its place.
    void ShowLoginProgress(bool running);

    void ShowLoginForm();
    void HideLoginForm();
    void ShowDhcpSummary();

    /// The page's share of the troubleshoot run: expands on the first run and has the host
    /// start the four checks (nothing happens while other work runs); TroubleshootFinished
    /// shows one verdict row per check.
    void RunTroubleshoot();
    /// The host's report of a finished run.
    void TroubleshootFinished(const Frontend::TroubleshootOutcome& outcome);
    void ClearVerdictRows();
    void AddVerdictRow(const Diagnostics::DiagnosticResult& result);
    void ShowVerdictRows();

    /// The remote-office line for the running flags.
    static std::wstring RemoteOfficeText(const Diagnostics::ServerProductFlags& flags);

    /// The control of the template with that id.
    QWidget* Control(int id) const { return controls_.Item(id); }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void SetUpControls();
    void SetUpVerdictList();
    void ShowNoServerNotice();
    void MoveControls(int dy);
    void FillDhcpServerBox();
    void OnDhcpServerEdited();
    void CheckDhcpServerAddress();
    void TogglePassword();
    void SetEyePicture(bool showPicture);
    std::intptr_t OnScopesReady();
    void SendToMain(PxeMessage message, std::intptr_t wParam = 0, const QString& text = {});

    QObject* mainWindow_;
    TroubleshootHost* host_;
    Ui::DialogControls controls_;
    QComboBox* dhcpServer_ = nullptr;
    QLineEdit* userName_ = nullptr;
    QLineEdit* password_ = nullptr;
    CJpegButton* eyeButton_ = nullptr;
    CJpegButton* loginButton_ = nullptr;
    CPictureEx* loader_ = nullptr;
    CGridListCtrlEx* verdictList_ = nullptr;

    // Kept by the host.
    const Diagnostics::ServerProductDetection* products_ = nullptr;
    const Dhcp::LocalAdapterTable* adapters_ = nullptr;
    int collapseHeight_ = 0;
    bool firstRunPending_ = true;
    bool helperErrorShown_ = false;  ///< the Error banner holds why the helper could not run
    std::vector<VerdictRow> verdictRows_;
    bool autoCompleteEnabled_ = true;
    bool passwordMasked_ = true;
    bool invalidAddressReported_ = false;
    QPixmap background_;
    QPixmap scaledBackground_;
};
