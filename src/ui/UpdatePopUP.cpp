#include "ui/UpdatePopUP.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "controls/ColorRef.h"
#include "controls/ControlFonts.h"
#include "controls/IPAddressCtrl.h"
#include "controls/JpegButton.h"
#include "controls/JpegFrame.h"
#include "controls/PictureFiles.h"
#include "controls/TransparentStatic.h"
#include "controls/XPGroupBox.h"
#include "foundation/LogWrapper.h"
#include "ui/DialogLayout.h"
#include "ui/WindowLogTexts.h"

using namespace Dhcp;

using namespace Ui::LogTexts;

namespace {

using Controls::MakeColorRef;
using Ui::ControlClass;

constexpr wchar_t kUnitName[] = L"UpdatePopUP";
// Green for values that are in place, and for the boot file paths an update offers.
constexpr Controls::ColorRef kMatchColor = MakeColorRef(111, 189, 132);
// Red for values that are missing or differ, and for the invalid address notice.
constexpr Controls::ColorRef kMismatchColor = MakeColorRef(206, 51, 51);
constexpr int kDragBandHeight = 100;  // pixels at the top that move the dialog

// Template 106: 402 x 272 dialog units. Three bands: the title with the scope, the
// current values table, and the entry (address, boot modes, buttons). Creation order
// is paint order: backgrounds first.
constexpr Ui::DialogControl kControls[] = {
    {CUpdatePopUP::IDC_TITLE, {0, 0, 402, 24}, ControlClass::JpegFrame, ""},
    {CUpdatePopUP::IDC_CLOSE, {385, 8, 9, 9}, ControlClass::JpegButton, ""},
    {CUpdatePopUP::IDC_SCOPE_CAPTION, {14, 32, 72, 10}, ControlClass::TransparentStatic, "Selected Scope IP: "},
    {CUpdatePopUP::IDC_SCOPE_ADDRESS, {88, 32, 140, 10}, ControlClass::TransparentStatic, ""},
    {CUpdatePopUP::IDC_VALUES_BACKGROUND, {8, 46, 386, 92}, ControlClass::JpegFrame, ""},
    {CUpdatePopUP::IDC_CURRENT_VALUES, {14, 50, 374, 84}, ControlClass::XPGroupBox, "Current Values"},
    {CUpdatePopUP::IDC_HEADING_MODE, {26, 66, 80, 10}, ControlClass::TransparentStatic, "Boot Configuration"},
    {CUpdatePopUP::IDC_HEADING_TFTP,
     {112, 66, 120, 10},
     ControlClass::TransparentStatic,
     "PXE Server IP Address Value"},
    {CUpdatePopUP::IDC_HEADING_FILE, {238, 66, 144, 10}, ControlClass::TransparentStatic, "Boot Configuration Value"},
    {CUpdatePopUP::IDC_ROW_LEGACY, {26, 82, 80, 10}, ControlClass::TransparentStatic, "Legacy"},
    {CUpdatePopUP::IDC_LEGACY_TFTP, {112, 82, 120, 10}, ControlClass::TransparentStatic, ""},
    {CUpdatePopUP::IDC_LEGACY_FILE, {238, 82, 144, 10}, ControlClass::TransparentStatic, ""},
    {CUpdatePopUP::IDC_ROW_UEFI_X86, {26, 98, 80, 10}, ControlClass::TransparentStatic, "UEFI x86"},
    {CUpdatePopUP::IDC_UEFI_X86_TFTP, {112, 98, 120, 10}, ControlClass::TransparentStatic, ""},
    {CUpdatePopUP::IDC_UEFI_X86_FILE, {238, 98, 144, 10}, ControlClass::TransparentStatic, ""},
    {CUpdatePopUP::IDC_ROW_UEFI_X64, {26, 114, 80, 10}, ControlClass::TransparentStatic, "UEFI x64"},
    {CUpdatePopUP::IDC_UEFI_X64_TFTP, {112, 114, 120, 10}, ControlClass::TransparentStatic, ""},
    {CUpdatePopUP::IDC_UEFI_X64_FILE, {238, 114, 144, 10}, ControlClass::TransparentStatic, ""},
    {CUpdatePopUP::IDC_ENTER_CAPTION, {14, 152, 84, 10}, ControlClass::TransparentStatic, "Enter PXE Server IP: "},
    {CUpdatePopUP::IDC_PXE_ADDRESS, {100, 149, 90, 14}, ControlClass::IpAddress, ""},
    {CUpdatePopUP::IDC_INVALID_ADDRESS, {198, 152, 110, 10}, ControlClass::TransparentStatic, "Invalid IP Address."},
    {CUpdatePopUP::IDC_MODES_CAPTION, {14, 174, 120, 10}, ControlClass::TransparentStatic, "Boot Configuration"},
    {CUpdatePopUP::IDC_LEGACY_CHECK, {26, 189, 10, 10}, ControlClass::CheckBox, ""},
    {CUpdatePopUP::IDC_LEGACY_LABEL, {40, 190, 60, 10}, ControlClass::TransparentStatic, "Legacy"},
    {CUpdatePopUP::IDC_LEGACY_TARGET, {112, 190, 150, 10}, ControlClass::TransparentStatic, "boot\\pxeboot.n12"},
    {CUpdatePopUP::IDC_UEFI_X86_CHECK, {26, 205, 10, 10}, ControlClass::CheckBox, ""},
    {CUpdatePopUP::IDC_UEFI_X86_LABEL, {40, 206, 60, 10}, ControlClass::TransparentStatic, "UEFI x86"},
    {CUpdatePopUP::IDC_UEFI_X86_TARGET,
     {112, 206, 150, 10},
     ControlClass::TransparentStatic,
     "EFI\\Boot\\bootia32.efi"},
    {CUpdatePopUP::IDC_UEFI_X64_CHECK, {26, 221, 10, 10}, ControlClass::CheckBox, ""},
    {CUpdatePopUP::IDC_UEFI_X64_LABEL, {40, 222, 60, 10}, ControlClass::TransparentStatic, "UEFI x64"},
    {CUpdatePopUP::IDC_UEFI_X64_TARGET, {112, 222, 150, 10}, ControlClass::TransparentStatic, "EFI\\Boot\\bootx64.efi"},
    {CUpdatePopUP::IDC_UPDATE, {226, 244, 80, 18}, ControlClass::JpegButton, ""},
    {CUpdatePopUP::IDC_CANCEL, {314, 244, 80, 18}, ControlClass::JpegButton, ""},
};
constexpr Ui::DialogTemplate kTemplate{106, {402, 272}, kControls};

// Per boot mode: its check box, the current values' labels and the record's fields.
struct ModeRow {
    BootMode mode;
    int checkBox;
    int tftpLabel;
    int fileLabel;
    // Pointers to members let one loop read any mode's fields, as in record_.*row.configured. Zero
    // means not configured; any other value counts as configured.
    std::int32_t ScopeConfiguration::*configured;
    std::wstring ScopeConfiguration::*bootFile;
    std::wstring ScopeConfiguration::*tftpServer;
};
// The order matters in three ways: the index is also that of modeBoxes_ and selected_, the first
// configured row wins when a single configuration is shown, and Legacy must stay at index 0
// because ShowCurrentValues falls back to it.
const ModeRow kModeRows[] = {
    {BootMode::Legacy, CUpdatePopUP::IDC_LEGACY_CHECK, CUpdatePopUP::IDC_LEGACY_TFTP, CUpdatePopUP::IDC_LEGACY_FILE,
     &ScopeConfiguration::legacyConfigured, &ScopeConfiguration::legacyBootFile, &ScopeConfiguration::legacyTftpServer},
    {BootMode::UefiX86, CUpdatePopUP::IDC_UEFI_X86_CHECK, CUpdatePopUP::IDC_UEFI_X86_TFTP,
     CUpdatePopUP::IDC_UEFI_X86_FILE, &ScopeConfiguration::uefiX86Configured, &ScopeConfiguration::uefiX86BootFile,
     &ScopeConfiguration::uefiX86TftpServer},
    {BootMode::UefiX64, CUpdatePopUP::IDC_UEFI_X64_CHECK, CUpdatePopUP::IDC_UEFI_X64_TFTP,
     CUpdatePopUP::IDC_UEFI_X64_FILE, &ScopeConfiguration::uefiX64Configured, &ScopeConfiguration::uefiX64BootFile,
     &ScopeConfiguration::uefiX64TftpServer},
};

// Returns a reference to the argument itself or to the static dashes, so the argument must outlive
// the use of the result; do not keep the result of a call made with a temporary.
const std::wstring& OrDashes(const std::wstring& text) {
    static const std::wstring dashes = L"--";
    return text.empty() ? dashes : text;
}

}  // namespace

// The window has no frame, so the close button, the dragging and the thin border are all provided
// by this class.
CUpdatePopUP::CUpdatePopUP(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setModal(true);
    setFixedSize(kTemplate.PixelSize());
    setFont(Controls::ToQFont(Controls::DialogLogFont()));
    // An unreadable picture leaves background_ null, and paintEvent then draws only the border.
    if (auto bytes = Controls::ReadPictureFile(L"Images\\images-skyBluePlain.png")) background_.loadFromData(*bytes);
    CreateControls();
}

CUpdatePopUP::~CUpdatePopUP() = default;

// Creates the widgets in table order, then sets up their looks and connections. The second part
// finds them through Control(), so the loop must have finished first.
void CUpdatePopUP::CreateControls() {
    for (const Ui::DialogControl& control : kTemplate.controls) {
        QWidget* widget = nullptr;
        // The address field is created here rather than by Ui::CreateControl so that address_
        // keeps its own type; its object name and position therefore have to be set by hand.
        if (control.kind == ControlClass::IpAddress) {
            address_ = new CIPAddressCtrl(this);
            address_->setObjectName(QString::number(control.id));
            Ui::PlaceControl(address_, control);
            widget = address_;
        } else {
            widget = Ui::CreateControl(control, this);
        }
        controls_[control.id] = widget;
    }

    // These casts are not checked at run time. The class must agree with the control's kind in
    // kControls, and an id absent from the table would give a null pointer that is used at once.
    auto* title = static_cast<CJpegFrame*>(Control(IDC_TITLE));
    title->SetImage(L"Images/UpdatePopup_bk.png", L"  Update Boot Configuration", 0xFF000000);
    auto* close = static_cast<CJpegButton*>(Control(IDC_CLOSE));
    close->SetImages(L"Images/delete_1.png", L"Images/delete_1.png", L"");
    connect(close, &CJpegButton::clicked, this, &QDialog::reject);

    static_cast<CTransparentStatic*>(Control(IDC_SCOPE_CAPTION))->SetFontWeight(Controls::kFontWeightBold);
    static_cast<CTransparentStatic*>(Control(IDC_SCOPE_ADDRESS))->SetFontWeight(Controls::kFontWeightBold);
    static_cast<CJpegFrame*>(Control(IDC_VALUES_BACKGROUND))->SetImage(L"Images/BKPicPxe.png", L"", 0xFF000000);
    auto* group = static_cast<CXPGroupBox*>(Control(IDC_CURRENT_VALUES));
    // Frame and caption over the area's picture, not a grey box hiding it.
    group->SetBorderColor(0xDEC3A8).SetTitleTextColor(0x000000).SetBackgroundTransparent(true).SetTitle(
        L"Current Values");
    for (int id : {IDC_HEADING_MODE, IDC_HEADING_TFTP, IDC_HEADING_FILE})
        static_cast<CTransparentStatic*>(Control(id))->SetFontWeight(Controls::kFontWeightSemiBold);

    static_cast<CTransparentStatic*>(Control(IDC_ENTER_CAPTION))->SetFontWeight(Controls::kFontWeightSemiBold);
    auto* invalid = static_cast<CTransparentStatic*>(Control(IDC_INVALID_ADDRESS));
    invalid->textColor = kMismatchColor;
    // Stays hidden until OnUpdate refuses an address.
    invalid->hide();
    static_cast<CTransparentStatic*>(Control(IDC_MODES_CAPTION))->SetFontWeight(Controls::kFontWeightSemiBold);
    for (int id : {IDC_LEGACY_LABEL, IDC_UEFI_X86_LABEL, IDC_UEFI_X64_LABEL})
        static_cast<CTransparentStatic*>(Control(id))->SetFontWeight(Controls::kFontWeightSemiBold);
    for (int id : {IDC_LEGACY_TARGET, IDC_UEFI_X86_TARGET, IDC_UEFI_X64_TARGET})
        static_cast<CTransparentStatic*>(Control(id))->textColor = kMatchColor;

    // The index is captured by value, so each box reports its own row. The signal is clicked,
    // which Qt does not emit for setChecked: ticking boxes from code never runs OnModeClicked, not
    // even when that method unticks the others.
    for (std::size_t i = 0; i < modeBoxes_.size(); ++i) {
        modeBoxes_[i] = static_cast<QCheckBox*>(Control(kModeRows[i].checkBox));
        connect(modeBoxes_[i], &QCheckBox::clicked, this, [this, i] { OnModeClicked(i); });
    }

    auto* update = static_cast<CJpegButton*>(Control(IDC_UPDATE));
    update->SetWhiteText();
    update->SetImages(L"Images/login_btn.png", L"Images/login_btn.png", L"Update");
    connect(update, &CJpegButton::clicked, this, &CUpdatePopUP::OnUpdate);
    auto* cancel = static_cast<CJpegButton*>(Control(IDC_CANCEL));
    cancel->SetWhiteText();
    cancel->SetImages(L"Images/login_btn.png", L"Images/login_btn.png", L"Cancel");
    connect(cancel, &CJpegButton::clicked, this, &QDialog::reject);
}

// Returns null for an id that is not in the template.
QWidget* CUpdatePopUP::Control(int id) const {
    const auto found = controls_.find(id);
    return found != controls_.end() ? found->second : nullptr;
}

// Returns null when no row of kModeRows has the mode.
QCheckBox* CUpdatePopUP::ModeCheckBox(BootMode mode) const {
    for (std::size_t i = 0; i < modeBoxes_.size(); ++i)
        if (kModeRows[i].mode == mode) return modeBoxes_[i];
    return nullptr;
}

// Takes over the scope's data and offers the current PXE server address as the new one.
// ShowCurrentValues reads the record, the address and the single configuration flag from the
// members, so it comes last.
void CUpdatePopUP::SetScope(const std::wstring& scopeAddress, const std::wstring& currentPxeAddress,
                            const ScopeConfiguration& record, bool singleConfiguration) {
    scopeAddress_ = scopeAddress;
    currentPxeAddress_ = currentPxeAddress;
    record_ = record;
    singleConfiguration_ = singleConfiguration;
    static_cast<CTransparentStatic*>(Control(IDC_SCOPE_ADDRESS))->SetText(scopeAddress_);
    address_->SetText(currentPxeAddress_);
    ShowCurrentValues();
}

void CUpdatePopUP::ShowCurrentValues() {
    const auto show = [this](int id, const std::wstring& text, Controls::ColorRef color) {
        auto* label = static_cast<CTransparentStatic*>(Control(id));
        label->textColor = color;
        label->SetText(text);
    };
    // A TFTP value is green only when it is exactly this PXE server's address.
    const auto tftpColor = [this](const std::wstring& tftp) {
        // The test for an empty address comes first: without it, an unknown server address and a
        // missing TFTP value would be equal and show as a green match.
        return !currentPxeAddress_.empty() && tftp == currentPxeAddress_ ? kMatchColor : kMismatchColor;
    };
    const auto showTftp = [&](const ModeRow& row) {
        const std::wstring& tftp = record_.*row.tftpServer;
        const Controls::ColorRef color = tftpColor(tftp);
        // Green implies a non-empty value, so only the red case can need the dashes.
        show(row.tftpLabel, color == kMatchColor ? tftp : OrDashes(tftp), color);
    };

    // Removes the ticks of a scope shown earlier; the single configuration path below only ever
    // sets one.
    for (QCheckBox* box : modeBoxes_) box->setChecked(false);
    if (!singleConfiguration_) {
        for (std::size_t i = 0; i < std::size(kModeRows); ++i) {
            const ModeRow& row = kModeRows[i];
            // Here each mode stands alone: its flag decides the tick and the colour of the boot
            // file, while the TFTP value is coloured by its own comparison. A configured mode can
            // thus show a green file beside a red address.
            const bool configured = record_.*row.configured != 0;
            modeBoxes_[i]->setChecked(configured);
            const std::wstring& file = record_.*row.bootFile;
            show(row.fileLabel, configured ? file : OrDashes(file), configured ? kMatchColor : kMismatchColor);
            showTftp(row);
        }
        return;
    }

    // One configuration for all modes: only the first configured mode is shown.
    for (const ModeRow& row : kModeRows) {
        // Every row starts as neutral dashes, so that only the row chosen below carries values.
        show(row.fileLabel, L"--", Controls::SystemColor::InfoText);
        show(row.tftpLabel, L"--", Controls::SystemColor::InfoText);
    }
    for (std::size_t i = 0; i < std::size(kModeRows); ++i) {
        const ModeRow& row = kModeRows[i];
        // The first configured row in table order wins: with flags 0, 1, 1 only UEFI x86 is ticked
        // and shown, and UEFI x64 keeps its dashes.
        if (record_.*row.configured == 0) continue;
        modeBoxes_[i]->setChecked(true);
        show(row.fileLabel, record_.*row.bootFile, kMatchColor);
        showTftp(row);
        return;
    }
    // No mode is configured: the Legacy row shows what the record holds, in red, and no box is
    // ticked.
    const ModeRow& legacy = kModeRows[0];
    show(legacy.fileLabel, record_.*legacy.bootFile, kMismatchColor);
    show(legacy.tftpLabel, record_.*legacy.tftpServer, kMismatchColor);
}

// With a single configuration the boxes exclude each other, but unlike radio buttons the ticked
// one can be cleared again. That leaves no mode selected, which OnUpdate catches. With separate
// configurations, any combination is allowed.
void CUpdatePopUP::OnModeClicked(std::size_t index) {
    if (!singleConfiguration_ || !modeBoxes_[index]->isChecked()) return;
    for (std::size_t i = 0; i < modeBoxes_.size(); ++i)
        if (i != index) modeBoxes_[i]->setChecked(false);
}

// Reads the copy in selected_, not the boxes, so it reflects the last click on Update and not
// later changes. The result follows table order: Legacy and UEFI x64 ticked gives those two,
// Legacy first.
std::vector<BootMode> CUpdatePopUP::SelectedModes() const {
    std::vector<BootMode> modes;
    for (std::size_t i = 0; i < selected_.size(); ++i)
        if (selected_[i]) modes.push_back(kModeRows[i].mode);
    return modes;
}

// A question offers Yes and No with the information icon; otherwise it is a warning with OK only.
// Blocks until answered and returns the button pressed.
int CUpdatePopUP::AskUser(const std::wstring& text, bool question) {
    QMessageBox box(question ? QMessageBox::Information : QMessageBox::Warning,
                    QGuiApplication::applicationDisplayName(), QString::fromStdWString(text),
                    question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, this);
    return box.exec();
}

void CUpdatePopUP::OnUpdate() {
    for (std::size_t i = 0; i < modeBoxes_.size(); ++i) selected_[i] = modeBoxes_[i]->isChecked();
    enteredAddress_ = address_->Text();
    if (enteredAddress_ == L"0.0.0.0") {
        Control(IDC_INVALID_ADDRESS)->show();
        address_->setFocus();
        return;
    }
    if (SelectedModes().empty()) {
        AskUser(kSelectModeText, false);
        return;
    }
    if (AskUser(kConfirmText, true) != QMessageBox::Yes) return;
    PrintLog(kUnitLine, kUnitName, __LINE__, kUpdateConfirmed);
    confirmed_ = true;
    reject();
}

void CUpdatePopUP::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!background_.isNull()) painter.drawPixmap(rect(), background_);
    // The thin border of a pop-up without caption.
    painter.setPen(QColor(160, 160, 160));
    // A one-pixel pen draws the right and bottom edges one pixel outside the rectangle's size.
    // Taking 1 off both keeps them visible: in a window 600 pixels wide, the lines fall on columns
    // 0 and 599.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// Centres the dialog on the primary screen's free area each time it is shown, so a position it was
// dragged to is not kept for the next showing.
void CUpdatePopUP::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    raise();
    activateWindow();
}

void CUpdatePopUP::keyPressEvent(QKeyEvent* event) {
    // Enter and Escape leave without confirming, wherever the focus is.
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            // Handled here instead of in QDialog, which answers Enter by clicking the default
            // button if there is one; Enter can therefore not start an update by accident.
            reject();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

// Stands in for the missing title bar. A left press at height 99 starts a drag; at 100 it goes on
// to QDialog.
void CUpdatePopUP::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && event->position().y() < kDragBandHeight) {
        dragging_ = true;
        // The distance from the window's corner to the cursor, kept constant during the drag. With
        // the corner at (450, 280) and the press at (500, 300) it is (50, 20); moving the cursor
        // to (520, 310) puts the corner at (470, 290).
        dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void CUpdatePopUP::mouseMoveEvent(QMouseEvent* event) {
    // Tests buttons(), the buttons held down, because button() is always NoButton in a move event.
    // Checking it besides dragging_ stops the window from following the cursor if the release was
    // never delivered here.
    if (dragging_ && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - dragOffset_);
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

// The release of any button ends the drag; the event still goes to QDialog.
void CUpdatePopUP::mouseReleaseEvent(QMouseEvent* event) {
    dragging_ = false;
    QDialog::mouseReleaseEvent(event);
}
