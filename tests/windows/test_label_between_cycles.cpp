// A log's label block read by an action a person gives while a polling cycle is under way: Backup
// Screen Data (Ctrl+B, its box answered while a cycle runs below it), Log to File (Ctrl+S) and
// Auto-Generate's Begin Log (clicked inside a poll exchange). The label's reads go between two
// cycles: the cycle under way finishes first, whole, and no cycle stands around the reads to finish
// later with another moment's values; the backup's last line is a whole sample. The unit hears
// each of the label's commands once, and none of them waited with the event loop nested below it.
// Over TCP and a serial pseudo-terminal, at two unit latencies.
#include "busylinkrig.h"

#include "link/controllerlink.h"
#include "link/formnames.h"
#include "logging/logfiles.h"
#include "logging/logformat.h"
#include "logging/logstate.h"

#include <QDir>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace labelrows {

enum class Action { Backup, LogToFile, BeginLog };

const char *actionName(Action a)
{
    switch (a) {
    case Action::Backup:
        return "BackupScreenData";
    case Action::LogToFile:
        return "LogToFile";
    case Action::BeginLog:
        break;
    }
    return "BeginLog";
}
using Transport = BusyLinkRig::Transport;

struct LabelCase {
    Action action;
    Transport over;
    int latencyMs;
};
void PrintTo(const LabelCase &c, std::ostream *os)
{
    *os << actionName(c.action) << (c.over == Transport::Tcp ? " Tcp " : " Serial ")
        << c.latencyMs << " ms";
}

// The first read of the label block (the unit's identification) and its last one.
const QString LabelFirst = QStringLiteral("?MM B600");
const QString LabelLast = QStringLiteral("?MM B62C");
// What the label block asks of the unit beyond the identification, each once.
const QStringList LabelCommands{
    QStringLiteral("?MM B62E"), QStringLiteral("?MM 000E"), QStringLiteral("?AS"), QStringLiteral("?AH"),
    QStringLiteral("?AR"), QStringLiteral("?AD"), QStringLiteral("?WS"), QStringLiteral("?WH"), QStringLiteral("?WR"),
    QStringLiteral("?WD"), QStringLiteral("?RS"), QStringLiteral("?RH"), QStringLiteral("?RR"), QStringLiteral("?RD"),
    QStringLiteral("?XS"), QStringLiteral("?XH"), QStringLiteral("?XR"), QStringLiteral("?XD"),
    QStringLiteral("?MM B69C"), QStringLiteral("?MM B69A"), QStringLiteral("?MM B6A0"), QStringLiteral("?MM B69E"),
    QStringLiteral("?MM B6A4"), QStringLiteral("?MM B6A2"), QStringLiteral("?MM B696"), QStringLiteral("?MM B698"),
    QStringLiteral("?MM B608"), QStringLiteral("?MM B60A"), QStringLiteral("?MM B62A"), LabelLast};

// The exchanges the code of `folder` waited for with the event loop nested below it.
int pumpedIn(const char *folder)
{
    const std::map<QString, int> &pumped = ControllerLink::pumpedAwaits();
    const auto it = pumped.find(QString::fromLatin1(folder));
    return it == pumped.end() ? 0 : it->second;
}

// The poll cycle's own slots are `latencyMs` long; what the label reads as well answers at once,
// so that a row runs in seconds.
bool slowPolls(SimProcess &sim, int latencyMs)
{
    bool ok = sim.ok(QStringLiteral("latency 0"));
    for (const char *c : {"?AP", "?RP", "?WP", "?AO", "?WO"})
        ok = ok && sim.ok(QStringLiteral("fault delay ms=%1 %2").arg(latencyMs).arg(QLatin1String(c)));
    return ok;
}

// Where the label block lies in what the unit heard from `from` on: its first and last read, or
// -1 while it is not all there.
std::pair<qsizetype, qsizetype> labelBlock(const QStringList &heard, qsizetype from)
{
    const qsizetype first = heard.indexOf(LabelFirst, from);
    const qsizetype last = first < 0 ? -1 : heard.indexOf(LabelLast, first);
    return {first, last};
}

class LabelBetweenCycles : public ::testing::TestWithParam<LabelCase> {};

TEST_P(LabelBetweenCycles, NoCycleStandsAroundTheLabelReads)
{
    const LabelCase c = GetParam();
    BusyLinkRig rig;
    ASSERT_TRUE(rig.unitOn(c.over)) << rig.sim->error().toStdString();
    rig.store("TermDelay", QString::number(c.latencyMs <= 300 ? 1.0 : 4.0));
    const QString folder = rig.env.path(QStringLiteral("logs"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    ASSERT_TRUE(rig.present(&p.window()));
    ASSERT_TRUE(slowPolls(*rig.sim, c.latencyMs));
    p.core().files().PrevPath = folder;
    const qsizetype from = rig.received().size();
    const int pumpedBefore = pumpedIn("logging");

    QString path;
    std::unique_ptr<ExchangeMoment> moment;
    if (c.action == Action::Backup) {
        path = QDir(folder).filePath(QStringLiteral("backup.txt"));
        // The person reads the box while a cycle runs below it, and answers once the unit has
        // been asked the cycle's second slot.
        rig.dialogs.queueAnswer([&rig](const MessageBoxRequest &) {
            const qsizetype open = rig.received().size();
            (void)rig.waitFor([&] { return rig.received().indexOf(QStringLiteral("?RP"), open) >= 0; }, 30);
            return int(Msg::Ok);
        });
        rig.dialogs.queueFileName(path);
        person::key(&p.window(), Qt::Key_B, Qt::ControlModifier);
        ASSERT_TRUE(rig.waitFor([&] { return p.core().files().filelog && p.core().files().FileName == path; }, 60))
            << "the backup was not written and logged to";
    } else if (c.action == Action::LogToFile) {
        path = QDir(folder).filePath(QStringLiteral("log.txt"));
        rig.dialogs.queueFileName(path);
        person::key(&p.window(), Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(rig.waitFor([&] { return p.core().files().filelog && p.core().files().FileName == path; }, 60))
            << "no log was begun";
    } else {
        QPointer<QWidget> w = rig.open(menu::cmdAutoGen, form::AutoGen);
        ASSERT_TRUE(w);
        auto *begin = w->findChild<QPushButton *>(QStringLiteral("cmdLogControl"));
        ASSERT_TRUE(begin && rig.present(w, begin));
        // Clicked while the unit is asked the second slot of a cycle.
        moment = std::make_unique<ExchangeMoment>(
            *rig.sim, [](const QString &l) { return l == QLatin1String("?RP"); }, 100, *rig.sim, QStringList{LabelFirst});
        moment->fire(person::clickGesture(begin));
        ASSERT_TRUE(rig.waitFor([&] { return p.core().files().filelog; }, 60)) << "no log was begun";
        path = p.core().files().FileName;
        ASSERT_TRUE(moment->acted());
    }

    // The label block whole, and the first of a cycle's commands after it.
    QStringList heard;
    const auto pollAfter = [&heard](qsizetype last) {
        for (qsizetype i = last + 1; i < heard.size(); ++i)
            if (DefaultPollCycle.contains(heard[i]))
                return i;
        return qsizetype(-1);
    };
    ASSERT_TRUE(rig.waitFor([&] {
        heard = rig.received();
        const qsizetype last = labelBlock(heard, from).second;
        return last >= 0 && pollAfter(last) >= 0;
    }, 60)) << "no poll after the label";
    const auto [first, last] = labelBlock(heard, from);
    ASSERT_GE(first, 0);
    const QStringList block = heard.mid(first, last - first + 1);
    for (const QString &command : LabelCommands)
        EXPECT_EQ(block.count(command), 1) << command.toStdString() << " in " << block.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(pumpedIn("logging"), pumpedBefore) << "the label's reads waited with the event loop nested below them";
    // The cycle begun before the label reads ended before them: its last slots were asked, and
    // its status read, ahead of the label.
    const qsizetype cycleBefore = heard.lastIndexOf(QStringLiteral("?AP"), first);
    ASSERT_GE(cycleBefore, from) << "no cycle ran before the label";
    const QStringList before = heard.mid(cycleBefore, first - cycleBefore);
    EXPECT_TRUE(before.contains(QStringLiteral("?MM 000E")))
        << "the cycle under way stood around the label reads: " << before.join(QLatin1Char(' ')).toStdString();
    // After the label, the first of the cycle's commands opens a new cycle.
    const qsizetype next = pollAfter(last);
    EXPECT_EQ(heard[next].toStdString(), "?AP")
        << "a cycle went on after the label: " << heard.mid(last + 1, 10).join(QLatin1Char(' ')).toStdString();

    if (c.action == Action::Backup) {
        // The last sample of the backup was taken whole.
        const auto text = p.core().logs().ReadLogText(path);
        ASSERT_TRUE(text);
        const QStringList lines = text->text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        qsizetype lastData = -1;
        for (qsizetype i = lines.size() - 1; i >= 0 && lastData < 0; --i)
            if (!lines[i].isEmpty() && lines[i].at(0).isDigit() && lines[i].count(QLatin1Char(' ')) == 8)
                lastData = i;
        ASSERT_GE(lastData, 0) << text->text.toStdString();
        EXPECT_FALSE(lines[lastData].contains(QLatin1String(MissingValue)))
            << "a half sample: " << lines[lastData].toStdString();
    }
    EXPECT_EQ(p.state().link.RefusedAsBusy, 0);
}

std::vector<LabelCase> labelCases()
{
    std::vector<LabelCase> out;
    for (Action a : {Action::Backup, Action::LogToFile, Action::BeginLog})
        for (Transport t : {Transport::Tcp, Transport::Serial})
            for (int l : {300, 1500})
                out.push_back({a, t, l});
    return out;
}

INSTANTIATE_TEST_SUITE_P(LabelRows, LabelBetweenCycles, ::testing::ValuesIn(labelCases()),
                         [](const ::testing::TestParamInfo<LabelCase> &info) {
                             const LabelCase &c = info.param;
                             return std::string(actionName(c.action)) + (c.over == Transport::Tcp ? "_Tcp" : "_Serial") + "_at"
                                 + std::to_string(c.latencyMs) + "ms";
                         });

} // namespace labelrows
