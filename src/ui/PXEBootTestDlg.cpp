/*
 * Runs one job at a time for the page, a PXE probe or a passive watch, on a worker thread and
 * shows its results in lists on the window's thread. BeginJob locks the inputs and turns the
 * pressed button into Stop. The worker queues its report back as a call to ShowProbeReport or
 * ShowWatchReport, and both go through EndJob, which joins the worker and unlocks the page. During
 * a watch the worker also fills a WatchFeed, which gathers updates under a mutex until
 * ApplyWatchUpdates takes them. Widgets, job_ and clients_ belong to the window's thread; the feed
 * and the stop state are what the two threads share.
 */
#include "ui/PXEBootTestDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QThread>
#include <mutex>

#include "controls/ColorRef.h"
#include "controls/ControlFonts.h"
#include "controls/GridListCtrlEx.h"
#include "controls/JpegButton.h"
#include "controls/JpegFrame.h"
#include "controls/PictureEx.h"
#include "controls/PictureFiles.h"
#include "controls/StatusIcons.h"
#include "controls/TransparentStatic.h"
#include "controls/WindowMessages.h"
#include "foundation/LogWrapper.h"
#include "frontend/PxeBootTest.h"
#include "ui/BootTimelineDlg.h"
#include "ui/WindowLogTexts.h"

using namespace Diagnostics;

using namespace Ui::LogTexts;

namespace {

using Controls::MakeColorRef;
using Ui::ControlClass;
using Ui::DialogControl;

constexpr wchar_t kUnitName[] = L"PXEBootTestDlg";
constexpr Controls::ColorRef kLinkColor = MakeColorRef(66, 141, 222);
constexpr wchar_t kIdleNote[] =
    L"Test asks the network as a PXE client of each checked firmware type would. Watch follows the PXE clients "
    L"that boot on this network, without sending anything, until Stop.";
constexpr wchar_t kTestEmptyText[] = L"Click \"Test\" to ask the network as a PXE client would.";
constexpr wchar_t kClientsEmptyText[] = L"Click \"Watch\" and start a PXE client on this network.";
// The verdict list's icon for an attempt still under way (a blue circle with three dots).
constexpr int kInProgressIcon = 4;
// A press of a job's button this soon after it started the job is the same hurried click.
constexpr qint64 kStopAfterStartMs = 400;
// How many events a client's timeline keeps, as the watch itself does.
constexpr std::size_t kMaxTimelineEvents = BootWatchLimits{}.maxEventsPerClient;

// Template 108: 501 x 333 dialog units, as the other pages. The breadcrumb, the band with
// the interface, the firmware types and the two buttons, then the results: the firmware
// list over the answers list after a test, the client list after a watch.
constexpr DialogControl kControls[] = {
    {CPXEBootTestDlg::IDC_HOME_BUTTON, {8, 6, 11, 11}, ControlClass::JpegButton},
    {CPXEBootTestDlg::IDC_HOME_LINK, {23, 8, 22, 10}, ControlClass::TransparentStatic2, "Home"},
    {CPXEBootTestDlg::IDC_BREADCRUMB, {46, 8, 160, 10}, ControlClass::TransparentStatic2, "> Test PXE Boot"},
    {CPXEBootTestDlg::IDC_BAND, {8, 22, 485, 54}, ControlClass::JpegFrame},
    {CPXEBootTestDlg::IDC_PICTURE, {16, 34, 28, 28}, ControlClass::JpegFrame},
    {CPXEBootTestDlg::IDC_INTERFACE_CAPTION, {54, 30, 40, 10}, ControlClass::TransparentStatic2, "Interface"},
    {CPXEBootTestDlg::IDC_INTERFACE, {94, 27, 96, 14}, ControlClass::ComboBox},
    {CPXEBootTestDlg::IDC_FIRMWARE_CAPTION, {202, 30, 40, 10}, ControlClass::TransparentStatic2, "Firmware"},
    {CPXEBootTestDlg::IDC_LEGACY, {240, 28, 56, 12}, ControlClass::CheckBox, "Legacy BIOS"},
    {CPXEBootTestDlg::IDC_UEFI_X86, {298, 28, 48, 12}, ControlClass::CheckBox, "UEFI x86"},
    {CPXEBootTestDlg::IDC_UEFI_X64, {348, 28, 48, 12}, ControlClass::CheckBox, "UEFI x64"},
    {CPXEBootTestDlg::IDC_NOTE, {54, 48, 324, 22}, ControlClass::TransparentStatic2},
    {CPXEBootTestDlg::IDC_LOADER, {386, 49, 20, 20}, ControlClass::PictureEx},
    {CPXEBootTestDlg::IDC_TEST, {410, 27, 76, 18}, ControlClass::JpegButton},
    {CPXEBootTestDlg::IDC_WATCH, {410, 51, 76, 18}, ControlClass::JpegButton},
    {CPXEBootTestDlg::IDC_RESULTS_CAPTION, {8, 82, 300, 10}, ControlClass::TransparentStatic2, "Firmware Types"},
    {CPXEBootTestDlg::IDC_FIRMWARE_LIST, {8, 94, 485, 90}, ControlClass::GridList},
    {CPXEBootTestDlg::IDC_ANSWERS_CAPTION, {8, 190, 300, 10}, ControlClass::TransparentStatic2, "Answers Received"},
    {CPXEBootTestDlg::IDC_ANSWERS_LIST, {8, 202, 485, 126}, ControlClass::GridList},
    {CPXEBootTestDlg::IDC_CLIENTS_LIST, {8, 94, 485, 234}, ControlClass::GridList},
};

// A settled verdict's enum value is used directly as its icon index, so the order of VerdictKind
// and the order of the verdict image list must stay in step. None has no verdict icon and is
// mapped to the in-progress one.
int IconOf(VerdictKind kind) { return kind == VerdictKind::None ? kInProgressIcon : static_cast<int>(kind); }

std::wstring FirmwareName(Dhcp::BootMode mode) { return std::wstring(Dhcp::BootModeFirmwareName(mode)); }

// The separator goes before each name but the first, so no modes give an empty string and one mode
// gives its bare name.
std::wstring Joined(const std::vector<Dhcp::BootMode>& modes) {
    std::wstring text;
    for (const auto mode : modes) text += (text.empty() ? L"" : L", ") + FirmwareName(mode);
    return text;
}

/// The command line's words for the banner: a capital first letter and a full stop.
std::wstring Sentence(std::wstring text) {
    // Only ASCII a to z is shifted; a digit, a capital or an accented letter stays as it is. For
    // example "no reply" becomes "No reply.", and empty text stays empty because both steps check
    // for it.
    if (!text.empty() && text[0] >= L'a' && text[0] <= L'z') text[0] = static_cast<wchar_t>(text[0] - L'a' + L'A');
    if (!text.empty() && text.back() != L'.') text += L'.';
    return text;
}

}  // namespace

/// Hears the watch on its thread and hands the clients' rows and new events to the page:
/// what arrives while the page is busy is gathered and applied in one go.
class CPXEBootTestDlg::WatchFeed final : public BootWatchSink {
public:
    explicit WatchFeed(CPXEBootTestDlg* page) : page_(page) {}

    // The row is rebuilt from the client's current state, so the latest one wins, while events
    // pile up in order. Ten events between two visits of the page give one row and ten timeline
    // entries.
    void OnEvent(const BootWatchClient& client, const BootWatchEvent& event) override {
        std::lock_guard<std::mutex> lock(mutex_);
        ClientUpdate& update = Pending(client);
        update.row = MakeWatchClientRow(client);
        update.events.push_back(MakeWatchEventRow(event));
        Schedule();
    }

    // A verdict changes the client's row but adds nothing to its timeline.
    void OnVerdict(const BootWatchClient& client) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Pending(client).row = MakeWatchClientRow(client);
        Schedule();
    }

    /// The updates gathered since the last call, in the order their clients first appeared.
    std::vector<ClientUpdate> Take() {
        // The list, its index and the flag are reset under one lock. index_ holds positions in
        // pending_, so a stale index would point past the emptied list; and a flag left set would
        // keep the next update from queuing a call, leaving it to wait in the feed.
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<ClientUpdate> taken = std::move(pending_);
        pending_.clear();
        index_.clear();
        scheduled_ = false;
        return taken;
    }

private:
    // The caller must hold mutex_. The returned reference is good only until the next call, which
    // may grow pending_ and move its elements.
    ClientUpdate& Pending(const BootWatchClient& client) {
        const std::wstring mac = MakeWatchClientRow(client).mac;
        // The size before the append is the new entry's position. With two clients pending, a
        // third address is stored as 2 and the entry appended next lands there; an address already
        // known keeps its old position and nothing is appended.
        const auto [at, added] = index_.emplace(mac, pending_.size());
        if (added) pending_.emplace_back();
        return pending_[at->second];
    }

    // The caller must hold mutex_. At most one call is requested per Take: if fifty events arrive
    // while the page is busy, the first queues ApplyWatchUpdates and the other forty-nine only add
    // to pending_.
    void Schedule() {
        if (scheduled_) return;
        scheduled_ = true;
        // The queued call captures the page and not the feed, so it stays valid when EndJob has
        // already destroyed the feed. Passing the page as the context makes Qt run the call on the
        // page's thread and drop it if the page is gone.
        CPXEBootTestDlg* page = page_;
        QMetaObject::invokeMethod(
            page, [page] { page->ApplyWatchUpdates(); }, Qt::QueuedConnection);
    }

    CPXEBootTestDlg* page_;
    std::mutex mutex_;
    std::vector<ClientUpdate> pending_;
    std::map<std::wstring, std::size_t> index_;
    bool scheduled_ = false;
};

// Built on first use and kept for the life of the program, so the returned reference stays valid.
const Ui::DialogTemplate& CPXEBootTestDlg::Template() {
    static const Ui::DialogTemplate dialog{108, {501, 333}, kControls};
    return dialog;
}

// The order matters: the template's controls must exist before CreateControls looks them up by id,
// and ShowMode and RefreshInterfaces use the pointers that CreateControls stores.
CPXEBootTestDlg::CPXEBootTestDlg(QObject* mainWindow, const Frontend::MachinePorts& ports, QWidget* parent)
    : QWidget(parent), mainWindow_(mainWindow), ports_(ports) {
    resize(Template().PixelSize());
    setFont(Controls::ToQFont(Controls::DialogLogFont()));
    if (auto data = Controls::ReadPictureFile(L"Images\\images-skyBluePlain.png")) background_.loadFromData(*data);
    controls_.Create(Template(), this);
    CreateControls();
    ShowMode(Job::Test);
    RefreshInterfaces();
}

// The worker calls back through this object and writes to its feed, so it has to end before any
// member goes. The stop request comes first to cut the wait short; closing the page blocks until
// the running probe or watch has returned. A report still queued by then is dropped by Qt along
// with the page.
CPXEBootTestDlg::~CPXEBootTestDlg() {
    if (worker_ != nullptr) {
        stop_.request_stop();
        worker_->wait();
        delete worker_;
    }
    if (loader_ != nullptr) loader_->StopAnimation();
}

void CPXEBootTestDlg::CreateControls() {
    auto* home = controls_.Get<CJpegButton>(IDC_HOME_BUTTON);
    home->SetImages(L"Images\\home.png", L"Images\\home.png", L"");
    const auto goHome = [this] { Controls::PostPxeMessage(mainWindow_, WM_PXE_SHOW_TROUBLESHOOT, 1); };
    connect(home, &CJpegButton::clicked, this, goHome);
    auto* homeLink = controls_.Get<CTransparentStatic2>(IDC_HOME_LINK);
    homeLink->textColor = kLinkColor;
    homeLink->cursor = QCursor(Qt::PointingHandCursor);
    connect(homeLink, &CTransparentStatic2::clicked, this, goHome);

    controls_.Get<CJpegFrame>(IDC_BAND)->SetImage(L"Images\\BkContainer.png", L"", 0xFF000000);
    controls_.Get<CJpegFrame>(IDC_PICTURE)->SetImage(L"Images\\computer.png", L"", 0xFF000000);
    for (int id : {IDC_INTERFACE_CAPTION, IDC_FIRMWARE_CAPTION})
        controls_.Get<CTransparentStatic2>(id)->SetFontStyle(Controls::kFontWeightBold, L"Lato");
    for (int id : {IDC_RESULTS_CAPTION, IDC_ANSWERS_CAPTION})
        controls_.Get<CTransparentStatic2>(id)->SetFontStyle(Controls::kFontWeightSemiBold);
    auto* note = controls_.Get<CTransparentStatic2>(IDC_NOTE);
    note->SetFontStyle(Controls::kFontWeightNormal, L"Lato");
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetNote(kIdleNote);

    interfaceBox_ = controls_.Get<QComboBox>(IDC_INTERFACE);
    interfaceBox_->setEditable(false);
    legacy_ = controls_.Get<QCheckBox>(IDC_LEGACY);
    uefiX86_ = controls_.Get<QCheckBox>(IDC_UEFI_X86);
    uefiX64_ = controls_.Get<QCheckBox>(IDC_UEFI_X64);
    for (QCheckBox* box : {legacy_, uefiX86_, uefiX64_}) box->setChecked(true);

    testButton_ = controls_.Get<CJpegButton>(IDC_TEST);
    watchButton_ = controls_.Get<CJpegButton>(IDC_WATCH);
    for (CJpegButton* button : {testButton_, watchButton_}) button->SetWhiteText();
    testButton_->SetImages(L"Images\\login_btn.png", L"Images\\login_btn.png", L"Test");
    watchButton_->SetImages(L"Images\\login_btn.png", L"Images\\login_btn.png", L"Watch");
    // The button that started a job stops it; a hurried double-click only starts it.
    const auto press = [this](Job job) {
        // When idle, a press starts the button's own job. While a job runs, only the button that
        // started it counts, and only after the delay: a second click at 150 ms is ignored, one at
        // 900 ms stops the job. A start that was refused leaves job_ at None, so the next click
        // tries again.
        if (job_ == Job::None) {
            job == Job::Test ? StartTest() : StartWatch();
        } else if (job_ == job && jobClock_.elapsed() >= kStopAfterStartMs) {
            Stop();
        }
    };
    connect(testButton_, &CJpegButton::clicked, this, [press] { press(Job::Test); });
    connect(watchButton_, &CJpegButton::clicked, this, [press] { press(Job::Watch); });

    loader_ = controls_.Get<CPictureEx>(IDC_LOADER);
    loader_->LoadAnimation(L"Images\\loader.gif");
    loader_->SetBackground(MakeColorRef(255, 255, 255));
    loader_->hide();

    firmwareList_ = controls_.Get<CGridListCtrlEx>(IDC_FIRMWARE_LIST);
    answersList_ = controls_.Get<CGridListCtrlEx>(IDC_ANSWERS_LIST);
    clientsList_ = controls_.Get<CGridListCtrlEx>(IDC_CLIENTS_LIST);
    // Designed widths in pixels, scaled together to each list's width.
    SetUpList(firmwareList_,
              {{L"Firmware", 90},
               {L"Status", 90},
               {L"TFTP Server", 100},
               {L"Boot File", 150},
               {L"Size / Error", 110},
               {L"Remarks", 330}},
              kTestEmptyText);
    SetUpList(answersList_,
              {{L"Firmware", 90},
               {L"Server", 110},
               {L"Kind", 170},
               {L"Offered Address", 120},
               {L"Option 66", 120},
               {L"Option 67", 170}},
              L"No answers yet.");
    SetUpList(clientsList_,
              {{L"Client", 125},
               {L"Firmware", 105},
               {L"Status", 100},
               {L"Boot File", 150},
               {L"Bytes", 65},
               {L"Remarks", 335}},
              kClientsEmptyText);
    // Clicks in this list come back to the page as WM_PXE_GRID_CLICK, which event() turns into a
    // timeline window.
    clientsList_->SetOwner(this);
}

void CPXEBootTestDlg::SetUpList(CGridListCtrlEx* list, const std::vector<std::pair<const wchar_t*, int>>& columns,
                                const wchar_t* emptyText) {
    list->SetImageList(Controls::VerdictIconList());
    list->SetCellMargin(1.8);
    auto* rows = new CGridRowTraitXP;
    rows->SetAltRowColors(true, MakeColorRef(0, 0, 0), MakeColorRef(246, 250, 255));
    list->SetDefaultRowTrait(rows);
    list->EnableVisualStyles(true);
    // The hidden label column takes index 0, which is why the visible ones are numbered from 1.
    // The order of the titles passed in must match the Fw, An and Cl column constants used to fill
    // the cells, or text lands under the wrong heading.
    list->InsertHiddenLabelColumn();
    int column = 1;
    for (const auto& [title, width] : columns)
        list->InsertColumnTrait(column++, title, CGridListCtrlEx::kFormatLeft, width, new CGridColumnTraitText);
    // Has to follow the last insertion, since the widths are shared out over all columns. The
    // firmware list's widths add up to 870, so its 90 wide Firmware column gets roughly a tenth of
    // the list.
    list->FitColumnsToWidth();
    list->SetEmptyMarkupText(emptyText);
}

// The client list covers the same area as the two test lists and the caption between them, so
// exactly one of the two sets may be visible. Switching only hides: the rows of the other job stay
// until that job is started again.
void CPXEBootTestDlg::ShowMode(Job job) {
    const bool watch = job == Job::Watch;
    controls_.Get<CTransparentStatic2>(IDC_RESULTS_CAPTION)->SetText(watch ? L"PXE Clients" : L"Firmware Types");
    for (int id : {IDC_FIRMWARE_LIST, IDC_ANSWERS_CAPTION, IDC_ANSWERS_LIST}) Control(id)->setVisible(!watch);
    clientsList_->setVisible(watch);
}

// Runs at construction and at each show of the page. During a job it leaves the box alone, so the
// selection keeps naming the interface in use.
void CPXEBootTestDlg::RefreshInterfaces() {
    if (job_ != Job::None || !ports_.adapters) return;
    const QString current = interfaceBox_->currentText();
    interfaceBox_->clear();
    for (const std::wstring& name : Frontend::UpInterfaceNames(*ports_.adapters))
        interfaceBox_->addItem(QString::fromStdWString(name));
    // The selection is kept by name, not by position: if eth1 was chosen and a new eth0 now
    // precedes it, eth1 stays chosen at index 1. A name that has gone falls back to the first
    // entry. With no entries the index is -1 and the text empty, which StartTest and StartWatch
    // refuse.
    const int keep = interfaceBox_->findText(current);
    interfaceBox_->setCurrentIndex(keep >= 0 ? keep : (interfaceBox_->count() > 0 ? 0 : -1));
}

std::vector<Dhcp::BootMode> CPXEBootTestDlg::CheckedModes() const {
    std::vector<Dhcp::BootMode> modes;
    if (legacy_->isChecked()) modes.push_back(Dhcp::BootMode::Legacy);
    if (uefiX86_->isChecked()) modes.push_back(Dhcp::BootMode::UefiX86);
    if (uefiX64_->isChecked()) modes.push_back(Dhcp::BootMode::UefiX64);
    return modes;
}

void CPXEBootTestDlg::Log(int line, const std::wstring& text) const { PrintLog(kUnitLine, kUnitName, line, text); }

void CPXEBootTestDlg::SetNote(const std::wstring& text) { controls_.Get<CTransparentStatic2>(IDC_NOTE)->SetText(text); }

void CPXEBootTestDlg::ShowStatus(int kind, const std::wstring& text) {
    Controls::SendPxeMessage(mainWindow_, WM_PXE_STATUS, kind, 0, QString::fromStdWString(text));
}

// Sets bannerShown_ so that the next BeginJob takes the message down again.
void CPXEBootTestDlg::ShowError(const std::wstring& text) {
    PrintErrorLog(kUnitLine, kUnitName, __LINE__, text);
    ShowStatus(static_cast<int>(StatusKind::Error), text);
    bannerShown_ = true;
}

// To be called only when idle and after all checks have passed, because from here only EndJob
// gives the controls back. The caller then creates the worker, whose report leads to EndJob.
void CPXEBootTestDlg::BeginJob(Job job) {
    job_ = job;
    jobClock_.start();
    // A stop source cannot be reset once stop was requested. Without a new one, the job after a
    // stopped one would begin with its token already set.
    stop_ = std::stop_source();
    // Hides only a banner that this page raised, so a message from elsewhere in the window is not
    // wiped by starting a job.
    if (bannerShown_) {
        ShowStatus(static_cast<int>(StatusKind::Hide), L"");
        bannerShown_ = false;
    }
    ShowMode(job);
    for (QWidget* w : std::initializer_list<QWidget*>{interfaceBox_, legacy_, uefiX86_, uefiX64_}) w->setEnabled(false);
    CJpegButton* running = job == Job::Test ? testButton_ : watchButton_;
    CJpegButton* other = job == Job::Test ? watchButton_ : testButton_;
    running->SetImages(L"Images\\login_btn.png", L"Images\\login_btn.png", L"Stop");
    other->setEnabled(false);
    loader_->show();
    loader_->StartAnimation();
}

// Runs on the window's thread, called from the report handlers. Queuing the report is the worker's
// last step, so the wait here is short.
void CPXEBootTestDlg::EndJob() {
    if (worker_ != nullptr) {
        worker_->wait();
        delete worker_;
        worker_ = nullptr;
    }
    // Must come after the wait: the worker holds a plain pointer to the feed.
    feed_.reset();
    job_ = Job::None;
    loader_->StopAnimation();
    loader_->hide();
    testButton_->SetImages(L"Images\\login_btn.png", L"Images\\login_btn.png", L"Test");
    watchButton_->SetImages(L"Images\\login_btn.png", L"Images\\login_btn.png", L"Watch");
    // Includes both job buttons: BeginJob disabled the other one, and Stop may have disabled the
    // running one.
    for (QWidget* w :
         std::initializer_list<QWidget*>{interfaceBox_, legacy_, uefiX86_, uefiX64_, testButton_, watchButton_})
        w->setEnabled(true);
    update();
    // Emitted last, so a directly connected slot finds job_ at None and the controls enabled.
    emit jobFinished();
}

// Every check comes before BeginJob, so a refusal leaves the page idle with the earlier results
// still in the lists and nothing to undo.
void CPXEBootTestDlg::StartTest() {
    if (job_ != Job::None) return;
    const std::wstring interfaceName = interfaceBox_->currentText().toStdWString();
    const std::vector<Dhcp::BootMode> modes = CheckedModes();
    Log(__LINE__, L"Test PXE Boot: Test on " + interfaceName + L" for " + Joined(modes));
    if (interfaceName.empty()) {
        ShowError(L"No network interface is up on this machine: there is nothing to test on.");
        return;
    }
    if (!ports_.probeLinks) {
        ShowError(L"This window cannot test PXE boot: it has no packet link.");
        return;
    }
    if (modes.empty()) {
        // This is a warning rather than an error, so it does not go through ShowError and has to
        // set bannerShown_ itself.
        ShowStatus(static_cast<int>(StatusKind::Warning), L"Select at least one firmware type to test.");
        bannerShown_ = true;
        return;
    }
    BeginJob(Job::Test);
    firmwareList_->DeleteAllItems();
    answersList_->DeleteAllItems();
    firmwareList_->SetEmptyMarkupText(L"Asking the network...");
    // The figure is twice the timeout, converted from milliseconds by whole-number division: 5000
    // gives 10 seconds, while 1250 gives 2 because the half second is cut off.
    SetNote(L"Testing " + interfaceName + L" as a PXE client of " + std::to_wstring(modes.size()) +
            L" firmware type(s) would boot; the test takes up to " + std::to_wstring(2 * probeTimeout_.count() / 1000) +
            L" seconds.");
    // Kept for the report handler, which names the interface in its texts. It cannot change under
    // a running job, since both start methods return early unless job_ is None.
    runningInterface_ = interfaceName;

    BootProbeRequest request;
    request.interfaceName = interfaceName;
    request.modes = modes;
    request.timeout = probeTimeout_;
    // The link is obtained on the window's thread and then shared with the worker, whose copy of
    // the pointer keeps it alive for as long as the probe runs.
    std::shared_ptr<Platform::DhcpProbe> link = ports_.probeLinks();
    const std::stop_token stop = stop_.get_token();
    // Only the probe itself runs on the worker; no widget may be touched here. The report is moved
    // into a queued call, so ShowProbeReport gets its own data and runs on the page's thread.
    worker_ = QThread::create([this, link, request, stop] {
        BootProbeReport report = RunBootProbe(*link, request, stop);
        QMetaObject::invokeMethod(
            this, [this, report = std::move(report)] { ShowProbeReport(report, runningInterface_); },
            Qt::QueuedConnection);
    });
    worker_->start();
}

// Follows the same pattern as StartTest, but needs a frame capture instead of a probe link and
// does not look at the firmware boxes.
void CPXEBootTestDlg::StartWatch() {
    if (job_ != Job::None) return;
    const std::wstring interfaceName = interfaceBox_->currentText().toStdWString();
    Log(__LINE__, L"Test PXE Boot: Watch on " + interfaceName);
    if (interfaceName.empty()) {
        ShowError(L"No network interface is up on this machine: there is nothing to watch.");
        return;
    }
    if (!ports_.frameCaptures) {
        ShowError(L"This window cannot watch PXE boots: it has no packet capture.");
        return;
    }
    BeginJob(Job::Watch);
    // clients_, clientIndex_ and the list's rows share one numbering, so they are emptied
    // together; clearing only some of them would make ApplyClientUpdate write to wrong or absent
    // rows.
    clients_.clear();
    clientIndex_.clear();
    clientsList_->DeleteAllItems();
    clientsList_->SetEmptyMarkupText(L"Watching: start a PXE client on this network.");
    SetNote(L"Watching " + interfaceName + L" for PXE clients that boot, without sending anything. Stop ends it.");
    runningInterface_ = interfaceName;

    BootWatchRequest request;
    request.interfaceName = interfaceName;
    // Must exist before the worker starts and outlive it. The page keeps ownership, and EndJob
    // destroys the feed once the worker has been joined.
    feed_ = std::make_unique<WatchFeed>(this);
    WatchFeed* feed = feed_.get();
    std::shared_ptr<Platform::FrameCapture> capture = ports_.frameCaptures();
    const std::stop_token stop = stop_.get_token();
    worker_ = QThread::create([this, capture, request, feed, stop] {
        BootWatchReport report = RunBootWatch(*capture, request, *feed, stop);
        QMetaObject::invokeMethod(
            this, [this, report = std::move(report)] { ShowWatchReport(report, runningInterface_); },
            Qt::QueuedConnection);
    });
    worker_->start();
}

// Only asks the worker to stop. The page stays in its job, with the button greyed out, until the
// report arrives and EndJob runs. The second condition makes a repeated call do nothing.
void CPXEBootTestDlg::Stop() {
    if (job_ == Job::None || stop_.stop_requested()) return;
    Log(__LINE__, std::wstring(L"Test PXE Boot: Stop ") + (job_ == Job::Test ? L"Test" : L"Watch"));
    stop_.request_stop();
    (job_ == Job::Test ? testButton_ : watchButton_)->setEnabled(false);
}

void CPXEBootTestDlg::ShowProbeReport(const BootProbeReport& report, const std::wstring& interfaceName) {
    // A cancelled probe is not a failure: whatever verdicts and answers it had gathered are still
    // shown. Any other nonzero code takes the error path and adds no rows.
    const bool stopped = report.code == Platform::kErrorCancelled;
    if (report.code != 0 && !stopped) {
        // On this path the job ends before the error is shown, so jobFinished is emitted before
        // the banner appears.
        EndJob();
        firmwareList_->SetEmptyMarkupText(kTestEmptyText);
        SetNote(kIdleNote);
        ShowError(Sentence(Frontend::BootJobFailureText(Frontend::BootJob::Probe, report.code, interfaceName)));
        return;
    }
    for (const FirmwareVerdict& verdict : report.firmware) {
        const ProbeFirmwareRow row = MakeProbeFirmwareRow(verdict);
        // The text given here is the row's hidden label; the visible Firmware cell is filled
        // separately below.
        const int item = firmwareList_->InsertItem(firmwareList_->GetItemCount(), FirmwareName(row.mode));
        firmwareList_->SetItemText(item, FwFirmware, FirmwareName(row.mode));
        firmwareList_->SetItemText(item, FwStatus, row.status);
        firmwareList_->SetCellImage(item, FwStatus, IconOf(row.kind));
        firmwareList_->SetItemText(item, FwTftpServer, row.tftpServer);
        firmwareList_->SetItemText(item, FwBootFile, row.bootFile);
        firmwareList_->SetItemText(item, FwSizeOrError, row.sizeOrError);
        firmwareList_->SetItemText(item, FwRemarks, row.remarks);
        Log(__LINE__, FirmwareName(row.mode) + L": " + row.status + L": " + row.remarks);
    }
    for (const BootProbeAnswer& answer : report.answers) {
        const ProbeAnswerRow row = MakeProbeAnswerRow(answer);
        const int item = answersList_->InsertItem(answersList_->GetItemCount(), row.server);
        answersList_->SetItemText(item, AnFirmware, FirmwareName(row.mode));
        answersList_->SetItemText(item, AnServer, row.server);
        answersList_->SetItemText(item, AnKind, row.kind);
        answersList_->SetItemText(item, AnAddress, row.address.empty() ? L"-" : row.address);
        answersList_->SetItemText(item, AnOption66, row.option66);
        answersList_->SetItemText(item, AnOption67, row.option67);
    }
    std::wstring note =
        stopped ? L"The test on " + interfaceName + L" was stopped; " : L"Tested " + interfaceName + L": ";
    // With three answers listed and two left out, the finished note reads "Tested eth0: 3
    // answer(s) received, 2 more not shown."
    note += std::to_wstring(report.answers.size()) + L" answer(s) received";
    if (report.answersNotShown != 0) note += L", " + std::to_wstring(report.answersNotShown) + L" more not shown";
    note += L".";
    // These texts are set whatever the result, since they only matter for a list that has no rows.
    firmwareList_->SetEmptyMarkupText(stopped ? L"The test was stopped before its verdicts." : kTestEmptyText);
    answersList_->SetEmptyMarkupText(stopped ? L"No answer came before the stop." : L"No DHCP server answered.");
    SetNote(note);
    Log(__LINE__, note);
    EndJob();
}

// Runs from the feed's queued call and once more from ShowWatchReport. After EndJob there is no
// feed to read, hence the check.
void CPXEBootTestDlg::ApplyWatchUpdates() {
    if (!feed_) return;
    // Take releases the feed's lock before the first row is drawn, so the worker is not held up by
    // the list.
    for (ClientUpdate& update : feed_->Take()) ApplyClientUpdate(std::move(update));
}

void CPXEBootTestDlg::ApplyClientUpdate(ClientUpdate&& update) {
    // A client's number is both its index in clients_ and its row in the list. With two clients
    // known, a new address gets 2 and is appended in both places; a known address keeps its
    // number. Sorting or removing rows would break this link.
    const auto [at, added] = clientIndex_.emplace(update.row.mac, static_cast<int>(clients_.size()));
    if (added) {
        clients_.push_back(ClientEntry{});
        clientsList_->InsertItem(clientsList_->GetItemCount(), update.row.mac);
        Log(__LINE__, L"Test PXE Boot: PXE client " + update.row.mac);
    }
    const int row = at->second;
    ClientEntry& entry = clients_[static_cast<std::size_t>(row)];
    // Has to be worked out before the stored row is overwritten. It is true only on the step from
    // no verdict to a verdict, so further updates of a judged client are not logged again, while a
    // client that goes back to None and is judged anew is.
    const bool judged = entry.row.kind == VerdictKind::None && update.row.kind != VerdictKind::None;
    entry.row = update.row;
    // New events go to the back and the surplus is then taken off the front, so a full timeline
    // that gets three more loses its three oldest.
    for (auto& event : update.events) entry.events.push_back(std::move(event));
    while (entry.events.size() > kMaxTimelineEvents) entry.events.pop_front();
    const WatchClientRow& r = entry.row;
    clientsList_->SetItemText(row, ClClient, r.mac);
    clientsList_->SetItemText(row, ClFirmware, FirmwareName(r.mode));
    clientsList_->SetItemText(row, ClStatus, r.status);
    clientsList_->SetCellImage(row, ClStatus, IconOf(r.kind));
    clientsList_->SetItemText(row, ClBootFile, r.bootFile);
    clientsList_->SetItemText(row, ClBytes, r.bytes);
    clientsList_->SetItemText(row, ClRemarks, r.remarks);
    if (judged) Log(__LINE__, r.mac + L": " + r.status + L": " + r.remarks);
}

// Any nonzero code is a failure here, kErrorCancelled included, unlike in ShowProbeReport. Rows
// already in the list stay, but updates still waiting in the feed are dropped with it.
void CPXEBootTestDlg::ShowWatchReport(const BootWatchReport& report, const std::wstring& interfaceName) {
    if (report.code != 0) {
        EndJob();
        clientsList_->SetEmptyMarkupText(kClientsEmptyText);
        SetNote(kIdleNote);
        ShowError(Sentence(Frontend::BootJobFailureText(Frontend::BootJob::Watch, report.code, interfaceName)));
        return;
    }
    // The feed is emptied before the report is applied; the other way round, older rows would
    // overwrite the final ones.
    ApplyWatchUpdates();
    // The end judges every attempt still open: the report's rows are the last word, and
    // its timelines are whole.
    for (const BootWatchClient& client : report.clients) {
        ClientUpdate update{MakeWatchClientRow(client), {}};
        const auto known = clientIndex_.find(update.row.mac);
        // The report brings the full timeline, so the events gathered live are removed first.
        // Otherwise a client with five events would show ten. A client that is listed but not in
        // the report keeps its last live row and events.
        if (known != clientIndex_.end()) clients_[static_cast<std::size_t>(known->second)].events.clear();
        for (const auto& event : client.events) update.events.push_back(MakeWatchEventRow(event));
        ApplyClientUpdate(std::move(update));
    }
    std::wstring note =
        L"Watched " + interfaceName + L": " + std::to_wstring(report.clients.size()) + L" PXE client(s) seen.";
    if (report.droppedClients != 0)
        note += L" " + std::to_wstring(report.droppedClients) + L" less active one(s) were dropped to stay small.";
    clientsList_->SetEmptyMarkupText(L"No PXE client booted while the watch ran.");
    SetNote(note);
    Log(__LINE__, note);
    EndJob();
}

// Returns a copy, so an open timeline does not change while the watch goes on. A row out of range
// gives an empty one.
std::vector<WatchEventRow> CPXEBootTestDlg::Timeline(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= clients_.size()) return {};
    const auto& events = clients_[static_cast<std::size_t>(row)].events;
    return std::vector<WatchEventRow>(events.begin(), events.end());
}

void CPXEBootTestDlg::ShowTimeline(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= clients_.size()) return;
    const WatchClientRow& client = clients_[static_cast<std::size_t>(row)].row;
    Log(__LINE__, L"Test PXE Boot: timeline of " + client.mac);
    CBootTimelineDlg dialog(client.mac + L"  " + FirmwareName(client.mode) + L"  " + client.status, Timeline(row),
                            window());
    // exec() runs its own event loop, in which watch updates can still arrive and make clients_
    // grow and move. The client reference above must therefore not be used after this call.
    dialog.exec();
}

bool CPXEBootTestDlg::event(QEvent* event) {
    // The message number serves as the Qt event type, which is what makes the cast below valid.
    // wParam carries the clicked row, and ShowTimeline ignores one that is out of range.
    if (static_cast<int>(event->type()) == WM_PXE_GRID_CLICK) {
        auto* message = static_cast<Controls::PxeMessageEvent*>(event);
        ShowTimeline(static_cast<int>(message->wParam()));
        message->setResult(0);
        return true;
    }
    return QWidget::event(event);
}

void CPXEBootTestDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The picture is stretched to the page's size; if it could not be loaded, nothing is painted.
    if (!background_.isNull()) painter.drawPixmap(QRect(0, 0, width(), height()), background_);
}

void CPXEBootTestDlg::showEvent(QShowEvent* event) {
    // Picks up interfaces that came up or went down while the page was hidden.
    RefreshInterfaces();
    QWidget::showEvent(event);
}
