#pragma once
// The main window: header with logo and title, the status banner, the version
// line, close and minimise, and the page host. It owns the state the pages share
// (the DHCP side of the run, the server products, the adapters, the troubleshoot
// store), hands each page its part, and is the hub of the pages' messages. The long
// work (a logon with its read, an update, a troubleshoot run) runs on a worker thread,
// one at a time, and reports back to the window's thread, which alone shows results.

#include <QDialog>
#include <QPixmap>
#include <QPoint>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "controls/WindowMessages.h"
#include "frontend/ToolState.h"
#include "ui/PXEDynWnd.h"
#include "ui/PXEScopeListDlg.h"
#include "ui/ScopeListHost.h"
#include "ui/TroubleshootHost.h"

class CJpegButton;
class CJpegFrame;
class CTransparentStatic2;

/// The main window (template 102).
class CIMVPXEConfiguratorDlg : public QDialog, public ScopeListHost, public TroubleshootHost {
    Q_OBJECT
public:
    /// How long a success banner stays.
    static constexpr int kSuccessBannerMs = 10000;
    /// Id of the success banner's timer.
    static constexpr int kBannerTimerId = 2002;
    /// The top band of the client area that drags the window.
    static constexpr int kDragBandHeight = 100;
    /// The banner's form of Dhcp::kNoAuthenticationWarningText: the whole text does not fit
    /// the band's two lines; it is the banner's tooltip and goes to the log.
    static constexpr const wchar_t* kNoAuthenticationBannerText =
        L"Any user name and password were accepted: anyone who reaches the Kea Control Agent or control socket "
        L"can change the DHCP configuration. Set up its \"authentication\" "
        L"(/usr/share/doc/imv-pxe-tool/kea-mapping.md).";

    /// The window reaches the DHCP server through its ports and asks this machine through
    /// the machine's.
    CIMVPXEConfiguratorDlg(const Frontend::DhcpServerPorts& server, Frontend::MachinePorts ports,
                           QWidget* parent = nullptr);
    ~CIMVPXEConfiguratorDlg() override;

    /// The long work that may run on the worker; one at a time.
    enum class Work { None, Login, Update, Troubleshoot };

    // ScopeListHost and TroubleshootHost
    Dhcp::DhcpSession& Session() override { return state_.Session(); }
    int ServerProductState() const override { return state_.ServerProductState(); }
    void ScopesRepopulated() override;
    bool WorkRunning() const override { return work_ != Work::None; }
    bool StartScopeUpdate(const std::wstring& scopeAddress, const std::wstring& pxeServerAddress,
                          const std::vector<Dhcp::BootMode>& modes) override;
    const Diagnostics::ServerProductDetection& DetectServerProducts(Diagnostics::ProductStatusSink& status) override {
        return state_.DetectProducts(status);
    }
    const Dhcp::LocalAdapterTable& CollectAdapters() override { return state_.CollectAdapters(); }
    bool StartTroubleshoot() override;
    bool SessionBusy() const override { return work_ == Work::Login || work_ == Work::Update; }

    /// The work in flight (None when the window is idle).
    Work RunningWork() const { return work_; }

    Frontend::ToolState& State() { return state_; }
    CPXEDynWnd* PageHost() const { return host_; }
    PageIndex CurrentPage() const { return currentPage_; }

    /// The banner's state, as a user sees it.
    bool BannerVisible() const;
    std::wstring BannerText() const;
    QString BannerToolTip() const;
    std::optional<StatusKind> BannerKind() const { return bannerKind_; }

    /// The success banner's lifetime (tests shorten it).
    void SetSuccessBannerInterval(int milliseconds) { bannerTimer_.setInterval(milliseconds); }
    bool BannerTimerActive() const { return bannerTimer_.isActive(); }
    /// The warning that replaces the success banner when its timer fires (empty: none).
    const std::wstring& PendingWarning() const { return pendingWarning_; }

    /// The office note in the header (1086).
    QString OfficeText() const;

    /// Closing ends the program at once: the work in flight is cancelled first.
    void done(int result) override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::intptr_t OnPxeMessage(const Controls::PxeMessageEvent& message);
    std::intptr_t OnAuthPageLogin();
    std::intptr_t OnConnectDone(std::int32_t result);
    /// Shows the banner; detail (the whole text when the banner shows a short form) is its
    /// tooltip, text itself when empty.
    std::intptr_t OnStatus(StatusKind kind, const QString& text, const QString& detail = {});
    std::intptr_t OnShowScopeList();
    std::intptr_t OnShowSummary(std::intptr_t row);
    std::intptr_t OnShowTroubleshoot(std::intptr_t kind);
    std::intptr_t OnShowBootTest();
    void HideBanner();
    void OnBannerTimer();
    /// Shows the scope list page, refreshed; with rows made by the worker from the session.
    void ShowScopeListPage(std::shared_ptr<CPXEScopeListDlg::PreparedRows> rows = nullptr);
    /// The end of a good logon once the scopes are classed: warnings, summary, scope list
    /// (with its rows, made by the worker).
    void ShowLoggedOn(const Dhcp::LoginOutcome& outcome, std::shared_ptr<CPXEScopeListDlg::PreparedRows> rows);
    /// Hands the session and the store to a worker that runs body, then calls finish on this
    /// window's thread once the worker has ended (the join hands them back).
    void StartWork(Work kind, std::function<void()> body, std::function<void()> finish);
    /// On the window's thread when the worker says it is done: joins it and runs finish.
    void OnWorkerDone();
    /// Ends the work on the window's thread: the controls and the cursor come back.
    void EndWork();
    /// Stops what the worker does as soon as it can (the program is closing).
    void CancelWork();
    void SetWorkControlsEnabled(bool enabled);
    void JoinWorker();

    Frontend::ToolState state_;
    PageIndex currentPage_ = PageIndex::Troubleshoot;
    int iconIndent_ = 0;
    QPixmap background_;
    QPixmap scaledBackground_;
    std::optional<StatusKind> bannerKind_;
    QTimer bannerTimer_;
    // The work in flight and its worker. Only this window's thread reads or writes work_; while
    // it is not None the session (and, for a troubleshoot run, its store copy) belongs to the
    // worker, and the handlers that would touch it refuse.
    Work work_ = Work::None;
    std::thread worker_;
    // The worker's "done": an eventfd the window watches. The window joins the worker before it
    // reads anything the worker wrote, so the join, not the wake-up, orders them.
    int workerDoneFd_ = -1;
    std::function<void()> finish_;
    // The logon worker's connection result, read after the join.
    std::int32_t connectResult_ = 0;
    // Set when the window closes: a troubleshoot run's helper stops (the Kea calls have their own).
    std::atomic<bool> cancelled_{false};
    // The user went back to the troubleshoot page while an update or a run was in flight: the
    // login state ends when that work has ended.
    bool endLoginAfterWork_ = false;
    // Written by the login worker before it posts WM_PXE_CONNECT_DONE, read after joining it.
    std::optional<Dhcp::LoginOutcome> workerOutcome_;
    std::optional<QPoint> dragOffset_;
    // Warnings of the login, shown when the success banner goes.
    std::wstring pendingWarning_;
    std::wstring pendingWarningDetail_;

    CJpegFrame* header_ = nullptr;
    CJpegFrame* logo_ = nullptr;
    CTransparentStatic2* title_ = nullptr;
    CJpegButton* closeButton_ = nullptr;
    CJpegButton* minimizeButton_ = nullptr;
    CTransparentStatic2* officeNote_ = nullptr;
    CJpegFrame* banner_ = nullptr;
    CJpegFrame* bannerIcon_ = nullptr;
    CPXEDynWnd* host_ = nullptr;
    CTransparentStatic2* version_ = nullptr;
};
