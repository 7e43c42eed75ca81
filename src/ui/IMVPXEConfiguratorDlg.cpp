#include "ui/IMVPXEConfiguratorDlg.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QSocketNotifier>
#include <QWindow>

#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include "controls/ControlFonts.h"
#include "controls/GridListCtrlEx.h"
#include "controls/IMVAUtils.h"
#include "controls/JpegButton.h"
#include "controls/JpegFrame.h"
#include "controls/PictureFiles.h"
#include "controls/StatusIcons.h"
#include "controls/TransparentStatic.h"
#include "foundation/LogWrapper.h"
#include "foundation/SecretText.h"
#include "foundation/WideFormat.h"
#include "frontend/ToolVersion.h"
#include "ui/DialogLayout.h"
#include "ui/PXEScopeListDlg.h"
#include "ui/PXETroubleshootDlg.h"
#include "ui/TroubleshootSummary.h"
#include "ui/WindowLogTexts.h"

using Ui::ControlClass;
using Ui::DialogControl;

using namespace Ui::LogTexts;

namespace {

constexpr wchar_t kUnitName[] = L"IMVPXEConfiguratorDlg";
// How much lower than the window's thread the worker runs (a nice value, per thread on Linux).
constexpr int kWorkerNice = 5;

// 546 x 422 dialog units, "MS Shell Dlg" 8. The banner's icon comes after the banner
// so that it is drawn over the banner's left end.
constexpr DialogControl kControls[] = {
    {1002, {0, 0, 546, 42}, ControlClass::JpegFrame},
    {1003, {4, 4, 102, 34}, ControlClass::JpegFrame},
    {1004, {186, 12, 174, 18}, ControlClass::TransparentStatic2, "PXE Troubleshooting Tool"},
    {1027, {531, 8, 6, 8}, ControlClass::JpegButton},
    {1015, {516, 7, 9, 12}, ControlClass::JpegButton},
    {1086, {378, 30, 162, 8}, ControlClass::TransparentStatic2},
    {1062, {41, 46, 461, 24}, ControlClass::JpegFrame},
    {1097, {42, 52, 12, 12}, ControlClass::JpegFrame},
    {1001, {6, 72, 534, 336}, ControlClass::PageHost},
    {1006, {5, 408, 270, 13}, ControlClass::TransparentStatic2, "Version 1.0"},
};

const Ui::DialogTemplate kTemplate{102, {546, 422}, kControls};

void LogStatus(const std::wstring& text) {
    if (auto line = Tessaly::FormatWide(kStatusMessage, text)) PrintLog(kUnitLine, kUnitName, __LINE__, *line);
}

}  // namespace

CIMVPXEConfiguratorDlg::CIMVPXEConfiguratorDlg(const Frontend::DhcpServerPorts& server, Frontend::MachinePorts ports,
                                               QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint), state_(server, std::move(ports)) {
    setWindowTitle(QStringLiteral("PXE Troubleshooting Tool"));
    setWindowIcon(Controls::ApplicationIcon());
    setFont(Controls::ToQFont(Controls::DialogLogFont()));
    resize(kTemplate.PixelSize());

    Ui::DialogControls controls;
    // The page host is made by the window itself; every other control from the table.
    for (const DialogControl& control : kTemplate.controls) {
        if (control.kind == ControlClass::PageHost) {
            host_ = new CPXEDynWnd(this, *this, state_.Store(), this);
            host_->SetBootTestPorts(&state_.Wiring().Ports());
            Ui::PlaceControl(host_, control);
        } else {
            Ui::CreateControl(control, this);
        }
    }
    const auto item = [this](int id) { return findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly); };
    header_ = qobject_cast<CJpegFrame*>(item(1002));
    logo_ = qobject_cast<CJpegFrame*>(item(1003));
    title_ = qobject_cast<CTransparentStatic2*>(item(1004));
    closeButton_ = qobject_cast<CJpegButton*>(item(1027));
    minimizeButton_ = qobject_cast<CJpegButton*>(item(1015));
    officeNote_ = qobject_cast<CTransparentStatic2*>(item(1086));
    banner_ = qobject_cast<CJpegFrame*>(item(1062));
    bannerIcon_ = qobject_cast<CJpegFrame*>(item(1097));
    version_ = qobject_cast<CTransparentStatic2*>(item(1006));

    bannerTimer_.setInterval(kSuccessBannerMs);
    connect(&bannerTimer_, &QTimer::timeout, this, [this] { OnBannerTimer(); });

    // Set-up, in the order the window has always done it.
    checkForScaling(this);
    iconIndent_ = bannerIcon_->width() + bannerIcon_->width() / 4;
    bannerIcon_->SetImage(L"Images\\alert_orange.png", L"", 0xFF000000);
    CJpegHadler& box = banner_->Handler();
    box.boxed = true;
    box.fillColor = 0xFFFFFAF5;
    box.borderColor = 0xFFCF7E38;
    box.borderWidth = 2;
    box.textIndent = iconIndent_;
    box.cornerRadius = 5;
    banner_->SetImage(L"", L"", 0xFF000000);

    for (CJpegButton* button : {closeButton_, minimizeButton_}) button->SetWhiteText();
    closeButton_->SetImages(L"Images\\delete_1.png", L"Images\\delete_1.png", L"");
    minimizeButton_->SetImages(L"Images\\minimize.png", L"Images\\minimize.png", L"");
    connect(closeButton_, &CJpegButton::clicked, this, [this] { reject(); });
    connect(minimizeButton_, &CJpegButton::clicked, this, [this] { showMinimized(); });

    if (auto data = Controls::ReadPictureFile(L"Images\\images-skyBluePlain.png")) background_.loadFromData(*data);
    header_->SetImage(L"Images\\table-head-bg.png", L"", 0xFF000000);
    logo_->SetImage(L"Images\\imrova.png", L"", 0xFF000000);
    title_->SetFontStyle(Controls::kFontWeightBold, L"Lato");
    title_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    title_->SetText(L"PXE Troubleshooting Tool");
    title_->textColor = Controls::MakeColorRef(255, 255, 255);
    officeNote_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    officeNote_->textColor = Controls::MakeColorRef(255, 255, 255);
    version_->SetText(Frontend::VersionLineText());
    box.FontDescription().weight = Controls::kFontWeightNormal;
    banner_->hide();
    bannerIcon_->hide();

    host_->ShowPage(static_cast<int>(currentPage_));

    workerDoneFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    auto* workerDone = new QSocketNotifier(workerDoneFd_, QSocketNotifier::Read, this);
    connect(workerDone, &QSocketNotifier::activated, this, [this] { OnWorkerDone(); });

    if (QScreen* screen = QGuiApplication::primaryScreen())
        connect(screen, &QScreen::geometryChanged, this, [this] { checkForScaling(this); });
}

CIMVPXEConfiguratorDlg::~CIMVPXEConfiguratorDlg() {
    // Work still running belongs to a window that is gone: it is cancelled, not awaited.
    if (worker_.joinable()) CancelWork();
    JoinWorker();
    if (work_ != Work::None && work_ != Work::Login) QApplication::restoreOverrideCursor();
    delete host_;  // the pages use the shared state; they go first
    host_ = nullptr;
    if (workerDoneFd_ >= 0) ::close(workerDoneFd_);
}

void CIMVPXEConfiguratorDlg::JoinWorker() {
    if (worker_.joinable()) worker_.join();
}

void CIMVPXEConfiguratorDlg::StartWork(Work kind, std::function<void()> body, std::function<void()> finish) {
    work_ = kind;
    SetWorkControlsEnabled(false);
    if (kind != Work::Login) QApplication::setOverrideCursor(Qt::BusyCursor);  // the logon has its loader
    finish_ = std::move(finish);
    worker_ = std::thread([this, body = std::move(body)] {
        // The window's thread comes first: on a busy machine (the server, the checks) the
        // worker waits rather than the repaint.
        const auto self = static_cast<id_t>(::gettid());
        ::setpriority(PRIO_PROCESS, self, std::min(::getpriority(PRIO_PROCESS, self) + kWorkerNice, 19));
        body();
        ::eventfd_write(workerDoneFd_, 1);
    });
}

void CIMVPXEConfiguratorDlg::OnWorkerDone() {
    eventfd_t count = 0;
    ::eventfd_read(workerDoneFd_, &count);
    if (!worker_.joinable()) return;
    JoinWorker();  // the session and the store are the window's again
    const std::function<void()> finish = std::exchange(finish_, nullptr);
    if (finish) finish();
}

void CIMVPXEConfiguratorDlg::EndWork() {
    JoinWorker();
    const Work ended = std::exchange(work_, Work::None);
    if (ended != Work::None && ended != Work::Login) QApplication::restoreOverrideCursor();
    SetWorkControlsEnabled(true);
    if (std::exchange(endLoginAfterWork_, false)) Session().EndLogin();
}

void CIMVPXEConfiguratorDlg::CancelWork() {
    cancelled_ = true;
    Session().Cancel();  // the one call that may reach the session while a worker has it
}

void CIMVPXEConfiguratorDlg::SetWorkControlsEnabled(bool enabled) {
    // What would start other work, or show what the work changes, waits for it.
    if (CPXETroubleshootDlg* page = host_->TroubleshootPage())
        for (int id : {1033, 1089, 1021}) page->Control(id)->setEnabled(enabled);
    if (CPXEScopeListDlg* list = host_->ScopeListPage()) list->ScopeList()->setEnabled(enabled);
}

void CIMVPXEConfiguratorDlg::done(int result) {
    if (WorkRunning()) CancelWork();
    QDialog::done(result);
}

bool CIMVPXEConfiguratorDlg::StartScopeUpdate(const std::wstring& scopeAddress, const std::wstring& pxeServerAddress,
                                              const std::vector<Dhcp::BootMode>& modes) {
    if (WorkRunning()) return false;
    auto results = std::make_shared<std::vector<Dhcp::ModeUpdateResult>>();
    Dhcp::DhcpSession& session = Session();
    StartWork(
        Work::Update,
        [&session, results, scopeAddress, pxeServerAddress, modes] {
            *results = session.UpdateScope(scopeAddress, pxeServerAddress, modes);
        },
        [this, results] {
            EndWork();
            if (CPXEScopeListDlg* list = host_->ScopeListPage()) list->UpdateFinished(*results);
        });
    return true;
}

bool CIMVPXEConfiguratorDlg::StartTroubleshoot() {
    if (WorkRunning()) return false;
    // The run fills a copy; the summary page keeps reading the store until the copy replaces it.
    auto store = std::make_shared<Diagnostics::DiagnosticStore>(state_.Store());
    auto outcome = std::make_shared<Frontend::TroubleshootOutcome>();
    StartWork(
        Work::Troubleshoot, [this, store, outcome] { *outcome = state_.RunTroubleshoot(*store, &cancelled_); },
        [this, store, outcome] {
            EndWork();
            state_.Store() = std::move(*store);
            if (CPXETroubleshootDlg* page = host_->TroubleshootPage()) page->TroubleshootFinished(*outcome);
        });
    return true;
}

void CIMVPXEConfiguratorDlg::ScopesRepopulated() {
    if (CPXETroubleshootDlg* page = host_->TroubleshootPage())
        Controls::PostPxeMessage(page, WM_PXE_SCOPES_READY, reinterpret_cast<std::intptr_t>(this));
}

bool CIMVPXEConfiguratorDlg::BannerVisible() const { return banner_->isVisible(); }
std::wstring CIMVPXEConfiguratorDlg::BannerText() const { return banner_->Handler().Text(); }
QString CIMVPXEConfiguratorDlg::BannerToolTip() const { return banner_->toolTip(); }
QString CIMVPXEConfiguratorDlg::OfficeText() const { return officeNote_->text(); }

bool CIMVPXEConfiguratorDlg::event(QEvent* event) {
    if (Controls::PxeMessageEvent::IsPxeMessage(event->type())) {
        auto* message = static_cast<Controls::PxeMessageEvent*>(event);
        message->setResult(OnPxeMessage(*message));
        return true;
    }
    return QDialog::event(event);
}

std::intptr_t CIMVPXEConfiguratorDlg::OnPxeMessage(const Controls::PxeMessageEvent& message) {
    switch (message.message()) {
        case WM_PXE_LOGIN:
            return OnAuthPageLogin();
        case WM_PXE_CONNECT_DONE:
            return OnConnectDone(static_cast<std::int32_t>(message.wParam()));
        case WM_PXE_STATUS:
            return OnStatus(static_cast<StatusKind>(message.wParam()), message.text());
        case WM_PXE_SHOW_SCOPE_LIST:
            return OnShowScopeList();
        case WM_PXE_SHOW_SUMMARY:
            return OnShowSummary(message.wParam());
        case WM_PXE_SHOW_TROUBLESHOOT:
            return OnShowTroubleshoot(message.wParam());
        case WM_PXE_SHOW_BOOT_TEST:
            return OnShowBootTest();
        case WM_PXE_SET_OFFICE_TEXT:
            officeNote_->SetText(message.text().toStdWString());
            return 0;
        default:
            return 0;
    }
}

std::intptr_t CIMVPXEConfiguratorDlg::OnAuthPageLogin() {
    CPXETroubleshootDlg* page = host_->TroubleshootPage();
    // One logon at a time, and none while other work has the session or the window.
    if (page == nullptr || WorkRunning() || Session().LoginInProgress()) return 0;
    std::wstring password = page->PasswordText();
    const Tessaly::WipeOnExit wipePassword(password);
    const std::wstring userName = page->UserNameText();
    const Dhcp::LoginOutcome outcome = Session().BeginLogin(userName, password, page->DhcpServerText(),
                                                            state_.ServerProductState(), state_.Adapters());
    switch (outcome.kind) {
        case Dhcp::LoginOutcome::Kind::InputMissing:
            OnStatus(StatusKind::Error, QString::fromStdWString(outcome.message));
            return 0;
        case Dhcp::LoginOutcome::Kind::Started:
            break;
        default:
            return 0;
    }
    page->ShowLoginProgress(true);
    workerOutcome_.reset();
    // The worker opens the connection and, when it is open, logs on and reads every scope:
    // at thousands of scopes the read would freeze the window for seconds. The session is
    // the worker's until the window has joined it on WM_PXE_CONNECT_DONE; the worker has
    // its own copy of the password and wipes it.
    auto secret = std::make_shared<std::wstring>(password);
    Dhcp::DhcpSession& session = Session();
    StartWork(
        Work::Login,
        [this, &session, userName, secret] {
            const Tessaly::WipeOnExit wipe(*secret);
            workerOutcome_ = session.LogOn(userName, *secret);
            connectResult_ = workerOutcome_->kind == Dhcp::LoginOutcome::Kind::ConnectFailed ? workerOutcome_->code : 0;
        },
        // The worker has ended: its result comes as the logon's message.
        [this] { Controls::PostPxeMessage(this, WM_PXE_CONNECT_DONE, connectResult_); });
    return 0;
}

std::intptr_t CIMVPXEConfiguratorDlg::OnConnectDone(std::int32_t result) {
    // Only the report of the logon that ran, once its worker has ended.
    if (work_ != Work::Login || worker_.joinable()) return 0;
    if (!workerOutcome_) {
        EndWork();
        return result;
    }
    const Dhcp::LoginOutcome outcome = *workerOutcome_;
    workerOutcome_.reset();
    CPXETroubleshootDlg* page = host_->TroubleshootPage();
    pendingWarning_.clear();
    pendingWarningDetail_.clear();
    if (outcome.kind == Dhcp::LoginOutcome::Kind::Connected && outcome.code == 0) {
        OnStatus(StatusKind::Success, QString::fromStdWString(Dhcp::kConnectedText));
        // Classing thousands of scopes, a log line each, goes back to the worker: after the
        // banner, as the log has it, and without holding the window. So does making the
        // scope list's rows.
        Dhcp::DhcpSession& session = Session();
        const bool serverProductInstalled = state_.ServerProductState() != 0;
        auto rows = std::make_shared<std::shared_ptr<CPXEScopeListDlg::PreparedRows>>();
        StartWork(
            Work::Login,
            [&session, serverProductInstalled, rows] {
                session.PopulateScopes();
                *rows = CPXEScopeListDlg::PrepareRows(session.ScopeConfigurations(), serverProductInstalled);
            },
            [this, outcome, rows] {
                EndWork();
                ShowLoggedOn(outcome, std::move(*rows));
            });
        return result;
    }
    // A failed connection, or a logon or read that failed behind a good connection: the
    // user stays on the login form and may try again. The session has logged the failure;
    // its text, with what the server answered, is the one the command line prints too.
    EndWork();
    Session().EndLogin();
    OnStatus(StatusKind::Error, QString::fromStdWString(outcome.message));
    if (page != nullptr) page->ShowLoginProgress(false);
    return result;
}

void CIMVPXEConfiguratorDlg::ShowLoggedOn(const Dhcp::LoginOutcome& outcome,
                                          std::shared_ptr<CPXEScopeListDlg::PreparedRows> rows) {
    // The warnings (credentials nobody checked, scopes the read could not show) follow the
    // success banner and stay: shown at once, the success would hide them.
    for (const std::wstring& warning : outcome.warnings) {
        PrintLog(kWarningLine, kUnitName, __LINE__, warning);
        const bool unchecked = warning == Dhcp::kNoAuthenticationWarningText;
        for (auto [text, part] : {std::pair{&pendingWarning_, unchecked ? kNoAuthenticationBannerText : warning},
                                  std::pair{&pendingWarningDetail_, warning}}) {
            if (!text->empty()) *text += L" ";
            *text += part;
        }
    }
    ScopesRepopulated();
    ShowScopeListPage(std::move(rows));
    if (CPXETroubleshootDlg* page = host_->TroubleshootPage()) page->ShowLoginProgress(false);
}

void CIMVPXEConfiguratorDlg::ShowScopeListPage(std::shared_ptr<CPXEScopeListDlg::PreparedRows> rows) {
    currentPage_ = PageIndex::ScopeList;
    host_->ShowPage(static_cast<int>(currentPage_));
    if (CPXEScopeListDlg* list = host_->ScopeListPage()) list->RefreshScopeList(this, std::move(rows));
}

std::intptr_t CIMVPXEConfiguratorDlg::OnStatus(StatusKind kind, const QString& text, const QString& detail) {
    LogStatus(text.toStdWString());
    const wchar_t* icon = nullptr;
    Controls::Argb fill = 0;
    Controls::Argb border = 0;
    switch (kind) {
        case StatusKind::Success:
            fill = 0xFFE5FFEC;
            border = 0xFF6FBD84;
            icon = L"Images\\success_tick.png";
            break;
        case StatusKind::Warning:
            fill = 0xFFFFFAF5;
            border = 0xFFCF7E38;
            icon = L"Images\\alert_Orange.png";
            break;
        case StatusKind::Error:
            fill = 0xFFFFF0F0;
            border = 0xFFCE3333;
            icon = L"Images\\alert_red.png";
            break;
        case StatusKind::Hide:
            HideBanner();
            return 0;
        default:
            return 0;
    }
    CJpegHadler& box = banner_->Handler();
    box.boxed = true;
    box.borderWidth = 2;
    box.textIndent = iconIndent_;
    box.cornerRadius = 5;
    box.fillColor = fill;
    box.borderColor = border;
    banner_->SetText(text.toStdWString());
    // A long text may not fit the band: the whole of it is one hover away.
    banner_->setToolTip(detail.isEmpty() ? text : detail);
    banner_->show();
    bannerIcon_->SetImage(icon, L"", 0xFF000000);
    bannerIcon_->show();
    bannerIcon_->raise();
    banner_->repaint();
    bannerIcon_->repaint();
    bannerKind_ = kind;
    if (kind == StatusKind::Success) bannerTimer_.start();
    return 0;
}

void CIMVPXEConfiguratorDlg::HideBanner() {
    banner_->hide();
    bannerIcon_->hide();
    bannerKind_.reset();
}

void CIMVPXEConfiguratorDlg::OnBannerTimer() {
    HideBanner();
    bannerTimer_.stop();
    if (pendingWarning_.empty()) return;
    const std::wstring warning = std::move(pendingWarning_);
    const std::wstring detail = std::move(pendingWarningDetail_);
    pendingWarning_.clear();
    pendingWarningDetail_.clear();
    OnStatus(StatusKind::Warning, QString::fromStdWString(warning), QString::fromStdWString(detail));
}

std::intptr_t CIMVPXEConfiguratorDlg::OnShowScopeList() {
    // The list shows the session, which a logon or an update in flight is changing.
    if (work_ == Work::Login || work_ == Work::Update) return 0;
    ShowScopeListPage();
    return 1;
}

std::intptr_t CIMVPXEConfiguratorDlg::OnShowSummary(std::intptr_t row) {
    // The summary shows the store, which a troubleshoot run in flight is about to replace.
    if (work_ == Work::Troubleshoot) return 0;
    currentPage_ = PageIndex::Summary;
    host_->ShowPage(static_cast<int>(currentPage_));
    LogStatus(L"");
    HideBanner();
    if (CTroubleshootSummary* summary = host_->SummaryPage()) {
        summary->SelectCategory(static_cast<int>(row));
        summary->ShowCategoryDetails();
    }
    return 0;
}

std::intptr_t CIMVPXEConfiguratorDlg::OnShowTroubleshoot(std::intptr_t kind) {
    currentPage_ = PageIndex::Troubleshoot;
    host_->ShowPage(static_cast<int>(currentPage_));
    if (kind == 2) {
        if (CPXETroubleshootDlg* page = host_->TroubleshootPage()) page->ShowLoginForm();
        LogStatus(L"");
        HideBanner();
        // The warnings were about the server the user leaves.
        pendingWarning_.clear();
        pendingWarningDetail_.clear();
        bannerTimer_.stop();
        // The login form is back, but a logon still runs: its loader stays in the button's place.
        if (work_ == Work::Login)
            if (CPXETroubleshootDlg* page = host_->TroubleshootPage()) page->ShowLoginProgress(true);
    }
    // Back on the troubleshoot page the login state ends, but not under running work: a logon
    // in flight ends it by its own outcome, and an update or a run when it has ended. Ending it
    // now would let a second logon start on a session a worker still has.
    if (work_ == Work::None) {
        Session().EndLogin();
    } else if (work_ != Work::Login) {
        endLoginAfterWork_ = true;
    }
    return 1;
}

std::intptr_t CIMVPXEConfiguratorDlg::OnShowBootTest() {
    currentPage_ = PageIndex::BootTest;
    host_->ShowPage(static_cast<int>(currentPage_));
    LogStatus(L"");
    HideBanner();
    return 1;
}

void CIMVPXEConfiguratorDlg::paintEvent(QPaintEvent* event) {
    if (background_.isNull()) return;
    // Every transparent child repaints the window under it: stretch the picture once per size.
    if (scaledBackground_.size() != size()) scaledBackground_ = background_.scaled(size());
    QPainter painter(this);
    painter.drawPixmap(event->rect(), scaledBackground_, event->rect());
}

void CIMVPXEConfiguratorDlg::keyPressEvent(QKeyEvent* event) {
    // Escape never closes the tool; only the close button does.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CIMVPXEConfiguratorDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && event->position().y() < kDragBandHeight) {
        // The top band acts as the caption: the window manager moves the window where it
        // can, otherwise the window follows the pointer itself.
        if (windowHandle() != nullptr && windowHandle()->startSystemMove()) return;
        dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
        return;
    }
    QDialog::mousePressEvent(event);
}

void CIMVPXEConfiguratorDlg::mouseMoveEvent(QMouseEvent* event) {
    if (dragOffset_ && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - *dragOffset_);
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void CIMVPXEConfiguratorDlg::mouseReleaseEvent(QMouseEvent* event) {
    dragOffset_.reset();
    QDialog::mouseReleaseEvent(event);
}
