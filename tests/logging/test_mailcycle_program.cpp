// Mail goes out beside the polling cycle: whatever the mail server does, the unit is polled on
// time, the log gets one line per cycle, the audit trail says what the server did, and exit,
// log-out and SIGTERM end a mail that waits on a stalled server in bounded time. Against the
// chamber simulator and a loopback SMTP server that misbehaves on purpose.
#include "operatorhands.h"
#include "wholeprogramrig.h"
#include "auditfile.h"
#include "smtpsink.h"

#include "acquisition/acquisitionstate.h"
#include "link/audittrail.h"
#include "link/hostprober.h"
#include "logging/logfiles.h"
#include "logging/mail/logmail.h"

#include <QAction>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <csignal>
#include <gtest/gtest.h>

#include <limits>

using namespace kv;
using namespace kv::test;

namespace {

const QString StatusRead = QStringLiteral("?MM 000E"); // once in every full cycle
const QString Recipient = QStringLiteral("op@lab.test");

QStringList mailEntries(const QString &auditPath)
{
    QStringList out;
    for (const QString &e : AuditFileEntries(auditPath))
        if (e.contains(QLatin1String(" email ")))
            out << e;
    return out;
}

// When the unit was asked for its status word, in the simulator's milliseconds.
QList<qint64> cycleTimes(const SimProcess &sim)
{
    QList<qint64> out;
    for (const SimProcess::Received &r : sim.transcript())
        if (QString::fromLatin1(r.line) == StatusRead)
            out << r.atMs;
    return out;
}

qint64 longestGap(const QList<qint64> &times)
{
    qint64 gap = 0;
    for (qsizetype i = 1; i < times.size(); ++i)
        gap = std::max(gap, times[i] - times[i - 1]);
    return gap;
}

// The data lines of a plain log: those that start with a date serial.
QStringList dataLines(const QByteArray &file)
{
    QStringList out;
    for (const QString &line : QString::fromLatin1(file).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        bool ok = false;
        const double t = line.section(QLatin1Char(' '), 0, 0).toDouble(&ok);
        if (ok && t > 40000)
            out << line;
    }
    return out;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A message as the server took it: top headers, the text part, the attachment.
struct ReceivedMail {
    QString headers;
    QByteArray body;
    QByteArray attachment;
    QString attachmentName;
    bool attached = false;
};

ReceivedMail parseMail(const QByteArray &data)
{
    ReceivedMail m;
    const qsizetype headEnd = data.indexOf("\r\n\r\n");
    m.headers = QString::fromLatin1(data.left(headEnd));
    static const QRegularExpression boundaryRe(QStringLiteral("boundary=\"?([^\"\\s;]+)"));
    const QByteArray boundary = "\r\n--" + boundaryRe.match(m.headers).captured(1).toLatin1();
    const QByteArray rest = "\r\n" + data.mid(headEnd + 4);
    qsizetype at = rest.indexOf(boundary);
    while (at >= 0) {
        const qsizetype start = at + boundary.size();
        if (rest.mid(start, 2) == "--")
            break;
        const qsizetype next = rest.indexOf(boundary, start);
        const QByteArray part = rest.mid(start + 2, next < 0 ? -1 : next - start - 2);
        const qsizetype split = part.indexOf("\r\n\r\n");
        const QString partHeaders = QString::fromLatin1(part.left(split));
        const QByteArray content = part.mid(split + 4);
        if (partHeaders.contains(QLatin1String("Content-Disposition: attachment"))) {
            m.attached = true;
            m.attachment = QByteArray::fromBase64(content);
            static const QRegularExpression nameRe(QStringLiteral("filename=\"([^\"]*)\""));
            m.attachmentName = nameRe.match(partHeaders).captured(1);
        } else {
            m.body = content;
        }
        at = next;
    }
    return m;
}

QString field(const QString &body, const QString &label)
{
    for (const QString &line : body.split(QStringLiteral("\r\n")))
        if (line.startsWith(label))
            return line.mid(label.size());
    return {};
}

void mailTo(Program &p, const SmtpSink &sink, int mails)
{
    EmailSettings &m = p.state().email;
    m.ServerName = sink.address();
    m.FromAddress = QStringLiteral("chamber@lab.test");
    m.ToAddress[0] = Recipient;
    m.AlmEmailFlg[0] = true;
    m.MaxEmailCount = mails;
    m.AlarmEmailFrequency = 0;
    p.core().acquisition().AlarmEmailCount = mails;
}

void storeLimits(ProgramRig &rig, int connect, int response, int total, int exitWait = 10)
{
    rig.store(MailConnectTimeoutKey, QString::number(connect));
    rig.store(MailResponseTimeoutKey, QString::number(response));
    rig.store(MailSendTimeoutKey, QString::number(total));
    rig.store(MailExitWaitKey, QString::number(exitWait));
}

struct ServerCase {
    const char *name;
    SmtpSink::Behaviour behaviour;
    bool accepted;
};

class MailBesideCycle : public ::testing::TestWithParam<ServerCase> {};

// Two alarm mails fall due in consecutive cycles; the server is one of the awkward kinds.
TEST_P(MailBesideCycle, CyclesKeepTheirTimeAndTheAuditSaysWhatTheServerDid)
{
    const ServerCase &c = GetParam();
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit()) << rig.sim->error().toStdString();
    storeLimits(rig, 3, 2, 20);
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    const double sampleMs = p.state().scale.SampleTime * 1000.0;
    ASSERT_GT(sampleMs, 0);
    const QString auditPath = p.core().audit().currentFilePath();

    SmtpSink sink;
    sink.behaviour = c.behaviour;
    sink.replyDelayMs = 700;
    mailTo(p, sink, 2);
    // Each notice stays up its full time, as a real box does; the cycles must go on meanwhile.
    rig.dialogs.timedBoxesRunOut = true;

    const QString logPath = rig.env.path(QStringLiteral("mailcycle.txt"));
    const qsizetype cyclesBefore = cycleTimes(*rig.sim).size();
    ASSERT_TRUE(p.core().logs().LogToFile(logPath, QString()));
    const qsizetype firstWatched = cycleTimes(*rig.sim).size();

    ASSERT_TRUE(rig.sim->ok(QStringLiteral("mm 000A 01")));
    ASSERT_TRUE(rig.waitFor([&] { return mailEntries(auditPath).size() >= 2; }, 45.0))
        << "audit: " << AuditFileEntries(auditPath).join(QLatin1Char('|')).toStdString();
    // Both notices have been shown and closed, and two more cycles ran.
    const qsizetype seen = cycleTimes(*rig.sim).size();
    ASSERT_TRUE(rig.waitFor([&] { return rig.dialogs.messages().size() >= 2; }, 20.0));
    // Closed between two cycles, as the menu item closes it: a cycle half-way writes its line after.
    ASSERT_TRUE(rig.waitFor(
        [&] { return cycleTimes(*rig.sim).size() >= seen + 2 && !p.core().acquisition().IsTalking; }, 20.0));
    p.core().logs().CloseLogFile();

    const QList<qint64> times = cycleTimes(*rig.sim);
    EXPECT_LE(longestGap(times.mid(firstWatched - 1)), qint64(sampleMs) + 1000)
        << "a cycle was held up by the mail";

    const QByteArray file = readAll(logPath);
    const QStringList lines = dataLines(file);
    // One line per cycle, but two cycles at one moment (the log's first and one owed beside it,
    // within a stamp's step of 86.4 ms) with the same values are one line: stamps rise in a log.
    qsizetype moments = 0;
    qint64 last = std::numeric_limits<qint64>::min() / 2;
    for (const qint64 t : times.mid(cyclesBefore)) {
        moments += t - last > 87 ? 1 : 0;
        last = t;
    }
    const std::string shown = lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_LE(lines.size(), times.size() - cyclesBefore) << "one data line per cycle:\n" << shown;
    EXPECT_GE(lines.size(), moments) << "one data line per cycle:\n" << shown;

    const QString sent = AlarmMailAuditPrefix + Recipient, notSent = AlarmMailFailedPrefix + Recipient;
    EXPECT_EQ(mailEntries(auditPath), (QStringList{c.accepted ? sent : notSent, c.accepted ? sent : notSent}));
    EXPECT_EQ(sink.mostOpen, 1) << "two mails on the server at once";
    const QString notice = c.accepted ? MailSentNotice : MailFailedNotice;
    EXPECT_EQ(rig.dialogs.countMessages(notice), 2);

    if (!c.accepted) {
        EXPECT_TRUE(sink.messages.isEmpty());
        return;
    }
    ASSERT_EQ(sink.messages.size(), 2);
    const ReceivedMail mail = parseMail(sink.messages[0].data);
    const QString sn = p.state().unit.UnitSN;
    EXPECT_TRUE(mail.headers.contains(QStringLiteral("Subject: Alarm Condition in Unit #") + sn + QLatin1Char(' ')));

    LogMailer::AlarmReportText text;
    text.unitSN = sn;
    text.commPort = p.state().link.CommPort;
    text.condition = QStringLiteral("AIR ALARM SET");
    text.settingLines = *AlarmSettingLines([&](const QString &address) {
        const QString r = rig.sim->control(QStringLiteral("mm ") + address);
        return r.startsWith(QLatin1String("OK ")) ? r.mid(3).trimmed() : QString();
    });
    const QString body = QString::fromUtf8(mail.body);
    const char *valueLabels[] = {"Air Temperature:  ", "Relative Humidity:  ", "Water Temperature:  ", "Air Output:  ",
                                 "Hot Gas Output:  "};
    for (size_t i = 0; i < text.values.size(); ++i)
        text.values[i] = field(body, QLatin1String(valueLabels[i]));
    const char *setPointLabels[] = {"Air Set Point:  ", "Rh Set Point:  ", "Water Set Point:  "};
    for (size_t i = 0; i < text.setPoints.size(); ++i)
        text.setPoints[i] = field(body, QLatin1String(setPointLabels[i]));
    text.logging = true;
    const QString host = GetLocalHostName().trimmed();
    EXPECT_EQ(body, LogMailer::AlarmReportBody({host, GetIPFromHostName(host)}, text));
    bool numeric = false;
    text.values[0].toDouble(&numeric);
    EXPECT_TRUE(numeric) << text.values[0].toStdString();

    // The log as it was when the mail was queued: whole lines, the start of the final file.
    ASSERT_TRUE(mail.attached);
    EXPECT_EQ(mail.attachmentName, QStringLiteral("mailcycle.txt"));
    ASSERT_FALSE(mail.attachment.isEmpty());
    EXPECT_TRUE(mail.attachment.endsWith("\r\n"));
    EXPECT_TRUE(file.startsWith(mail.attachment));
    EXPECT_LT(mail.attachment.size(), file.size());
}

INSTANTIATE_TEST_SUITE_P(
    Servers, MailBesideCycle,
    ::testing::Values(ServerCase{"stalls_after_greeting", SmtpSink::Behaviour::StallAfterGreeting, false},
                      ServerCase{"silent", SmtpSink::Behaviour::Silent, false},
                      ServerCase{"refuses_the_sender", SmtpSink::Behaviour::RefuseSender, false},
                      ServerCase{"drops_in_data", SmtpSink::Behaviour::DropInData, false},
                      ServerCase{"never_confirms_the_message", SmtpSink::Behaviour::StallAfterData, false},
                      ServerCase{"slow_but_correct", SmtpSink::Behaviour::Slow, true}),
    [](const auto &info) { return std::string(info.param.name); });

// A mail on a stalled server while the operator leaves: the wait is bounded, the mail is given
// up with its entry, and the program goes on (log-out) or ends (exit).
TEST(MailOnTheWayOut, StalledMailIsGivenUpWithinTheBoundedWait)
{
    struct Case {
        const char *name;
        bool exit; // else log-out
    };
    const Case cases[] = {{"exit", true}, {"log-out", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRig rig;
        ASSERT_TRUE(rig.tcpUnit());
        const int exitWait = 2;
        storeLimits(rig, 60, 60, 120, exitWait);
        ASSERT_TRUE(rig.start());
        Program &p = *rig.program;
        const QString auditPath = p.core().audit().currentFilePath();
        const qsizetype entriesBefore = mailEntries(auditPath).size();
        SmtpSink sink;
        sink.behaviour = SmtpSink::Behaviour::StallAfterGreeting;
        mailTo(p, sink, 1);
        ASSERT_TRUE(rig.sim->ok(QStringLiteral("mm 000A 01")));
        ASSERT_TRUE(rig.waitFor([&] { return sink.connections >= 1; }, 20.0));

        QElapsedTimer t;
        t.start();
        if (c.exit) {
            hands::closeBox(&p.window());
            EXPECT_EQ(rig.quits, 1);
        } else {
            p.forms().showForm(form::Login);
            auto *out = p.forms().form(form::Login)->findChild<QPushButton *>(QStringLiteral("cmdLogOut"));
            ASSERT_NE(out, nullptr);
            out->click();
        }
        // The exit waits out its setting for the mail, and no longer: the stage limits (60 s)
        // would have ended the mail much later. Real time is what is tested here.
        const qint64 took = t.elapsed();
        EXPECT_GE(took, exitWait * 1000 - 100);
        EXPECT_LT(took, 60 * 1000);
        EXPECT_EQ(mailEntries(auditPath).mid(entriesBefore), QStringList{AlarmMailFailedPrefix + Recipient});
        EXPECT_EQ(rig.dialogs.countMessages(MailFailedNotice), 0) << "no box on the way out";
        if (!c.exit) {
            const qsizetype before = cycleTimes(*rig.sim).size();
            EXPECT_TRUE(rig.waitFor([&] { return cycleTimes(*rig.sim).size() >= before + 2; }, 10.0))
                << "polling goes on after the log-out";
        }
    }
}

// SIGTERM ends the program at once, also while a mail waits on a stalled server.
TEST(MailOnTheWayOut, SigtermDoesNotWaitForMail)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    SmtpSink sink;
    sink.behaviour = SmtpSink::Behaviour::StallAfterGreeting;
    storeLimits(rig, 60, 60, 120, 60);
    rig.store(QMap<QString, QString>{{"ServerName", sink.address()},
                                     {"FromAddress", "chamber@lab.test"},
                                     {"ToAddress1", Recipient},
                                     {"AlmEmailFlg1", "True"},
                                     {"MaxEmailCount", "1"}});
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("mm 000A 01")));

    QProcess vantrel;
    vantrel.setProcessEnvironment(VantrelEnvironment(QStringLiteral("admin"), QStringLiteral("vantrel1")));
    vantrel.setProcessChannelMode(QProcess::MergedChannels);
    vantrel.start(QStringLiteral(KV_VANTREL_EXE), {});
    ASSERT_TRUE(vantrel.waitForStarted(deadlineMs(10000)));
    const auto stop = qScopeGuard([&] {
        if (vantrel.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(vantrel.processId()), SIGKILL);
            vantrel.waitForFinished(deadlineMs(5000));
        }
    });
    ASSERT_TRUE(rig.waitFor([&] { return sink.connections >= 1; }, 30.0)) << vantrel.readAll().toStdString();

    ASSERT_EQ(::kill(static_cast<pid_t>(vantrel.processId()), SIGTERM), 0);
    // Waiting with the pump keeps the stalled server serving its connection meanwhile. A program
    // that waited for the mail would wait out its exit setting (60 s), past this deadline.
    EXPECT_TRUE(rig.waitFor([&] { return vantrel.state() == QProcess::NotRunning; }, 15.0));
    EXPECT_EQ(vantrel.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(vantrel.exitCode(), 0);
}

// The automatic-log window's "Test Alarm Email" against a server that takes 3 s to answer, the
// window closed while it runs: the mail reaches the audit trail and logging goes on. Once with
// the window closed while the mail is on its way, once while the unit's alarm block is still
// being read for it (a slow unit).
struct CloseCase {
    const char *name;
    const char *latency; // the unit's reply time, ms
    int closeAfterMs;
};
class MailFromTheAutoLogWindow : public ::testing::TestWithParam<CloseCase> {};

TEST_P(MailFromTheAutoLogWindow, ClosingTheWindowWhileTheTestMailRunsLosesNothing)
{
    const CloseCase &c = GetParam();
    {
        ProgramRig rig;
        SimProcess::Options o;
        o.latency = QString::fromLatin1(c.latency);
        rig.sim = std::make_unique<SimProcess>(o);
        rig.store(BaseSettings(rig.sim->address()));
        ASSERT_TRUE(rig.sim->isReady());
        storeLimits(rig, 10, 10, 60);
        ASSERT_TRUE(rig.start());
        Program &p = *rig.program;
        const QString auditPath = p.core().audit().currentFilePath();
        const qsizetype entriesBefore = mailEntries(auditPath).size();
        SmtpSink sink;
        sink.behaviour = SmtpSink::Behaviour::Slow;
        sink.replyDelayMs = 3000;
        mailTo(p, sink, 1);
        const QString folder = rig.env.path(QStringLiteral("autolog"));
        QDir().mkpath(folder);
        p.core().files().PrevPath = folder;

        p.window().action(menu::cmdAutoGen)->trigger();
        ASSERT_TRUE(rig.waitFor([&] { return p.forms().IsFormLoaded(form::AutoGen); }, 5.0));
        QPointer<QWidget> w = p.forms().form(form::AutoGen);
        w->findChild<QPushButton *>(QStringLiteral("cmdLogControl"))->click();
        ASSERT_TRUE(p.core().files().AutoGenEnable);
        // The log runs once its label's reads, one slow reply each, are answered.
        ASSERT_TRUE(rig.waitFor([&] { return p.core().files().filelog; }, 60.0));
        const QString logPath = p.core().files().FileName;
        const auto lineCount = [&] { return dataLines(readAll(logPath)).size(); };
        ASSERT_TRUE(rig.waitFor([&] { return lineCount() >= 1; }, 10.0));

        QTimer::singleShot(c.closeAfterMs, w.data(), [w] {
            if (w)
                hands::closeBox(w);
        });
        w->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
        ASSERT_TRUE(rig.waitFor([&] { return !w; }, 10.0)) << "the window closed and went";

        ASSERT_TRUE(rig.waitFor([&] { return mailEntries(auditPath).size() > entriesBefore; }, 40.0));
        EXPECT_EQ(mailEntries(auditPath).mid(entriesBefore), QStringList{AlarmMailAuditPrefix + Recipient});
        ASSERT_EQ(sink.messages.size(), 1);
        EXPECT_TRUE(QString::fromUtf8(sink.messages[0].data).contains(TestAlarmCondition));
        const qsizetype lines = lineCount();
        EXPECT_TRUE(p.core().files().filelog) << "the log stopped";
        EXPECT_TRUE(rig.waitFor([&] { return lineCount() >= lines + 2; }, 10.0)) << "logging goes on";
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, MailFromTheAutoLogWindow,
                         ::testing::Values(CloseCase{"mail_under_way", "0", 500},
                                           CloseCase{"alarm_block_being_read", "250", 300}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
