#pragma once
// The scope list page: every scope of the DHCP server the user is logged on to with
// its PXE boot configuration, a summary of the login, and the way into the update
// dialog for one scope.

#include <QPixmap>
#include <QWidget>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/GridListCtrlEx.h"
#include "dhcp/BootConfiguration.h"
#include "dhcp/DhcpSession.h"

class CTransparentStatic2;
class ScopeListHost;

/// Page 0 of the main window's page host. The page host creates it once and keeps it;
/// its rows and summary change only through RefreshScopeList.
class CPXEScopeListDlg : public QWidget {
    Q_OBJECT
public:
    /// Control ids of the page's template.
    enum ControlId {
        IDC_SCOPE_LIST = 1022,
        IDC_HOME_BUTTON = 1048,
        IDC_DHCP_PICTURE = 1064,
        IDC_SUMMARY_BAND = 1065,
        IDC_DHCP_LINE = 1066,
        IDC_CHANGE_LINK = 1067,
        IDC_USER_LINE = 1068,
        IDC_PXE_LINE = 1069,
        IDC_FULLY_CAPTION = 1070,
        IDC_FULLY_COUNT = 1071,
        IDC_PARTIALLY_CAPTION = 1072,
        IDC_PARTIALLY_COUNT = 1073,
        IDC_NOT_CAPTION = 1074,
        IDC_NOT_COUNT = 1075,
        IDC_HOME_LINK = 1092,
        IDC_BREADCRUMB = 1093,
        IDC_BOOT_TEST_LINK = 1099,
        IDC_PATHS_CAPTION = 1109,
        IDC_PATHS_LINE = 1110,
    };

    /// Columns of the scope list after the hidden one.
    enum Column { ScopeColumn = 1, BootConfigurationColumn, TftpServerColumn, StatusColumn, ActionColumn };

    /// mainWindow receives the page's messages (WM_PXE_SHOW_TROUBLESHOOT, WM_PXE_STATUS).
    explicit CPXEScopeListDlg(QObject* mainWindow, QWidget* parent = nullptr);
    ~CPXEScopeListDlg() override;

    /// What one row of the list shows of its scope (with the page's action text).
    struct ShownScope {
        std::wstring address;
        std::wstring bootConfigurations;
        std::wstring tftpServer;
        Dhcp::ConfigurationStatus status = Dhcp::ConfigurationStatus::NotConfigured;
        bool serverScope = false;
        bool operator==(const ShownScope&) const = default;
    };

    /// The list's rows for a set of scopes, made ready away from the window's thread.
    struct PreparedRows {
        std::wstring action;
        std::vector<ShownScope> shown;
        std::vector<CGridRowCells> cells;
    };

    /// Makes the rows RefreshScopeList would make for these scopes; pure data, so a worker
    /// that has the session may call it (a logon at thousands of scopes).
    static std::shared_ptr<PreparedRows> PrepareRows(const Dhcp::ScopeConfigurationMap& scopes,
                                                     bool serverProductInstalled);

    /// Shows the host's login summary and every classed scope; keeps the host for the
    /// update flow. A null host does nothing. Rows prepared from the session's scopes are
    /// taken instead of made when the list has to be filled anew.
    void RefreshScopeList(ScopeListHost* host, std::shared_ptr<PreparedRows> prepared = nullptr);

    /// The update flow for the scope in that row: the update dialog, and when the user
    /// confirms, the writes and the new read, which the host runs off the window's thread.
    /// A row outside the list does nothing, nor does anything while other work runs.
    void ConfigureScope(int row);

    /// The host's report of a finished update: the refresh, and a write that failed on the
    /// main window's Error banner.
    void UpdateFinished(const std::vector<Dhcp::ModeUpdateResult>& results);

    /// The control with that id of the template (null for an unknown id).
    QWidget* Control(int id) const;
    CGridListCtrlEx* ScopeList() const { return list_; }

    /// The Error banner text for the writes that failed; empty when every write succeeded.
    static std::wstring DescribeFailedWrites(const std::vector<Dhcp::ModeUpdateResult>& results);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateControls();
    void SetUpScopeList();
    void FillScopeRows(const Dhcp::ScopeConfigurationMap& scopes, bool serverProductInstalled,
                       std::shared_ptr<PreparedRows> prepared);
    /// True when the list shows these scopes' rows, in this order, with this action.
    bool ShowsRowsOf(const Dhcp::ScopeConfigurationMap& scopes, const std::wstring& action) const;
    static ShownScope Shown(const Dhcp::ScopeConfiguration& scope);
    /// One row: its item (the scope address, with its index as item data) and the cells.
    static CGridRowCells MakeRow(int row, const ShownScope& scope, const std::wstring& action);
    void SetLine(int id, const std::wstring& text);
    void PlaceChangeLink();

    QObject* mainWindow_;
    ScopeListHost* host_ = nullptr;
    std::map<int, QWidget*> controls_;
    CGridListCtrlEx* list_ = nullptr;
    // What the list's rows show, row by row, and their action text: a refresh after an
    // update sets again only the rows that changed.
    std::vector<ShownScope> shownRows_;
    std::wstring shownAction_;
    QPixmap background_;
    QPixmap scaledBackground_;
};
