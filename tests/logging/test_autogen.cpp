// The automatic-log window's logic, and the window itself offscreen.
#include "operatorhands.h"
#include "link/formnames.h"
#include "logging/mail/autogensetup.h"
#include "logging/mail/autogenwindow.h"
#include "platform/datetime.h"
#include "logging/mail/logfilters.h"
#include "logrig.h"
#include "nullhooks.h"
#include "link/unitsettings.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QLocale>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

double serialAt(int y, int mo, int d, int h, int mi) { return toDateSerial(QDateTime(QDate(y, mo, d), QTime(h, mi))); }

class AutoGen : public ::testing::Test {
protected:
    LogRig rig;
    UnitLogState autoLog;
    QStringList calls;
    AutoGenSetup setup{rig.state.email, rig.state.unit, rig.files, autoLog, rig.services, rig.audit, hooks()};
    AutoGenForm form;
    QString documents = docs();

    QString docs()
    {
        const QString d = rig.dir() + QStringLiteral("/home/Documents");
        QDir().mkpath(d);
        return d;
    }

    AutoGenSetup::Hooks hooks()
    {
        AutoGenSetup::Hooks h;
        h.LogToFile = [this](const QString &path, const QString &mode) {
            calls << QStringLiteral("LogToFile ") + path + QLatin1Char('|') + mode;
            rig.files.filelog = true;
            rig.files.FileName = path;
            return true;
        };
        h.CloseLogFile = [this] {
            calls << QStringLiteral("CloseLogFile");
            rig.files.filelog = false;
            rig.files.FileOpen = false;
        };
        h.AlarmEmail = [this](const QString &t) { calls << QStringLiteral("AlarmEmail ") + t; };
        h.EmailLogFile = [this](const QString &p) { calls << QStringLiteral("EmailLogFile ") + p; };
        h.documentsFolder = [this] { return documents; };
        return nullHooks(std::move(h));
    }
};

TEST_F(AutoGen, FirstOpeningDefaults)
{
    rig.clock.setNow(serialAt(2023, 7, 5, 9, 7));
    setup.open(form);
    EXPECT_EQ(form.daysText, QStringLiteral("7"));
    EXPECT_EQ(form.timeIndex, 16);
    EXPECT_EQ(form.logControlCaption, BeginLogCaption);
    EXPECT_EQ(form.path, documents + QStringLiteral("/A12345_07-05-23_0907.txt"));
    EXPECT_EQ(form.numberIndex, 0);
    EXPECT_EQ(rig.state.email.MaxEmailCount, 1);
    EXPECT_FALSE(form.sendFiltersVisible);
    EXPECT_EQ(form.statusText, QStringLiteral("Log Status:  Auto-generation of log files disabled.  No log files open."));
    EXPECT_EQ(form.logFileText, QStringLiteral("Current Log File:"));
    EXPECT_TRUE(form.dateTimeText.endsWith(QStringLiteral(" 9:07 AM"))) << form.dateTimeText.toStdString();
}

// "Current Date/Time:" is the long time without its seconds, whatever the locale's short format
// holds (the C locale's has seconds).
TEST_F(AutoGen, CurrentDateTimeShowsNoSeconds)
{
    const std::pair<const char *, const char *> cases[] = {{"en_US", " 9:07 AM"}, {"C", " 09:07"}, {"de_DE", " 09:07"}};
    rig.clock.setNow(toDateSerial(QDateTime(QDate(2023, 7, 5), QTime(9, 7, 42))));
    for (const auto &[locale, end] : cases) {
        SCOPED_TRACE(locale);
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        setup.tick(form);
        EXPECT_TRUE(form.dateTimeText.endsWith(QString::fromLatin1(end))) << form.dateTimeText.toStdString();
        EXPECT_FALSE(form.dateTimeText.contains(QStringLiteral("42"))) << form.dateTimeText.toStdString();
    }
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
}

// An account without a Documents folder: the log is proposed where it can be written, the
// nearest folder that exists, as the file dialogs start there.
TEST_F(AutoGen, WithoutADocumentsFolderTheNearestExistingFolderIsProposed)
{
    rig.clock.setNow(serialAt(2023, 7, 5, 9, 7));
    const QString home = QFileInfo(documents).absolutePath();
    documents = home + QStringLiteral("/Documents/none/deeper");
    QDir(home + QStringLiteral("/Documents")).removeRecursively();
    setup.open(form);
    EXPECT_EQ(form.path, home + QStringLiteral("/A12345_07-05-23_0907.txt"));
}

TEST_F(AutoGen, OpeningReadsItsSettings)
{
    struct Case {
        const char *timeDays, *timeHours;
        int daysScroll, timeIndex;
    };
    const Case cases[] = {
        {"-3", "20", -3, 20},
        {"0", "-1", -7, 8},       // 0 days is ignored; an index that chooses nothing gives 04:00
        {"-12", "junk", -7, 16},  // clamped to the scroll bar; unreadable keeps 08:00
        {nullptr, "47", -7, 47},
    };
    for (const Case &c : cases) {
        LogRig r;
        UnitLogState al;
        AutoGenSetup s(r.state.email, r.state.unit, r.files, al, r.services, r.audit, nullHooks<AutoGenSetup::Hooks>());
        if (c.timeDays)
            r.settings.save(TimeDaysKey, QString::fromLatin1(c.timeDays));
        r.settings.save(TimeHoursKey, QString::fromLatin1(c.timeHours));
        AutoGenForm f;
        s.open(f);
        EXPECT_EQ(f.daysScroll, c.daysScroll) << c.timeHours;
        EXPECT_EQ(f.daysText, QString::number(-c.daysScroll));
        EXPECT_EQ(f.timeIndex, c.timeIndex) << c.timeHours;
    }
}

TEST_F(AutoGen, StoredIntervalIsChosenAsFloat)
{
    rig.state.email.AlarmEmailFrequency = double(0.010417f);
    rig.state.email.MaxEmailCount = 4;
    setup.open(form);
    EXPECT_EQ(form.frequencyIndex, 1);
    EXPECT_EQ(form.numberIndex, 3);

    // The empty interval forces a single mail whatever the count says.
    form.frequencyIndex = 0;
    setup.tick(form);
    EXPECT_EQ(rig.state.email.MaxEmailCount, 1);
    EXPECT_EQ(rig.state.email.AlarmEmailFrequency, 0.0);
    form.frequencyIndex = 6;
    form.numberIndex = 2;
    setup.tick(form);
    EXPECT_EQ(rig.state.email.MaxEmailCount, 3);
    EXPECT_FLOAT_EQ(float(rig.state.email.AlarmEmailFrequency), 0.333333f);
}

TEST_F(AutoGen, BeginLogSchedulesTheFirstRollOver)
{
    struct Case {
        int hour;
        const char *days;
        int timeIndex;
        double expectedRoll;
    };
    const Case cases[] = {
        {9, "1", 16, serialAt(2026, 3, 8, 8, 0)},  // 08:00 has passed: tomorrow
        {7, "7", 16, serialAt(2026, 3, 7, 8, 0)},  // still ahead today
        {9, "2.5", 0, serialAt(2026, 3, 9, 0, 0)}, // halves go to the even neighbour: 2 days
    };
    for (const Case &c : cases) {
        LogRig r;
        UnitLogState al;
        QStringList seen;
        AutoGenSetup::Hooks h;
        h.LogToFile = [&](const QString &p, const QString &) {
            seen << p;
            return true;
        };
        AutoGenSetup s(r.state.email, r.state.unit, r.files, al, r.services, r.audit, nullHooks(h));
        r.clock.setNow(serialAt(2026, 3, 7, c.hour, 0));
        AutoGenForm f;
        s.open(f);
        f.daysText = QString::fromLatin1(c.days);
        f.timeIndex = c.timeIndex;
        s.logControl(f);
        EXPECT_NEAR(al.AutoGenRollTime, c.expectedRoll, 1e-6) << c.hour;
        EXPECT_TRUE(r.files.AutoGenEnable);
        EXPECT_EQ(al.AutoGenCounter, 1);
        EXPECT_EQ(f.logControlCaption, StopLogCaption);
        EXPECT_FALSE(f.scheduleEnabled);
        EXPECT_EQ(r.audit.entries, QStringList{AutoGenSelectedEntry});
        EXPECT_EQ(seen, QStringList{f.path});
        EXPECT_EQ(r.files.InitDir, s.logFolder());
    }
}

TEST_F(AutoGen, BeginLogRefusesBadDaysAndEmptyPath)
{
    struct Case {
        const char *days;
        const char *path;
        const char *message;
    };
    const Case cases[] = {
        {"31", "/tmp/x.txt", "Invalid day value entered."},
        {"abc", "/tmp/x.txt", "Invalid day value entered."},
        {"0", "/tmp/x.txt", "Invalid day value entered."},
        {"30", "", "You must specify a file path."},
    };
    for (const Case &c : cases) {
        LogRig r;
        UnitLogState al;
        AutoGenSetup s(r.state.email, r.state.unit, r.files, al, r.services, r.audit, nullHooks<AutoGenSetup::Hooks>());
        AutoGenForm f;
        s.open(f);
        f.daysText = QString::fromLatin1(c.days);
        f.path = QString::fromLatin1(c.path);
        s.logControl(f);
        ASSERT_EQ(r.dialogs.messages().size(), 1u);
        EXPECT_EQ(r.dialogs.messages()[0].prompt, QString::fromLatin1(c.message));
        EXPECT_EQ(r.dialogs.messages()[0].title, BeginLogCaption);
        EXPECT_FALSE(r.files.AutoGenEnable);
        EXPECT_EQ(f.logControlCaption, BeginLogCaption);
        EXPECT_TRUE(r.audit.entries.isEmpty());
    }
    // Thirty days are accepted.
    setup.open(form);
    form.daysText = QStringLiteral("30");
    setup.logControl(form);
    EXPECT_EQ(autoLog.AutoGenDay, 30);
}

TEST_F(AutoGen, BeginLogClosesAViewedFileAndStopLogEndsIt)
{
    rig.files.FileOpen = true;
    setup.open(form);
    setup.logControl(form);
    EXPECT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0], QStringLiteral("CloseLogFile"));
    EXPECT_TRUE(calls[1].startsWith(QStringLiteral("LogToFile ") + documents + QStringLiteral("/A12345_")));

    setup.tick(form);
    EXPECT_FALSE(form.pathEnabled);
    EXPECT_EQ(form.path, rig.files.FileName);
    EXPECT_EQ(form.logFileText, QStringLiteral("Current Log File: 1"));
    EXPECT_TRUE(form.statusText.endsWith(QStringLiteral("enabled.  Currently logging to file.")));

    rig.dialogs.queueAnswer(Msg::No);
    setup.logControl(form);
    EXPECT_TRUE(rig.files.AutoGenEnable);

    rig.dialogs.queueAnswer(Msg::Yes);
    setup.logControl(form);
    EXPECT_FALSE(rig.files.AutoGenEnable);
    EXPECT_EQ(autoLog.AutoGenCounter, 0);
    EXPECT_EQ(autoLog.AutoGenRollTime, 0.0);
    EXPECT_EQ(form.logControlCaption, BeginLogCaption);
    EXPECT_TRUE(form.scheduleEnabled);
    EXPECT_EQ(rig.audit.entries, (QStringList{AutoGenSelectedEntry, AutoGenClosedEntry}));
}

TEST_F(AutoGen, BrowseProposesShortDatesAndMovesTheFolder)
{
    rig.clock.setNow(serialAt(2023, 7, 5, 9, 7));
    rig.files.FileEncryption = true;
    setup.open(form);
    rig.dialogs.queueFileName(QStringLiteral("/data/runs/first.log"));
    setup.browse(form);
    EXPECT_EQ(rig.dialogs.proposals.last(), documents + QStringLiteral("/A12345_7-5-23_0907.log"));
    EXPECT_EQ(form.path, QStringLiteral("/data/runs/first.log"));
    EXPECT_EQ(setup.logFolder(), QStringLiteral("/data/runs/"));

    rig.dialogs.queueFileName(QString()); // cancelled
    setup.browse(form);
    EXPECT_EQ(form.path, QStringLiteral("/data/runs/first.log"));
}

TEST_F(AutoGen, FilterSwitchesAreStoredAtOnce)
{
    setup.open(form);
    form.filtersOn = true;
    setup.filtersOnClicked(form);
    EXPECT_TRUE(form.sendFiltersVisible);
    form.sendFilters = true;
    setup.sendFiltersClicked(form);
    EXPECT_EQ(rig.settings.get(SendFiltersKey), QStringLiteral("1"));
    form.filtersOn = false;
    setup.filtersOnClicked(form);
    EXPECT_FALSE(form.sendFilters);
    EXPECT_FALSE(form.sendFiltersVisible);
    EXPECT_EQ(rig.settings.get(FiltersOnKey), QStringLiteral("0"));
    EXPECT_EQ(rig.settings.get(SendFiltersKey), QStringLiteral("0"));

    form.daysScroll = -2;
    form.timeIndex = 30;
    form.toAddress[3] = QStringLiteral("d@lab.test");
    form.almEmail[3] = true;
    setup.close(form);
    EXPECT_EQ(rig.settings.get(TimeDaysKey), QStringLiteral("-2"));
    EXPECT_EQ(rig.settings.get(TimeHoursKey), QStringLiteral("30"));
    EXPECT_EQ(rig.state.email.ToAddress[3], QStringLiteral("d@lab.test"));
    EXPECT_TRUE(rig.state.email.AlmEmailFlg[3]);
}

TEST_F(AutoGen, TestCommandsAndRollover)
{
    rig.files.FileName = QStringLiteral("/x/current.log");
    setup.testAlarmEmail();
    setup.testLogEmail();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("AlarmEmail Test Alarm E-mail"), QStringLiteral("EmailLogFile /x/current.log")}));
    rig.clock.advanceSeconds(60);
    setup.rollover();
    EXPECT_EQ(autoLog.AutoGenRollTime, rig.clock.now());
}

TEST_F(AutoGen, WindowShowsTheFormAndKeepsTheEmailSetup)
{
    rig.state.email.ServerName = QStringLiteral("mail.lab.test");
    rig.state.email.SMTPPassword = QStringLiteral("pw");
    auto *w = new AutoGenWindow(setup);
    EXPECT_EQ(w->objectName(), formName(form::AutoGen));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Auto-Generate Log Files"));
    EXPECT_FALSE(w->emailSetupShown());
    auto *server = w->findChild<QLineEdit *>(QStringLiteral("txtServer"));
    auto *password = w->findChild<QLineEdit *>(QStringLiteral("txtPassword"));
    ASSERT_TRUE(server && password);
    EXPECT_EQ(server->text(), QStringLiteral("mail.lab.test"));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w->findChild<QComboBox *>(QStringLiteral("cmbLogTime"))->count(), 48);
    EXPECT_EQ(w->findChild<QComboBox *>(QStringLiteral("cmbFrequency"))->count(), 7);

    w->findChild<QPushButton *>(QStringLiteral("cmdDownButton"))->click();
    EXPECT_TRUE(w->emailSetupShown());
    w->findChild<QLineEdit *>(QStringLiteral("txtToAddress2"))->setText(QStringLiteral("c@lab.test"));
    server->setText(QStringLiteral("smtp.lab.test"));
    w->runTick();
    EXPECT_EQ(rig.state.email.ToAddress[2], QStringLiteral("c@lab.test"));
    EXPECT_EQ(rig.state.email.ServerName, QStringLiteral("smtp.lab.test"));
    EXPECT_TRUE(w->findChild<QLabel *>(QStringLiteral("lblStatus"))->text().startsWith(QStringLiteral("Log Status:")));
    hands::closeBox(w); // deletes itself
    EXPECT_EQ(rig.settings.get(TimeHoursKey), QStringLiteral("16"));
}

} // namespace
