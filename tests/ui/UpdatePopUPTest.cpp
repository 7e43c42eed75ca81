// The update dialog on its own: current values, the single-configuration rules, the
// address field, and the ways out.
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include "UserActions.h"
#include "controls/IPAddressCtrl.h"
#include "controls/TransparentStatic.h"
#include "ui/UpdatePopUP.h"

using namespace Dhcp;

namespace {

// Checks the update dialog and its address field without a main window; each test builds its own
// objects, so no state passes between tests. SetScope hands the dialog a scope record, the PXE
// server's address and the single configuration flag, and the tests then read check boxes and
// labels or send mouse and key events. Small helpers build the records and turn a label into a
// comparable value. The last test exercises the address field alone.
const QColor kGreen(111, 189, 132);
const QColor kRed(206, 51, 51);
// Black marks the modes that single configuration leaves out; red marks a missing or a differing
// value.
const QColor kBlack(0, 0, 0);
// This array and the two id arrays below run in parallel: one index must mean the same boot mode
// in all of them.
const BootMode kModes[] = {BootMode::Legacy, BootMode::UefiX86, BootMode::UefiX64};
const int kFileIds[] = {CUpdatePopUP::IDC_LEGACY_FILE, CUpdatePopUP::IDC_UEFI_X86_FILE,
                        CUpdatePopUP::IDC_UEFI_X64_FILE};
const int kTftpIds[] = {CUpdatePopUP::IDC_LEGACY_TFTP, CUpdatePopUP::IDC_UEFI_X86_TFTP,
                        CUpdatePopUP::IDC_UEFI_X64_TFTP};

// Text and colour travel together, so a single EXPECT_EQ checks both.
struct Shown {
    std::wstring text;
    QColor colour;
    bool operator==(const Shown&) const = default;
};
// GoogleTest prints failed comparisons through this operator, for example "-- in #ce3333" for a
// red placeholder; without it the value would appear as raw bytes.
std::ostream& operator<<(std::ostream& out, const Shown& shown) {
    return out << QString::fromStdWString(shown.text).toStdString() << " in " << shown.colour.name().toStdString();
}

// The cast is unchecked, so the id must belong to a CTransparentStatic. Its colour is converted to
// QColor to compare with the constants above.
Shown LabelOf(const CUpdatePopUP& dialog, int id) {
    const auto* label = static_cast<CTransparentStatic*>(dialog.Control(id));
    return {label->text().toStdWString(), Controls::FromColorRef(label->textColor)};
}

// Fills the boot file and server only for the configured modes; the others keep the record's
// defaults.
ScopeConfiguration Record(bool legacy, bool x86, bool x64, const std::wstring& tftp) {
    ScopeConfiguration record;
    record.legacyConfigured = legacy;
    record.uefiX86Configured = x86;
    record.uefiX64Configured = x64;
    // The comma keeps both assignments under the if; with a semicolon the server would be set for
    // an unconfigured mode too.
    if (legacy) record.legacyBootFile = L"boot\\pxeboot.n12", record.legacyTftpServer = tftp;
    if (x86) record.uefiX86BootFile = L"EFI\\Boot\\bootia32.efi", record.uefiX86TftpServer = tftp;
    if (x64) record.uefiX64BootFile = L"EFI\\Boot\\bootx64.efi", record.uefiX64TftpServer = tftp;
    return record;
}

struct ValuesCase {
    const char* name;
    ScopeConfiguration record;
    std::wstring pxeAddress;
    bool single;
    // This array and the two below are indexed in the order of kModes.
    bool checked[3];
    Shown files[3];
    Shown tftp[3];
};

}  // namespace

TEST(UpdatePopUP, CurrentValuesFollowTheColourAndSingleConfigurationRules) {
    ScopeConfiguration stray;  // values read outside any configured mode
    stray.legacyBootFile = L"undionly.kpxe";
    stray.legacyTftpServer = L"10.0.0.5";
    const ValuesCase cases[] = {
        {"all three for this server",
         Record(true, true, true, L"10.0.0.5"),
         L"10.0.0.5",
         false,
         {true, true, true},
         {{L"boot\\pxeboot.n12", kGreen}, {L"EFI\\Boot\\bootia32.efi", kGreen}, {L"EFI\\Boot\\bootx64.efi", kGreen}},
         {{L"10.0.0.5", kGreen}, {L"10.0.0.5", kGreen}, {L"10.0.0.5", kGreen}}},
        {"nothing configured",
         ScopeConfiguration{},
         L"10.0.0.5",
         false,
         {false, false, false},
         {{L"--", kRed}, {L"--", kRed}, {L"--", kRed}},
         {{L"--", kRed}, {L"--", kRed}, {L"--", kRed}}},
        {"letter case and blanks count",
         Record(true, true, false, L"10.0.0.5 "),
         L"10.0.0.5",
         false,
         {true, true, false},
         {{L"boot\\pxeboot.n12", kGreen}, {L"EFI\\Boot\\bootia32.efi", kGreen}, {L"--", kRed}},
         {{L"10.0.0.5 ", kRed}, {L"10.0.0.5 ", kRed}, {L"--", kRed}}},
        {"no PXE server address matches nothing",
         Record(true, false, false, L""),
         L"",
         false,
         {true, false, false},
         {{L"boot\\pxeboot.n12", kGreen}, {L"--", kRed}, {L"--", kRed}},
         {{L"--", kRed}, {L"--", kRed}, {L"--", kRed}}},
        {"single: only the first configured mode",
         Record(false, true, true, L"10.0.0.5"),
         L"10.0.0.5",
         true,
         {false, true, false},
         {{L"--", kBlack}, {L"EFI\\Boot\\bootia32.efi", kGreen}, {L"--", kBlack}},
         {{L"--", kBlack}, {L"10.0.0.5", kGreen}, {L"--", kBlack}}},
        {"single: nothing configured shows Legacy's values as they are",
         stray,
         L"10.0.0.9",
         true,
         {false, false, false},
         {{L"undionly.kpxe", kRed}, {L"--", kBlack}, {L"--", kBlack}},
         {{L"10.0.0.5", kRed}, {L"--", kBlack}, {L"--", kBlack}}},
        {"single: nothing at all gives empty Legacy values",
         ScopeConfiguration{},
         L"10.0.0.9",
         true,
         {false, false, false},
         {{L"", kRed}, {L"--", kBlack}, {L"--", kBlack}},
         {{L"", kRed}, {L"--", kBlack}, {L"--", kBlack}}},
    };
    for (const ValuesCase& c : cases) {
        SCOPED_TRACE(c.name);
        CUpdatePopUP dialog;
        dialog.SetScope(L"192.168.1.0", c.pxeAddress, c.record, c.single);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(dialog.ModeCheckBox(kModes[i])->isChecked(), c.checked[i]) << i;
            EXPECT_EQ(LabelOf(dialog, kFileIds[i]), c.files[i]) << i;
            EXPECT_EQ(LabelOf(dialog, kTftpIds[i]), c.tftp[i]) << i;
        }
        // The dialog is not shown here, so isVisible would be false in any case; isVisibleTo tells
        // whether the warning would appear along with the dialog.
        EXPECT_FALSE(dialog.Control(CUpdatePopUP::IDC_INVALID_ADDRESS)->isVisibleTo(&dialog));
    }
}

TEST(UpdatePopUP, SingleConfigurationAllowsOneModeOtherwiseModesAreIndependent) {
    // The same clicks run under both rules, so each expected value can be written in terms of the
    // flag.
    for (const bool single : {true, false}) {
        SCOPED_TRACE(single ? "single" : "per mode");
        CUpdatePopUP dialog;
        dialog.SetScope(L"192.168.1.0", L"10.0.0.5", Record(true, false, false, L"10.0.0.5"), single);
        dialog.show();
        // Starting from Legacy, single configuration moves the check to x64 and then to x86,
        // leaving only x86. Otherwise each click adds one and all three end up checked.
        QTest::mouseClick(dialog.ModeCheckBox(BootMode::UefiX64), Qt::LeftButton);
        QTest::mouseClick(dialog.ModeCheckBox(BootMode::UefiX86), Qt::LeftButton);
        EXPECT_EQ(dialog.ModeCheckBox(BootMode::Legacy)->isChecked(), !single);
        EXPECT_EQ(dialog.ModeCheckBox(BootMode::UefiX64)->isChecked(), !single);
        EXPECT_TRUE(dialog.ModeCheckBox(BootMode::UefiX86)->isChecked());
        // Unchecking never checks anything else.
        QTest::mouseClick(dialog.ModeCheckBox(BootMode::UefiX86), Qt::LeftButton);
        EXPECT_FALSE(dialog.ModeCheckBox(BootMode::UefiX86)->isChecked());
        // With single configuration nothing is checked now; the mode that x86 displaced does not
        // come back.
        EXPECT_EQ(dialog.ModeCheckBox(BootMode::Legacy)->isChecked(), !single);
    }
}

TEST(UpdatePopUP, EnterEscapeCloseAndCancelLeaveWithoutConfirming) {
    // The unary plus turns each lambda into a plain function pointer. Lambdas have distinct types,
    // so the list could not be deduced without it.
    const auto ways = {
        +[](CUpdatePopUP& d) { QTest::keyClick(d.AddressField()->Field(2), Qt::Key_Return); },
        +[](CUpdatePopUP& d) { QTest::keyClick(d.ModeCheckBox(BootMode::Legacy), Qt::Key_Enter); },
        +[](CUpdatePopUP& d) { QTest::keyClick(&d, Qt::Key_Escape); },
        +[](CUpdatePopUP& d) { QTest::mouseClick(d.Control(CUpdatePopUP::IDC_CLOSE), Qt::LeftButton); },
        +[](CUpdatePopUP& d) { QTest::mouseClick(d.Control(CUpdatePopUP::IDC_CANCEL), Qt::LeftButton); },
    };
    int way = 0;
    for (const auto& leave : ways) {
        // The trace carries the position in the list, counted from 0, so a failure names the way
        // out that caused it.
        SCOPED_TRACE(way++);
        CUpdatePopUP dialog;
        dialog.SetScope(L"192.168.1.0", L"10.0.0.5", Record(true, true, true, L"10.0.0.5"), false);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        leave(dialog);
        EXPECT_FALSE(dialog.isVisible());
        // Hiding is not enough: Enter in an address box or on a check box must not count as a
        // confirmation either.
        EXPECT_FALSE(dialog.Confirmed());
    }
}

TEST(UpdatePopUP, DragsOnlyByItsTopBand) {
    CUpdatePopUP dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Plays press, move and release, and returns how far the dialog moved. Comparing displacements
    // lets the drags follow each other although the first ones leave the dialog elsewhere.
    const auto drag = [&dialog](QPoint from, QPoint by) {
        const QPoint start = dialog.pos();
        // Taken once, before the dialog moves; mapping again after the move would add the dialog's
        // own shift to the pointer's.
        const QPointF global = dialog.mapToGlobal(QPointF(from));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&dialog, &press);
        // A move event names no button of its own, only the left one as still held; the release
        // below is the reverse.
        QMouseEvent move(QEvent::MouseMove, QPointF(from + by), global + QPointF(by), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&dialog, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(from + by), global + QPointF(by), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&dialog, &release);
        return dialog.pos() - start;
    };
    EXPECT_EQ(drag(QPoint(300, 10), QPoint(30, 20)), QPoint(30, 20)) << "title band";
    EXPECT_EQ(drag(QPoint(300, 99), QPoint(-15, 5)), QPoint(-15, 5)) << "last pixel row of the band";
    // The band covers rows 0 to 99, so a press at 100 is the first that must not move the dialog.
    EXPECT_EQ(drag(QPoint(300, 100), QPoint(30, 20)), QPoint(0, 0)) << "below the band";
}

TEST(IPAddressCtrl, ReadsLikeTheAddressControl) {
    CIPAddressCtrl field;
    field.show();
    // An empty field still reads as an address, so only IsBlank tells it from a typed 0.0.0.0.
    EXPECT_EQ(field.Text(), L"0.0.0.0") << "empty";
    EXPECT_TRUE(field.IsBlank());
    // Anything but a dotted quad leaves the control empty ("--" when no server product).
    for (const wchar_t* bad : {L"--", L"10.0.0", L"256.1.1.1", L"1.2.3.4.5", L"10.0.0.x", L""}) {
        // A valid address goes in first, so a blank field afterwards is the work of the bad text
        // and not a leftover of the previous round.
        field.SetText(L"1.2.3.4");
        field.SetText(bad);
        EXPECT_TRUE(field.IsBlank()) << QString::fromWCharArray(bad).toStdString();
    }
    field.SetText(L"192.168.10.2");
    EXPECT_EQ(field.Text(), L"192.168.10.2");

    // Typing: a dot or a third digit moves on, a value above 255 becomes 255, Backspace in
    // an empty box goes back.
    field.ClearAddress();
    field.Field(0)->setFocus();
    // The third digit of "300" turns the box into 255 and moves on by itself. The dot after it
    // then arrives in the empty last box and must not disturb the 7 that follows.
    UiTest::TypeAtFocus(&field, "10.1.300.7");
    EXPECT_EQ(field.Text(), L"10.1.255.7");
    field.Field(3)->clear();
    field.Field(3)->setFocus();
    QTest::keyClick(field.Field(3), Qt::Key_Backspace);
    // Asks the field for its own focus child, which does not depend on the window being the active
    // one.
    EXPECT_EQ(field.focusWidget(), field.Field(2));
    field.ClearAddress();
    // Typing starts in the second box, so the first stays empty as well as the last two.
    field.Field(1)->setFocus();
    UiTest::TypeAtFocus(&field, "5");
    EXPECT_EQ(field.Text(), L"0.5.0.0") << "an empty box counts as 0";
}
