// The program window talks to a slow unit through the link's owner with the event loop at its top:
// its opening read shows the panel's program, Save Profile writes the panel's program into a file
// and Open Profile writes a file's program onto the panel, each command heard once, and nothing of
// it waits with the event loop nested below it. A transfer is the person's action to its end: the
// window's Esc and close box end it within one exchange, and choosing it again while it runs does
// nothing.
#include "auditfile.h"
#include "busylinkrig.h"
#include "waits.h"

#include "link/controllerlink.h"
#include "link/formnames.h"
#include "link/menuitems.h"
#include "link/programstate.h"
#include "link/unitwrite.h"
#include "platform/busypointer.h"
#include "program/profilefiles.h"
#include "program/programwindow.h"
#include "windows/windowlife.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>

using namespace kv;
using namespace kv::test;

namespace {

// What the person does in the program window.
enum class Act { Opening, Download, Upload, DownloadThenEsc, UploadThenCloseBox, DownloadTwice };
struct ProgramAct {
    const char *name;
    Act act;
};
const ProgramAct ProgramOpening{"Opening", Act::Opening};
const ProgramAct ProgramDownload{"Download", Act::Download};
const ProgramAct ProgramUpload{"Upload", Act::Upload};
const ProgramAct ProgramDownloadEscaped{"DownloadThenEsc", Act::DownloadThenEsc};
const ProgramAct ProgramUploadClosed{"UploadThenCloseBox", Act::UploadThenCloseBox};
const ProgramAct ProgramDownloadTwice{"DownloadTwice", Act::DownloadTwice};

struct ProgramCase {
    const ProgramAct *act;
    int latencyMs;
    BusyLinkRig::Transport over;
};
void PrintTo(const ProgramCase &c, std::ostream *os) { *os << c.act->name << ' ' << c.latencyMs << " ms"; }

std::vector<ProgramCase> programCases(std::initializer_list<const ProgramAct *> acts)
{
    std::vector<ProgramCase> out;
    for (const ProgramAct *a : acts)
        for (int ms : {300, 1500})
            for (auto over : {BusyLinkRig::Transport::Tcp, BusyLinkRig::Transport::Serial})
                out.push_back({a, ms, over});
    return out;
}

std::string programCaseName(const ::testing::TestParamInfo<ProgramCase> &info)
{
    return std::string(info.param.act->name) + "_" + (info.param.over == BusyLinkRig::Transport::Tcp ? "Tcp" : "Serial")
           + "_at" + std::to_string(info.param.latencyMs) + "ms";
}

int programAwaits()
{
    const std::map<QString, int> &pumped = ControllerLink::pumpedAwaits();
    const auto it = pumped.find(QStringLiteral("program"));
    return it == pumped.end() ? 0 : it->second;
}

// A programmable unit behind `over`; with a long sample interval only the window talks to it once
// the first cycles are over.
[[nodiscard]] bool quietProgrammableUnit(BusyLinkRig &rig, BusyLinkRig::Transport over, int latencyMs)
{
    if (!rig.unitOn(over, true))
        return false;
    rig.store("TermDelay", latencyMs <= 300 ? "1" : "5");
    rig.store("sample", "600");
    return rig.start() && rig.firstCyclesOver() && rig.sim->ok(QStringLiteral("latency 20"));
}

[[nodiscard]] bool slowOn(BusyLinkRig &rig, int latencyMs, const QString &pattern)
{
    return rig.sim->ok(QStringLiteral("fault delay ms=%1 %2").arg(latencyMs).arg(pattern));
}

QPointer<ProgramWindow> programWindowOpened(BusyLinkRig &rig)
{
    Program &p = *rig.program;
    if (!rig.waitFor([&] { return p.window().isItemEnabled(menu::cmdProgram); }, 15))
        return nullptr;
    p.window().action(menu::cmdProgram)->trigger();
    if (!rig.waitFor([&] { return p.forms().IsFormLoaded(form::Program); }, 15))
        return nullptr;
    return qobject_cast<ProgramWindow *>(p.forms().form(form::Program));
}

// The window's reads are over and nothing of them is left to run; polling is on.
[[nodiscard]] bool loadedAndSettled(BusyLinkRig &rig, const QPointer<ProgramWindow> &w)
{
    return rig.waitFor([&] { return w && w->loaded(); }, 90) && rig.settle(w);
}

QAction *item(ProgramWindow *w, const char *name) { return w->findChild<QAction *>(QString::fromLatin1(name)); }

QString shown(QWidget *w, const char *name)
{
    if (auto *e = w->findChild<QLineEdit *>(QString::fromLatin1(name)))
        return e->text();
    if (auto *l = w->findChild<QLabel *>(QString::fromLatin1(name)))
        return l->text();
    if (auto *c = w->findChild<QComboBox *>(QString::fromLatin1(name)))
        return c->currentText();
    return QStringLiteral("(none)");
}

// The segment lines of a profile file, by segment number.
std::map<int, QString> segmentLines(const QString &path)
{
    QFile f(path);
    std::map<int, QString> out;
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QString l = QString::fromLatin1(raw).trimmed();
        bool ok = false;
        const int seg = l.left(2).toInt(&ok);
        if (ok && l.size() >= 28 && l[2] == QLatin1Char(','))
            out[seg] = l;
    }
    return out;
}

// The segment writes the unit heard, by segment number.
std::map<int, int> writesBySegment(const QStringList &heard)
{
    std::map<int, int> out;
    for (const QString &l : heard)
        if (l.startsWith(QLatin1String("=PR ")))
            ++out[l.mid(4, 2).toInt()];
    return out;
}

class ProgramWindowAwaits : public ::testing::TestWithParam<ProgramCase> {};

} // namespace

// The unit slow on the commands the act sends: what the window shows, what the file holds and what
// the unit heard are right, each command went out once, and nothing waited with the event loop
// nested below it.
TEST_P(ProgramWindowAwaits, TheWindowTalksWithTheEventLoopAtItsTop)
{
    const ProgramCase c = GetParam();
    const Act act = c.act->act;
    BusyLinkRig rig;
    ASSERT_TRUE(quietProgrammableUnit(rig, c.over, c.latencyMs));
    const QString saved = rig.env.path(QStringLiteral("program.txt"));
    QPointer<ProgramWindow> w;
    if (act != Act::Opening) {
        w = programWindowOpened(rig);
        ASSERT_TRUE(loadedAndSettled(rig, w)) << "the window never opened";
    }
    const qsizetype from = rig.sim->receivedLines().size();
    const int pumpedBefore = programAwaits();
    const QString auditPath = rig.program->core().audit().currentFilePath();
    const qsizetype auditFrom = AuditFileEntries(auditPath).size();

    if (act == Act::Opening) {
        // The loop line and the program's state, read late in the opening.
        ASSERT_TRUE(slowOn(rig, c.latencyMs, QStringLiteral("?LU")));
        ASSERT_TRUE(slowOn(rig, c.latencyMs, QStringLiteral("?SY")));
        w = programWindowOpened(rig);
        ASSERT_TRUE(loadedAndSettled(rig, w)) << "the window never opened: "
                                              << rig.receivedSince(from).join(' ').toStdString();
        ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault clear")));
        // The simulated unit's program: 40 segments, the first of 25.0 / 15.0 for 5 s.
        EXPECT_EQ(shown(w, "lblSegment"), QStringLiteral("00"));
        EXPECT_EQ(shown(w, "txtAIRsp"), QStringLiteral("25.00"));
        EXPECT_EQ(shown(w, "txtRhSp"), QStringLiteral("015.00"));
        EXPECT_EQ(w->findChild<QComboBox *>(QStringLiteral("cmbStart"))->count(), 40);
        const QStringList heard = rig.receivedSince(from);
        EXPECT_EQ(heard.count(QStringLiteral("?LU")), 1) << heard.join(' ').toStdString();
        EXPECT_EQ(programAwaits(), pumpedBefore) << "the opening waited with the event loop nested below it";
        EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
        return;
    }

    if (act == Act::Upload || act == Act::UploadThenCloseBox) {
        // A file of the unit's program with segment 03 at 30 degrees, saved first.
        rig.dialogs.queueFileName(saved);
        menuCommand(item(w, "cmdSave"))();
        ASSERT_TRUE(rig.waitFor([&] { return segmentLines(saved).size() == 40; }, 120)) << "never saved";
        ASSERT_TRUE(rig.settle(w));
        QFile f(saved);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QString text = QString::fromLatin1(f.readAll());
        f.close();
        const QString line03 = segmentLines(saved)[3];
        ASSERT_TRUE(line03.contains(QLatin1String("25.00"))) << line03.toStdString();
        text.replace(line03, QString(line03).replace(QLatin1String("25.00"), QLatin1String("30.00")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_GT(f.write(text.toLatin1()), 0);
        f.close();
        const qsizetype uploadFrom = rig.sim->receivedLines().size();
        ASSERT_TRUE(slowOn(rig, c.latencyMs, QStringLiteral("=PR 05*")));
        rig.dialogs.queueFileName(saved);
        std::optional<ExchangeMoment> closed;
        if (act == Act::UploadThenCloseBox) {
            closed.emplace(*rig.sim, [](const QString &l) { return l.startsWith(QLatin1String("=PR 05")); }, 0, *rig.sim,
                           QStringList{QStringLiteral("=PR 06")});
            closed->fire(person::closeBoxGesture(w));
        }
        menuCommand(item(w, "cmdOpen"))();
        if (closed) {
            ASSERT_TRUE(rig.waitFor([&] { return closed->acted(); }, 60)) << "segment 05 was never written";
            ASSERT_TRUE(rig.waitFor([&] { return !w || !w->isVisible(); }, 30)) << "the close box left the window open";
            ASSERT_TRUE(rig.settle()) << "polling never came back";
            EXPECT_FALSE(closed->reached()) << "a segment was written after the close";
        } else {
            ASSERT_TRUE(rig.waitFor([&] {
                return rig.receivedSince(uploadFrom).filter(QStringLiteral("=PR 39 ")).size() == 1;
            }, 120)) << "the upload never ended: " << rig.receivedSince(uploadFrom).join(' ').toStdString();
            ASSERT_TRUE(rig.settle(w));
        }
        ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault clear")));
        const QStringList heard = rig.receivedSince(uploadFrom);
        const std::map<int, int> writes = writesBySegment(heard);
        for (const auto &[seg, n] : writes)
            EXPECT_EQ(n, 1) << "segment " << seg << " written " << n << " times";
        if (act == Act::Upload) {
            EXPECT_EQ(writes.size(), 40u);
            const QStringList to03 = heard.filter(QRegularExpression(QStringLiteral("^=PR 03 ")));
            ASSERT_EQ(to03.size(), 1);
            EXPECT_TRUE(to03.first().contains(QLatin1String(" 30"))) << to03.first().toStdString();
            EXPECT_FLOAT_EQ(w->controller().model().AirSP[3], 30.0f);
            EXPECT_EQ(AuditFileEntries(auditPath).mid(auditFrom).filter(QStringLiteral("Profile opened:")).size(), 1);
        } else {
            EXPECT_FALSE(writes.contains(6)) << heard.join(' ').toStdString();
            EXPECT_TRUE(rig.sv.timer1.isEnabled());
        }
        EXPECT_EQ(programAwaits(), pumpedBefore) << "the upload waited with the event loop nested below it";
        EXPECT_EQ(rig.busyBoxes(), QStringList());
        EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
        return;
    }

    // Save Profile: the panel's program into a file, read segment by segment.
    ASSERT_TRUE(slowOn(rig, c.latencyMs, QStringLiteral("?PR 05")));
    rig.dialogs.queueFileName(saved);
    QAction *save = item(w, "cmdSave");
    ASSERT_TRUE(save);
    std::optional<ExchangeMoment> escaped;
    if (act == Act::DownloadThenEsc) {
        ASSERT_TRUE(rig.present(w, w->pctProgram()));
        escaped.emplace(*rig.sim, [](const QString &l) { return l == QLatin1String("?PR 05"); }, 0, *rig.sim,
                        QStringList{QStringLiteral("?PR 06")});
        escaped->fire(person::keyGesture(w, Qt::Key_Escape));
    }
    menuCommand(save)();
    ASSERT_TRUE(rig.waitFor([&] { return rig.receivedSince(from).contains(QStringLiteral("?PR 05")); }, 60))
        << "segment 05 was never read: " << rig.receivedSince(from).join(' ').toStdString();
    if (act == Act::DownloadTwice) {
        ASSERT_TRUE(WindowLife::of(w)->running() > 0) << "the download was over before the second choice";
        menuCommand(save)();
    }
    if (escaped) {
        // Esc is the window's close: the download ends with the exchange under way.
        ASSERT_TRUE(rig.waitFor([&] { return escaped->acted(); }, 60));
        ASSERT_TRUE(rig.waitFor([&] { return !w || !w->isVisible(); }, 30)) << "Esc left the window open";
        ASSERT_TRUE(rig.settle()) << "polling never came back";
        EXPECT_FALSE(escaped->reached()) << "a segment was read after Esc";
        EXPECT_FALSE(QFile::exists(saved));
        EXPECT_EQ(rig.dialogs.countMessages(QStringLiteral("closed before the program was read")), 1);
    } else {
        ASSERT_TRUE(rig.waitFor([&] { return segmentLines(saved).size() == 40; }, 120))
            << "never saved: " << rig.receivedSince(from).join(' ').toStdString();
        ASSERT_TRUE(rig.settle(w));
        const std::map<int, QString> lines = segmentLines(saved);
        EXPECT_TRUE(lines.at(0).contains(QLatin1String("25.00"))) << lines.at(0).toStdString();
        EXPECT_TRUE(lines.at(39).startsWith(QLatin1String("39,"))) << lines.at(39).toStdString();
        EXPECT_EQ(AuditFileEntries(auditPath).mid(auditFrom).filter(QStringLiteral("Profile saved:")).size(), 1);
    }
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault clear")));
    const QStringList heard = rig.receivedSince(from);
    EXPECT_EQ(heard.count(QStringLiteral("?PR 05")), 1) << heard.join(' ').toStdString();
    int saveDialogs = 0;
    for (const ScriptedDialogs::Record &r : rig.dialogs.records())
        saveDialogs += r.kind == QLatin1String("save");
    EXPECT_EQ(saveDialogs, 1) << "the second choice asked for a file again";
    EXPECT_EQ(programAwaits(), pumpedBefore) << "the download waited with the event loop nested below it";
    EXPECT_EQ(rig.busyBoxes(), QStringList());
    EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
    EXPECT_TRUE(rig.sv.timer1.isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Rows, ProgramWindowAwaits,
                         ::testing::ValuesIn(programCases({&ProgramOpening, &ProgramDownload, &ProgramUpload,
                                                           &ProgramDownloadEscaped, &ProgramUploadClosed,
                                                           &ProgramDownloadTwice})),
                         programCaseName);
