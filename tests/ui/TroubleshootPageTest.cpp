// The diagnostics and login page as a user works it: the troubleshoot run and its
// verdict list, Enter and Escape, the eye button, the DHCP server box's address
// check and completion, and the page of a machine without a server product.
#include <QScreen>
#include <QScrollBar>
#include "WindowFixture.h"
#include "controls/GridListCtrlEx.h"
#include "controls/JpegButton.h"
#include "controls/ListboxEx.h"
#include "controls/TransparentStatic.h"
#include "foundation/TextEncoding.h"
#include "ui/PXEScopeListDlg.h"

using namespace Diagnostics;

using UiTest::WindowFixture;

namespace {

// Drives the page inside its real window with simulated keys, clicks and window messages, then
// reads back widget state, the banner and the current page. Controls are reached by numeric id, so
// the ids here must follow the page's own. Tests that need verdicts call RunTroubleshoot first,
// because the list stays hidden until then. A second fixture overrides the server product answer
// to check the other layout, and the office text is checked through a static function without a
// window.
class TroubleshootPageTest : public WindowFixture {};

TEST_F(TroubleshootPageTest, FirstRunExpandsThePageAndFillsTheVerdictList) {
    auto* list = qobject_cast<CGridListCtrlEx*>(Page()->Control(1035));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isHidden());
    EXPECT_TRUE(Page()->Control(1089)->isHidden());
    // Taken before the run, as the distance every moving control must travel. The quarter is an
    // integer division: a list 200 high and a control 1039 that is 30 high give 200 + 7 = 207.
    const int collapse = Page()->CollapseHeight();
    EXPECT_EQ(collapse, list->height() + Page()->Control(1039)->height() / 4);
    // The baseline for both runs: the second run is compared with these same positions, so a
    // repeated shift would show.
    std::map<int, QPoint> before;
    for (int id : CPXETroubleshootDlg::MovingControls()) before[id] = Page()->Control(id)->pos();

    RunTroubleshoot();
    EXPECT_FALSE(list->isHidden());
    EXPECT_FALSE(Page()->Control(1089)->isHidden());
    for (int id : CPXETroubleshootDlg::MovingControls())
        EXPECT_EQ(Page()->Control(id)->pos(), before[id] + QPoint(0, collapse)) << id;

    // Names, list rows and DiagnosticCategory values must share one order, since the loop casts
    // the row number straight to a category.
    const char* names[] = {"PXE Server", "Antivirus", "Firewall", "PXE Media"};
    ASSERT_EQ(list->GetItemCount(), 4);
    // Lets pending layout work finish; the scroll bar's visibility could still be the old one
    // before that.
    QCoreApplication::processEvents();
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible()) << "every column in view";
    for (int row = 0; row < 4; ++row) {
        const DiagnosticResult& result = window->State().Store().Result(static_cast<DiagnosticCategory>(row));
        EXPECT_EQ(Tessaly::ToUtf8(list->GetItemText(row, 1)), names[row]);
        EXPECT_EQ(list->GetItemText(row, 2), result.status);
        EXPECT_EQ(list->GetItemText(row, 3), result.remarks);
        EXPECT_EQ(list->GetItemData(row), row);
        // The picture index is the numeric value of the verdict's kind, so reordering that enum or
        // the image list changes the icon shown.
        EXPECT_EQ(list->GetCellImage(row, 2), static_cast<int>(result.kind));
    }

    // A second run replaces the rows and moves nothing again.
    RunTroubleshoot();
    // Four and not eight: the rows of the first run are gone.
    EXPECT_EQ(list->GetItemCount(), 4);
    // One collapse height below the start, not two. The id has to be among MovingControls, as
    // operator[] would otherwise insert a (0, 0) point and compare with that.
    EXPECT_EQ(Page()->Control(1051)->pos(), before[1051] + QPoint(0, collapse));
}

TEST_F(TroubleshootPageTest, DoubleClickOnAVerdictRowOpensThatCategory) {
    RunTroubleshoot();
    auto* list = qobject_cast<CGridListCtrlEx*>(Page()->Control(1035));
    // Row 2 is the third verdict, Firewall, and column 1 holds its name. The rectangle is in
    // viewport coordinates, which is why the click goes to the viewport and not to the list.
    const QRect row2 = list->visualRect(list->model()->index(2, 1));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row2.center());
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->CurrentPage() == PageIndex::Summary; }, 5000));
    EXPECT_EQ(window->PageHost()->SummaryPage()->CategoryList()->GetCurSel(), 2);

    // Below the rows nothing happens.
    Controls::SendPxeMessage(window.get(), WM_PXE_SHOW_TROUBLESHOOT, 1);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, list->viewport()->height() - 3));
    // An immediate check would pass even with a page change still on its way through the event
    // loop; the pause gives it time to arrive.
    QTest::qWait(100);
    EXPECT_EQ(window->CurrentPage(), PageIndex::Troubleshoot);
}

TEST_F(TroubleshootPageTest, EnterFromAnyControlLogsInAndEscapeClosesNothing) {
    // The login fields are empty, so the missing input message proves that Enter started a login
    // from each of these controls.
    for (QWidget* control :
         {static_cast<QWidget*>(UserBox()), static_cast<QWidget*>(ServerBox()), Page()->Control(1033)}) {
        // Clears the banner of the previous round, so each control has to raise it again by
        // itself.
        Controls::SendPxeMessage(window.get(), WM_PXE_STATUS, static_cast<int>(StatusKind::Hide));
        control->setFocus();
        QTest::keyClick(control, Qt::Key_Return);
        EXPECT_EQ(window->BannerText(), L"Input Missing. Enter details on all fields.")
            << control->objectName().toStdString();
        EXPECT_TRUE(window->BannerVisible());
        // Escape hides a plain QDialog by default; here both the page and the window around it
        // must stay.
        QTest::keyClick(control, Qt::Key_Escape);
        EXPECT_TRUE(Page()->isVisible());
        EXPECT_TRUE(window->isVisible());
    }
}

TEST_F(TroubleshootPageTest, EyeButtonRevealsOnlyATypedPassword) {
    auto* eye = Page()->Control(1015);
    Click(eye);
    EXPECT_EQ(PasswordBox()->echoMode(), QLineEdit::Password) << "an empty box only refreshes the picture";
    EXPECT_TRUE(Page()->PasswordMasked());

    PasswordBox()->setFocus();
    // Sent as key events, so the box sees typing as from a user, unlike a setText call.
    QTest::keyClicks(PasswordBox(), QStringLiteral("secret"));
    Click(eye);
    EXPECT_EQ(PasswordBox()->echoMode(), QLineEdit::Normal);
    EXPECT_FALSE(Page()->PasswordMasked());
    // The button toggles: the second click on the same text masks it again.
    Click(eye);
    EXPECT_EQ(PasswordBox()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(Page()->PasswordMasked());
}

TEST_F(TroubleshootPageTest, AddressCheckOnFocusLoss) {
    struct Case {
        const char* text;
        bool valid;
    };
    // The first case is invalid: from then on a valid address hides the banner.
    const Case cases[] = {{"10.1.2", false},     {"0.0.0.0", true},  {"10.1.2.3.4", false}, {"255.255.255.255", true},
                          {"10.1.2.256", false}, {"10.1.2.3", true}, {"10.1.2.3 ", false},  {"dhcp.example", false}};
    // All cases share one window, so the order counts: what an earlier case reported still affects
    // the later ones.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Puts up an unrelated warning first, so both outcomes are a visible change: a valid
        // address must remove it, an invalid one must replace its text and its kind.
        Controls::SendPxeMessage(window.get(), WM_PXE_STATUS, static_cast<int>(StatusKind::Warning), 0, "other");
        // The check runs when the box loses focus, so focus has to enter it before the text is set
        // and then move to the user box.
        ServerBox()->setFocus();
        ServerBox()->setEditText(QString::fromLatin1(c.text));
        UserBox()->setFocus();
        QApplication::processEvents();
        if (c.valid) {
            // Once an invalid address was reported, a valid one hides whatever shows.
            EXPECT_FALSE(window->BannerVisible());
        } else {
            EXPECT_EQ(window->BannerText(), L"Invalid DHCP Server IP Address");
            EXPECT_EQ(window->BannerKind(), StatusKind::Error);
        }
    }
}

// The counterpart of the table above: this window has seen no invalid address yet, so a valid one
// leaves the foreign warning alone.
TEST_F(TroubleshootPageTest, ValidAddressHidesNothingBeforeAnInvalidOneWasReported) {
    Controls::SendPxeMessage(window.get(), WM_PXE_STATUS, static_cast<int>(StatusKind::Warning), 0, "other");
    ServerBox()->setFocus();
    ServerBox()->setEditText(QStringLiteral("10.1.2.3"));
    UserBox()->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(window->BannerVisible());
    EXPECT_EQ(window->BannerText(), L"other");
}

TEST_F(TroubleshootPageTest, ServerBoxCompletesFromItsListUntilCharactersAreDeleted) {
    QComboBox* box = ServerBox();
    box->clear();
    box->addItems({QStringLiteral("10.0.0.1"), QStringLiteral("10.20.30.40"), QStringLiteral("192.168.1.1")});
    // Filling an empty combo box makes Qt select its first entry; -1 clears that, so typing starts
    // from an empty edit line.
    box->setCurrentIndex(-1);
    box->setFocus();
    // "10.2" begins only the second entry. The remaining "0.30.40" is appended as a selection, so
    // the next typed key would overwrite it.
    QTest::keyClicks(box, QStringLiteral("10.2"));
    EXPECT_EQ(box->currentText(), QStringLiteral("10.20.30.40"));
    EXPECT_EQ(box->lineEdit()->selectedText(), QStringLiteral("0.30.40")) << "the completed part is selected";

    // Backspace removes the selected completion and does not complete again.
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(box->currentText(), QStringLiteral("10.2"));
    // With no selection left, this one deletes the typed "2" itself, and "10." stays although two
    // entries begin with it.
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(box->currentText(), QStringLiteral("10."));

    // Typing again completes; text no entry begins with stays as typed.
    QTest::keyClicks(box, QStringLiteral("0"));
    // "10." plus "0" gives "10.0", which begins only the first entry.
    EXPECT_EQ(box->currentText(), QStringLiteral("10.0.0.1"));
    box->lineEdit()->selectAll();
    // "1" begins all three entries but "17" begins none, so whatever was completed after the first
    // key is overwritten by the second.
    QTest::keyClicks(box, QStringLiteral("172"));
    EXPECT_EQ(box->currentText(), QStringLiteral("172"));
}

TEST_F(TroubleshootPageTest, ServerBoxStartsEmptyWithItsCueText) {
    // The adapters' entries are in the list but none is preselected; the cue text shows only while
    // the edit line is empty.
    EXPECT_TRUE(ServerBox()->currentText().isEmpty());
    EXPECT_EQ(ServerBox()->lineEdit()->placeholderText(), QStringLiteral("Enter DHCP Server's IP Address"));
    EXPECT_EQ(UserBox()->placeholderText(), QStringLiteral("Eg: quorvex\\operator1200"));
    EXPECT_EQ(PasswordBox()->placeholderText(), QStringLiteral("Enter a valid password"));
    // One entry per local adapter, the address line lists the adapters' own addresses.
    EXPECT_EQ(ServerBox()->count(), static_cast<int>(Page()->Adapters().size()));
    const QString line = static_cast<QLabel*>(Page()->Control(1050))->text();
    EXPECT_TRUE(line.startsWith(QStringLiteral("PXE Server IP address: "))) << line.toStdString();
    for (const auto& [key, entry] : Page()->Adapters())
        EXPECT_TRUE(line.contains(QString::fromStdWString(entry.address))) << line.toStdString();
}

// A display change makes each page check its size against the screen again: a page that
// no longer fits is shrunk, the troubleshoot page as the scope list page.
TEST_F(TroubleshootPageTest, ADisplayChangeRescalesThePageLikeTheOtherPages) {
    window->PageHost()->ShowPage(0);
    QWidget* const pages[] = {Page(), window->PageHost()->ScopeListPage()};
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    for (QWidget* page : pages) {
        ASSERT_NE(page, nullptr);
        SCOPED_TRACE(page->metaObject()->className());
        // The page as it would stand on a screen half as wide as the one it is now on.
        const QSize tooLarge(screen->geometry().width() * 2, page->height());
        page->resize(tooLarge);
        // Emits the screen's signal by hand with its unchanged geometry, so the page's width alone
        // forces the rescale: on a screen 1920 wide the page stands at 3840 and must come back to
        // 1920 or less.
        Q_EMIT screen->geometryChanged(screen->geometry());
        EXPECT_LT(page->width(), tooLarge.width()) << "the page was not rescaled";
        EXPECT_LE(page->width(), screen->geometry().width());
    }
}

TEST_F(TroubleshootPageTest, DeploymentServerRunningGivesTheTroubleshootHalf) {
    // The state is 2 with the products this fixture reports and 0 in NoServerProductPageTest;
    // captions and hidden controls differ accordingly.
    EXPECT_EQ(Page()->ServerProductState(), 2);
    EXPECT_EQ(window->OfficeText(), QStringLiteral("Remote Office: Local Office"));
    EXPECT_EQ(static_cast<QLabel*>(Page()->Control(1037))->text(), QStringLiteral("Troubleshoot DHCP Server"));
    EXPECT_EQ(qobject_cast<CJpegButton*>(Page()->Control(1048))->Caption(), L"Troubleshoot");
    EXPECT_FALSE(Page()->Control(1033)->isHidden());
    EXPECT_TRUE(Page()->Control(1095)->isHidden());
}

TEST(RemoteOfficeText, FollowsTheRunningProducts) {
    struct Case {
        ServerProductFlags flags;
        const wchar_t* text;
    };
    // The first two flags give the same text when set alone. The third gives the remote text
    // alone, but together with the second it gives the multiple offices text.
    const Case cases[] = {
        {{true, false, false}, L"Remote Office: Local Office"},
        {{false, true, false}, L"Remote Office: Local Office"},
        {{false, false, true}, L"Remote Office: Remote Office"},
        {{false, true, true}, L"Remote Office: Multiple remote offices detected!"},
        {{false, false, false}, L"Remote Ofiice Not Detected."},
    };
    for (const Case& c : cases) EXPECT_EQ(CPXETroubleshootDlg::RemoteOfficeText(c.flags), c.text);
}

class NoServerProductPageTest : public WindowFixture {
protected:
    // The fixture's virtual answer decides the layout, so overriding it is enough to get the page
    // without its troubleshoot half.
    bool ServerProductRunning() const override { return false; }
};

TEST_F(NoServerProductPageTest, WarningBarReplacesTheTroubleshootHalf) {
    EXPECT_EQ(Page()->ServerProductState(), 0);
    for (int id : {1039, 1049, 1040, 1050, 1089, 1033, 1035}) EXPECT_TRUE(Page()->Control(id)->isHidden()) << id;
    EXPECT_FALSE(Page()->Control(1095)->isHidden());
    EXPECT_FALSE(Page()->Control(1096)->isHidden());
    EXPECT_EQ(static_cast<QLabel*>(Page()->Control(1037))->text(), QStringLiteral("Configure DHCP Server"));
    EXPECT_EQ(qobject_cast<CJpegButton*>(Page()->Control(1048))->Caption(), L"Configure");
    // Only the list's height here, without the quarter of control 1039 that the full page adds.
    EXPECT_EQ(Page()->CollapseHeight(), Page()->Control(1035)->height());
    EXPECT_EQ(window->OfficeText(), QStringLiteral("Remote Ofiice Not Detected."));
    // The warning bar sits at the top of the collapsed page, above the DHCP section.
    EXPECT_LT(Page()->Control(1095)->geometry().bottom(), Page()->Control(1088)->y());
    // Rules out a bar that moved up with the collapse and ended above the page's edge.
    EXPECT_GE(Page()->Control(1095)->y(), 0);
}

TEST_F(NoServerProductPageTest, LoginUsesDashesAsThePxeServerAddress) {
    TypeLogin("127.0.0.1", kea->user(), kea->password());
    PressEnterAndWaitForLogin();
    // The session keeps "--" in place of an address, and the login still succeeds with it.
    EXPECT_EQ(window->Session().Core().GetPxeIpAddress(), L"--");
}

}  // namespace
