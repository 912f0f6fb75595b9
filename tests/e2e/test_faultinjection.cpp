// A logged run of the whole program while the unit misbehaves in every way the simulator knows:
// silent, garbled, stale, late and spiking replies, a lost link, a dropped TCP connection and a
// pseudo-terminal closed and reopened. The program must go on polling, write one data line per
// cycle ("--.--" where no value came) and put each loss and restoration of the link in the audit
// trail. KV_SOAK_CYCLES makes the same run longer (scripts/soak).
#include "wholeprogramrig.h"
#include "auditfile.h"

#include "link/audittrail.h"
#include "link/commandroutine.h"
#include "logging/logfiles.h"
#include "logging/logformat.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <iostream>

using namespace kv;
using namespace kv::test;

namespace {

// The data lines of a log: those that start with a record's time.
QStringList faultRunDataLines(const QString &text)
{
    QStringList out;
    for (const QString &line : text.split(QStringLiteral("\r\n"))) {
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool ok = false;
        const double t = fields.isEmpty() ? 0 : fields.first().toDouble(&ok);
        if (ok && t >= FirstLogDate && !line.contains(QLatin1Char('*')))
            out << line;
    }
    return out;
}

enum class Transport { Tcp, Pty };

// What the unit does wrong in one cycle of the repeating plan; the controls go out just before the
// cycle's first exchange is heard, and `after` once it is over.
struct FaultStep {
    const char *name;
    QStringList controls;
    QStringList after;
    bool valueMissing = false; // some column of this cycle's line must read "--.--"
};

QList<FaultStep> faultPlan(Transport transport)
{
    QList<FaultStep> plan{
        {"normal", {}, {}},
        {"silent slot", {"fault silence count=4 ?RP"}, {}, true},
        {"garbled reply", {"fault garbage count=4 ?WP"}, {}, true},
        {"noise on the line", {"fault garble count=4 ?RP"}, {}, true},
        {"stale reply", {"fault stale count=1 ?AO"}, {}},
        {"late reply", {"fault delay ms=600 count=1 ?AP"}, {}},
        {"spike", {"fault spike offset=50 count=1 ?AP"}, {}},
        {"not a number", {"fault nonnumeric count=1 ?AS"}, {}},
        {"link lost", {"answer off"}, {}, true},
        {"still lost", {}, {}, true},
        {"lost for a third cycle", {}, {"answer on"}, true},
        {"restored", {}, {}},
    };
    if (transport == Transport::Tcp)
        plan << FaultStep{"tcp dropped", {"tcp drop"}, {}} << FaultStep{"tcp drop mid-cycle", {"fault drop count=1 ?WS"}, {}};
    else
        plan << FaultStep{"pty reopened", {"pty reopen"}, {}};
    plan << FaultStep{"normal again", {}, {}};
    return plan;
}

int faultRunCycles(int fallback)
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("KV_SOAK_CYCLES", &ok);
    return ok && n > 0 ? n : fallback;
}

void runFaultPlan(Transport transport, int cycles)
{
    ProgramRig rig;
    if (transport == Transport::Tcp) {
        ASSERT_TRUE(rig.tcpUnit()) << rig.sim->error().toStdString();
    }
    else
        ASSERT_TRUE(rig.serialUnit()) << rig.sim->error().toStdString();
    // The lost-link question waits its full time on a real run; here it is answered at once.
    rig.dialogs.defaultAnswer = Msg::Yes;
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;

    const QString logPath = rig.env.path(QStringLiteral("faultrun.txt"));
    ASSERT_TRUE(p.core().logs().LogToFile(logPath, QString()));
    ASSERT_TRUE(p.core().files().filelog);
    const QString auditPath = p.core().audit().currentFilePath();
    const QStringList auditBefore = AuditFileEntries(auditPath);

    const auto dataLines = [&] {
        const auto text = p.core().logs().ReadLogText(logPath);
        return text ? faultRunDataLines(text->text) : QStringList();
    };

    const QList<FaultStep> plan = faultPlan(transport);
    QList<int> missingExpected; // cycle numbers (1-based) whose line must show "--.--"
    int lostPhases = 0; // the unit fell silent for three cycles and answered again
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        const FaultStep &step = plan.at((cycle - 1) % plan.size());
        SCOPED_TRACE(testing::Message() << "cycle " << cycle << " (" << step.name << ")");
        // Each cycle's faults go out between two cycles: once the previous one's data line is down.
        ASSERT_TRUE(rig.waitFor([&] { return dataLines().size() >= cycle - 1; }, 60.0))
            << "no data line for cycle " << cycle - 1 << ": the program hangs or lost a sample";
        for (const QString &c : step.controls)
            ASSERT_TRUE(rig.sim->control(c).startsWith(QLatin1String("OK"))) << c.toStdString();
        if (step.valueMissing)
            missingExpected << cycle;
        ASSERT_TRUE(rig.waitFor([&] { return dataLines().size() >= cycle; }, 60.0))
            << "no data line for this cycle: the program hangs or lost a sample";
        for (const QString &c : step.after)
            ASSERT_TRUE(rig.sim->control(c).startsWith(QLatin1String("OK"))) << c.toStdString();
        // Two silent cycles are a loss for certain (a single one may stay below the count); of
        // three, the first may already be under way when the unit falls silent.
        if (step.after.contains(QStringLiteral("answer on")))
            ++lostPhases;
        ASSERT_TRUE(p.core().files().filelog) << "the log stopped";
    }
    // The last cycle's trailing controls, and two cycles on a healthy unit (the first may have
    // begun before it was).
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("answer on")));
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault clear")));
    ASSERT_TRUE(rig.waitFor([&] { return dataLines().size() >= cycles + 2; }, 120.0));

    const QStringList lines = dataLines();
    // Lines in time order (a cycle that follows a slow one at once may share its time stamp), and
    // no stretch in which the log stopped while polling went on. The bound is loose on purpose:
    // a loaded machine delays cycles.
    const double sampleSeconds = p.state().scale.SampleTime > 0 ? p.state().scale.SampleTime : 2.0;
    const double longestGapDays = (3 * sampleSeconds + 10.0) / 86400.0;
    double previous = 0;
    QString previousLine;
    for (const QString &line : lines) {
        const double t = line.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty).toDouble();
        EXPECT_GE(t, previous) << previousLine.toStdString() << " / " << line.toStdString();
        if (previous > 0) {
            EXPECT_LT(t - previous, longestGapDays) << "a cycle passed without a data line before " << line.toStdString();
        }
        previous = t;
        previousLine = line;
        // No byte a unit never sends, whatever came over the line.
        for (const QChar c : line)
            EXPECT_TRUE(c.unicode() >= 0x20 && c.unicode() <= 0x7E) << line.toStdString();
        // Every field is a number or the missing mark, never a fragment of a reply.
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        EXPECT_EQ(fields.size(), lines.first().split(QLatin1Char(' '), Qt::SkipEmptyParts).size()) << line.toStdString();
        for (const QString &f : fields.mid(1)) {
            bool ok = false;
            f.toDouble(&ok);
            // A reply that is text reaches the line as the unit sent it ("ab.c" from the fault).
            EXPECT_TRUE(ok || f == QLatin1String(MissingValue) || f == QLatin1String("ab.c")) << line.toStdString();
        }
    }
    // A fault sent between two cycles may still meet the later part of one that follows at once;
    // then it shows one line on.
    for (int cycle : missingExpected) {
        ASSERT_LT(cycle, lines.size());
        EXPECT_TRUE(lines.at(cycle - 1).contains(QLatin1String(MissingValue))
                    || lines.at(cycle).contains(QLatin1String(MissingValue)))
            << "cycle " << cycle << ": " << lines.at(cycle - 1).toStdString();
    }
    EXPECT_FALSE(lines.last().contains(QLatin1String(MissingValue))) << lines.last().toStdString();

    // Each loss and each restoration of the link, in turn.
    const QStringList audit = AuditFileEntries(auditPath).mid(auditBefore.size());
    QStringList linkEntries;
    for (const QString &e : audit)
        if (e == LinkLostEntry || e == LinkEstablishedEntry)
            linkEntries << e;
    // A dropped connection or a reopened port may cost a loss of its own; every loss is
    // followed by its restoration, and the silent unit's phases are all there.
    ASSERT_GE(linkEntries.size(), 2 * lostPhases) << audit.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(linkEntries.size() % 2, 0) << audit.join(QLatin1Char('\n')).toStdString();
    for (qsizetype i = 0; i < linkEntries.size(); ++i)
        EXPECT_EQ(linkEntries.at(i), i % 2 == 0 ? LinkLostEntry : LinkEstablishedEntry) << i;
    EXPECT_TRUE(p.state().link.LinkOK);
}

// A noisy line: a share of the replies arrive with a byte no unit sends, echo and DC1 kept. None
// reaches the log, and what the trail records of the link comes in pairs, each loss with its
// return. KV_NOISE_CYCLES and KV_NOISE_RATE (per cent of replies) make a longer or noisier run,
// whose trail entries are printed (45 cycles at the 2-s interval: 90 s).
TEST(FaultInjection, NoisyLineNeverReachesTheLog)
{
    bool ok = false;
    int cycles = qEnvironmentVariableIntValue("KV_NOISE_CYCLES", &ok);
    if (!ok || cycles <= 0)
        cycles = 6;
    int rate = qEnvironmentVariableIntValue("KV_NOISE_RATE", &ok);
    if (!ok || rate <= 0 || rate > 100)
        rate = 30;
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit()) << rig.sim->error().toStdString();
    rig.dialogs.defaultAnswer = Msg::Yes;
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    const QString logPath = rig.env.path(QStringLiteral("noisy.txt"));
    ASSERT_TRUE(p.core().logs().LogToFile(logPath, QString()));
    const QString auditPath = p.core().audit().currentFilePath();
    const qsizetype auditBefore = AuditFileEntries(auditPath).size();
    const auto dataLines = [&] {
        const auto text = p.core().logs().ReadLogText(logPath);
        return text ? faultRunDataLines(text->text) : QStringList();
    };
    ASSERT_TRUE(rig.waitFor([&] { return dataLines().size() >= 1; }, 60.0));
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault garble rate=%1").arg(rate)));
    const qsizetype start = dataLines().size();
    ASSERT_TRUE(rig.waitFor([&] { return dataLines().size() >= start + cycles; }, 30.0 + 6.0 * cycles));
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault clear")));
    ASSERT_TRUE(rig.waitFor([&] { return dataLines().size() >= start + cycles + 2; }, 60.0));

    for (const QString &line : dataLines())
        for (const QChar c : line)
            ASSERT_TRUE(c.unicode() >= 0x20 && c.unicode() <= 0x7E) << line.toStdString();
    int lost = 0, back = 0;
    QStringList linkEntries;
    for (const QString &e : AuditFileEntries(auditPath).mid(auditBefore)) {
        lost += e == LinkLostEntry;
        back += e == LinkEstablishedEntry;
        if (e == LinkLostEntry || e == LinkEstablishedEntry)
            linkEntries << e;
    }
    for (qsizetype i = 0; i < linkEntries.size(); ++i)
        EXPECT_EQ(linkEntries.at(i), i % 2 == 0 ? LinkLostEntry : LinkEstablishedEntry) << i;
    EXPECT_EQ(lost, back);
    std::cout << "noisy line, " << rate << "% of replies garbled, " << cycles << " cycles: " << lost
              << " lost and " << back << " established entries\n";
}

TEST(FaultInjection, LoggedRunOverTcpSurvivesEveryFault) { runFaultPlan(Transport::Tcp, faultRunCycles(20)); }

TEST(FaultInjection, LoggedRunOverSerialSurvivesEveryFault) { runFaultPlan(Transport::Pty, faultRunCycles(20)); }

} // namespace
