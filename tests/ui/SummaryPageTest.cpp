// The summary page read from a store it is given: each category's banner, columns and
// rows, and the ways back it asks the main window for. Then the page in the window: what
// the troubleshoot run stored, the main banner, and the links between the pages.
#include <QHeaderView>
#include <QScrollBar>
#include <utility>
#include <vector>

#include "WindowFixture.h"
#include "controls/ControlFonts.h"
#include "controls/GridListCtrlEx.h"
#include "controls/JpegFrame.h"
#include "controls/ListboxEx.h"

using namespace Diagnostics;

using UiTest::WindowFixture;

namespace {

constexpr Controls::Argb kGreen = 0xFF6FBD84;
constexpr Controls::Argb kOrange = 0xFFCF7E38;
constexpr Controls::Argb kRed = 0xFFCE3333;

/// Stands in for the main window: keeps every window message the page posts to it.
class MessageRecorder : public QObject {
public:
    std::vector<std::pair<PxeMessage, std::intptr_t>> messages;

protected:
    bool event(QEvent* event) override {
        if (!Controls::PxeMessageEvent::IsPxeMessage(event->type())) return QObject::event(event);
        const auto* message = static_cast<Controls::PxeMessageEvent*>(event);
        messages.emplace_back(message->message(), message->wParam());
        return true;
    }
};

void FillStore(DiagnosticStore& store) {
    store.pxeServerResult =
        MakeVerdict(0, VerdictKind::Success, L"Success", L"Imrova PXE Server is Running Successfully!");
    store.pxeServerDetails = {{L"Application PID", L"4242"},
                              {L"Application Path", L"/opt/Imrova/PXEService/bin/pxe"},
                              {L"Status", L"Running"}};
    store.antivirusResult = MakeVerdict(0, VerdictKind::Success, L"Success", L"No antivirus found");
    store.antivirusProducts = {{L"ClamAV", L"1b4e28ba-2fa1-11d2-883f-0016d3cca427"},
                               {L"Sophos", L"6fa459ea-ee8a-3ca4-894e-db77e160355e"}};
    store.firewallResult = MakeVerdict(1, VerdictKind::Failure, L"Failed", L"Rules block the PXE ports");
    store.blockingRules = {{L"drop tftp", L"UDP", L"All", L"69", L"*", L"Inbound"},
                           {L"drop proxy", L"UDP", L"All", L"4011", L"*", L"Inbound"}};
    store.allowingRules = {{L"allow", L"UDP", L"All", L"69", L"*", L"Outbound"}};
    store.mediaResult = MakeVerdict(0, VerdictKind::Success, L"Success", L"PXE Media Published Successfully");
    store.mediaDetails = {L"Win10", L"Local Office"};
}

/// The page alone, on a store of the test's own, shown as the window shows it.
class SummaryPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        summary = std::make_unique<CTroubleshootSummary>(&mainWindow, store);
        summary->setFont(Controls::ToQFont(Controls::DialogLogFont()));
        summary->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(summary.get()));
    }

    /// What the main window does on WM_PXE_SHOW_SUMMARY for that row.
    CTroubleshootSummary* ShowSummary(int row) {
        summary->SelectCategory(row);
        summary->ShowCategoryDetails();
        QCoreApplication::processEvents();
        return summary.get();
    }

    static std::vector<std::wstring> Headers(const CGridListCtrlEx* grid) {
        std::vector<std::wstring> headers;
        for (int column = 1; column < grid->columnCount(); ++column)
            headers.push_back(grid->horizontalHeaderItem(column)->text().toStdWString());
        return headers;
    }

    static std::vector<std::vector<std::wstring>> Rows(const CGridListCtrlEx* grid) {
        std::vector<std::vector<std::wstring>> rows;
        for (int row = 0; row < grid->GetItemCount(); ++row) {
            std::vector<std::wstring> cells;
            for (int column = 1; column < grid->columnCount(); ++column)
                cells.push_back(grid->GetItemText(row, column));
            rows.push_back(cells);
        }
        return rows;
    }

    DiagnosticStore store;
    MessageRecorder mainWindow;
    std::unique_ptr<CTroubleshootSummary> summary;
};

TEST_F(SummaryPageTest, EachCategoryShowsItsBannerColumnsAndRows) {
    FillStore(store);
    struct Case {
        int row;
        Controls::Argb border;
        std::wstring banner;
        std::vector<std::wstring> headers;
        std::vector<std::vector<std::wstring>> rows;
    };
    const Case cases[] = {
        {0,
         kGreen,
         L"Imrova PXE Server is Running Successfully!",
         {L"Name", L"Value"},
         {{L"Application PID", L"4242"},
          {L"Application Path", L"/opt/Imrova/PXEService/bin/pxe"},
          {L"Status", L"Running"}}},
        {1,
         kOrange,
         L"Antivirus are found on this Machine. Ensure that the PXE Service is not blocked by the Antivirus software.",
         {L"Antivirus Name", L"GUID"},
         {{L"ClamAV", L"1b4e28ba-2fa1-11d2-883f-0016d3cca427"}, {L"Sophos", L"6fa459ea-ee8a-3ca4-894e-db77e160355e"}}},
        {2,
         kRed,
         L"The Following Below Firewall Rules might block the PXE Service, Allow access to the UDP port \"69\" & "
         L"\"4011\" for Incoming and Outgoing connections",
         {L"Name", L"Protocol", L"Profiles", L"Local Ports", L"Remote Ports", L"Direction"},
         {{L"drop tftp", L"UDP", L"All", L"69", L"*", L"Inbound"},
          {L"drop proxy", L"UDP", L"All", L"4011", L"*", L"Inbound"}}},
        {3,
         kGreen,
         L"PXE Media Published Successfully",
         {L"Name", L"Value"},
         {{L"Media Name", L"Win10"}, {L"Remote Office", L"Local Office"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        CTroubleshootSummary* summary = ShowSummary(c.row);
        ASSERT_NE(summary, nullptr);
        const ListboxEx* categories = summary->CategoryList();
        EXPECT_EQ(categories->GetCurSel(), c.row);
        // The selected category is in view, and the list scrolls no further than it needs.
        const int viewHeight = categories->viewport()->height();
        const auto inView = [&](int row) {
            const QRect item = categories->visualItemRect(categories->item(row));
            return item.top() >= 0 && item.bottom() < viewHeight;
        };
        EXPECT_TRUE(inView(c.row)) << "selected in view";
        if ((c.row + 1) * ListboxEx::kItemHeight <= viewHeight) {
            EXPECT_TRUE(inView(0)) << "first category in view";
        }
        const CJpegHadler& banner = summary->Banner()->Handler();
        EXPECT_EQ(banner.Text(), c.banner);
        EXPECT_EQ(banner.borderColor, c.border);
        EXPECT_TRUE(banner.boxed);
        EXPECT_EQ(banner.textIndent, 10);
        const CGridListCtrlEx* grid = summary->DetailsGrid();
        EXPECT_TRUE(grid->isColumnHidden(0)) << "the label column stays hidden";
        EXPECT_EQ(Headers(grid), c.headers);
        EXPECT_EQ(Rows(grid), c.rows);
        for (int column = 1; column < grid->columnCount(); ++column)
            EXPECT_EQ(grid->ColumnFormat(column), CGridListCtrlEx::kFormatCenter);
        EXPECT_FALSE(grid->horizontalScrollBar()->isVisible()) << "every column in view";
    }
}

// Coming back to an upper category after a lower one: the list does not stay scrolled down.
TEST_F(SummaryPageTest, TheCategoryListShowsTheFirstCategoriesWheneverTheSelectedOneAllows) {
    FillStore(store);
    for (int row : {3, 1, 3, 2}) {
        SCOPED_TRACE(row);
        const ListboxEx* categories = ShowSummary(row)->CategoryList();
        const int viewHeight = categories->viewport()->height();
        EXPECT_GE(viewHeight, 3 * ListboxEx::kItemHeight) << "the first three categories show together";
        // Up to the third, the selected category shows with every one above it.
        for (int shown = 0; row < 3 && shown <= row; ++shown) {
            const QRect item = categories->visualItemRect(categories->item(shown));
            EXPECT_TRUE(item.top() >= 0 && item.bottom() < viewHeight) << "category " << shown;
        }
        const QRect selected = categories->visualItemRect(categories->item(row));
        EXPECT_TRUE(selected.top() >= 0 && selected.bottom() < viewHeight) << "the selected category";
    }
}

// The scroll bar says where the list stands: its thumb, darker than the track, is at the top
// while the first categories show and at the bottom once the list has scrolled down.
TEST_F(SummaryPageTest, TheScrollBarThumbIsWhereTheListIs) {
    FillStore(store);
    for (int row : {0, 3, 1}) {
        SCOPED_TRACE(row);
        ListboxEx* categories = ShowSummary(row)->CategoryList();
        QScrollBar* bar = categories->verticalScrollBar();
        ASSERT_TRUE(bar->isVisible());
        const bool atTop = categories->indexAt(QPoint(2, 2)).row() == 0;
        ASSERT_EQ(atTop, row < 3) << "the list shows the selected category";
        const QImage picture = bar->grab().toImage();
        // Between the two arrow buttons (as high as the bar is wide), down the middle.
        const int arrow = picture.width();
        std::vector<int> thumbRows;
        for (int y = arrow; y < picture.height() - arrow; ++y) {
            if (qGray(picture.pixel(picture.width() / 2, y)) <= 215) thumbRows.push_back(y);
        }
        ASSERT_FALSE(thumbRows.empty()) << "no thumb darker than its track";
        const int trackTop = arrow;
        const int trackBottom = picture.height() - arrow - 1;
        if (atTop) {
            EXPECT_LE(thumbRows.front() - trackTop, 2);
            EXPECT_GT(trackBottom - thumbRows.back(), 10) << "the track shows below the thumb";
        } else {
            EXPECT_LE(trackBottom - thumbRows.back(), 2);
            EXPECT_GT(thumbRows.front() - trackTop, 10) << "the track shows above the thumb";
        }
    }
}

TEST_F(SummaryPageTest, CategoriesWithoutDetailsShowTheRemarksAsEmptyText) {
    store.pxeServerResult =
        MakeVerdict(1060, VerdictKind::Failure, L"Failed", L"PXE Server not Installed on this Machine");
    store.firewallResult = MakeVerdict(0, VerdictKind::Success, L"Success", L"No rule blocks the PXE ports");
    store.allowingRules = {{L"allow", L"UDP", L"All", L"69", L"*", L"Inbound"}};
    store.mediaResult = MakeVerdict(2, VerdictKind::Failure, L"Failed", L"No media");
    store.mediaDetails = {L"Stale", L"Local Office"};
    struct Case {
        int row;
        Controls::Argb border;
        std::wstring remarks;
    };
    const Case cases[] = {{0, kRed, L"PXE Server not Installed on this Machine"},
                          {2, kGreen, L"No rule blocks the PXE ports"},
                          {3, kRed, L"No media"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        CTroubleshootSummary* summary = ShowSummary(c.row);
        EXPECT_EQ(summary->Banner()->Handler().Text(), c.remarks);
        EXPECT_EQ(summary->Banner()->Handler().borderColor, c.border);
        EXPECT_EQ(summary->DetailsGrid()->EmptyMarkupText(), c.remarks);
        EXPECT_EQ(summary->DetailsGrid()->columnCount(), 0) << "no columns, allow rules never shown";
        EXPECT_EQ(summary->DetailsGrid()->GetItemCount(), 0);
    }
}

TEST_F(SummaryPageTest, UserSelectionRereadsTheStoreAndEachWayBackAsksForHome) {
    FillStore(store);
    CTroubleshootSummary* summary = ShowSummary(0);
    ListboxEx* categories = summary->CategoryList();
    // A click on the Firewall entry shows the firewall rules of the store as it is now.
    store.blockingRules.resize(1);
    const QRect firewall = categories->visualItemRect(categories->item(2));
    // The entries are 80 pixels high: the third shows only in part, so click its top.
    QTest::mouseClick(categories->viewport(), Qt::LeftButton, Qt::NoModifier, firewall.topLeft() + QPoint(20, 10));
    EXPECT_EQ(categories->GetCurSel(), 2);
    EXPECT_EQ(summary->DetailsGrid()->GetItemCount(), 1);
    EXPECT_EQ(summary->DetailsGrid()->columnCount(), 7);

    // Home, its label and Back each ask the main window for the troubleshoot page.
    for (int id : {1031, 1090, 1131}) {
        SCOPED_TRACE(id);
        ShowSummary(1);
        mainWindow.messages.clear();
        QWidget* control = summary->Control(id);
        QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, control->rect().center());
        ASSERT_TRUE(QTest::qWaitFor([this] { return !mainWindow.messages.empty(); }, 5000));
        const std::vector<std::pair<PxeMessage, std::intptr_t>> home{{WM_PXE_SHOW_TROUBLESHOOT, 1}};
        EXPECT_EQ(mainWindow.messages, home);
    }
}

/// The page in the real window against a private Kea.
class SummaryPageInWindowTest : public WindowFixture {
protected:
    CTroubleshootSummary* ShowSummary(int row) {
        Controls::PostPxeMessage(window.get(), WM_PXE_SHOW_SUMMARY, row);
        EXPECT_TRUE(QTest::qWaitFor([this] { return window->CurrentPage() == PageIndex::Summary; }, 5000));
        return window->PageHost()->SummaryPage();
    }
};

// The summary shows what the troubleshoot page's run stored, the main banner hides, and
// each way back returns to the troubleshoot page.
TEST_F(SummaryPageInWindowTest, ShowsTheRunsStoreHidesTheBannerAndEachWayBackReturnsHome) {
    RunTroubleshoot();
    const DiagnosticStore& stored = window->State().Store();
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        Controls::SendPxeMessage(window.get(), WM_PXE_STATUS, static_cast<int>(StatusKind::Error), 0,
                                 QStringLiteral("Invalid DHCP Server IP Address"));
        ASSERT_TRUE(window->BannerVisible());
        CTroubleshootSummary* summary = ShowSummary(row);
        ASSERT_NE(summary, nullptr);
        EXPECT_FALSE(window->BannerVisible()) << "the main banner hides on the summary page";
        EXPECT_EQ(summary->CategoryList()->GetCurSel(), row);
        // The PXE server and media banners always say the check's remarks.
        const DiagnosticResult& result = stored.Result(static_cast<DiagnosticCategory>(row));
        if (row == 0 || row == 3) {
            EXPECT_EQ(summary->Banner()->Handler().Text(), result.remarks);
        }
        Controls::SendPxeMessage(window.get(), WM_PXE_SHOW_TROUBLESHOOT, 1);
    }

    for (int id : {1031, 1090, 1131}) {
        SCOPED_TRACE(id);
        CTroubleshootSummary* summary = ShowSummary(1);
        Click(summary->Control(id));
        ASSERT_TRUE(QTest::qWaitFor([this] { return window->CurrentPage() == PageIndex::Troubleshoot; }, 5000));
        EXPECT_TRUE(Page()->isVisible());
    }
}

TEST_F(SummaryPageInWindowTest, LinksOfTheTroubleshootPageOpenTheirPages) {
    RunTroubleshoot();
    ClickLink(Page()->Control(1089));
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->CurrentPage() == PageIndex::Summary; }, 5000));
    EXPECT_EQ(window->PageHost()->SummaryPage()->CategoryList()->GetCurSel(), 0);

    Controls::SendPxeMessage(window.get(), WM_PXE_SHOW_TROUBLESHOOT, 1);
    TypeLogin("127.0.0.1", kea->user(), kea->password());
    PressEnterAndWaitForLogin();
    ASSERT_EQ(window->CurrentPage(), PageIndex::ScopeList);
    Controls::SendPxeMessage(window.get(), WM_PXE_SHOW_TROUBLESHOOT, 1);
    ASSERT_TRUE(Page()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Page()->Control(1021)->isHidden(); }, 5000))
        << "the DHCP summary shows after the login";
    ClickLink(Page()->Control(1021));
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->CurrentPage() == PageIndex::ScopeList; }, 5000));

    // "(Change)" on the troubleshoot page brings the login form back.
    Controls::SendPxeMessage(window.get(), WM_PXE_SHOW_TROUBLESHOOT, 1);
    Click(Page()->Control(1067));
    EXPECT_FALSE(Page()->Control(1051)->isHidden());
    EXPECT_TRUE(Page()->Control(1021)->isHidden());
}

}  // namespace
