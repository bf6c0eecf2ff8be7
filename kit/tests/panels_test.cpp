/*
 * Checks the settings panels through real widgets: how many dividers a section draws, where its
 * box, row and header land, and which texts and callbacks the ready-made rows carry. The expected
 * positions are sums of the panel's margins and paddings.
 */
#include "kit_test_support.h"
#include "morvane/panels.h"
#include "morvane/table_strings.h"

#include <QtWidgets/QLabel>

using namespace morvane;

class PanelsTest : public kittest::KitTest {};

// n rows have n - 1 dividers between them, so five rows give 4; the max keeps an empty section at
// 0 instead of -1.
TEST_F(PanelsTest, DividersOnlyBetweenRows) {
    for (int rows : {0, 1, 2, 3, 5}) {
        QList<QWidget*> list;
        for (int i = 0; i < rows; ++i) list << new QLabel(QString::number(i));
        PanelSection section(QStringLiteral("Gameplay"), list);
        EXPECT_EQ(section.dividerCount(), std::max(0, rows - 1)) << rows;
    }
    // The cast to QWidget* selects the constructor that takes a single child.
    PanelSection single(QStringLiteral("One"), static_cast<QWidget*>(new QLabel("child")));
    EXPECT_EQ(single.dividerCount(), 0);
    EXPECT_EQ(single.header()->label()->text(), QStringLiteral("ONE"));
}

// The box loses 16 on both sides, 400 - 32 = 368. The row starts 4 + 4 = 8 below the panel's top:
// the outer margin, then the inner padding.
TEST_F(PanelsTest, SectionGeometryFollowsThePanelMetrics) {
    auto win = kittest::window(400, 400);
    auto* row = new QLabel(QStringLiteral("row"));
    row->setFixedHeight(50);
    auto* section = new PanelSection(QStringLiteral("Sound"), QList<QWidget*>{row}, win.get());
    section->setGeometry(0, 0, 400, section->heightForWidth(400));
    section->show();
    pump();
    // Margin 16 on the sides, 4 above; inner padding 4 above the row.
    const QRectF box = section->panel()->boxRect();
    EXPECT_EQ(box.left(), 16);
    EXPECT_EQ(box.width(), 400 - 32);
    EXPECT_EQ(box.top(), 4);
    EXPECT_EQ(row->mapTo(section->panel(), QPoint(0, 0)).y(), 4 + 4);
    // The header's text starts 24 in and 20 down.
    EXPECT_EQ(section->header()->label()->geometry().topLeft(), QPoint(24, 20));
}

TEST_F(PanelsTest, ApplicationAndRestoreRowsSpeakTheLocale) {
    int about = 0, reset = 0;
    ApplicationPanel english([&] { ++about; });
    auto rows = english.findChildren<SettingsLinkRow*>();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]->accessibleName(), QStringLiteral("About"));
    EXPECT_EQ(english.header()->title(), QStringLiteral("Application"));
    rows[0]->click();
    EXPECT_EQ(about, 1);

    // The default locale is changed just while the two widgets are built and is put back before
    // their texts are read, so the texts must have been chosen on construction. Putting it back
    // also keeps later tests in English.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    RestoreDefaultsRow restore([&] { ++reset; });
    ApplicationPanel russian([] {});
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(restore.text(), QStringLiteral("Сбросить настройки"));
    EXPECT_TRUE(restore.destructive());
    EXPECT_EQ(russian.header()->title(), QStringLiteral("Приложение"));
    // The key press goes to the row itself, so this covers activation by keyboard where the row
    // above was clicked.
    restore.setFocus();
    QTest::keyClick(&restore, Qt::Key_Return);
    EXPECT_EQ(reset, 1);
}
