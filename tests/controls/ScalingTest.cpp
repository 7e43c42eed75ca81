/*
 * Tests the code that shrinks a window too large for the screen and scales its children along with
 * it. Most tests pass a screen size in, so the results don't depend on the machine; one uses the
 * real primary screen. A window needs 10 spare pixels in each direction, and the factor for a
 * direction is 1 minus the excess divided by the window size plus 10. Several tests also compare
 * the log text, which LogCapture must be collecting before the call.
 */
#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QScreen>
#include <regex>

#include "ControlsTestSupport.h"
#include "controls/IMVAUtils.h"

namespace {

using Controls::CheckForScalingOnScreen;

struct ScalingCase {
    const char* name;
    QSize window;
    QSize screen;
    QSize expected;
    // GoogleTest finds this friend by argument lookup and prints the case's name instead of its
    // raw bytes.
    friend void PrintTo(const ScalingCase& c, std::ostream* out) { *out << c.name; }
};

class ScalingTest : public ::testing::TestWithParam<ScalingCase> {};

TEST_P(ScalingTest, ShrinksOnlyWhatDoesNotFit) {
    const ScalingCase& c = GetParam();
    ControlsTest::LogCapture log;
    ASSERT_TRUE(log.started());
    QWidget window;
    window.resize(c.window);
    auto* child = new QWidget(&window);
    // The child shows that contents are moved and resized with the same factors as the window.
    child->setGeometry(10, 100, 200, 50);
    EXPECT_TRUE(CheckForScalingOnScreen(&window, c.screen));
    EXPECT_EQ(window.frameGeometry().size(), c.expected);
    // Uses the sizes from the case, because the window itself has already been resized.
    const float sx = Controls::ScalingFactor(c.window.width(), c.screen.width());
    const float sy = Controls::ScalingFactor(c.window.height(), c.screen.height());
    // Each value is truncated on its own. In the case "both" the factors are about 0.923 and
    // 0.844, which turns 10, 100, 200, 50 into 9, 84, 184, 42.
    EXPECT_EQ(child->geometry(), QRect(static_cast<int>(10 * sx), static_cast<int>(100 * sy),
                                       static_cast<int>(200 * sx), static_cast<int>(50 * sy)));
    const std::string text = log.Text();
    const std::string check = "[IMVA\\IMVAUtils::checkForScaling() ";
    EXPECT_NE(text.find("] Checking if scaling is required. Remarks - Current Screen Resolution " +
                        std::to_string(c.screen.width()) + "x" + std::to_string(c.screen.height()) +
                        ", Current Window Size " + std::to_string(c.window.width()) + "x" +
                        std::to_string(c.window.height())),
              std::string::npos)
        << text;
    // Equal sizes mean that both factors were 1, and then the log must say that nothing was
    // needed. The number after the function name is matched as any digits.
    if (c.expected == c.window) {
        EXPECT_TRUE(std::regex_search(
            text,
            std::regex(
                R"(\[IMVA\\IMVAUtils::checkForScaling\(\) \d+\] Check for scaling is done\. Remarks - No Scaling is Required)")))
            << text;
    } else {
        EXPECT_NE(text.find("[IMVA\\IMVAUtils::doScaling() "), std::string::npos) << text;
        EXPECT_NE(
            text.find("] Scaling is required. Remarks - Current Screen Resolution " + std::to_string(c.window.width()) +
                      "x" + std::to_string(c.window.height()) + ", Scaled Window Size " +
                      std::to_string(c.expected.width()) + "x" + std::to_string(c.expected.height())),
            std::string::npos)
            << text;
        EXPECT_NE(text.find("] Scaling of window is done Successfully."), std::string::npos) << text;
    }
}

// Sizes are truncated as well. For "widthByMargin", 1280 + 10 exceeds 1280 by 10, and 1280 * (1 -
// 10 / 1290) = 1270.08 gives 1270. For "heightOnly", 790 * (1 - 32 / 800) = 758.4 gives 758.
// "exactlyTenSmaller" just fits, as 1014 + 10 = 1024 and 758 + 10 = 768.
INSTANTIATE_TEST_SUITE_P(Cases, ScalingTest,
                         ::testing::Values(ScalingCase{"fits", {1000, 700}, {1920, 1080}, {1000, 700}},
                                           ScalingCase{"widthByMargin", {1280, 800}, {1280, 1024}, {1270, 800}},
                                           ScalingCase{"heightOnly", {900, 790}, {1024, 768}, {900, 758}},
                                           ScalingCase{"exactlyTenSmaller", {1014, 758}, {1024, 768}, {1014, 758}},
                                           ScalingCase{"both", {1100, 900}, {1024, 768}, {1014, 759}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Scaling, FactorsAreSinglePrecision) {
    // The comparison is exact on purpose: a last-bit difference in the factor can move a truncated
    // pixel value by one.
    EXPECT_EQ(Controls::ScalingFactor(1280, 1280), 1.0f - 10.0f / 1290.0f);
    EXPECT_EQ(Controls::ScalingFactor(790, 768), 1.0f - 32.0f / 800.0f);
    EXPECT_EQ(Controls::ScalingFactor(1000, 1920), 1.0f);
    EXPECT_EQ(Controls::ScalingFactor(1014, 1024), 1.0f);
}

TEST(Scaling, NullWindowAndEmptySizesFail) {
    ControlsTest::LogCapture log;
    ASSERT_TRUE(log.started());
    EXPECT_FALSE(checkForScaling(nullptr));
    EXPECT_TRUE(std::regex_search(
        log.Text(),
        std::regex(
            R"(\[IMVA\\IMVAUtils::checkForScaling\(\) \d+\] checkForScaling Failed\. Remarks - Invalid Parent Window)")))
        << log.Text();
    QWidget window;
    window.resize(400, 300);
    EXPECT_FALSE(CheckForScalingOnScreen(&window, QSize(0, 768)));
    EXPECT_NE(log.Text().find("Invalid parameters. ScreenWidth 0, ScreenHeight 768, WindowWidth 400, WindowHeight 300"),
              std::string::npos);
    // 400 * 0.001 = 0.4 truncates to 0. The sizes have to be checked before anything is moved, as
    // the next line shows.
    EXPECT_FALSE(doScaling(&window, 0.001f, 1.0f)) << "a width that truncates to 0";
    EXPECT_EQ(window.size(), QSize(400, 300)) << "nothing moved";
    EXPECT_NE(log.Text().find("doScaling Failed. Remarks - Invalid Parameters. WindowWidth 0, WindowHeight 300"),
              std::string::npos);
}

TEST(Scaling, ALargerScreenLaterNeverGrowsTheWindow) {
    QWidget window;
    window.resize(900, 790);
    ASSERT_TRUE(CheckForScalingOnScreen(&window, {1024, 768}));
    ASSERT_EQ(window.size(), QSize(900, 758));
    // 758 + 10 = 768 fits the larger screen, so the factor is 1; it does not rise above that.
    EXPECT_TRUE(CheckForScalingOnScreen(&window, {1920, 1200}));
    EXPECT_EQ(window.size(), QSize(900, 758));
}

TEST(Scaling, UsesThePrimaryScreenAndCentresTheWindow) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QSize size = screen->geometry().size();
    QWidget window;
    // 100 pixels too wide forces scaling across, and a height equal to the screen's lacks the
    // margin, so both directions shrink.
    window.resize(size.width() + 100, size.height());
    window.move(0, 0);
    EXPECT_TRUE(checkForScaling(&window));
    EXPECT_LE(window.frameGeometry().width() + 10, size.width() + 1);
    EXPECT_LE(window.frameGeometry().height() + 10, size.height() + 1);
    // The size is measured against the whole screen, but the window is centred in the area that
    // the desktop leaves free.
    const QRect area = screen->availableGeometry();
    const QPoint offset = window.frameGeometry().center() - area.center();
    // One pixel of slack, because the integer centre of an even length is rounded.
    EXPECT_LE(std::abs(offset.x()), 1);
    EXPECT_LE(std::abs(offset.y()), 1);
}

TEST(Scaling, ChildWindowIsCentredInItsParent) {
    QWidget parent;
    parent.resize(800, 600);
    auto* page = new QWidget(&parent);
    page->setGeometry(0, 0, 700, 600);
    EXPECT_TRUE(CheckForScalingOnScreen(page, {1024, 600}));
    // 600 + 10 exceeds 600, so the height becomes 600 * 600 / 610 = 590.16, cut to 590. The
    // position is in the parent's coordinates: (800 - 700) / 2 = 50 and (600 - 590) / 2 = 5.
    EXPECT_EQ(page->size(), QSize(700, 590));
    EXPECT_EQ(page->pos(), QPoint(50, 5));
}

}  // namespace
