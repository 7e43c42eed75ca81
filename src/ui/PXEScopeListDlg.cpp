/*
 * Shows the DHCP scopes with their boot configuration, together with a summary of the login and
 * the three status counts, and starts the update of one scope from a click in the list.
 * RefreshScopeList must be given a host first; the page keeps that pointer and reads the session
 * through it from then on. The rows travel from the session's scope map through Shown and MakeRow
 * into the list, and a copy of what was shown is kept so that a later refresh can rewrite just the
 * rows that differ. A click goes through event to ConfigureScope, which asks the user and hands
 * the writes to the host. UpdateFinished then refreshes the page from the session and reports
 * failures to the main window.
 */
#include "ui/PXEScopeListDlg.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QSignalBlocker>
#include <algorithm>
#include <cstdio>

#include "controls/ColorRef.h"
#include "controls/ControlFonts.h"
#include "controls/GridListCtrlEx.h"
#include "controls/IMVAUtils.h"
#include "controls/JpegButton.h"
#include "controls/JpegFrame.h"
#include "controls/LinkStatic.h"
#include "controls/PictureFiles.h"
#include "controls/StatusIcons.h"
#include "controls/TransparentStatic.h"
#include "controls/WindowMessages.h"
#include "dhcp/DhcpLogTexts.h"
#include "dhcp/DhcpSession.h"
#include "foundation/LogWrapper.h"
#include "platform/SystemMessages.h"
#include "ui/DialogLayout.h"
#include "ui/ScopeListHost.h"
#include "ui/UpdatePopUP.h"
#include "ui/WindowLogTexts.h"

using namespace Dhcp;

using namespace Ui::LogTexts;

namespace {

using Controls::MakeColorRef;
using Ui::ControlClass;

constexpr wchar_t kUnitName[] = L"PXEScopeListDlg";
constexpr Controls::ColorRef kLinkColor = MakeColorRef(66, 141, 222);
constexpr std::size_t kMaxCellText = 255;  // what the update flow reads of a cell

// Template 104: 501 x 333 dialog units. Three bands: the breadcrumb, the summary of
// the login, and the scope list with the boot file paths under it.
constexpr Ui::DialogControl kControls[] = {
    {CPXEScopeListDlg::IDC_HOME_BUTTON, {8, 6, 11, 11}, ControlClass::JpegButton, ""},
    {CPXEScopeListDlg::IDC_HOME_LINK, {23, 8, 22, 10}, ControlClass::TransparentStatic2, "Home"},
    {CPXEScopeListDlg::IDC_BREADCRUMB, {46, 8, 160, 10}, ControlClass::TransparentStatic2, "> DHCP Server Scope List"},
    {CPXEScopeListDlg::IDC_BOOT_TEST_LINK, {421, 8, 72, 10}, ControlClass::Link, "<a>Test PXE Boot</a>"},
    {CPXEScopeListDlg::IDC_SUMMARY_BAND, {8, 22, 485, 54}, ControlClass::JpegFrame, ""},
    {CPXEScopeListDlg::IDC_DHCP_PICTURE, {18, 32, 22, 34}, ControlClass::JpegFrame, ""},
    {CPXEScopeListDlg::IDC_DHCP_LINE, {50, 30, 160, 10}, ControlClass::TransparentStatic2, ""},
    {CPXEScopeListDlg::IDC_CHANGE_LINK, {212, 30, 40, 10}, ControlClass::TransparentStatic2, "(Change)"},
    {CPXEScopeListDlg::IDC_PXE_LINE, {50, 44, 220, 10}, ControlClass::TransparentStatic2, ""},
    {CPXEScopeListDlg::IDC_USER_LINE, {50, 58, 220, 10}, ControlClass::TransparentStatic2, ""},
    {CPXEScopeListDlg::IDC_FULLY_CAPTION, {340, 30, 90, 10}, ControlClass::TransparentStatic2, "Fully Configured: "},
    {CPXEScopeListDlg::IDC_FULLY_COUNT, {432, 30, 50, 10}, ControlClass::TransparentStatic2, "0"},
    {CPXEScopeListDlg::IDC_PARTIALLY_CAPTION,
     {340, 44, 90, 10},
     ControlClass::TransparentStatic2,
     "Partially Configured: "},
    {CPXEScopeListDlg::IDC_PARTIALLY_COUNT, {432, 44, 50, 10}, ControlClass::TransparentStatic2, "0"},
    {CPXEScopeListDlg::IDC_NOT_CAPTION, {340, 58, 90, 10}, ControlClass::TransparentStatic2, "Not Configured:  "},
    {CPXEScopeListDlg::IDC_NOT_COUNT, {432, 58, 50, 10}, ControlClass::TransparentStatic2, "0"},
    {CPXEScopeListDlg::IDC_SCOPE_LIST, {8, 82, 485, 218}, ControlClass::GridList, ""},
    {CPXEScopeListDlg::IDC_PATHS_CAPTION,
     {8, 306, 160, 10},
     ControlClass::TransparentStatic2,
     "Boot Configuration Path"},
    {CPXEScopeListDlg::IDC_PATHS_LINE,
     {8, 318, 485, 10},
     ControlClass::TransparentStatic2,
     "Legacy: boot\\pxeboot.n12  |  UEFIx86: EFI\\Boot\\bootia32.efi  |  UEFIx64: EFI\\Boot\\bootx64.efi"},
};
constexpr Ui::DialogTemplate kTemplate{104, {501, 333}, kControls};

// The scope list's columns after the hidden one: title, designed width in pixels (scaled
// together to the list's width), link or text.
struct ColumnSpec {
    const wchar_t* title;
    int width;
    bool link;
};
// The order here must match the page's column constants: SetUpScopeList numbers these entries
// consecutively from ScopeColumn, while MakeRow fills the cells by constant. Swapping two entries
// would put the cells under the wrong titles.
constexpr ColumnSpec kColumns[] = {
    {L"Scope ", 130, false},
    {L"Boot Configuration", 175, false},
    {L"Central/Distribution Server's IP", 190, false},
    {L"Status", 150, false},
    {L"Action", 75, true},
};

// Icons of the scope list (Controls::ScopeIconList).
enum ScopeIcon { kIconFully = 1, kIconNot = 2, kIconPartially = 3, kIconNotFullyScope = 4, kIconServerScope = 5 };

// The line number logged is the one of this function, since __LINE__ expands here and not at the
// caller.
void LogWindowText(const std::wstring& text) { PrintLog(kUnitLine, kUnitName, __LINE__, text); }

// The system's text for a code, or the code itself when the system has none.
std::wstring CodeText(const Dhcp::ModeUpdateResult& result) {
    // The fallback is 16 characters plus the terminator, so it fits the 32-character buffer. A
    // code of 5 without a message gives "Error 0x00000005"; the cast makes a negative code print
    // as its 32-bit pattern.
    if (!result.message.empty()) return result.message;
    wchar_t buffer[32];
    std::swprintf(buffer, std::size(buffer), L"Error 0x%08X", static_cast<std::uint32_t>(result.code));
    return buffer;
}

}  // namespace

// The controls must exist before SetUpScopeList, which fetches the list from them, and before the
// first scaling. A background picture that can't be read leaves the pixmap null, and paintEvent
// then draws nothing.
CPXEScopeListDlg::CPXEScopeListDlg(QObject* mainWindow, QWidget* parent) : QWidget(parent), mainWindow_(mainWindow) {
    resize(kTemplate.PixelSize());
    setFont(Controls::ToQFont(Controls::DialogLogFont()));
    if (auto bytes = Controls::ReadPictureFile(L"Images\\images-skyBluePlain.png")) background_.loadFromData(*bytes);
    CreateControls();
    SetUpScopeList();
    checkForScaling(this);
    // Passing this as the context object ends the connection with the page, so the lambda can't
    // run on a destroyed one.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        connect(screen, &QScreen::geometryChanged, this, [this] { checkForScaling(this); });
}

CPXEScopeListDlg::~CPXEScopeListDlg() = default;

// Gives null for an id that isn't in the template. The callers in this class cast and use the
// result unchecked, so each id they pass must have an entry in kControls.
QWidget* CPXEScopeListDlg::Control(int id) const {
    const auto found = controls_.find(id);
    return found != controls_.end() ? found->second : nullptr;
}

void CPXEScopeListDlg::CreateControls() {
    for (const Ui::DialogControl& control : kTemplate.controls)
        controls_[control.id] = Ui::CreateControl(control, this);
    // The cast is unchecked, so this is just for ids whose template class is TransparentStatic2.
    // The boot test link has the class Link and is cast separately below.
    const auto label = [this](int id) { return static_cast<CTransparentStatic2*>(Control(id)); };

    auto* home = static_cast<CJpegButton*>(Control(IDC_HOME_BUTTON));
    home->SetImages(L"Images\\home.png", L"Images\\home.png", L"");
    // Home and "(Change)" post the same message and differ in the parameter alone: 1 here for both
    // the button and its label, 2 for the change link.
    const auto goHome = [this] { Controls::PostPxeMessage(mainWindow_, WM_PXE_SHOW_TROUBLESHOOT, 1); };
    connect(home, &CJpegButton::clicked, this, goHome);
    for (int id : {IDC_HOME_LINK, IDC_CHANGE_LINK}) {
        label(id)->textColor = kLinkColor;
        label(id)->cursor = QCursor(Qt::PointingHandCursor);
    }
    connect(label(IDC_HOME_LINK), &CTransparentStatic2::clicked, this, goHome);
    connect(label(IDC_CHANGE_LINK), &CTransparentStatic2::clicked, this,
            [this] { Controls::PostPxeMessage(mainWindow_, WM_PXE_SHOW_TROUBLESHOOT, 2); });

    auto* bootTest = static_cast<CLinkStatic*>(Control(IDC_BOOT_TEST_LINK));
    bootTest->setAlignment(Qt::AlignRight | Qt::AlignTop);
    bootTest->cursor = QCursor(Qt::PointingHandCursor);
    connect(bootTest, &CLinkStatic::linkClicked, this,
            [this] { Controls::PostPxeMessage(mainWindow_, WM_PXE_SHOW_BOOT_TEST); });

    static_cast<CJpegFrame*>(Control(IDC_SUMMARY_BAND))->SetImage(L"Images\\BkContainer.png", L"", 0xFF000000);
    static_cast<CJpegFrame*>(Control(IDC_DHCP_PICTURE))->SetImage(L"Images\\dhcp.png", L"", 0xFF000000);
    for (int id : {IDC_DHCP_LINE, IDC_CHANGE_LINK, IDC_PXE_LINE})
        label(id)->SetFontStyle(Controls::kFontWeightBold, L"Lato");
    label(IDC_USER_LINE)->SetFontStyle(Controls::kFontWeightNormal, L"Lato");
    const struct {
        int id;
        Controls::ColorRef color;
    } counts[] = {{IDC_FULLY_COUNT, MakeColorRef(111, 189, 132)},
                  {IDC_PARTIALLY_COUNT, MakeColorRef(207, 126, 56)},
                  {IDC_NOT_COUNT, MakeColorRef(206, 51, 51)}};
    for (const auto& count : counts) {
        label(count.id)->SetFontStyle(Controls::kFontWeightNormal, L"Lato");
        label(count.id)->textColor = count.color;
    }
    label(IDC_PATHS_CAPTION)->SetFontStyle(Controls::kFontWeightSemiBold);
    // The labels stay on one line. PlaceChangeLink relies on this, as it measures the address text
    // as a single run to find where it ends.
    for (const auto& [id, widget] : controls_)
        if (auto* text = qobject_cast<CTransparentStatic2*>(widget)) text->setWordWrap(false);
}

void CPXEScopeListDlg::SetUpScopeList() {
    list_ = static_cast<CGridListCtrlEx*>(Control(IDC_SCOPE_LIST));
    // As the owner, the page takes the list's click messages, which event passes on to
    // ConfigureScope.
    list_->SetOwner(this);
    list_->SetStatusTooltips(true);
    list_->SetCellMargin(2.1);
    auto* rows = new CGridRowTraitXP;
    rows->SetAltRowColors(true, MakeColorRef(0, 0, 0), MakeColorRef(246, 250, 255));
    list_->SetDefaultRowTrait(rows);
    list_->EnableVisualStyles(true);
    // The hidden column comes first and holds cell 0 of each row, so the visible columns are
    // numbered after it.
    list_->InsertHiddenLabelColumn();
    list_->SetImageList(Controls::ScopeIconList());
    int column = ScopeColumn;
    for (const ColumnSpec& spec : kColumns) {
        // The list is given a new trait object for each column: a hyperlink trait for the action
        // column and a plain text trait for the other four.
        CGridColumnTrait* trait =
            spec.link ? static_cast<CGridColumnTrait*>(new CGridColumnTraitHyperLink) : new CGridColumnTraitText;
        list_->InsertColumnTrait(column++, spec.title, CGridListCtrlEx::kFormatLeft, spec.width, trait);
    }
    // Fitting comes after the last insertion because the widths are scaled against each other. The
    // designed widths add up to 720, so the scope column's share is 130 of 720.
    list_->FitColumnsToWidth();
}

// For text labels alone, because the cast is unchecked. The text is also written to the log, so
// nothing secret should be passed here.
void CPXEScopeListDlg::SetLine(int id, const std::wstring& text) {
    static_cast<CTransparentStatic2*>(Control(id))->SetText(text);
    LogWindowText(text);
}

void CPXEScopeListDlg::PlaceChangeLink() {
    // "(Change)" follows the server address, whatever its length.
    const QLabel* line = static_cast<QLabel*>(Control(IDC_DHCP_LINE));
    QWidget* link = Control(IDC_CHANGE_LINK);
    // Measured from the text and not from the label's width, so this must run after the address
    // has been set, as RefreshScopeList does.
    const int textEnd = line->x() + line->fontMetrics().horizontalAdvance(line->text());
    const int gap = line->fontMetrics().horizontalAdvance(QLatin1Char(' '));
    // The link stops short of the "Fully Configured" caption. With the text ending at 300, a gap
    // of 4, the caption at 680 and a link 80 wide, it goes to 304; a text ending at 650 would give
    // 654, so it is held at 600.
    link->move(std::min(textEnd + gap, Control(IDC_FULLY_CAPTION)->x() - link->width()), link->y());
}

// A null host leaves the page as it was. Otherwise the host is remembered for later clicks and
// updates and must stay alive as long as the page may use it. The prepared rows are optional and
// are used up by the call; without them FillScopeRows builds what it needs. Painting is off from
// here to the end, so a return added in between would have to turn it on again.
void CPXEScopeListDlg::RefreshScopeList(ScopeListHost* host, std::shared_ptr<PreparedRows> prepared) {
    if (host == nullptr) return;
    host_ = host;
    // The lines, the counts and the rows are painted together once all are set, not each
    // label on its own as its text changes.
    setUpdatesEnabled(false);
    Dhcp::DhcpSession& session = host->Session();
    CPxeCore& core = session.Core();
    PrintLog(kScopeListSummary);
    SetLine(IDC_USER_LINE, Tessaly::FormatWide(L"User: %s", session.UserName()).value_or(L""));
    const std::wstring dhcpServer = core.GetDhcpServerIp();
    SetLine(IDC_DHCP_LINE, Tessaly::FormatWide(L"DHCP IP Address: %s", dhcpServer).value_or(L""));
    PlaceChangeLink();
    const std::wstring pxeServer = core.GetPxeIpAddress();
    SetLine(IDC_PXE_LINE, Tessaly::FormatWide(L"%s %s", L"PXE Server IP address: ", pxeServer).value_or(L""));

    const struct {
        int id;
        int count;
        const wchar_t* log;
    } counts[] = {{IDC_NOT_COUNT, session.NotConfiguredCount(), kNotConfiguredCount},
                  {IDC_FULLY_COUNT, session.FullyConfiguredCount(), kFullyConfiguredCount},
                  {IDC_PARTIALLY_COUNT, session.PartiallyConfiguredCount(), kPartiallyConfiguredCount}};
    for (const auto& count : counts) {
        const std::wstring text = std::to_wstring(count.count);
        static_cast<CTransparentStatic2*>(Control(count.id))->SetText(text);
        PrintLog(count.log, text);
    }

    // A nonzero product state selects "Update" as the action text, and zero selects "Configure".
    FillScopeRows(session.ScopeConfigurations(), host->ServerProductState() != 0, std::move(prepared));
    setUpdatesEnabled(true);
    update();
}

namespace {

/// The action link's text: with a server product installed the scopes are updated for it.
const wchar_t* ActionText(bool serverProductInstalled) { return serverProductInstalled ? L"Update" : L"Configure"; }

}  // namespace

// Tells whether the rows can be updated in place: same action text, same number of scopes, and the
// same addresses in the same order. The action is part of the test because it stands in every row,
// yet isn't part of ShownScope, so a change of it would go unnoticed row by row. The sizes are
// compared first, which keeps the second iterator from running past the end in the loop. Changed
// texts or statuses don't matter here.
bool CPXEScopeListDlg::ShowsRowsOf(const ScopeConfigurationMap& scopes, const std::wstring& action) const {
    if (action != shownAction_ || scopes.size() != shownRows_.size() ||
        list_->GetItemCount() != static_cast<int>(shownRows_.size()))
        return false;
    auto shown = shownRows_.begin();
    for (const auto& [address, scope] : scopes)
        if ((shown++)->address != address) return false;
    return true;
}

// Builds the rows from the map without touching the list or the page's fields, so the work can be
// done ahead of RefreshScopeList. The shown scopes and the cells are filled in step: entry n of
// both belongs to row n.
std::shared_ptr<CPXEScopeListDlg::PreparedRows> CPXEScopeListDlg::PrepareRows(const ScopeConfigurationMap& scopes,
                                                                              bool serverProductInstalled) {
    auto rows = std::make_shared<PreparedRows>();
    rows->action = ActionText(serverProductInstalled);
    rows->shown.reserve(scopes.size());
    rows->cells.reserve(scopes.size());
    for (const auto& [address, scope] : scopes) {
        rows->shown.push_back(Shown(scope));
        // The number of cells so far is the index of the new row: 0 for the first, 1 for the
        // second.
        rows->cells.push_back(MakeRow(static_cast<int>(rows->cells.size()), rows->shown.back(), rows->action));
    }
    return rows;
}

// Updates changed rows in place when the list already holds these scopes, and refills it
// otherwise. Prepared rows are accepted on a matching action text and row count, so the caller
// must have made them from this same map; their cells and shown scopes are moved out and can't be
// used again. Either way shownRows_ ends up matching the list, which the next comparison depends
// on.
void CPXEScopeListDlg::FillScopeRows(const ScopeConfigurationMap& scopes, bool serverProductInstalled,
                                     std::shared_ptr<PreparedRows> prepared) {
    const std::wstring action = ActionText(serverProductInstalled);
    if (ShowsRowsOf(scopes, action)) {
        // The same scopes in the same rows (an update changes one scope): only the rows
        // that changed are set again. The list forgets its selection as a refill does and,
        // with as many rows as before, keeps its scroll position as a refill does.
        list_->ForgetRowState();
        // With the model's signals blocked the view isn't told of the new cells, so the viewport
        // update at the end of the method is what brings them to the screen.
        const QSignalBlocker quiet(list_->model());
        int row = 0;
        for (const auto& [address, scope] : scopes) {
            ShownScope shown = Shown(scope);
            // The comparison covers what a row displays. If one scope of 1000 went from not
            // configured to fully configured, one row is rebuilt and the other 999 are left alone.
            if (shown != shownRows_[static_cast<std::size_t>(row)]) {
                list_->SetRowCells(row, MakeRow(row, shown, action));
                shownRows_[static_cast<std::size_t>(row)] = std::move(shown);
            }
            ++row;
        }
    } else {
        if (!prepared || prepared->action != action || prepared->shown.size() != scopes.size())
            prepared = PrepareRows(scopes, serverProductInstalled);
        // Clearing and resizing happen before the signals are blocked, because the view has to
        // learn of the new row count. Just the cell changes that follow are kept quiet.
        list_->DeleteAllItems();
        // Every row is appended in one step, and the views hear of the cells once, when
        // they are all set: with thousands of scopes a notification per cell would cost
        // more than the cells themselves.
        list_->setRowCount(static_cast<int>(scopes.size()));
        const QSignalBlocker quiet(list_->model());
        for (std::size_t row = 0; row < prepared->cells.size(); ++row)
            list_->SetRowCells(static_cast<int>(row), std::move(prepared->cells[row]));
        shownRows_ = std::move(prepared->shown);
        shownAction_ = action;
    }
    list_->viewport()->update();
}

// Copies out the fields a row displays, so the result stays valid when the session's map changes
// and can be compared with a later read.
CPXEScopeListDlg::ShownScope CPXEScopeListDlg::Shown(const ScopeConfiguration& scope) {
    return {scope.scopeAddress, scope.bootConfigurationsText, scope.tftpServerText, scope.status,
            scope.isServerScope != 0};
}

// Cells run from 0, the hidden column, to ActionColumn, hence the extra one in the size. The row
// index is stored as the row's item data.
CGridRowCells CPXEScopeListDlg::MakeRow(int row, const ShownScope& scope, const std::wstring& action) {
    CGridRowCells cells(ActionColumn + 1);
    cells.SetCell(0, scope.address);
    cells.SetItemData(row);
    // Being a server scope takes precedence over the status: a server scope that is not configured
    // gets the server icon, and its state shows in the status column alone. A fully configured
    // scope that isn't a server scope gets 0.
    const int scopeIcon = scope.serverScope                                      ? kIconServerScope
                          : scope.status != ConfigurationStatus::FullyConfigured ? kIconNotFullyScope
                                                                                 : 0;
    cells.SetCell(ScopeColumn, scope.address, scopeIcon);
    cells.SetCell(BootConfigurationColumn, scope.bootConfigurations);
    cells.SetCell(TftpServerColumn, scope.tftpServer);
    switch (scope.status) {
        case ConfigurationStatus::NotConfigured:
            cells.SetCell(StatusColumn, L"Not Configured", kIconNot);
            break;
        case ConfigurationStatus::PartiallyConfigured:
            cells.SetCell(StatusColumn, L"Partially Configured", kIconPartially);
            break;
        default:
            cells.SetCell(StatusColumn, L"Fully Configured", kIconFully);
            break;
    }
    cells.SetCell(ActionColumn, action);
    return cells;
}

// Returns an empty text when no write failed, which UpdateFinished takes as nothing to report.
// Modes that failed for the same reason share one entry: if A and B fail with text T, the result
// ends in "for A, B. T"; if C also fails with text U, it ends in "for A, B: T; C: U".
std::wstring CPXEScopeListDlg::DescribeFailedWrites(const std::vector<Dhcp::ModeUpdateResult>& results) {
    // Failed modes grouped by their text, in writing order.
    std::vector<std::pair<std::wstring, std::wstring>> groups;  // text, modes
    for (const Dhcp::ModeUpdateResult& result : results) {
        if (result.code == 0) continue;
        const std::wstring text = CodeText(result);
        // A linear search over a vector keeps the groups in the order in which their first failure
        // occurred, which a map sorted by text would not.
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == text; });
        if (group == groups.end()) {
            groups.emplace_back(text, BootModeDisplayName(result.mode));
        } else {
            group->second += L", ";
            group->second += BootModeDisplayName(result.mode);
        }
    }
    if (groups.empty()) return {};
    std::wstring banner = L"Failed to update the boot configuration for ";
    if (groups.size() == 1) return banner + groups.front().second + L". " + groups.front().first;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (i != 0) banner += L"; ";
        banner += groups[i].second + L": " + groups[i].first;
    }
    return banner;
}

// Asks for the address and the boot modes in a modal dialog, then has the host start the writes.
// Nothing is written if the user doesn't confirm, and the host can still refuse the start, which
// is logged. The results arrive separately, through UpdateFinished.
void CPXEScopeListDlg::ConfigureScope(int row) {
    // While a logon, an update or a troubleshoot run is in flight the session is not the
    // page's to read, and no second update may start.
    if (host_ != nullptr && host_->WorkRunning()) {
        PrintLog(kUnitLine, kUnitName, __LINE__, kUpdateRefused);
        return;
    }
    CUpdatePopUP dialog(window());
    PrintLog(Dhcp::LogTexts::kUpdatingScope);
    if (host_ == nullptr) return;
    Dhcp::DhcpSession& session = host_->Session();
    CPxeCore& core = session.Core();
    const bool singleConfiguration = core.IsPolicyApiUnavailable();
    const ScopeConfigurationMap& scopes = session.ScopeConfigurations();
    // The cast covers both ends of the range: a row of -1 becomes 4294967295 and is turned away
    // along with rows past the last scope.
    if (static_cast<unsigned>(row) >= scopes.size()) return;

    std::wstring scopeAddress = list_->GetItemText(row, ScopeColumn);
    if (scopeAddress.size() > kMaxCellText) scopeAddress.resize(kMaxCellText);
    PrintLog(Dhcp::LogTexts::kSelectedScope, scopeAddress);
    // The scope is looked up by the address displayed in the row, not by its position in the map.
    // An address that isn't found gives the dialog a default record.
    const auto found = scopes.find(scopeAddress);
    // A copy, so what the dialog is given doesn't depend on the map entry staying in place while
    // the dialog is open.
    const ScopeConfiguration record = found != scopes.end() ? found->second : ScopeConfiguration{};
    dialog.SetScope(scopeAddress, core.GetPxeIpAddress(), record, singleConfiguration);
    dialog.exec();
    // Cancelling ends here, before the host is asked for anything.
    if (!dialog.Confirmed()) return;

    // The writes use the entered address; the session restores the connection's own
    // PXE server address afterwards and classes the scopes again.
    if (!host_->StartScopeUpdate(scopeAddress, dialog.EnteredAddress(), dialog.SelectedModes()))
        PrintLog(kUnitLine, kUnitName, __LINE__, kUpdateRefused);
}

// Takes one result per mode written, where code 0 means success. The page is refreshed whether or
// not writes failed, since some modes may have been changed before or after a failing one.
void CPXEScopeListDlg::UpdateFinished(const std::vector<Dhcp::ModeUpdateResult>& results) {
    if (host_ == nullptr) return;
    Dhcp::DhcpSession& session = host_->Session();
    // The host is told before the page refreshes, so that whatever it does in response is done
    // when the rows are read.
    host_->ScopesRepopulated();
    RefreshScopeList(host_);
    // A failed write must not pass silently: the refreshed statuses alone do not say why.
    // Nor may a failed read after the writes: the list then still shows the earlier read.
    std::wstring failures = DescribeFailedWrites(results);
    // A write failure and a read failure can both occur, and they are then joined by a space into
    // one message.
    if (session.LastReadFailed()) {
        if (!failures.empty()) failures += L" ";
        failures += session.LastReadFailure();
    }
    if (!failures.empty()) {
        PrintErrorLog(kUnitLine, kUnitName, __LINE__, failures);
        Controls::SendPxeMessage(mainWindow_, WM_PXE_STATUS, static_cast<std::intptr_t>(StatusKind::Error), 0,
                                 QString::fromStdWString(failures));
    }
}

bool CPXEScopeListDlg::event(QEvent* event) {
    const int type = static_cast<int>(event->type());
    // Both kinds of click lead to the same update dialog, with the row in wParam. Returning true
    // marks the message as handled; other events go on to QWidget.
    if (type == WM_PXE_GRID_LINK_CLICK || type == WM_PXE_GRID_CLICK) {
        auto* message = static_cast<Controls::PxeMessageEvent*>(event);
        ConfigureScope(static_cast<int>(message->wParam()));
        message->setResult(0);
        return true;
    }
    return QWidget::event(event);
}

// The scaled copy is made again when the page's size differs from it. This works because scaled()
// ignores the aspect ratio by default and so returns exactly the size asked for; keeping the ratio
// could leave the sizes unequal and rescale on every paint.
void CPXEScopeListDlg::paintEvent(QPaintEvent* event) {
    if (background_.isNull()) return;
    // Every transparent label repaints the page under it: stretch the picture once per size.
    if (scaledBackground_.size() != size()) scaledBackground_ = background_.scaled(size());
    QPainter painter(this);
    // Source and target are the same rectangle, so a partial repaint, such as the one behind a
    // single label, copies just its own part of the picture.
    painter.drawPixmap(event->rect(), scaledBackground_, event->rect());
}

void CPXEScopeListDlg::keyPressEvent(QKeyEvent* event) {
    // Neither key closes the page or reaches the window behind it.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Accepting the event is what keeps Qt from passing the key on to the parent widget.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
