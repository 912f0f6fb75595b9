// The Schedule window's editor: the 48 half-hour items, what opening shows, and how ticking,
// clearing and choosing change the two program-wide times.
#include "link/programstate.h"
#include "operator/schedule.h"
#include "operator/schedulewindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLocale>
#include <gtest/gtest.h>

using namespace kv;

namespace {
struct ScheduleLocale {
    ScheduleLocale() { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); }
};
} // namespace

TEST(Schedule, ItemsAreHalfHoursInTheSystemForm)
{
    ScheduleLocale l;
    const QStringList items = ScheduleEditor::TimeItems();
    ASSERT_EQ(items.size(), 48);
    EXPECT_TRUE(items[0].startsWith(QStringLiteral("12:00:00"))) << items[0].toStdString();
    EXPECT_TRUE(items[16].startsWith(QStringLiteral("8:00:00"))) << items[16].toStdString();
    EXPECT_TRUE(items[35].startsWith(QStringLiteral("5:30:00"))) << items[35].toStdString();
    for (int i = 0; i < 48; ++i)
        EXPECT_NEAR(*ScheduleEditor::ParseTimeOfDay(items[i]), i / 48.0, 1e-9) << i;
}

TEST(Schedule, OpeningTickingClearingAndChoosing)
{
    ScheduleLocale l;
    Schedule s;
    ScheduleEditor e{ScheduleTimes(s)};

    // Both unset: boxes cleared, lists on their defaults, nothing changes.
    const auto on = e.openingRow(true), off = e.openingRow(false);
    EXPECT_FALSE(on.checked);
    EXPECT_FALSE(off.checked);
    EXPECT_EQ(on.item, 16);
    EXPECT_EQ(off.item, 35);
    EXPECT_EQ(s.ScheduleOnTime, 1.0);
    EXPECT_EQ(s.ScheduleOffTime, 1.0);

    // Ticking without touching the list takes the list's text; clearing unsets again.
    e.setChecked(true, true, on.text);
    EXPECT_NEAR(s.ScheduleOnTime, 8.0 / 24.0, 1e-9);
    e.setChecked(true, false, on.text);
    EXPECT_EQ(s.ScheduleOnTime, 1.0);

    // A chosen item counts at once; a reopened window shows the set time.
    e.setChecked(false, true, off.text);
    e.listChanged(false, ScheduleEditor::TimeItems()[13]);
    EXPECT_NEAR(s.ScheduleOffTime, 6.5 / 24.0, 1e-9);
    const auto again = ScheduleEditor(ScheduleTimes(s)).openingRow(false);
    EXPECT_TRUE(again.checked);
    EXPECT_EQ(again.text, ScheduleEditor::TimeItems()[13]);

    // Typed text that is no time leaves the time alone (ticking keeps it unset).
    e.listChanged(false, QStringLiteral("teatime"));
    EXPECT_NEAR(s.ScheduleOffTime, 6.5 / 24.0, 1e-9);
    e.setChecked(true, true, QStringLiteral("25:99"));
    EXPECT_EQ(s.ScheduleOnTime, 1.0);
    // Typed times in the usual forms.
    e.listChanged(false, QStringLiteral("17:00"));
    EXPECT_NEAR(s.ScheduleOffTime, 17.0 / 24.0, 1e-9);
}

TEST(Schedule, WindowControlsDriveTheTimes)
{
    ScheduleLocale l;
    Schedule s;
    s.ScheduleOffTime = 6.5 / 24.0;
    auto *w = new ScheduleWindow(ScheduleTimes(s), nullptr);
    auto *onBox = w->findChild<QCheckBox *>(QStringLiteral("chkTurnUnitOn"));
    auto *onList = w->findChild<QComboBox *>(QStringLiteral("cmbTurnUnitOn"));
    auto *offBox = w->findChild<QCheckBox *>(QStringLiteral("chkTurnUnitOff"));
    auto *offList = w->findChild<QComboBox *>(QStringLiteral("cmbTurnUnitOff"));
    ASSERT_TRUE(onBox && onList && offBox && offList);
    EXPECT_FALSE(onList->isEnabled());
    EXPECT_TRUE(offBox->isChecked());
    EXPECT_EQ(offList->currentText(), ScheduleEditor::TimeItems()[13]);
    EXPECT_NEAR(s.ScheduleOffTime, 6.5 / 24.0, 1e-9); // opening changes nothing

    onBox->setChecked(true);
    EXPECT_TRUE(onList->isEnabled());
    EXPECT_NEAR(s.ScheduleOnTime, 8.0 / 24.0, 1e-9);
    offList->setCurrentIndex(34);
    EXPECT_NEAR(s.ScheduleOffTime, 17.0 / 24.0, 1e-9);
    offBox->setChecked(false);
    EXPECT_EQ(s.ScheduleOffTime, 1.0);
    delete w;
}
