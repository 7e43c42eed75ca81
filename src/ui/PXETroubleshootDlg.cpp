#include "ui/PXETroubleshootDlg.h"

#include <arpa/inet.h>

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <array>

#include "controls/ColorRef.h"
#include "controls/ControlFonts.h"
#include "controls/GridListCtrlEx.h"
#include "controls/IMVAUtils.h"
#include "controls/JpegButton.h"
#include "controls/JpegFrame.h"
#include "controls/LinkStatic.h"
#include "controls/PictureEx.h"
#include "controls/PictureFiles.h"
#include "controls/StatusIcons.h"
#include "controls/TransparentStatic.h"
#include "controls/XPGroupBox.h"
#include "foundation/LogWrapper.h"
#include "foundation/WideFormat.h"
#include "ui/TroubleshootHost.h"
#include "ui/WindowLogTexts.h"

using namespace Diagnostics;

using Controls::MakeColorRef;
using Ui::ControlClass;
using Ui::DialogControl;

using namespace Ui::LogTexts;

namespace {

// Longest text taken from a login field; the excess is cut off without a message.
constexpr int kMaxFieldLength = 255;
// Limit for the address check alone. It differs from the field limit, so the check may look at a
// few characters more than DhcpServerText returns.
constexpr int kMaxAddressLength = 259;
constexpr wchar_t kBackground[] = L"Images\\images-skyBluePlain.png";
constexpr wchar_t kShowPassword[] = L"show_password.png";
constexpr wchar_t kHidePassword[] = L"hide_password.png";
constexpr wchar_t kAddressLinePrefix[] = L"PXE Server IP address: ";
constexpr wchar_t kWarningBarText[] =
    L"PXE troubleshooting can't be performed as Central Server/Distribution Server is not detected in this machine";

// 501 x 333 dialog units. The verdict list lies between the PXE header band and the
// DHCP section; everything from the warning bar down moves up while the list is
// collapsed. The warning bar sits one list height below the top so that, collapsed, it
// takes the header's place on a machine without a server product.
constexpr DialogControl kControls[] = {
    // Troubleshoot half
    {1039, {8, 6, 485, 40}, ControlClass::JpegFrame},
    {1049, {16, 12, 28, 28}, ControlClass::JpegFrame},
    {1040, {52, 13, 200, 11}, ControlClass::TransparentStatic2, "Troubleshoot PXE Server"},
    {1050, {52, 28, 330, 10}, ControlClass::TransparentStatic2},
    {1033, {405, 11, 80, 20}, ControlClass::JpegButton},
    {1089, {425, 34, 60, 10}, ControlClass::Link, "<a>View Details</a>"},
    {1099, {355, 34, 66, 10}, ControlClass::Link, "<a>Test PXE Boot</a>"},
    {1035, {8, 50, 485, 96}, ControlClass::GridList},
    {1095, {8, 106, 485, 24}, ControlClass::JpegFrame},
    {1096, {14, 112, 12, 12}, ControlClass::JpegFrame},
    // DHCP section
    {1088, {8, 156, 485, 172}, ControlClass::GroupBox},
    {1038, {9, 157, 483, 26}, ControlClass::JpegFrame},
    {1037, {18, 164, 250, 12}, ControlClass::TransparentStatic2, "Troubleshoot DHCP Server"},
    {1055,
     {14, 188, 473, 10},
     ControlClass::TransparentStatic2,
     "Note: DHCP Troubleshooting Applicable only for Windows 8 and above and Windows Server 2012 and above."},
    // Login form
    {1056, {40, 206, 90, 90}, ControlClass::JpegFrame},
    {1057, {160, 211, 70, 10}, ControlClass::TransparentStatic2, "DHCP Servers"},
    {1051, {235, 208, 170, 14}, ControlClass::ComboBox},
    {1058, {160, 233, 70, 10}, ControlClass::TransparentStatic2, "User Name"},
    {1053, {235, 230, 170, 14}, ControlClass::Edit},
    {1059, {160, 255, 70, 10}, ControlClass::TransparentStatic2, "Password"},
    {1054, {235, 252, 170, 14}, ControlClass::PasswordEdit},
    {1015, {409, 253, 16, 12}, ControlClass::JpegButton},
    {1048, {235, 276, 80, 20}, ControlClass::JpegButton},
    {1130, {265, 276, 20, 20}, ControlClass::PictureEx},
    // DHCP summary box
    {1065, {30, 204, 441, 100}, ControlClass::JpegFrame},
    {1064, {44, 220, 60, 60}, ControlClass::JpegFrame},
    {1066, {120, 214, 190, 11}, ControlClass::TransparentStatic2},
    {1067, {312, 214, 40, 11}, ControlClass::TransparentStatic2, "(Change)"},
    {1069, {120, 230, 300, 11}, ControlClass::TransparentStatic2},
    {1068, {120, 246, 300, 11}, ControlClass::TransparentStatic2},
    {1070, {120, 266, 64, 10}, ControlClass::TransparentStatic2, "Fully Configured: "},
    {1071, {184, 266, 30, 10}, ControlClass::TransparentStatic2},
    {1072, {220, 266, 76, 10}, ControlClass::TransparentStatic2, "Partially Configured: "},
    {1073, {296, 266, 30, 10}, ControlClass::TransparentStatic2},
    {1074, {332, 266, 60, 10}, ControlClass::TransparentStatic2, "Not Configured:  "},
    {1075, {392, 266, 30, 10}, ControlClass::TransparentStatic2},
    {1021, {120, 284, 80, 10}, ControlClass::Link, "<a>View Scope List</a>"},
};

// Labels of the summary box, switched together. The box frame, its picture and the scope list link
// are not among them, so callers switch those separately.
constexpr int kSummaryLabels[] = {1066, 1067, 1068, 1069, 1070, 1071, 1072, 1073, 1074, 1075};
// Labels and input fields of the login form. The Login button, the eye button and the picture are
// switched separately by ShowLoginForm and HideLoginForm.
constexpr int kLoginForm[] = {1055, 1057, 1051, 1058, 1053, 1059, 1054};

// Counts UTF-16 units, as QString does. A text shorter than the length comes back whole.
std::wstring Cut(const QString& text, int length) { return text.left(length).toStdWString(); }

// Passes what product detection reports on to the main window as WM_PXE_STATUS, with the kind as
// wParam. It lives on the constructor's stack, so detection must not keep a reference to it after
// it returns.
class WindowStatusSink final : public ProductStatusSink {
public:
    explicit WindowStatusSink(QObject* mainWindow) : mainWindow_(mainWindow) {}
    void ShowProductStatus(ProductStatusKind kind, const std::wstring& text) override {
        Controls::SendPxeMessage(mainWindow_, WM_PXE_STATUS, static_cast<std::intptr_t>(kind), 0,
                                 QString::fromStdWString(text));
    }

private:
    QObject* mainWindow_;
};

}  // namespace

// Built at the first call and shared by all later ones; the returned reference stays valid until
// the program ends.
const Ui::DialogTemplate& CPXETroubleshootDlg::Template() {
    static const Ui::DialogTemplate dialog{105, {501, 333}, kControls};
    return dialog;
}

// Includes hidden controls such as the summary labels, the loader and the warning bar. Leaving one
// out would let it appear one collapse height away from its neighbours when it is shown later.
const std::vector<int>& CPXETroubleshootDlg::MovingControls() {
    static const std::vector<int> ids{1055, 1057, 1051, 1058, 1053, 1059, 1054, 1048, 1056, 1088,
                                      1065, 1064, 1066, 1067, 1069, 1068, 1070, 1071, 1072, 1073,
                                      1074, 1075, 1021, 1095, 1096, 1038, 1037, 1015, 1130};
    return ids;
}

// The deployment and endpoint servers both count as central. For example, endpoint and
// distribution running together give the multiple offices text, while endpoint alone gives Local
// Office.
std::wstring CPXETroubleshootDlg::RemoteOfficeText(const ServerProductFlags& flags) {
    const bool central = flags.deploymentServerRunning || flags.endpointServerRunning;
    const bool distribution = flags.distributionServerRunning;
    if (central && !distribution) return L"Remote Office: Local Office";
    if (!central && distribution) return L"Remote Office: Remote Office";
    if (central && distribution) return L"Remote Office: Multiple remote offices detected!";
    return L"Remote Ofiice Not Detected.";
}

CPXETroubleshootDlg::CPXETroubleshootDlg(QObject* mainWindow, TroubleshootHost* host, QWidget* parent)
    : QWidget(parent), mainWindow_(mainWindow), host_(host) {
    resize(Template().PixelSize());
    controls_.Create(Template(), this);
    SetUpControls();
    verdictList_->SetOwner(this);
    // A display change rescales the page, as it does the other pages and the window.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        connect(screen, &QScreen::geometryChanged, this, [this] { checkForScaling(this); });

    WindowStatusSink status(mainWindow_);
    products_ = &host_->DetectServerProducts(status);

    collapseHeight_ = 0;
    auto* title = controls_.Get<CTransparentStatic2>(1037);
    if (products_->state != ServerProductState::None) {
        title->SetText(L"Troubleshoot DHCP Server");
        loginButton_->SetImages(L"Images\\login_btn.png", L"Images\\login_btn.png", L"Troubleshoot");
        SetUpVerdictList();
        collapseHeight_ = verdictList_->height() + Control(1039)->height() / 4;
    } else {
        title->SetText(L"Configure DHCP Server");
        loginButton_->SetImages(L"Images\\login_btn.png", L"Images\\login_btn.png", L"Configure");
        collapseHeight_ = verdictList_->height();
        ShowNoServerNotice();
    }
    MoveControls(-collapseHeight_);

    adapters_ = &host_->CollectAdapters();
    FillDhcpServerBox();

    const std::wstring office = RemoteOfficeText(products_->flags);
    PrintLog(kMessage, office);
    SendToMain(WM_PXE_SET_OFFICE_TEXT, 0, QString::fromStdWString(office));

    qApp->installEventFilter(this);
}

// Takes the filter off the application before the members it reads go away, and stops a loader
// that may still be playing.
CPXETroubleshootDlg::~CPXETroubleshootDlg() {
    qApp->removeEventFilter(this);
    if (loader_ != nullptr) loader_->StopAnimation();
}

void CPXETroubleshootDlg::SetUpControls() {
    // A picture that can't be read or decoded leaves background_ null, and paintEvent then draws
    // nothing.
    if (auto data = Controls::ReadPictureFile(kBackground)) background_.loadFromData(*data);

    const auto frame = [this](int id, const wchar_t* picture) {
        controls_.Get<CJpegFrame>(id)->SetImage(picture, L"", 0xFF000000);
    };
    frame(1039, L"Images\\BKPicPxe.png");
    frame(1049, L"Images\\computer.png");
    frame(1038, L"Images\\BKPicPxe.png");
    frame(1056, L"Images\\DHCPMainServer.png");
    frame(1065, L"Images\\BKPicPxe.png");
    frame(1064, L"Images\\dhcp.png");

    controls_.Get<CTransparentStatic2>(1040)->SetFontStyle(Controls::kFontWeightBold, L"Lato");
    controls_.Get<CTransparentStatic2>(1037)->SetFontStyle(Controls::kFontWeightSemiBold);
    auto* note = controls_.Get<CTransparentStatic2>(1055);
    note->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    note->SetFontStyle(Controls::kFontWeightSemiBold);
    for (int id : {1066, 1067, 1069})
        controls_.Get<CTransparentStatic2>(id)->SetFontStyle(Controls::kFontWeightBold, L"Lato");
    controls_.Get<CTransparentStatic2>(1068)->SetFontStyle(Controls::kFontWeightNormal, L"Lato");
    // Fully configured is green, partially configured orange and not configured red.
    const std::array<std::pair<int, Controls::ColorRef>, 3> counts{
        {{1071, MakeColorRef(111, 189, 132)}, {1073, MakeColorRef(207, 126, 56)}, {1075, MakeColorRef(206, 51, 51)}}};
    for (const auto& [id, colour] : counts) {
        auto* label = controls_.Get<CTransparentStatic2>(id);
        label->SetFontStyle(Controls::kFontWeightNormal);
        label->textColor = colour;
    }

    auto* change = controls_.Get<CTransparentStatic2>(1067);
    change->textColor = MakeColorRef(66, 141, 222);
    for (int id : {1067, 1021, 1089, 1099})
        controls_.Get<CTransparentStatic2>(id)->cursor = QCursor(Qt::PointingHandCursor);
    // Going back to the form keeps the server and user name but empties the password, since
    // ShowLoginForm clears it.
    connect(change, &CTransparentStatic2::clicked, this, [this] { ShowLoginForm(); });
    connect(controls_.Get<CLinkStatic>(1021), &CLinkStatic::linkClicked, this,
            [this] { Controls::PostPxeMessage(mainWindow_, WM_PXE_SHOW_SCOPE_LIST); });
    // Row 0 is passed, so the link opens the same summary as a click on the first verdict row.
    connect(controls_.Get<CLinkStatic>(1089), &CLinkStatic::linkClicked, this,
            [this] { Controls::PostPxeMessage(mainWindow_, WM_PXE_SHOW_SUMMARY, 0); });
    connect(controls_.Get<CLinkStatic>(1099), &CLinkStatic::linkClicked, this,
            [this] { Controls::PostPxeMessage(mainWindow_, WM_PXE_SHOW_BOOT_TEST); });

    auto* troubleshoot = controls_.Get<CJpegButton>(1033);
    troubleshoot->SetWhiteText();
    troubleshoot->SetImages(L"Images\\troubleshoot_retry.png", L"Images\\troubleshoot.png", L"Troubleshoot");
    connect(troubleshoot, &CJpegButton::clicked, this, [this] { RunTroubleshoot(); });
    // There are no details before a run has finished; TroubleshootFinished shows the link.
    Control(1089)->hide();

    auto* warning = controls_.Get<CJpegFrame>(1095);
    // The bar is a frame without a picture, just text in a drawn box. Its icon is the separate
    // control 1096, so both have to be shown and hidden together.
    warning->SetImage(L"", kWarningBarText, 0xFF000000);
    warning->Handler().FontDescription().weight = Controls::kFontWeightNormal;
    CJpegHadler& box = warning->Handler();
    box.boxed = true;
    box.fillColor = 0xFFFFFAF5;
    box.borderColor = 0xFFCF7E38;
    box.borderWidth = 2;
    box.cornerRadius = 5;
    const int iconWidth = Control(1096)->width();
    // Starts the text one and a quarter icon widths in, to keep it clear of the icon: an icon 24
    // pixels wide gives 24 + 6 = 30.
    box.textIndent = iconWidth + iconWidth / 4;
    controls_.Get<CJpegFrame>(1096)->SetImage(L"Images\\alert_orange.png", L"", 0xFF000000);
    warning->hide();
    Control(1096)->hide();

    dhcpServer_ = controls_.Get<QComboBox>(1051);
    // Enter in the box must not add the typed text to the list of known servers.
    dhcpServer_->setInsertPolicy(QComboBox::NoInsert);
    // Qt's own completer is removed because OnDhcpServerEdited completes the text itself; two of
    // them would compete for the text and the selection.
    dhcpServer_->setCompleter(nullptr);
    dhcpServer_->setMaxVisibleItems(10);
    dhcpServer_->lineEdit()->setPlaceholderText(QStringLiteral("Enter DHCP Server's IP Address"));
    // textEdited fires for user edits and not for text set by code, so the completion can change
    // the text without calling itself again. lineEdit() is null unless the combo box is editable.
    connect(dhcpServer_->lineEdit(), &QLineEdit::textEdited, this, [this] { OnDhcpServerEdited(); });
    userName_ = controls_.Get<QLineEdit>(1053);
    userName_->setPlaceholderText(QStringLiteral("Eg: quorvex\\operator1200"));
    password_ = controls_.Get<QLineEdit>(1054);
    password_->setPlaceholderText(QStringLiteral("Enter a valid password"));

    verdictList_ = controls_.Get<CGridListCtrlEx>(1035);
    verdictList_->hide();

    loader_ = controls_.Get<CPictureEx>(1130);
    loader_->LoadAnimation(L"Images\\loader.gif");
    loader_->SetBackground(MakeColorRef(255, 255, 255));
    loader_->hide();

    eyeButton_ = controls_.Get<CJpegButton>(1015);
    eyeButton_->SetImages(L"Images\\show_password.png", L"Images\\show_password.png", L"");
    connect(eyeButton_, &CJpegButton::clicked, this, [this] { TogglePassword(); });

    loginButton_ = controls_.Get<CJpegButton>(1048);
    loginButton_->SetWhiteText();
    connect(loginButton_, &CJpegButton::clicked, this, [this] { SendToMain(WM_PXE_LOGIN); });

    // Comes last because it clears the password field through password_, which is set above.
    ShowLoginForm();
}

// Needed only when a server product was found, since the list otherwise stays hidden. Column 0 is
// the hidden label column, so the visible columns start at 1, as ShowVerdictRows assumes.
void CPXETroubleshootDlg::SetUpVerdictList() {
    verdictList_->SetImageList(Controls::VerdictIconList());
    verdictList_->SetCellMargin(1.8);
    auto* rows = new CGridRowTraitXP;
    rows->SetAltRowColors(true, MakeColorRef(0, 0, 0), MakeColorRef(246, 250, 255));
    verdictList_->SetDefaultRowTrait(rows);
    verdictList_->EnableVisualStyles(true);
    verdictList_->InsertHiddenLabelColumn();
    // Designed widths, scaled together to the list: the remarks get the room they need.
    verdictList_->InsertColumnTrait(1, L"Name", CGridListCtrlEx::kFormatLeft, 120, new CGridColumnTraitText);
    verdictList_->InsertColumnTrait(2, L"Status", CGridListCtrlEx::kFormatLeft, 180, new CGridColumnTraitText);
    verdictList_->InsertColumnTrait(3, L"Remarks", CGridListCtrlEx::kFormatLeft, 420, new CGridColumnTraitText);
    // The widths work as shares of 720: a sixth for the name, a quarter for the status and seven
    // twelfths for the remarks.
    verdictList_->FitColumnsToWidth();
    verdictList_->DeleteAllItems();
    verdictList_->SetEmptyMarkupText(L"Click \"Start Troubleshoot\" to Troubleshoot.");
}

// Hides the whole troubleshoot half, including the button that would expand the list, so the page
// stays in its collapsed layout.
void CPXETroubleshootDlg::ShowNoServerNotice() {
    for (int id : {1039, 1049, 1040, 1050, 1089, 1099, 1033, 1035}) Control(id)->hide();
    Control(1095)->show();
    Control(1096)->show();
}

// The move is relative to the current position, so calls must balance: the constructor moves up
// once and the first run moves down once. A repeated call would shift the controls again.
void CPXETroubleshootDlg::MoveControls(int dy) {
    for (int id : MovingControls()) {
        QWidget* widget = Control(id);
        widget->move(widget->x(), widget->y() + dy);
        widget->update();
    }
    update();
}

void CPXETroubleshootDlg::FillDhcpServerBox() {
    std::wstring line = kAddressLinePrefix;
    QStringList entries;
    for (const auto& [key, entry] : *adapters_) {
        // An adapter with a static address offers that address itself; one configured by DHCP
        // offers the server that gave it its lease. The label line lists the adapters' own
        // addresses in both cases.
        entries.append(QString::fromStdWString(entry.isStatic ? entry.address : entry.dhcpServer));
        line += entry.address + L", ";
    }
    // Drops the separator after the last address, so "a, b, " becomes "a, b". With no adapters
    // there is no separator, and the cut would take two characters off the prefix.
    if (!adapters_->empty()) line.resize(line.size() - 2);
    controls_.Get<CTransparentStatic2>(1050)->SetText(line);

    // The box keeps its entries sorted; adding them leaves the edit text empty so the
    // cue text shows until the user types or picks one.
    entries.sort(Qt::CaseInsensitive);
    dhcpServer_->addItems(entries);
    // Qt selects the first item when items are added to an empty box; this undoes that selection.
    dhcpServer_->setCurrentIndex(-1);
    dhcpServer_->setEditText(QString());
}

std::wstring CPXETroubleshootDlg::DhcpServerText() const { return Cut(dhcpServer_->currentText(), kMaxFieldLength); }
std::wstring CPXETroubleshootDlg::UserNameText() const { return Cut(userName_->text(), kMaxFieldLength); }
std::wstring CPXETroubleshootDlg::PasswordText() const { return Cut(password_->text(), kMaxFieldLength); }

// The loader is 20 units wide and sits in the middle of the 80 unit button: 235 + 40 - 10 = 265.
// Passing false always shows the button again, so that call has to come before ShowDhcpSummary,
// which hides it.
void CPXETroubleshootDlg::ShowLoginProgress(bool running) {
    if (running) {
        loginButton_->hide();
        loader_->show();
        loader_->StartAnimation();
    } else {
        loginButton_->show();
        loader_->StopAnimation();
        loader_->hide();
    }
}

// Leaves the loader alone, as ShowLoginProgress is what shows it.
void CPXETroubleshootDlg::ShowLoginForm() {
    for (int id : kSummaryLabels) Control(id)->hide();
    for (int id : {1065, 1064, 1021}) Control(id)->hide();
    for (int id : kLoginForm) Control(id)->show();
    password_->clear();
    for (int id : {1048, 1056, 1015}) Control(id)->show();
}

// Also hides the loader, so that one still visible from a logon does not cover the summary.
void CPXETroubleshootDlg::HideLoginForm() {
    for (int id : kLoginForm) Control(id)->hide();
    for (int id : {1048, 1056, 1015, 1130}) Control(id)->hide();
}

// Switches visibility only; OnScopesReady fills in the texts right after calling it.
void CPXETroubleshootDlg::ShowDhcpSummary() {
    HideLoginForm();
    for (int id : {1065, 1064}) Control(id)->show();
    for (int id : kSummaryLabels) Control(id)->show();
    Control(1021)->show();
}

void CPXETroubleshootDlg::RunTroubleshoot() {
    // As root in process; as a user through the privileged helper, or without it the
    // checks that need no root, with the reason in the Error banner. Off the window's
    // thread: a firewall of thousands of rules takes its time.
    if (!host_->StartTroubleshoot()) return;
    // The list is expanded once and never collapsed again; the flag keeps later runs from moving
    // the lower half further down.
    if (firstRunPending_) {
        firstRunPending_ = false;
        MoveControls(collapseHeight_);
        verdictList_->show();
    }
    // Empties the stored rows only; the list on screen keeps its old rows until
    // TroubleshootFinished rebuilds it. The results must arrive after this call, or they would be
    // cleared with the old ones.
    ClearVerdictRows();
}

// Results are shown even when there is an error, because a run without the helper can still
// deliver some checks. Rows are appended, so this relies on RunTroubleshoot having emptied them.
void CPXETroubleshootDlg::TroubleshootFinished(const Frontend::TroubleshootOutcome& outcome) {
    if (!outcome.error.empty()) {
        SendToMain(WM_PXE_STATUS, static_cast<std::intptr_t>(StatusKind::Error),
                   QString::fromStdWString(outcome.error));
        // Remembers that the banner holds this page's helper error. A later run without an error
        // then hides that message, and leaves the banner alone when the message came from
        // elsewhere.
        helperErrorShown_ = true;
    } else if (helperErrorShown_) {
        SendToMain(WM_PXE_STATUS, static_cast<std::intptr_t>(StatusKind::Hide));
        helperErrorShown_ = false;
    }
    for (const DiagnosticResult& result : outcome.results) AddVerdictRow(result);
    ShowVerdictRows();
    Control(1089)->show();
    update();
}

void CPXETroubleshootDlg::ClearVerdictRows() { verdictRows_.clear(); }

// The numeric value of the verdict kind doubles as the icon index in the status column, so the
// order of the kinds and of the icon list must agree.
void CPXETroubleshootDlg::AddVerdictRow(const DiagnosticResult& result) {
    verdictRows_.push_back(
        VerdictRow{result.name, result.status, result.remarks, result.action, static_cast<int>(result.kind)});
}

// Rebuilds the list from verdictRows_ instead of updating it. Each item carries its index in that
// vector as item data, which leads from a list row back to its stored verdict.
void CPXETroubleshootDlg::ShowVerdictRows() {
    verdictList_->DeleteAllItems();
    for (std::size_t i = 0; i < verdictRows_.size(); ++i) {
        const VerdictRow& row = verdictRows_[i];
        const int item = verdictList_->InsertItem(verdictList_->GetItemCount(), L"");
        verdictList_->SetItemData(item, static_cast<std::intptr_t>(i));
        verdictList_->SetItemText(item, 1, row.name);
        verdictList_->SetItemText(item, 2, row.status);
        verdictList_->SetItemText(item, 3, row.remarks);
        if (row.icon != 0) verdictList_->SetCellImage(item, 2, row.icon);
    }
}

// Completes the typed text from the list. With the entry "dhcp1" and "dh" typed, the box shows
// "dhcp1" with "cp1" selected, so the next character typed replaces the suggestion.
void CPXETroubleshootDlg::OnDhcpServerEdited() {
    // Off after Delete or Backspace: deleting the selected suggestion would otherwise bring it
    // straight back.
    if (!autoCompleteEnabled_) return;
    QLineEdit* edit = dhcpServer_->lineEdit();
    const QString typed = edit->text();
    const int length = static_cast<int>(typed.size());
    // Position and selection are read before the text changes, because setting the current item
    // replaces the text and moves the cursor.
    const int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    const int end = edit->hasSelectedText() ? edit->selectionEnd() : edit->cursorPosition();

    // The search ignores case and takes the first match, so the text takes on the entry's
    // spelling. An empty text is excluded because it is a prefix of every entry.
    const int match = typed.isEmpty() ? -1 : dhcpServer_->findText(typed, Qt::MatchStartsWith);
    if (match < 0) {
        if (edit->text() != typed) edit->setText(typed);
        edit->setSelection(start, end - start);
        return;
    }
    dhcpServer_->setCurrentIndex(match);
    // The cursor is inside the text, so the user is editing the middle: the cursor or selection is
    // put back and the suggestion is not selected.
    if (end < length) {
        edit->setSelection(start, end - start);
    } else {
        const int full = static_cast<int>(edit->text().size());
        // In the example, full is 5 and length is 2, so the selection starts at 5 with length -3
        // and the cursor ends up at 2, behind the typed part.
        edit->setSelection(full, length - full);  // from the end back to n: the completion is selected
    }
}

// Checks the form of the address when the box loses the focus, without contacting the server. An
// empty box is ignored and leaves the banner as it is.
void CPXETroubleshootDlg::CheckDhcpServerAddress() {
    const QString text = dhcpServer_->currentText().left(kMaxAddressLength);
    if (text.isEmpty()) return;
    in_addr address{};
    // inet_pton accepts only the full dotted form with four decimal parts, so host names and
    // shortened forms count as invalid. The parsed address itself is not used.
    const bool valid = ::inet_pton(AF_INET, text.toLocal8Bit().constData(), &address) == 1;
    if (valid) {
        if (invalidAddressReported_) SendToMain(WM_PXE_STATUS, static_cast<std::intptr_t>(StatusKind::Hide));
        return;
    }
    SendToMain(WM_PXE_STATUS, static_cast<std::intptr_t>(StatusKind::Error),
               QStringLiteral("Invalid DHCP Server IP Address"));
    invalidAddressReported_ = true;
}

// The picture tells what a click will do: the show picture belongs to a masked password, the hide
// picture to a readable one. The same file serves all four picture arguments, so the button looks
// alike in each.
void CPXETroubleshootDlg::SetEyePicture(bool showPicture) {
    const std::wstring path = std::wstring(L"Images\\") + (showPicture ? kShowPassword : kHidePassword);
    eyeButton_->SetImages(path, path, path, path, L"");
}

// passwordMasked_ must follow the echo mode of the field, so both change together here. With an
// empty field the click changes neither and just sets the picture that fits the current mode.
void CPXETroubleshootDlg::TogglePassword() {
    if (password_->text().isEmpty()) {
        SetEyePicture(passwordMasked_);
        return;
    }
    if (passwordMasked_) {
        password_->setEchoMode(QLineEdit::Normal);
        SetEyePicture(false);
        passwordMasked_ = false;
    } else {
        password_->setEchoMode(QLineEdit::Password);
        SetEyePicture(true);
        passwordMasked_ = true;
    }
    password_->update();
    eyeButton_->update();
}

std::intptr_t CPXETroubleshootDlg::OnScopesReady() {
    // A logon or an update that started since has the session; its end sends this again.
    if (host_->SessionBusy()) return 0;
    ShowDhcpSummary();
    PrintLog(kMessage, std::wstring(kDhcpSummary));
    Dhcp::DhcpSession& session = host_->Session();
    const auto setLine = [this](int id, const std::wstring& text, bool log) {
        controls_.Get<CTransparentStatic2>(id)->SetText(text);
        if (log) PrintLog(kMessage, text);
        Control(id)->update();
    };
    setLine(1068, Tessaly::FormatWide(L"User: %s", session.UserName()).value_or(L""), true);
    setLine(1066, Tessaly::FormatWide(L"DHCP IP Address: %s", session.Core().GetDhcpServerIp()).value_or(L""), true);
    update();
    setLine(
        1069,
        Tessaly::FormatWide(L"%s %s", std::wstring(kAddressLinePrefix), session.Core().GetPxeIpAddress()).value_or(L""),
        true);
    const auto setCount = [&](int id, int count, const wchar_t* logFormat) {
        const std::wstring text = std::to_wstring(count);
        setLine(id, text, false);
        PrintLog(logFormat, text);
    };
    setCount(1075, session.NotConfiguredCount(), kNotConfiguredCount);
    setCount(1071, session.FullyConfiguredCount(), kFullyConfiguredCount);
    setCount(1073, session.PartiallyConfiguredCount(), kPartiallyConfiguredCount);
    return 0;
}

void CPXETroubleshootDlg::SendToMain(PxeMessage message, std::intptr_t wParam, const QString& text) {
    Controls::SendPxeMessage(mainWindow_, message, wParam, 0, text);
}

bool CPXETroubleshootDlg::event(QEvent* event) {
    if (Controls::PxeMessageEvent::IsPxeMessage(event->type())) {
        auto* message = static_cast<Controls::PxeMessageEvent*>(event);
        switch (message->message()) {
            case WM_PXE_SCOPES_READY:
                message->setResult(OnScopesReady());
                return true;
            case WM_PXE_GRID_CLICK:
                // The cast makes a negative row very large, so one comparison rejects both -1 and
                // rows past the last of the four checks. Only rows 0 to 3 open the summary.
                if (static_cast<std::uintptr_t>(message->wParam()) < 4)
                    Controls::PostPxeMessage(mainWindow_, WM_PXE_SHOW_SUMMARY, message->wParam());
                message->setResult(0);
                return true;
            default:
                break;
        }
    }
    return QWidget::event(event);
}

// Being installed on the application, it sees the events of every object and must let the others
// through. isAncestorOf is false for a child that is a window of its own, so Enter and Escape in
// the open drop-down still reach the drop-down.
bool CPXETroubleshootDlg::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    const bool ours = widget != nullptr && (widget == this || isAncestorOf(widget));
    if (!ours) return QWidget::eventFilter(watched, event);

    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The filter runs before the field gets the key, so the flag is already right when
        // textEdited calls OnDhcpServerEdited.
        autoCompleteEnabled_ = key->key() != Qt::Key_Delete && key->key() != Qt::Key_Backspace;
        if (key->key() == Qt::Key_Escape) return true;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter on any control of the page asks for a logon, and returning true keeps the key
            // from the control, so a focused button does not react as well.
            SendToMain(WM_PXE_LOGIN);
            return true;
        }
    } else if (event->type() == QEvent::FocusOut && watched == dhcpServer_) {
        // The drop-down taking the focus is no focus loss of the box.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) CheckDhcpServerAddress();
    }
    return QWidget::eventFilter(watched, event);
}

// The picture is stretched to the page size without keeping its proportions, and a change of size
// makes a new copy. Source and target use the same rectangle, so a partial repaint draws the
// matching piece.
void CPXETroubleshootDlg::paintEvent(QPaintEvent* event) {
    if (background_.isNull()) return;
    // Every transparent label repaints the page under it: stretch the picture once per size.
    if (scaledBackground_.size() != size()) scaledBackground_ = background_.scaled(size());
    QPainter painter(this);
    painter.drawPixmap(event->rect(), scaledBackground_, event->rect());
}
