#pragma once
// The PXE boot test page: asks the network as a PXE client of each chosen firmware type
// would (Test), or follows the real PXE clients that boot on the network (Watch), and
// shows what came back. Both run on a thread of their own, can be stopped at once, and
// hand their results to the UI thread.

#include <QElapsedTimer>
#include <QPixmap>
#include <QWidget>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "diagnostics/BootReportRows.h"
#include "frontend/MachinePorts.h"
#include "ui/DialogLayout.h"

class CGridListCtrlEx;
class CJpegButton;
class CPictureEx;
class QCheckBox;
class QComboBox;
class QThread;

class CPXEBootTestDlg : public QWidget {
    Q_OBJECT
public:
    enum ControlId {
        IDC_HOME_BUTTON = 1031,
        IDC_HOME_LINK = 1090,
        IDC_BREADCRUMB = 1094,
        IDC_BAND = 1100,
        IDC_PICTURE = 1101,
        IDC_INTERFACE_CAPTION = 1102,
        IDC_INTERFACE = 1103,
        IDC_LEGACY = 1104,
        IDC_UEFI_X86 = 1105,
        IDC_UEFI_X64 = 1106,
        IDC_TEST = 1107,
        IDC_WATCH = 1108,
        IDC_NOTE = 1109,
        IDC_RESULTS_CAPTION = 1110,
        IDC_FIRMWARE_LIST = 1111,
        IDC_ANSWERS_CAPTION = 1112,
        IDC_ANSWERS_LIST = 1113,
        IDC_CLIENTS_LIST = 1114,
        IDC_FIRMWARE_CAPTION = 1115,
        IDC_LOADER = 1130,
    };
    /// Columns after the hidden one.
    enum FirmwareColumn { FwFirmware = 1, FwStatus, FwTftpServer, FwBootFile, FwSizeOrError, FwRemarks };
    enum AnswerColumn { AnFirmware = 1, AnServer, AnKind, AnAddress, AnOption66, AnOption67 };
    enum ClientColumn { ClClient = 1, ClFirmware, ClStatus, ClBootFile, ClBytes, ClRemarks };

    enum class Job { None, Test, Watch };

    static const Ui::DialogTemplate& Template();

    /// mainWindow gets the page's messages (the status banner, Home); the ports make the
    /// probe's link and the watch's capture and list the adapters; they outlive the page.
    CPXEBootTestDlg(QObject* mainWindow, const Frontend::MachinePorts& ports, QWidget* parent = nullptr);
    /// Stops a running test or watch and waits for it.
    ~CPXEBootTestDlg() override;

    /// Fills the interface box with this machine's adapters that are up (not while a job runs).
    void RefreshInterfaces();

    /// What Test, Watch and Stop do.
    void StartTest();
    void StartWatch();
    void Stop();
    Job Running() const { return job_; }

    /// The probe's wait for answers (tests shorten it).
    void SetProbeTimeout(std::chrono::milliseconds timeout) { probeTimeout_ = timeout; }

    QWidget* Control(int id) const { return controls_.Item(id); }
    CGridListCtrlEx* FirmwareList() const { return firmwareList_; }
    CGridListCtrlEx* AnswersList() const { return answersList_; }
    CGridListCtrlEx* ClientsList() const { return clientsList_; }
    /// The timeline of the client in that row of the client list (empty for no such row).
    std::vector<Diagnostics::WatchEventRow> Timeline(int row) const;
    /// Opens the timeline dialog of the client in that row, as a double-click does.
    void ShowTimeline(int row);

    /// What the watch's thread hands over: a client's row and its new events.
    struct ClientUpdate {
        Diagnostics::WatchClientRow row;
        std::vector<Diagnostics::WatchEventRow> events;
    };

signals:
    /// A test or a watch has ended and its results are shown.
    void jobFinished();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class WatchFeed;

    void CreateControls();
    void SetUpList(CGridListCtrlEx* list, const std::vector<std::pair<const wchar_t*, int>>& columns,
                   const wchar_t* emptyText);
    void ShowMode(Job job);
    void BeginJob(Job job);
    void EndJob();
    void ShowProbeReport(const Diagnostics::BootProbeReport& report, const std::wstring& interfaceName);
    void ShowWatchReport(const Diagnostics::BootWatchReport& report, const std::wstring& interfaceName);
    void ApplyWatchUpdates();
    void ApplyClientUpdate(ClientUpdate&& update);
    void ShowError(const std::wstring& text);
    void ShowStatus(int kind, const std::wstring& text);
    void Log(int line, const std::wstring& text) const;
    void SetNote(const std::wstring& text);
    std::vector<Dhcp::BootMode> CheckedModes() const;

    QObject* mainWindow_;
    const Frontend::MachinePorts& ports_;
    Ui::DialogControls controls_;
    QComboBox* interfaceBox_ = nullptr;
    QCheckBox* legacy_ = nullptr;
    QCheckBox* uefiX86_ = nullptr;
    QCheckBox* uefiX64_ = nullptr;
    CJpegButton* testButton_ = nullptr;
    CJpegButton* watchButton_ = nullptr;
    CPictureEx* loader_ = nullptr;
    CGridListCtrlEx* firmwareList_ = nullptr;
    CGridListCtrlEx* answersList_ = nullptr;
    CGridListCtrlEx* clientsList_ = nullptr;
    QPixmap background_;

    Job job_ = Job::None;
    QElapsedTimer jobClock_;  ///< since the running job started
    QThread* worker_ = nullptr;
    std::stop_source stop_;
    std::unique_ptr<WatchFeed> feed_;
    std::chrono::milliseconds probeTimeout_{5000};
    bool bannerShown_ = false;  ///< the banner holds this page's message
    std::wstring runningInterface_;

    struct ClientEntry {
        Diagnostics::WatchClientRow row;
        std::deque<Diagnostics::WatchEventRow> events;
    };
    std::vector<ClientEntry> clients_;         ///< in the order first seen, one per list row
    std::map<std::wstring, int> clientIndex_;  ///< by MAC
};
