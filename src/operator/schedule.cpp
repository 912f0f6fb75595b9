/*
 * Turns day fractions into time texts and back, and stores what the check boxes and lists say as
 * the on and off times.
 */
#include "operator/schedule.h"

#include "platform/datetime.h"
#include "link/programstate.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTime>
#include <cmath>

namespace kv {

QString ScheduleEditor::TimeText(double dayFraction)
{
    // Rounded to whole seconds: 35/48 gives 63000 s, 17:30. A fraction that rounds up to 86400
    // wraps to midnight.
    const int secs = static_cast<int>(std::lround(dayFraction * 86400.0)) % 86400;
    return longTimeText(QTime(0, 0).addSecs(secs));
}

QStringList ScheduleEditor::TimeItems()
{
    QStringList items;
    for (int i = 0; i < Items; ++i)
        items << TimeText(i / 48.0);
    return items;
}

std::optional<double> ScheduleEditor::ParseTimeOfDay(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // The form the list shows first, then the usual ways of typing a time.
    QString longFmt = QLocale().timeFormat(QLocale::LongFormat);
    // The zone mark goes with the blanks around it: "h:mm:ss AP t" becomes "h:mm:ss AP".
    longFmt.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*")));
    const QStringList formats{longFmt.trimmed(), QLocale().timeFormat(QLocale::ShortFormat),
                              QStringLiteral("h:mm:ss AP"), QStringLiteral("h:mm AP"), QStringLiteral("h AP"),
                              QStringLiteral("H:mm:ss"), QStringLiteral("H:mm")};
    for (const QString &f : formats) {
        QTime time = QLocale().toTime(t, f);
        // The C locale also accepts English AM and PM where the system's words differ.
        if (!time.isValid())
            time = QLocale::c().toTime(t, f);
        // The integer division drops milliseconds; 08:00 gives 28800 / 86400.0, a third of a day.
        if (time.isValid())
            return time.msecsSinceStartOfDay() / 1000 / 86400.0;
    }
    return std::nullopt;
}

ScheduleEditor::Row ScheduleEditor::openingRow(bool onTime) const
{
    Row r;
    r.item = onTime ? DefaultOnItem : DefaultOffItem;
    const double t = m_schedule.timeOf(onTime);
    // 1.0 or more means no time is set; the list then offers its default, 16/48 or 08:00 for on.
    r.checked = t < 1.0;
    r.text = r.checked ? TimeText(t) : TimeText(r.item / 48.0);
    return r;
}

void ScheduleEditor::setChecked(bool onTime, bool checked, const QString &listText)
{
    if (!checked) {
        m_schedule.setTime(onTime, NotSet);
        return;
    }
    listChanged(onTime, listText);
}

void ScheduleEditor::listChanged(bool onTime, const QString &text)
{
    // Text that is no time of day leaves the time as it was.
    if (const auto t = ParseTimeOfDay(text))
        m_schedule.setTime(onTime, *t);
}

} // namespace kv
