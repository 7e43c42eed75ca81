// Renders every control and picture of the tool into one PNG, so that a reader can see
// them without building: imv_controls_gallery <output.png>. Run it from the folder
// that holds Images (the build folder), offscreen: QT_QPA_PLATFORM=offscreen.
//
// Buttons and pictures that the windows place by dialog units are drawn at the pixel
// sizes those give with the dialog font's base units (6 x 12): the close cross 6 x 8
// units = 9 x 12 pixels, minimise 9 x 12 = 14 x 18, home 12 x 12 = 18 x 18, the
// summary page's Back button 93 x 18 = 140 x 27.

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <cstdio>
#include <string>
#include <utility>

#include "controls/ColorRef.h"
#include "controls/GridListCtrlEx.h"
#include "controls/JpegButton.h"
#include "controls/JpegFrame.h"
#include "controls/LinkStatic.h"
#include "controls/ListboxEx.h"
#include "controls/PictureEx.h"
#include "controls/StatusIcons.h"
#include "controls/TransparentStatic.h"
#include "controls/XPGroupBox.h"

namespace {

using Controls::MakeColorRef;

// The weight, face and colour are set before SetText passes the text. The parent widget owns the
// label and deletes it with itself, which is why the controls made with new here have no matching
// delete. The returned pointer allows further changes, such as centring and enlarging the title in
// main.
CTransparentStatic2* Label(QWidget* parent, const QRect& place, const std::wstring& text, int weight = 400,
                           Controls::ColorRef color = MakeColorRef(40, 48, 60)) {
    auto* label = new CTransparentStatic2(parent);
    label->setGeometry(place);
    label->SetFontStyle(weight, L"Lato");
    label->textColor = color;
    label->SetText(text);
    return label;
}

// The frame is returned so that it can serve as a parent itself: CurrentValues puts its group box
// and labels inside the picture. The colour 0xFF000000 is opaque black and applies to the text
// drawn with the picture.
CJpegFrame* Picture(QWidget* parent, const QRect& place, const std::wstring& path, const std::wstring& text = L"") {
    auto* frame = new CJpegFrame(parent);
    frame->setGeometry(place);
    frame->SetImage(path, text, 0xFF000000);
    return frame;
}

// Builds one banner from two sibling widgets, the boxed frame with its text and then the icon. The
// icon is created second, so Qt stacks it above the frame. It starts 6 pixels inside the frame (26
// - 20) and is centred vertically, as 8 + 20 + 8 = 36. Left edge and width are fixed, so callers
// choose only the top.
void Banner(QWidget* parent, int top, Controls::Argb fill, Controls::Argb border, const std::wstring& icon,
            const std::wstring& text) {
    auto* banner = new CJpegFrame(parent);
    banner->setGeometry(20, top, 560, 36);
    // The handler comes back as a reference, so these assignments reach the object the banner
    // holds. They are made before SetImage passes the text.
    CJpegHadler& box = banner->Handler();
    box.boxed = true;
    box.fillColor = fill;
    box.borderColor = border;
    box.borderWidth = 2;
    // The indent is the icon's width plus a quarter of it, 20 + 5 = 25 pixels, to make room for
    // the icon. It has to change together with the icon's size in the Picture call below.
    box.textIndent = 20 + 20 / 4;
    box.cornerRadius = 5;
    banner->SetImage(L"", text, 0xFF000000);
    Picture(parent, QRect(26, top + 8, 20, 20), icon);
}

// The hover picture comes before the normal one, both here and in SetImages. Both are strings, so
// swapping them still compiles and merely shows the wrong face.
CJpegButton* Button(QWidget* parent, const QRect& place, const std::wstring& hover, const std::wstring& normal,
                    const std::wstring& caption, bool white) {
    auto* button = new CJpegButton(parent);
    button->setGeometry(place);
    if (white) button->SetWhiteText();
    button->SetImages(hover, normal, caption);
    return button;
}

// Sends the widget a mouse move at (5, 5) inside it with no button held, so a button can be drawn
// pointed at without a real pointer. sendEvent delivers the event before it returns and does not
// take ownership, so the event can live on the stack; postEvent would need one from the heap. Set
// the geometry first, because the global position is worked out from it.
void PointAt(QWidget* widget) {
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

// A grid list set up as the pages set theirs up: margin, tinted odd rows, themed look,
// hidden first column.
CGridListCtrlEx* ThemedGrid(QWidget* parent, const QRect& place, double cellMargin) {
    auto* grid = new CGridListCtrlEx(parent);
    grid->setGeometry(place);
    grid->SetCellMargin(cellMargin);
    auto* rows = new CGridRowTraitXP;
    rows->SetAltRowColors(true, MakeColorRef(0, 0, 0), MakeColorRef(246, 250, 255));
    grid->SetDefaultRowTrait(rows);
    grid->EnableVisualStyles(true);
    // The hidden column takes index 0, so the callers number their visible columns from 1. That is
    // also why they give the first text twice, once to InsertItem and once to SetItemText for
    // column 1.
    grid->InsertHiddenLabelColumn();
    return grid;
}

void ScopeList(QWidget* parent, const QRect& place) {
    auto* grid = ThemedGrid(parent, place, 2.1);
    grid->SetStatusTooltips(true);
    grid->InsertColumnTrait(1, L"Scope ", CGridListCtrlEx::kFormatLeft, 130, new CGridColumnTraitText);
    grid->InsertColumnTrait(2, L"Boot Configuration", CGridListCtrlEx::kFormatLeft, 150, new CGridColumnTraitText);
    grid->InsertColumnTrait(3, L"Central/Distribution Server's IP", CGridListCtrlEx::kFormatLeft, 190,
                            new CGridColumnTraitText);
    grid->InsertColumnTrait(4, L"Status", CGridListCtrlEx::kFormatLeft, 150, new CGridColumnTraitText);
    grid->InsertColumnTrait(5, L"Action", CGridListCtrlEx::kFormatLeft, 80, new CGridColumnTraitHyperLink);
    grid->SetImageList(Controls::ScopeIconList());
    const struct {
        const wchar_t* scope;
        const wchar_t* boot;
        const wchar_t* tftp;
        int status;
        bool server;
    } rows_[] = {{L"10.10.0.0", L"Legacy, UEFI x86, UEFI x64", L"10.10.0.5", 3, false},
                 {L"192.168.1.0", L"Legacy", L"10.10.0.5", 2, false},
                 {L"192.168.2.0", L"--", L"--", 1, false},
                 {L"192.168.10.2", L"UEFI x64", L"10.10.0.5", 2, true}};
    for (const auto& row : rows_) {
        // Inserting at the current item count appends the row. The cells below are addressed
        // through the returned index, so they follow the row wherever the grid has put it.
        const int index = grid->InsertItem(grid->GetItemCount(), row.scope);
        grid->SetItemText(index, 1, row.scope);
        if (row.status != 3) grid->SetCellImage(index, 1, 4);
        if (row.server) grid->SetCellImage(index, 1, 5);
        grid->SetItemText(index, 2, row.boot);
        grid->SetItemText(index, 3, row.tftp);
        // Status 1 and 2 are tested by value and anything else counts as fully configured. The
        // icon expression below splits the same way: 1 gives icon 2, 2 gives icon 3 and the rest
        // icon 1. A new status value needs a branch in both places.
        const wchar_t* status = row.status == 1   ? L"Not Configured"
                                : row.status == 2 ? L"Partially Configured"
                                                  : L"Fully Configured";
        grid->SetItemText(index, 4, status);
        grid->SetCellImage(index, 4, row.status == 1 ? 2 : row.status == 2 ? 3 : 1);
        grid->SetItemText(index, 5, L"Update");
    }
}

// Here the rows carry their icon index directly instead of deriving it from a status. The five
// rows use the indices 1 to 5 once each, so one look at the list shows them all.
void VerdictList(QWidget* parent, const QRect& place) {
    auto* grid = ThemedGrid(parent, place, 1.8);
    grid->InsertColumnTrait(1, L"Name", CGridListCtrlEx::kFormatLeft, 120, new CGridColumnTraitText);
    grid->InsertColumnTrait(2, L"Status", CGridListCtrlEx::kFormatLeft, 150, new CGridColumnTraitText);
    grid->InsertColumnTrait(3, L"Remarks", CGridListCtrlEx::kFormatLeft, 260, new CGridColumnTraitText);
    grid->SetImageList(Controls::VerdictIconList());
    const struct {
        const wchar_t* name;
        const wchar_t* status;
        const wchar_t* remarks;
        int icon;
    } rows_[] = {{L"PXE Server", L"Running", L"The PXE service owns UDP port 69.", 1},
                 {L"Antivirus", L"Found", L"An antivirus product may block TFTP.", 3},
                 {L"Firewall", L"Blocked", L"A rule blocks UDP 4011 inbound.", 2},
                 {L"PXE Media", L"Checking", L"Icons 4 and 5 of the list.", 4},
                 {L"(paused)", L"Paused", L"", 5}};
    for (const auto& row : rows_) {
        const int index = grid->InsertItem(grid->GetItemCount(), row.name);
        grid->SetItemText(index, 1, row.name);
        grid->SetItemText(index, 2, row.status);
        grid->SetCellImage(index, 2, row.icon);
        grid->SetItemText(index, 3, row.remarks);
    }
}

// The summary page's details grid: every visible column centred.
void SummaryGrid(QWidget* parent, const QRect& place) {
    // No cell here has an icon, so no image list is set. The two columns take 420 of the 450
    // pixels that main gives this grid.
    auto* grid = ThemedGrid(parent, place, 3.0);
    grid->InsertColumnTrait(1, L"Name", CGridListCtrlEx::kFormatCenter, 210, new CGridColumnTraitText);
    grid->InsertColumnTrait(2, L"Value", CGridListCtrlEx::kFormatCenter, 210, new CGridColumnTraitText);
    const std::pair<const wchar_t*, const wchar_t*> rows[] = {
        {L"Application PID", L"1342"},
        {L"Application Path", L"/opt/quillon/imv/pxe/imv-pxe-server"},
        {L"Status", L"Running"}};
    for (const auto& [name, value] : rows) {
        const int index = grid->InsertItem(grid->GetItemCount(), name);
        grid->SetItemText(index, 1, name);
        grid->SetItemText(index, 2, value);
    }
}

// The update dialog's current values: a group box drawn over the area's picture.
void CurrentValues(QWidget* parent, const QRect& place) {
    // The picture is the parent of the group box and of the labels, so their coordinates count
    // from its top left corner. The labels are siblings of the box, not its children, and are
    // created after it, which stacks them above it.
    auto* area = Picture(parent, place, L"Images/BKPicPxe.png");
    auto* box = new CXPGroupBox(area);
    // The box keeps 8 pixels free at the left and right and 6 at the top and bottom: an area of
    // 500 x 130 gives a box of 484 x 118.
    box->setGeometry(8, 6, place.width() - 16, place.height() - 12);
    box->SetBorderColor(0xDEC3A8)
        .SetTitleTextColor(0x000000)
        .SetTitleBold(true)
        .SetBackgroundTransparent(true)
        .SetTitle(L"Current Values");
    const wchar_t* headings[] = {L"Boot Configuration", L"PXE Server IP Address Value", L"Boot Configuration Value"};
    // Headings and values share these columns, so they line up. Each column ends before the next
    // begins: 18 + 120 = 138, 140 + 185 = 325, and 330 + 160 = 490 stays inside the 500 pixels of
    // the area.
    const int columns[] = {18, 140, 330};
    const int widths[] = {120, 185, 160};
    for (int i = 0; i < 3; ++i) {
        auto* heading = new CTransparentStatic(area);
        heading->setGeometry(columns[i], 30, widths[i], 16);
        heading->SetFontWeight(700);
        heading->textColor = Controls::MakeColorRef(0, 0, 0);
        heading->SetText(headings[i]);
    }
    const struct {
        const wchar_t* mode;
        const wchar_t* tftp;
        const wchar_t* file;
        bool match;
    } rows[] = {{L"Legacy", L"10.10.0.5", L"boot\\pxeboot.n12", true},
                {L"UEFI x86", L"--", L"--", false},
                {L"UEFI x64", L"10.10.0.5", L"EFI\\Boot\\bootx64.efi", true}};
    // The rows start at 54, 76 and 98. The last one ends at 98 + 16 = 114, above the box's lower
    // edge at 6 + 118 = 124, so a fourth row would need a taller area.
    int top = 54;
    for (const auto& row : rows) {
        const Controls::ColorRef colour =
            row.match ? Controls::MakeColorRef(111, 189, 132) : Controls::MakeColorRef(206, 51, 51);
        const wchar_t* texts[] = {row.mode, row.tftp, row.file};
        for (int i = 0; i < 3; ++i) {
            auto* label = new CTransparentStatic(area);
            label->setGeometry(columns[i], top, widths[i], 16);
            // The mode name stays black. The other two cells take the row's colour, green when
            // match is true and red otherwise.
            label->textColor = i == 0 ? Controls::MakeColorRef(0, 0, 0) : colour;
            label->SetText(texts[i]);
        }
        top += 22;
    }
}

}  // namespace

// Places the controls at fixed positions, renders the window once and ends without entering the
// event loop. It returns 2 for a wrong argument count, 1 when the PNG cannot be written and 0 on
// success. No layout moves things, so a new item needs free space in the 1240 x 1000 window.
int main(int argc, char** argv) {
    // The count is checked before QApplication takes out the options it knows, so adding -platform
    // offscreen to the command line is refused. The platform has to come from the environment.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.png>\n", argv[0]);
        return 2;
    }
    // Qt needs the application object before the first widget. Because the window is declared
    // after it, the window and its children are also destroyed before it.
    QApplication application(argc, argv);
    QWidget window;
    window.resize(1240, 1000);

    // This picture fills the window and has to be created first. Qt stacks later siblings above
    // earlier ones, so the order of creation in main is the drawing order, and the background
    // would otherwise cover what was made before it.
    Picture(&window, window.rect(), L"Images\\images-skyBluePlain.png");
    // Header with logo, title, minimise and close.
    Picture(&window, QRect(0, 0, 1240, 68), L"Images\\table-head-bg.png");
    Picture(&window, QRect(6, 6, 153, 55), L"Images\\imrova.png");
    auto* title =
        Label(&window, QRect(470, 20, 300, 30), L"PXE Troubleshooting Tool", 700, MakeColorRef(255, 255, 255));
    title->setAlignment(Qt::AlignCenter);
    title->EnlargeFont();
    // Passing the same file for both faces gives a button whose picture does not change on hover.
    Button(&window, QRect(1192, 13, 14, 18), L"Images\\minimize.png", L"Images\\minimize.png", L"", true);
    Button(&window, QRect(1216, 14, 9, 12), L"Images\\delete_1.png", L"Images\\delete_1.png", L"", true);

    // Status banners, as the main window shows them.
    Label(&window, QRect(20, 76, 400, 18), L"Status banners (CJpegFrame, boxed)", 700);
    // The banners are 36 pixels high and start 42 apart, which leaves gaps of 6. The third ends at
    // 180 + 36 = 216, just above the ListboxEx heading at 222.
    Banner(&window, 96, 0xFFE5FFEC, 0xFF6FBD84, L"Images\\success_tick.png", L"DHCP Server Connected Successfully!");
    Banner(&window, 138, 0xFFFFFAF5, 0xFFCF7E38, L"Images\\alert_Orange.png",
           L"PXE troubleshooting can't be performed as Central Server/Distribution Server is not detected");
    Banner(&window, 180, 0xFFFFF0F0, 0xFFCE3333, L"Images\\alert_red.png",
           L"Input Missing. Enter details on all fields.");

    // Buttons: normal and hover faces.
    Label(&window, QRect(620, 76, 400, 18), L"Buttons (CJpegButton): normal, hover", 700);
    Button(&window, QRect(620, 100, 150, 34), L"Images\\troubleshoot_retry.png", L"Images\\troubleshoot.png",
           L"Troubleshoot", true);
    // The same button as the one before, but sent a mouse move at once, so both faces stand side
    // by side in the picture.
    PointAt(Button(&window, QRect(780, 100, 150, 34), L"Images\\troubleshoot_retry.png", L"Images\\troubleshoot.png",
                   L"Troubleshoot", true));
    Button(&window, QRect(940, 100, 120, 34), L"Images\\login_btn.png", L"Images\\login_btn.png", L"Configure", true);
    Button(&window, QRect(1080, 108, 18, 18), L"Images\\home.png", L"Images\\home.png", L"", false);
    Button(&window, QRect(1116, 107, 20, 20), L"Images\\show_password.png", L"Images\\show_password.png", L"", false);
    Button(&window, QRect(1146, 107, 20, 20), L"Images\\hide_password.png", L"Images\\hide_password.png", L"", false);
    // Built by hand because the Button helper passes two pictures, while this overload of
    // SetImages takes four and the caption.
    auto* disabled = new CJpegButton(&window);
    disabled->setGeometry(620, 144, 150, 34);
    disabled->SetWhiteText();
    disabled->SetImages(L"Images\\troubleshoot_retry.png", L"Images\\troubleshoot.png",
                        L"Images\\troubleshoot_retry.png", L"Images\\troubleshoot.png", L"Disabled");
    disabled->setEnabled(false);
    Button(&window, QRect(780, 148, 140, 27), L"Images\\back_btn.png", L"Images\\back_btn.png", L"Back", false);

    // Loader animation (first frame) and the link controls.
    auto* loader = new CPictureEx(&window);
    loader->setGeometry(932, 146, 30, 30);
    loader->LoadAnimation(L"Images\\loader.gif");
    loader->SetBackground(MakeColorRef(255, 255, 255));
    loader->StartAnimation();
    // The sleep handles no events, so nothing queued for this thread, such as a timer or a
    // repaint, runs between start and stop. A GIF with the 80 ms delays that MakeLoaderGif.cpp
    // writes is still on its first frame after 30 ms.
    QThread::msleep(30);
    loader->StopAnimation();
    // The two literals differ in length, but std::pair deduces const wchar_t* for both. The list
    // therefore has a single element type and can be looped over.
    for (const auto& [left, markup] :
         {std::pair{980, L"<a>View Details</a>"}, std::pair{1090, L"<a>View Scope List</a>"}}) {
        auto* link = new CLinkStatic(&window);
        // The first link ends at 980 + 110 = 1090, exactly where the second begins, so a wider
        // link would overlap its neighbour.
        link->setGeometry(left, 154, 110, 16);
        link->cursor = QCursor(Qt::PointingHandCursor);
        link->SetText(markup);
    }

    // Group boxes and the category list of the summary page.
    auto* plain = new CXPGroupBox(&window);
    plain->setGeometry(620, 190, 290, 150);
    plain->SetBorderColor(0xE9E3E0).SetBackgroundColor(0xFFFFFF).SetTitle(L"Details");
    auto* bar = new CXPGroupBox(&window);
    bar->setGeometry(920, 190, 300, 150);
    bar->SetBoxStyle(1)
        .SetBackgroundColors(0xFFF9F4, 0xF8EDE0)
        .SetBorderColor(0xE9E3E0)
        .SetTitleBold(true)
        .SetTitleAlignment(1)
        .SetTitle(L"Antivirus");
    // The parent is the box, not the window, so (12, 40) counts from the box's corner and the
    // label is drawn on top of it.
    Label(bar, QRect(12, 40, 270, 60), L"Caption-bar style, centred caption; the other box is the classic frame.");
    auto* categories = new ListboxEx(&window);
    categories->setGeometry(20, 244, 200, 322);
    for (const wchar_t* text : {L"PXE Server", L"Antivirus", L"Firewall", L"PXE Media"}) categories->AddItem(text);
    // The row is selected after the items are added, because an empty list has no row 0 to select.
    // It lets the picture show a selected entry beside plain ones.
    categories->setCurrentRow(0);
    Label(&window, QRect(20, 222, 200, 18), L"ListboxEx", 700);

    // Header bands, summary box and pictures.
    Picture(&window, QRect(240, 230, 360, 40), L"Images\\BKPicPxe.png", L"BKPicPxe.png");
    Picture(&window, QRect(250, 236, 32, 28), L"Images\\computer.png");
    Picture(&window, QRect(240, 280, 360, 70), L"Images\\BkContainer.png");
    Picture(&window, QRect(252, 295, 40, 40), L"Images\\dhcp.png");
    Label(&window, QRect(300, 292, 290, 18), L"DHCP IP Address: 192.168.10.2", 700);
    Label(&window, QRect(300, 312, 290, 18), L"Fully Configured: 1", 400, MakeColorRef(111, 189, 132));
    Picture(&window, QRect(240, 360, 120, 120), L"Images\\DHCPMainServer.png");
    Picture(&window, QRect(370, 360, 230, 40), L"Images\\UpdatePopup_bk.png", L"  Update Boot Configuration");
    Button(&window, QRect(578, 370, 16, 16), L"Images/delete_1.png", L"Images/delete_1.png", L"", false);

    // Icon lists of the two grid lists.
    Label(&window, QRect(370, 410, 230, 18), L"Icons: verdict list, scope list", 700);
    int x = 370;
    for (const auto& list : {Controls::VerdictIconList(), Controls::ScopeIconList()}) {
        // Starts at 1 because the grids above number their icons from 1, so entry 0 is left out. A
        // list with one entry or none draws nothing.
        for (std::size_t i = 1; i < list.size(); ++i) {
            auto* icon = new QWidget(&window);
            icon->setGeometry(x, 434, 20, 20);
            // A plain child widget paints no background by itself. With this flag Qt fills it with
            // the palette's Window brush, which is set to the icon below; without it the parent
            // would show through.
            icon->setAutoFillBackground(true);
            QPalette palette;
            palette.setBrush(QPalette::Window, list[i]);
            icon->setPalette(palette);
            x += 24;
        }
        // Icons advance by 24 pixels, 20 for the icon and 4 for the gap. This extra 12 separates
        // the two lists.
        x += 12;
    }

    Label(&window, QRect(620, 350, 400, 18), L"Verdict list (CGridListCtrlEx)", 700);
    VerdictList(&window, QRect(620, 372, 600, 180));
    Label(&window, QRect(20, 570, 400, 18), L"Scope list (CGridListCtrlEx)", 700);
    ScopeList(&window, QRect(20, 592, 730, 170));
    Label(&window, QRect(770, 570, 450, 18), L"Summary details (CGridListCtrlEx, centred columns)", 700);
    SummaryGrid(&window, QRect(770, 592, 450, 170));

    Label(&window, QRect(20, 780, 400, 18), L"Empty grid list", 700);
    // Created directly, without ThemedGrid's margin, row colours and visual styles. It gets one
    // visible column and no rows, to show how the grid looks when there is nothing to list.
    auto* empty = new CGridListCtrlEx(&window);
    empty->setGeometry(20, 802, 360, 160);
    empty->InsertHiddenLabelColumn();
    empty->InsertColumnTrait(1, L"Name", CGridListCtrlEx::kFormatLeft, 200, new CGridColumnTraitText);
    Label(&window, QRect(400, 780, 500, 18), L"Current Values (CXPGroupBox over a picture)", 700);
    CurrentValues(&window, QRect(400, 802, 500, 130));
    Label(&window, QRect(920, 780, 300, 18), L"Application icon", 700);
    int iconLeft = 920;
    for (int size : {64, 48, 32, 16}) {
        auto* icon = new QLabel(&window);
        // Adding 64 - size to the top aligns the icons at the bottom: 802 + 0 + 64 and 802 + 48 +
        // 16 both give 866. The left edges come out at 920, 1000, 1064 and 1112.
        icon->setGeometry(iconLeft, 802 + (64 - size), size, size);
        icon->setPixmap(Controls::ApplicationIcon().pixmap(size, size));
        iconLeft += size + 16;
    }

    window.show();
    // Since exec is not called, this is where the events queued by building and showing the window
    // are handled before the picture is taken.
    QCoreApplication::processEvents();
    const QImage image = window.grab().toImage();
    // The format is named, so the file is a PNG whatever its suffix; without it Qt would choose by
    // suffix. The path is converted from the local 8-bit encoding, so names beyond ASCII work.
    if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
