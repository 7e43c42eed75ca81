#pragma once
// The main window: header with logo and title, the status banner, the version
// line, close and minimise, and the page host. It owns the state the pages share
// (the DHCP side of the run, the server products, the adapters, the troubleshoot
// store), hands each page its part, and is the hub of the pages' messages; the
// login's connection runs on a worker thread that reports back with
// WM_PXE_CONNECT_DONE.

#include <QDialog>
#include <QPixmap>
#include <QPoint>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "controls/WindowMessages.h"
#include "frontend/ToolState.h"
#include "ui/PXEDynWnd.h"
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
        L"Any user name and password were accepted: anyone who can reach the Kea Control Agent can change the "
        L"DHCP configuration. Set up its \"authentication\" (docs/kea-mapping.md).";

    /// The window reaches Kea with the settings and asks this machine through the ports.
    CIMVPXEConfiguratorDlg(const Platform::Linux::KeaSettings& settings, Frontend::MachinePorts ports,
                           QWidget* parent = nullptr);
    ~CIMVPXEConfiguratorDlg() override;

    // ScopeListHost and TroubleshootHost
    Dhcp::DhcpSession& Session() override { return state_.Session(); }
    int ServerProductState() const override { return state_.ServerProductState(); }
    void ScopesRepopulated() override;
    const Diagnostics::ServerProductDetection& DetectServerProducts(Diagnostics::ProductStatusSink& status) override {
        return state_.DetectProducts(status);
    }
    const Dhcp::LocalAdapterTable& CollectAdapters() override { return state_.CollectAdapters(); }
    Frontend::TroubleshootOutcome RunTroubleshoot() override { return state_.RunTroubleshoot(); }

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
    void ShowScopeListPage();
    void JoinWorker();

    Frontend::ToolState state_;
    PageIndex currentPage_ = PageIndex::Troubleshoot;
    int iconIndent_ = 0;
    QPixmap background_;
    std::optional<StatusKind> bannerKind_;
    QTimer bannerTimer_;
    std::thread worker_;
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
