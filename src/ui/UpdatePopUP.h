#pragma once
// The update boot configuration dialog: one scope's current values per boot mode, the
// PXE server address to write and the boot modes to write it for.

#include <QDialog>
#include <QPixmap>
#include <QPoint>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "dhcp/BootConfiguration.h"

class CIPAddressCtrl;
class CJpegButton;
class CJpegFrame;
class CTransparentStatic;
class CXPGroupBox;
class QCheckBox;
class QMessageBox;

/// A modal dialog: the caller sets the scope, runs it and reads what the user chose.
/// It never talks to the DHCP server; it only reports a confirmed choice.
class CUpdatePopUP : public QDialog {
    Q_OBJECT
public:
    /// Control ids of the dialog's template.
    enum ControlId {
        IDC_UPDATE = 1015,
        IDC_LEGACY_CHECK = 1016,
        IDC_UEFI_X86_CHECK = 1017,
        IDC_UEFI_X64_CHECK = 1018,
        IDC_CANCEL = 1048,
        IDC_PXE_ADDRESS = 1076,
        IDC_TITLE = 1077,
        IDC_CLOSE = 1078,
        IDC_VALUES_BACKGROUND = 1079,
        IDC_SCOPE_CAPTION = 1081,
        IDC_SCOPE_ADDRESS = 1082,
        IDC_ENTER_CAPTION = 1083,
        IDC_MODES_CAPTION = 1084,
        IDC_UEFI_X64_LABEL = 1099,
        IDC_UEFI_X86_LABEL = 1100,
        IDC_LEGACY_LABEL = 1101,
        IDC_LEGACY_TARGET = 1119,
        IDC_UEFI_X86_TARGET = 1120,
        IDC_UEFI_X64_TARGET = 1121,
        IDC_INVALID_ADDRESS = 1129,
        IDC_CURRENT_VALUES = 1132,
        IDC_HEADING_MODE = 1133,
        IDC_HEADING_FILE = 1134,
        IDC_HEADING_TFTP = 1135,
        IDC_ROW_LEGACY = 1136,
        IDC_ROW_UEFI_X86 = 1137,
        IDC_ROW_UEFI_X64 = 1138,
        IDC_LEGACY_FILE = 1139,
        IDC_UEFI_X86_FILE = 1140,
        IDC_UEFI_X64_FILE = 1141,
        IDC_LEGACY_TFTP = 1142,
        IDC_UEFI_X86_TFTP = 1143,
        IDC_UEFI_X64_TFTP = 1144,
    };

    /// The texts of the two message boxes the dialog can show.
    static constexpr const wchar_t* kSelectModeText =
        L"Select at least one the boot configurations checkbox to update.";
    static constexpr const wchar_t* kConfirmText =
        L"The Selected values will be updated in the DHCP Server. Are you sure to proceed?";

    explicit CUpdatePopUP(QWidget* parent = nullptr);
    ~CUpdatePopUP() override;

    /// The inputs: the scope to update, this machine's PXE server address (pre-filled and
    /// compared with the current TFTP values), the scope's record, and whether the server
    /// takes one boot configuration for all modes. Call before the dialog runs.
    void SetScope(const std::wstring& scopeAddress, const std::wstring& currentPxeAddress,
                  const Dhcp::ScopeConfiguration& record, bool singleConfiguration);

    /// True once the user pressed "Update" with a valid entry and answered Yes.
    bool Confirmed() const { return confirmed_; }
    /// The address field's text when "Update" was last pressed.
    const std::wstring& EnteredAddress() const { return enteredAddress_; }
    /// The boot modes checked when "Update" was last pressed, in the order Legacy,
    /// UEFI x86, UEFI x64.
    std::vector<Dhcp::BootMode> SelectedModes() const;

    /// The control with that id of the template (null for an unknown id).
    QWidget* Control(int id) const;
    CIPAddressCtrl* AddressField() const { return address_; }
    QCheckBox* ModeCheckBox(Dhcp::BootMode mode) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void CreateControls();
    void ShowCurrentValues();
    void OnModeClicked(std::size_t index);
    void OnUpdate();
    int AskUser(const std::wstring& text, bool question);

    std::map<int, QWidget*> controls_;
    CIPAddressCtrl* address_ = nullptr;
    std::array<QCheckBox*, 3> modeBoxes_{};
    QPixmap background_;

    std::wstring scopeAddress_;
    std::wstring currentPxeAddress_;
    Dhcp::ScopeConfiguration record_;
    bool singleConfiguration_ = false;

    std::wstring enteredAddress_;
    std::array<bool, 3> selected_{};
    bool confirmed_ = false;

    bool dragging_ = false;
    QPoint dragOffset_;
};
