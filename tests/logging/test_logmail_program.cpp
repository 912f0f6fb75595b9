// The automatic-log window, the roll-over and the alarm mail inside the whole program, against
// the chamber simulator and a loopback SMTP sink.
#include "operatorhands.h"
#include "wholeprogramrig.h"
#include "smtpsink.h"

#include "acquisition/acquisitionstate.h"
#include "logging/mail/logfilters.h"

#include <QAction>
#include <QDir>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Fills only the first recipient slot of the program's own mail settings. The two flags choose
// which kind of mail that address gets, so each test turns on one kind and may take messages[0] as
// the mail it is waiting for.
void mailTo(Program &p, const SmtpSink &sink, bool alarms, bool logs)
{
    EmailSettings &m = p.state().email;
    m.ServerName = sink.address();
    m.FromAddress = QStringLiteral("chamber@lab.test");
    m.ToAddress[0] = QStringLiteral("op@lab.test");
    m.AlmEmailFlg[0] = alarms;
    m.EmailFlg[0] = logs;
}

TEST(LogMailInProgram, MenuOpensTheWindowAndARollOverMailsTheExport)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    // Both keys are stored before start(), so the program comes up with them already in its
    // settings.
    rig.store(FiltersOnKey, QStringLiteral("1"));
    rig.store(SendFiltersKey, QStringLiteral("1"));
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    SmtpSink sink;
    mailTo(p, sink, false, true);
    const QString folder = rig.env.path(QStringLiteral("autolog"));
    QDir().mkpath(folder);
    // The folder must exist and be set as PrevPath before the window opens, because the name
    // checks below expect the log inside it.
    p.core().files().PrevPath = folder;

    p.window().action(menu::cmdAutoGen)->trigger();
    ASSERT_TRUE(rig.waitFor([&] { return p.forms().IsFormLoaded(form::AutoGen); }, 5.0));
    QWidget *w = p.forms().form(form::AutoGen);
    w->findChild<QPushButton *>(QStringLiteral("cmdLogControl"))->click();
    // The log runs once its label's reads are answered.
    ASSERT_TRUE(rig.waitFor([&] { return p.core().files().filelog; }, 10.0));
    ASSERT_TRUE(p.core().files().AutoGenEnable);
    const QString first = p.core().files().FileName;
    // The serial number is part of the file name and of the mail's subject. Were it empty, the
    // comparisons below would prove nothing, so the test stops here.
    const QString sn = p.state().unit.UnitSN;
    ASSERT_FALSE(sn.isEmpty());
    EXPECT_TRUE(first.startsWith(folder + QLatin1Char('/') + sn + QLatin1Char('_'))) << first.toStdString();

    // Wait for a data line, then roll over at the next cycle.
    ASSERT_TRUE(rig.waitFor([&] { return QFileInfo(first).size() > 200; }, 10.0));
    w->findChild<QPushButton *>(QStringLiteral("cmdRollover"))->click();
    ASSERT_TRUE(rig.waitFor([&] { return !sink.messages.isEmpty(); }, 15.0));
    // The mail may arrive before the new log runs, so filelog is awaited again before FileName is
    // compared with the old name.
    ASSERT_TRUE(rig.waitFor([&] { return p.core().files().filelog; }, 5.0));
    // The export is named after the file that was closed, which is why its name was kept in first
    // before the click.
    const QString exportName = RollOverExportName(first);
    EXPECT_TRUE(QFile::exists(exportName));
    const QString data = QString::fromUtf8(sink.messages[0].data);
    // The blank after the serial number closes the match: A1 would not be found in a subject that
    // names A12.
    EXPECT_TRUE(data.contains(QStringLiteral("Subject: Log file for Unit #") + sn + QLatin1Char(' ')));
    EXPECT_TRUE(data.contains(QStringLiteral("filename=\"") + QFileInfo(exportName).fileName() + QLatin1Char('"')));
    EXPECT_NE(p.core().files().FileName, first);
    EXPECT_TRUE(p.core().files().FileName.startsWith(folder + QLatin1Char('/')));

    // click() returns only after its handler has run, so the answer to a possible question must be
    // ready beforehand, and the flags can be checked without waiting.
    rig.dialogs.defaultAnswer = Msg::Yes;
    w->findChild<QPushButton *>(QStringLiteral("cmdLogControl"))->click();
    EXPECT_FALSE(p.core().files().AutoGenEnable);
    EXPECT_FALSE(p.core().files().filelog);
    hands::closeBox(w);
}

TEST(LogMailInProgram, AnAlarmIsReadAndMailed)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    SmtpSink sink;
    mailTo(p, sink, true, false);
    p.state().email.MaxEmailCount = 1;

    // The text is put into the simulator before the two values that follow, so that an alarm
    // noticed at once already finds its words there.
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("text B65E LOW WATER    ")));
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("mm 2006 0002")));
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("mm 000A 01")));
    ASSERT_TRUE(rig.waitFor([&] { return !sink.messages.isEmpty(); }, 15.0));
    const QString data = QString::fromUtf8(sink.messages[0].data);
    const QString sn = p.state().unit.UnitSN;
    EXPECT_TRUE(data.contains(QStringLiteral("Subject: Alarm Condition in Unit #") + sn + QLatin1Char(' ')));
    EXPECT_TRUE(data.contains(QStringLiteral("has occured in Unit #") + sn
                              + QStringLiteral(":\r\nAIR ALARM SET, LOW WATER\r\n")))
        << data.toStdString();
    EXPECT_TRUE(data.contains(QStringLiteral("Alarm Settings:\r\n")));
    EXPECT_EQ(p.core().acquisition().InStat, 2.0);
    // The text was stored at B65E above. This query shows that the words in the mail were asked of
    // the unit and are not built into the program.
    EXPECT_TRUE(rig.received().contains(QStringLiteral("?MM B65E")));
}

} // namespace
