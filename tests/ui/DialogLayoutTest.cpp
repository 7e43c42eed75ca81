// Dialog units to pixels for the templates' font, and the layout tables.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

#include "controls/JpegButton.h"
#include "ui/DialogLayout.h"

namespace {

using Ui::ControlClass;
using Ui::DialogBaseUnits;

TEST(DialogLayout, BaseUnitsOfTheDialogFontAt96Dpi) {
    // The dialog font's face on Linux at 8 points gives 6 x 12 (Windows: 6 x 13). Another
    // face or size would change the size of every window.
    const DialogBaseUnits units = Ui::DialogFontBaseUnits();
    EXPECT_EQ(units.x, 6);
    EXPECT_EQ(units.y, 12);
    EXPECT_EQ(Ui::DialogSizeToPixels({546, 422}), QSize(819, 633)) << "the main window";
}

TEST(DialogLayout, ConversionRoundsEachEdgeLikeMapDialogRect) {
    const DialogBaseUnits base{6, 13};
    struct Case {
        QRect units;
        QRect pixels;
    };
    const Case cases[] = {
        {{0, 0, 546, 422}, {0, 0, 819, 686}},    // the main window
        {{41, 46, 461, 24}, {62, 75, 691, 39}},  // 61.5 -> 62, 74.75 -> 75; right 753, bottom 114
        {{531, 8, 6, 8}, {797, 13, 9, 13}},      // 796.5 -> 797, right 805.5 -> 806
        {{-3, -5, 3, 5}, {-5, -8, 5, 8}},        // halves away from zero on both sides
    };
    for (const Case& c : cases) EXPECT_EQ(Ui::DialogRectToPixels(c.units, base), c.pixels) << c.units.x();
    EXPECT_EQ(Ui::DialogSizeToPixels({501, 333}, base), QSize(752, 541));
}

TEST(DialogLayout, ControlsAreMadeOfTheirClassWithIdTextAndPlace) {
    static constexpr Ui::DialogControl controls[] = {
        {1048, {10, 20, 80, 20}, ControlClass::JpegButton},
        {1051, {10, 50, 100, 14}, ControlClass::ComboBox},
        {1054, {10, 70, 100, 14}, ControlClass::PasswordEdit},
    };
    const Ui::DialogTemplate dialog{105, {200, 100}, controls};
    QWidget parent;
    Ui::DialogControls made;
    made.Create(dialog, &parent);
    EXPECT_NE(made.Get<CJpegButton>(1048), nullptr);
    ASSERT_NE(made.Get<QComboBox>(1051), nullptr);
    EXPECT_TRUE(made.Get<QComboBox>(1051)->isEditable());
    ASSERT_NE(made.Get<QLineEdit>(1054), nullptr);
    EXPECT_EQ(made.Get<QLineEdit>(1054)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(made.Get<QLineEdit>(1048), nullptr) << "a control of another class";
    EXPECT_EQ(made.Item(9999), nullptr);
    EXPECT_EQ(made.Item(1051)->objectName(), QStringLiteral("1051"));
    EXPECT_EQ(made.Item(1051)->geometry(), Ui::DialogRectToPixels({10, 50, 100, 14}));
    EXPECT_EQ(dialog.Find(1054), &controls[2]);
    EXPECT_EQ(dialog.Find(1), nullptr);
}

}  // namespace
