#include "ui/TroubleshootSummary.h"

#include <QPainter>

#include "controls/ColorRef.h"
#include "controls/GridListCtrlEx.h"
#include "controls/JpegButton.h"
#include "controls/JpegFrame.h"
#include "controls/ListboxEx.h"
#include "controls/PictureFiles.h"
#include "controls/TransparentStatic.h"
#include "controls/WindowMessages.h"
#include "controls/XPGroupBox.h"
#include "foundation/LogWrapper.h"
#include "ui/WindowLogTexts.h"

using namespace Diagnostics;

using Controls::MakeColorRef;
using Ui::ControlClass;
using Ui::DialogControl;

using namespace Ui::LogTexts;

namespace {

// 447 x 270 dialog units.
constexpr DialogControl kControls[] = {
    {1091, {6, 42, 434, 216}, ControlClass::XPGroupBox},
    {1128, {6, 42, 95, 216}, ControlClass::XPGroupBox},
    {1031, {10, 1, 12, 12}, ControlClass::JpegButton},
    {1090, {27, 3, 20, 8}, ControlClass::TransparentStatic2, "Home"},
    {1094, {50, 3, 80, 8}, ControlClass::TransparentStatic2, "> PXE Server Summary"},
    // The category list reaches down to the Back button (136 units high in the template): at
    // 80 pixels an item, the first three categories then show together.
    {1035, {8, 74, 93, 163}, ControlClass::ListboxEx},
    {1098, {108, 49, 324, 24}, ControlClass::JpegFrame},
    {1085, {108, 79, 318, 171}, ControlClass::GridList},
    {1131, {7, 239, 93, 18}, ControlClass::JpegButton},
};

// Replaces the stored remarks in the banner when the antivirus list has entries.
constexpr wchar_t kAntivirusFoundText[] =
    L"Antivirus are found on this Machine. Ensure that the PXE Service is not blocked by the Antivirus software.";
// Replaces the stored remarks in the banner when at least one blocking rule was collected.
constexpr wchar_t kBlockingRulesText[] =
    L"The Following Below Firewall Rules might block the PXE Service, Allow access to the UDP port \"69\" & \"4011\" "
    L"for Incoming and Outgoing connections";

}  // namespace

const Ui::DialogTemplate& CTroubleshootSummary::Template() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid for callers that hold on to it.
    static const Ui::DialogTemplate dialog{107, {447, 270}, kControls};
    return dialog;
}

CTroubleshootSummary::CTroubleshootSummary(QObject* mainWindow, const DiagnosticStore& store, QWidget* parent)
    : QWidget(parent), mainWindow_(mainWindow), store_(store) {
    resize(Template().PixelSize());
    controls_.Create(Template(), this);
    grid_ = controls_.Get<CGridListCtrlEx>(1085);
    categories_ = controls_.Get<ListboxEx>(1035);
    banner_ = controls_.Get<CJpegFrame>(1098);

    if (auto data = Controls::ReadPictureFile(L"Images\\images-skyBluePlain.png")) background_.loadFromData(*data);

    auto* home = controls_.Get<CJpegButton>(1031);
    home->SetImages(L"Images\\home.png", L"Images\\home.png", L"");
    connect(home, &CJpegButton::clicked, this, [this] { GoHome(); });
    auto* homeLabel = controls_.Get<CTransparentStatic2>(1090);
    homeLabel->textColor = MakeColorRef(66, 141, 222);
    homeLabel->cursor = QCursor(Qt::PointingHandCursor);
    connect(homeLabel, &CTransparentStatic2::clicked, this, [this] { GoHome(); });

    for (const wchar_t* category : {L"PXE Server", L"Antivirus", L"Firewall", L"PXE Media"})
        categories_->AddItem(category);
    // Only a user's selection runs the handling; a selection from code does not.
    connect(categories_, &ListboxEx::selChange, this, [this] { ShowCategoryDetails(); });

    auto* back = controls_.Get<CJpegButton>(1131);
    back->SetImages(L"Images\\back_btn.png", L"Images\\back_btn.png", L"Back");
    connect(back, &CJpegButton::clicked, this, [this] { GoHome(); });

    grid_->SetCellMargin(3.0);
    grid_->SetEmptyMarkupText(L"Click any of the Options on the Left Pane to \"View Details\"");
    auto* rows = new CGridRowTraitXP;
    rows->SetAltRowColors(true, MakeColorRef(0, 0, 0), MakeColorRef(246, 250, 255));
    grid_->SetDefaultRowTrait(rows);
    grid_->EnableVisualStyles(true);

    controls_.Get<CXPGroupBox>(1091)->SetBorderColor(0xE9E3E0).SetBackgroundColor(0xFFFFFF);
    controls_.Get<CXPGroupBox>(1128)->SetBackgroundColors(0xFFF9F4, 0xF8EDE0).SetBorderColor(0xE9E3E0);
}

CTroubleshootSummary::~CTroubleshootSummary() = default;

// Shared by the home icon, the "Home" label and the Back button. The page does not hide itself; it
// relies on the main window acting on the message.
void CTroubleshootSummary::GoHome() { Controls::PostPxeMessage(mainWindow_, WM_PXE_SHOW_TROUBLESHOOT, 1, 0); }

void CTroubleshootSummary::SelectCategory(int index) {
    // From the top, so that the list scrolls only as far as the selected entry needs.
    categories_->scrollToTop();
    categories_->SetCurSel(index);
}

// Success, Warning and Failure each pick a fill and border pair; the text is set for whatever kind
// is passed. Colours are ARGB with full opacity: the Success border 0xFF6FBD84 is red 111, green
// 189, blue 132.
void CTroubleshootSummary::SetResultBanner(VerdictKind kind, const std::wstring& text) {
    CJpegHadler& box = banner_->Handler();
    struct Colours {
        Controls::Argb fill;
        Controls::Argb border;
    };
    std::optional<Colours> colours;
    switch (kind) {
        case VerdictKind::Success:
            colours = Colours{0xFFE5FFEC, 0xFF6FBD84};
            break;
        case VerdictKind::Warning:
            colours = Colours{0xFFFFFAF5, 0xFFCF7E38};
            break;
        case VerdictKind::Failure:
            colours = Colours{0xFFFFF0F0, 0xFFCE3333};
            break;
        default:
            break;
    }
    if (colours) {
        box.fillColor = colours->fill;
        box.borderColor = colours->border;
        box.boxed = true;
        box.borderWidth = 2;
        box.textIndent = 10;
        box.cornerRadius = 5;
    }
    banner_->SetImage(L"", text, 0xFF000000);
    box.FontDescription().weight = 400;
    // Requested last, so that the repaint also covers the font weight changed after SetImage.
    banner_->update();
}

// Expects a grid without columns or rows, as ShowCategoryDetails leaves it. Each row lists its
// fields in the order of the columns.
void CTroubleshootSummary::FillGrid(const std::vector<std::pair<std::wstring, int>>& columns,
                                    const std::vector<std::vector<std::wstring>>& rows) {
    grid_->InsertHiddenLabelColumn();
    // Column 0 is the hidden label column, so the visible titles start at 1 and field n of a row
    // lands in column n + 1: in a Name and Value grid, the value is field 1 and goes to column 2.
    int index = 1;
    for (const auto& [title, width] : columns)
        grid_->InsertColumnTrait(index++, title, CGridListCtrlEx::kFormatCenter, width, new CGridColumnTraitText);
    grid_->FitColumnsToWidth();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::vector<std::wstring>& fields = rows[i];
        // Appends at the end. The first field also becomes the hidden label; a row without fields
        // gets an empty one.
        const int item = grid_->InsertItem(grid_->GetItemCount(), fields.empty() ? L"" : fields.front());
        // Keeps the row's index in the source data with the item, independent of where the item
        // stands in the grid.
        grid_->SetItemData(item, static_cast<std::intptr_t>(i));
        for (std::size_t column = 0; column < fields.size(); ++column)
            grid_->SetItemText(item, static_cast<int>(column) + 1, fields[column]);
    }
}

void CTroubleshootSummary::ShowCategoryDetails() {
    grid_->DeleteAllItems();
    while (grid_->columnCount() > 0) grid_->DeleteColumn(0);

    grid_->SetEmptyMarkupText(L"Everything's Alright!. No Issues to Show");
    banner_->show();
    const DiagnosticStore& store = store_;
    switch (categories_->GetCurSel()) {
        case 0: {
            SetResultBanner(store.pxeServerResult.kind, store.pxeServerResult.remarks);
            PrintLog(kMessage, std::wstring(kPopulatingPxeServer));
            if (store.pxeServerDetails.empty()) {
                grid_->SetEmptyMarkupText(store.pxeServerResult.remarks);
                break;
            }
            std::vector<std::vector<std::wstring>> rows;
            for (const DetailPair& pair : store.pxeServerDetails) {
                rows.push_back({pair.name, pair.value});
                PrintLog(kDetailPair, pair.name, pair.value);
            }
            FillGrid({{L"Name", 300}, {L"Value", 300}}, rows);
            break;
        }
        case 1: {
            PrintLog(kPopulatingAntivirus, store.antivirusResult.remarks);
            if (store.antivirusProducts.empty()) {
                SetResultBanner(store.antivirusResult.kind, store.antivirusResult.remarks);
                grid_->SetEmptyMarkupText(store.antivirusResult.remarks);
                break;
            }
            SetResultBanner(VerdictKind::Warning, kAntivirusFoundText);
            std::vector<std::vector<std::wstring>> rows;
            for (const AntivirusEntry& entry : store.antivirusProducts) {
                rows.push_back({entry.displayName, entry.instanceGuid});
                PrintLog(kAntivirusName, entry.displayName);
            }
            FillGrid({{L"Antivirus Name", 300}, {L"GUID", 300}}, rows);
            break;
        }
        case 2: {
            SetResultBanner(store.firewallResult.kind, store.firewallResult.remarks);
            PrintLog(kPopulatingFirewall, store.firewallResult.remarks);
            if (store.blockingRules.empty()) {
                grid_->SetEmptyMarkupText(store.firewallResult.remarks);
                break;
            }
            SetResultBanner(VerdictKind::Failure, kBlockingRulesText);
            std::vector<std::vector<std::wstring>> rows;
            for (const FirewallRuleRecord& rule : store.blockingRules)
                rows.push_back(
                    {rule.name, rule.protocol, rule.profiles, rule.localPorts, rule.remotePorts, rule.direction});
            FillGrid({{L"Name", 200},
                      {L"Protocol", 200},
                      {L"Profiles", 200},
                      {L"Local Ports", 200},
                      {L"Remote Ports", 200},
                      {L"Direction", 200}},
                     rows);
            break;
        }
        case 3: {
            SetResultBanner(store.mediaResult.kind, store.mediaResult.remarks);
            grid_->SetEmptyMarkupText(store.mediaResult.remarks);
            PrintLog(kPopulatingMedia, store.mediaResult.remarks);
            if (store.mediaResult.kind != VerdictKind::Success || store.mediaDetails.mediaName.empty()) break;
            std::vector<std::vector<std::wstring>> rows{{L"Media Name", store.mediaDetails.mediaName}};
            if (!store.mediaDetails.remoteOffice.empty())
                rows.push_back({L"Remote Office", store.mediaDetails.remoteOffice});
            for (const auto& row : rows) PrintLog(kMediaRow, row[0], row[1]);
            FillGrid({{L"Name", 300}, {L"Value", 300}}, rows);
            break;
        }
        default:
            break;
    }
    update();
}

// Stretches the picture to the page's current size, without keeping its proportions.
void CTroubleshootSummary::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!background_.isNull()) painter.drawPixmap(QRect(0, 0, width(), height()), background_);
}
