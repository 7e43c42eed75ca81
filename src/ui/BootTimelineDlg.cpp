/*
 * Builds a frameless modal dialog that lists one client's events in a grid. The constructor does
 * nearly all the work: it creates the controls from a constant template, files them by id, then
 * styles them and fills the rows. Both buttons close the dialog through accept. Because the window
 * has no system title bar, the mouse handlers move it themselves, sharing the offset that a press
 * near the top stores and a release clears.
 */
#include "ui/BootTimelineDlg.h"

#include <QMouseEvent>
#include <QPainter>

#include "controls/ColorRef.h"
#include "controls/ControlFonts.h"
#include "controls/GridListCtrlEx.h"
#include "controls/JpegButton.h"
#include "controls/JpegFrame.h"
#include "controls/PictureFiles.h"
#include "controls/TransparentStatic.h"
#include "ui/DialogLayout.h"

namespace {

using Controls::MakeColorRef;
using Ui::ControlClass;

// Unlike the template below, this is in pixels and does not scale with the dialog font.
constexpr int kDragBandHeight = 40;  // pixels at the top that move the dialog

// 520 x 250 dialog units: the title band, the client, its events and the Close button.
constexpr Ui::DialogControl kControls[] = {
    {CBootTimelineDlg::IDC_TITLE, {0, 0, 520, 24}, ControlClass::JpegFrame, ""},
    {CBootTimelineDlg::IDC_CLOSE, {503, 8, 9, 9}, ControlClass::JpegButton, ""},
    {CBootTimelineDlg::IDC_CLIENT, {10, 30, 500, 10}, ControlClass::TransparentStatic, ""},
    {CBootTimelineDlg::IDC_EVENTS, {10, 44, 500, 176}, ControlClass::GridList, ""},
    {CBootTimelineDlg::IDC_OK, {430, 226, 80, 18}, ControlClass::JpegButton, ""},
};
constexpr Ui::DialogTemplate kTemplate{109, {520, 250}, kControls};

}  // namespace

CBootTimelineDlg::CBootTimelineDlg(const std::wstring& client, const std::vector<Diagnostics::WatchEventRow>& events,
                                   QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setModal(true);
    // Dialog units become pixels here: with base units of 6 x 12, 520 x 250 gives 780 x 375.
    setFixedSize(kTemplate.PixelSize());
    setFont(Controls::ToQFont(Controls::DialogLogFont()));
    // If the picture cannot be read, background_ stays null and paintEvent draws only the border.
    if (auto bytes = Controls::ReadPictureFile(L"Images\\images-skyBluePlain.png")) background_.loadFromData(*bytes);
    // This must run before any Control() call below. Those results are cast and used unchecked, so
    // each id needs an entry in kControls whose class matches the cast.
    for (const Ui::DialogControl& control : kTemplate.controls)
        controls_[control.id] = Ui::CreateControl(control, this);

    static_cast<CJpegFrame*>(Control(IDC_TITLE))
        ->SetImage(L"Images/UpdatePopup_bk.png", L"  PXE Client Timeline", 0xFF000000);
    auto* close = static_cast<CJpegButton*>(Control(IDC_CLOSE));
    close->SetImages(L"Images/delete_1.png", L"Images/delete_1.png", L"");
    connect(close, &CJpegButton::clicked, this, &QDialog::accept);
    auto* title = static_cast<CTransparentStatic*>(Control(IDC_CLIENT));
    title->SetFontWeight(Controls::kFontWeightBold);
    title->SetText(client);
    auto* ok = static_cast<CJpegButton*>(Control(IDC_OK));
    ok->SetWhiteText();
    ok->SetImages(L"Images/login_btn.png", L"Images/login_btn.png", L"Close");
    connect(ok, &CJpegButton::clicked, this, &QDialog::accept);

    events_ = static_cast<CGridListCtrlEx*>(Control(IDC_EVENTS));
    events_->SetCellMargin(1.6);
    auto* rows = new CGridRowTraitXP;
    rows->SetAltRowColors(true, MakeColorRef(0, 0, 0), MakeColorRef(246, 250, 255));
    events_->SetDefaultRowTrait(rows);
    events_->EnableVisualStyles(true);
    // The hidden column comes first and takes index 0, which is why the Column enum starts at 1.
    events_->InsertHiddenLabelColumn();
    const struct {
        const wchar_t* title;
        int width;
    } columns[] = {{L"Time (s)", 55}, {L"Event", 80}, {L"From", 150}, {L"To", 150}, {L"Detail", 420}};
    // Indexes are counted up from TimeColumn, so the array must keep the order of the Column enum:
    // "Time (s)" gets 1 and "Detail" gets 5.
    int column = TimeColumn;
    for (const auto& c : columns)
        events_->InsertColumnTrait(column++, c.title, CGridListCtrlEx::kFormatLeft, c.width, new CGridColumnTraitText);
    events_->FitColumnsToWidth();
    events_->SetEmptyMarkupText(L"No events were seen for this client.");
    for (const auto& e : events) {
        // Inserting at the current item count appends, so the rows keep the order of events. The
        // text passed here belongs to the hidden label column, hence the time is set again in
        // TimeColumn.
        const int row = events_->InsertItem(events_->GetItemCount(), e.time);
        events_->SetItemText(row, TimeColumn, e.time);
        events_->SetItemText(row, EventColumn, e.what);
        events_->SetItemText(row, FromColumn, e.from);
        events_->SetItemText(row, ToColumn, e.to);
        events_->SetItemText(row, DetailColumn, e.detail);
    }
}

// The controls were created with the dialog as parent, so Qt deletes them; the pointers in
// controls_ and events_ own nothing.
CBootTimelineDlg::~CBootTimelineDlg() = default;

QWidget* CBootTimelineDlg::Control(int id) const {
    const auto found = controls_.find(id);
    return found != controls_.end() ? found->second : nullptr;
}

void CBootTimelineDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The pixmap is stretched to the whole client area, whatever its own size.
    if (!background_.isNull()) painter.drawPixmap(rect(), background_);
    painter.setPen(QColor(0xA8, 0xC3, 0xDE));
    // A one-pixel outline reaches one pixel past the rectangle's width and height, so without the
    // -1 the right and bottom edges would fall outside the window.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CBootTimelineDlg::mousePressEvent(QMouseEvent* event) {
    // Stores where the pointer sits relative to the window corner: pressed at (500, 300) with the
    // window at (400, 290), the offset is (100, 10). A later move to (520, 310) then puts the
    // window at (420, 300).
    if (event->button() == Qt::LeftButton && event->position().y() < kDragBandHeight)
        dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    QDialog::mousePressEvent(event);
}

void CBootTimelineDlg::mouseMoveEvent(QMouseEvent* event) {
    // In a move event button() reports no button, so the held ones have to be read from buttons().
    if (dragOffset_ && (event->buttons() & Qt::LeftButton)) move(event->globalPosition().toPoint() - *dragOffset_);
    QDialog::mouseMoveEvent(event);
}

void CBootTimelineDlg::mouseReleaseEvent(QMouseEvent* event) {
    // Any button coming up ends the drag, not just the left one.
    dragOffset_.reset();
    QDialog::mouseReleaseEvent(event);
}
