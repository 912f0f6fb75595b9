// The capture table: every action of every window that talks to the unit runs with what the
// window showed when the person gave it. The talking actions are found by the walk (every control,
// shortcut and item of the window's own widget tree, given inside an exchange's wait; those after
// which the unit heard more than the polling cycle talk); a box's action is the Return after a
// value typed into it. Each is then given twice from the same start (the unit reset and read again
// by the program, the window opened afresh): once alone, and once with the person typing into
// every box and changing every selection of the window before the action's turn comes. What the
// action wrote alone must be written the second time too: an action that reads the screen when it
// runs, not when it was given, writes what was typed after it.
//
// Menu items are left out: their menu stands open until the held choice runs, so a click into a
// box meanwhile only closes the menu. The closes are the close table's.
//
// What runs where: every window over TCP with replies at 300 ms; over a serial pseudo-terminal at
// 300 ms and over TCP at 1.5 s the windows and pages whose actions talk (`Talking`). A window of
// many pages (Configure Tavik's full view, Advanced Settings) has a test per page, and a window or
// page of many talking actions shares them among a few tests, so that ctest runs them side by side.
// The rows of many minutes are the long run's (`everyRun`).
#include "controlwalk.h"

#include "acquisition/acquisitionloop.h"
#include "core/programcore.h"
#include "link/commandroutine.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTextEdit>
#include <QVBoxLayout>

#include <map>
#include <optional>
#include <set>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;
using namespace kv::test::walk;

namespace capture_table {

// A test of the table: a window, or one page of a window of many, over a link.
struct Row {
    Form form;
    Transport transport;
    int latencyMs;
    int page = -1; // every page
    int group = 0; // of the talking actions, those whose place modulo `groups` is `group`
    int groups = 1;
};

// What the program asks of the unit with nobody acting while the window stands: the polling
// cycle with what the window adds to it (Current Data's and Tune's set points).
QSet<QString> background(WalkRig &rig)
{
    const qsizetype from = rig.sim->receivedLines().size();
    const auto cycles = [&] { return rig.receivedSince(from).count(QStringLiteral("?AP")); };
    // Fewer cycles leave fewer commands to tell from the action's: the table then finds more. A
    // window that holds polling off while it stands (a log file's columns, the HMI conversion)
    // leaves the unit nothing to hear.
    const bool polls = rig.sv.timer1.isEnabled() && !rig.sv.timer1.heldOff();
    if (polls && !rig.waitFor([&] { return cycles() >= 3; }, 30))
        ADD_FAILURE() << "fewer than three polling cycles in 30 s";
    QSet<QString> out(DefaultPollCycle.begin(), DefaultPollCycle.end());
    for (const QString &l : rig.receivedSince(from))
        if (!l.startsWith(QLatin1Char('=')))
            out.insert(l);
    return out;
}

// What the unit heard from line `from` on, but for what it hears with nobody acting.
QStringList ownCommands(const WalkRig &rig, qsizetype from, const QSet<QString> &quiet)
{
    QStringList out;
    for (const QString &l : rig.receivedSince(from))
        if (!quiet.contains(l))
            out << l;
    return out;
}

// A write's place (command and address) and its value: `=MM 2005 02` is {"=MM 2005", "02"}.
std::pair<QString, QString> placeAndValue(const QString &write)
{
    const qsizetype space = write.lastIndexOf(QLatin1Char(' '));
    return {write.left(space), write.mid(space + 1)};
}

// Whether `changed`'s write at `at` is `wanted` but for bits an earlier write of the same run gave
// the same word: a read-modify-write of a word another action shares (the sensor word's RTD and
// Display RH bits) reads what that action, run before it, left in the unit, and keeps it. Values
// compare from the high byte, as a write of the high byte alone leaves the low one.
bool keepsAnEarlierWritesBits(const QString &wanted, const QStringList &changed, qsizetype at)
{
    const auto [place, want] = placeAndValue(wanted);
    const auto [changedPlace, got] = placeAndValue(changed[at]);
    bool okWant = false, okGot = false;
    const uint w = want.toUInt(&okWant, 16), g = got.toUInt(&okGot, 16);
    if (changedPlace != place || want.size() != got.size() || !okWant || !okGot || w == g)
        return false;
    const uint differ = w ^ g;
    for (qsizetype i = at - 1; i >= 0; --i) {
        const auto [earlierPlace, earlier] = placeAndValue(changed[i]);
        if (!changed[i].startsWith(QLatin1Char('=')) || earlierPlace != place || earlier.size() < got.size())
            continue;
        bool ok = false;
        const uint e = earlier.left(got.size()).toUInt(&ok, 16);
        return ok && (e & differ) == (g & differ);
    }
    return false;
}

// The writes of `alone` that `changed` lacks, each as often as it lacks it. Only writes count: a
// read carries no value of the screen's, and the window's own reads come and go with the time.
QStringList writesMissing(const QStringList &alone, QStringList changed)
{
    QStringList out;
    for (const QString &l : alone) {
        if (!l.startsWith(QLatin1Char('=')) || changed.removeOne(l))
            continue;
        qsizetype kept = -1;
        for (qsizetype i = 0; i < changed.size() && kept < 0; ++i)
            if (keepsAnEarlierWritesBits(l, changed, i))
                kept = i;
        if (kept >= 0)
            changed[kept].clear(); // counted once
        else
            out << l;
    }
    return out;
}

bool shown(QWidget *c, QWidget *window)
{
    return c->window() == window && c->isVisible() && c->isEnabled() && !c->rect().isEmpty();
}

// What the person types into a box before the Return that commits it: a value of its own, so
// that the box writes.
constexpr int GivenDigit = 4;

// A box's action is the Return after typing into it.
void typeBeforeReturn(Control &c)
{
    auto *box = qobject_cast<QLineEdit *>(c.object.data());
    if (!box || box->isReadOnly())
        return;
    QPointer<QLineEdit> at(box);
    c.gesture = [at] {
        return person::then(person::then(person::clickGesture(at), person::keyGesture(at, Qt::Key_A, Qt::ControlModifier)),
                            person::then(person::keyGesture(at, Qt::Key_0 + GivenDigit, Qt::NoModifier,
                                                            QString::number(GivenDigit)),
                                         person::keyGesture(at, Qt::Key_Return)));
    };
}

// The person changes everything a window lets them change: each box typed over with a value of
// its own, each combo turned, each check box ticked, a radio of each group and another row of each
// list chosen, a slider stepped, and last another page turned to.
person::Gesture changeEverything(QWidget *window)
{
    person::Gesture g = [] {};
    const auto add = [&g](person::Gesture next) { g = person::then(std::move(g), std::move(next)); };
    int digit = 1;
    const auto typeOver = [&](QWidget *box, QWidget *clickAt) {
        // Never the digit a box's own action typed.
        if (digit % 10 == GivenDigit)
            ++digit;
        const int d = digit++ % 10;
        add(person::clickGesture(clickAt));
        add(person::keyGesture(box, Qt::Key_A, Qt::ControlModifier));
        add(person::keyGesture(box, Qt::Key_0 + d, Qt::NoModifier, QString::number(d)));
    };
    for (QLineEdit *e : window->findChildren<QLineEdit *>())
        if (shown(e, window) && !e->isReadOnly())
            typeOver(e, e);
    for (QPlainTextEdit *e : window->findChildren<QPlainTextEdit *>())
        if (shown(e, window) && !e->isReadOnly())
            typeOver(e->viewport(), e->viewport());
    for (QTextEdit *e : window->findChildren<QTextEdit *>())
        if (shown(e, window) && !e->isReadOnly())
            typeOver(e->viewport(), e->viewport());
    for (QComboBox *c : window->findChildren<QComboBox *>())
        if (shown(c, window) && c->count() > 1)
            add(person::wheelGesture(c, c->currentIndex() + 1 < c->count() ? -1 : 1));
    std::set<QWidget *> groups;
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        if (!shown(b, window))
            continue;
        if (qobject_cast<QCheckBox *>(b))
            add(person::clickGesture(b, checkMark(b)));
        else if (qobject_cast<QRadioButton *>(b) && !b->isChecked() && groups.insert(b->parentWidget()).second)
            add(person::clickGesture(b, checkMark(b)));
    }
    for (QAbstractItemView *v : window->findChildren<QAbstractItemView *>()) {
        if (!shown(v, window) || partOfAnother(v, window) || !v->model() || v->model()->rowCount(v->rootIndex()) < 2)
            continue;
        const int row = v->currentIndex().row() == 1 ? 0 : 1;
        add(person::clickGesture(v->viewport(), v->visualRect(v->model()->index(row, 0, v->rootIndex())).center()));
    }
    for (QAbstractSlider *s : window->findChildren<QAbstractSlider *>())
        if (shown(s, window) && !scrollsAView(s) && !partOfAnother(s, window)) {
            const QRect r = s->rect();
            add(person::clickGesture(s, s->orientation() == Qt::Horizontal ? QPoint(r.right() - 2, r.center().y())
                                                                           : QPoint(r.center().x(), r.bottom() - 2)));
        }
    for (QTabBar *bar : window->findChildren<QTabBar *>())
        if (shown(bar, window) && bar->count() > 1) {
            const int other = bar->currentIndex() == 0 ? 1 : 0;
            if (bar->isTabEnabled(other))
                add(person::clickGesture(bar, bar->tabRect(other).center()));
        }
    return g;
}

// A talking action of a window: its control's key and the page it stands on.
struct Talker {
    QString key;
    int page;
};

// The window's talking actions, as the walk finds them.
std::vector<Talker> talkers(WalkRig &rig, const Row &row, const std::function<QWidget *()> &open,
                            const QSet<QString> &quiet, QStringList &findings)
{
    QWidget *opened = open();
    const QString window = opened ? opened->objectName() : QString();
    std::vector<Talker> out;
    Walker walk(rig, open, row.latencyMs);
    if (row.page >= 0)
        walk.firstPage = walk.lastPage = row.page;
    walk.givesCloses = false;
    walk.shape = typeBeforeReturn;
    walk.onGiven = [&](const Control &c, int page, qsizetype from) {
        if (c.key.contains(QStringLiteral("/menu:")) || c.key == QLatin1String("close box") || c.key == QLatin1String("key:Esc"))
            return;
        // The main window's keys, which work from every window, act on the main window's screen.
        QObject *o = c.object;
        while (o && !o->isWidgetType())
            o = o->parent();
        if (!o || static_cast<QWidget *>(o)->window()->objectName() != window)
            return;
        if (!ownCommands(rig, from, quiet).isEmpty())
            out.push_back({c.key, page});
    };
    walk.run();
    findings << walk.findings;
    return out;
}

// How a window is opened, and closed so that it opens from its start again.
struct Opening {
    std::function<QWidget *()> open;
    std::function<bool()> close;
};

// The action given from the window's start, inside an exchange's wait, with everything else on
// the window changed before its turn or not; what the unit heard after it.
std::optional<QStringList> giveFromTheStart(WalkRig &rig, const Row &row, const Opening &window, const Talker &t,
                                            bool changes, const QSet<QString> &quiet, bool &holdsPolling,
                                            QStringList &findings)
{
    const auto failed = [&](const char *why) {
        findings << t.key + QStringLiteral(": ") + QLatin1String(why);
        return std::nullopt;
    };
    // The start is the unit as reset, once the program has read it whole with the window open
    // (the set points it polls for the window among it): the cycle's guard asks about a switch
    // word changed under it, and would write its own back at a time of its choosing.
    // Opened afresh: what the walk left in it (an entry typed by a key, which holds the window's
    // reads) goes with it.
    if (!window.close() || !rig.waitFor([] { return actionsSettled(); }, 30))
        return failed("the window did not go before the unit's reset");
    QPointer<QWidget> before = window.open();
    if (!rig.waitFor([&] { return before && before->isVisible() && actionsSettled(); }, 30))
        return failed("the window did not open before the unit's reset");
    // Read again: a whole cycle begun after the reset, the next one begun behind it. A cycle
    // that stood across the reset read part of the unit as it was, and the window shows that.
    // With the window's set points a cycle asks the unit some forty questions.
    const double cycleSeconds = 40 * row.latencyMs / 1000.0 + 5;
    qsizetype readFrom = 0;
    const auto cycles = [&] { return rig.receivedSince(readFrom).count(QStringLiteral("?AP")); };
    const auto readAgain = [&] {
        return rig.waitFor([&] { return cycles() >= 2 && rig.dialogs.openBoxes() == 0 && actionsSettled(); },
                           2 * cycleSeconds + 10);
    };
    if (!rig.sim->ok(QStringLiteral("reset unit")))
        return failed("the unit was not reset");
    readFrom = rig.sim->receivedLines().size();
    // A window that holds the polling while it stands lets no cycle begin: it is read with the
    // window closed (found once).
    if (!holdsPolling)
        holdsPolling = !rig.waitFor([&] { return cycles() >= 1; }, cycleSeconds);
    if (!holdsPolling && !readAgain())
        return failed("the program did not read the unit again after its reset");
    if (!window.close() || !rig.waitFor([] { return actionsSettled(); }, 30))
        return failed("the window did not go");
    readFrom = rig.sim->receivedLines().size();
    if (holdsPolling && !readAgain())
        return failed("the program did not read the unit again after its reset");
    Walker walk(rig, window.open, row.latencyMs);
    walk.shape = typeBeforeReturn;
    QPointer<QWidget> w = walk.reopen();
    if (!w)
        return failed("the window did not open again");
    walk.showPage(w, t.page);
    // A window that reads what it shows enables its controls once it has read it.
    std::vector<Control> controls;
    auto c = controls.end();
    const bool found = rig.waitFor([&] {
        if (!w && !(w = walk.reopen()))
            return false;
        walk.showPage(w, t.page);
        controls = walk.controlsOf(w);
        c = std::find_if(controls.begin(), controls.end(), [&](const Control &x) { return x.key == t.key; });
        return c != controls.end();
    }, 20);
    if (!found)
        return failed("the control was not found again");
    // The same click from the start again comes soon after the last: a hand that clicked
    // elsewhere between them gives a click, not the second of a double click.
    if (QMenuBar *bar = rig.program->window().menuBar()) {
        const QPoint empty(bar->width() - 3, bar->height() / 2);
        if (!bar->actionAt(empty)) {
            person::click(bar, empty);
            if (!rig.waitFor([] { return person::handedOver(); }, 5))
                return failed("a click elsewhere was not handed over");
        }
    }
    Control given = *c;
    if (changes)
        given.gesture = [action = c->gesture, w] { return person::then(action(), w ? changeEverything(w) : person::Gesture([] {})); };
    const qsizetype from = rig.sim->receivedLines().size();
    walk.give(w, given);
    findings << walk.findings;
    return ownCommands(rig, from, quiet);
}

// The table over one window: the talking actions whose writes changed when the screen changed
// after their give. `checked` names every talking action compared.
QStringList misreadActions(WalkRig &rig, const Row &row, const Opening &window, QStringList &checked,
                           QStringList &findings)
{
    QStringList misread;
    QPointer<QWidget> w = window.open();
    if (!w || !rig.waitFor([&] { return w && w->isVisible() && actionsSettled(); }, 30)) {
        findings << QStringLiteral("the window did not open");
        return misread;
    }
    const QSet<QString> quiet = background(rig);
    const std::vector<Talker> found = talkers(rig, row, window.open, quiet, findings);
    bool holdsPolling = false;
    for (size_t i = 0; i < found.size(); ++i) {
        if (int(i % size_t(row.groups)) != row.group)
            continue;
        const Talker &t = found[i];
        const std::optional<QStringList> alone = giveFromTheStart(rig, row, window, t, false, quiet, holdsPolling, findings);
        if (!alone || writesMissing(*alone, {}).isEmpty())
            continue; // it wrote nothing from the start: it talked only from where the walk stood
        const std::optional<QStringList> changed = giveFromTheStart(rig, row, window, t, true, quiet, holdsPolling, findings);
        if (!changed)
            continue;
        checked << t.key;
        if (const QStringList missing = writesMissing(*alone, *changed); !missing.isEmpty())
            misread << t.key + QStringLiteral(": ") + missing.join(QLatin1Char(' ')) + QStringLiteral(" not written")
                           + QStringLiteral("\n    given alone: ") + alone->join(QLatin1Char(' '))
                           + QStringLiteral("\n    with the screen changed after the give: ") + changed->join(QLatin1Char(' '));
    }
    return misread;
}

// The program started for the table. Its person confirms the control-change question: the
// option boxes given one after another change more than one bit of the switch word between two
// cycles, as a person changing them expects.
bool startedForTheTable(WalkRig &rig, int latencyMs)
{
    rig.dialogs.standingAnswer = [](const MessageBoxRequest &r) -> std::optional<int> {
        if (r.prompt == ControlChangeQuestion)
            return Msg::Yes;
        return std::nullopt;
    };
    return started(rig, latencyMs);
}

// The windows of many pages: a test per page. The count is the window's own (the coverage test
// below holds it to it).
const std::map<Form, int> PagesOfAWindowOfMany{{form::ConfTK, 6}, {form::Backdoor, 8}};

// The windows, or pages (-1: the whole window), whose actions the table found talking over TCP at
// 300 ms, and in how many tests their actions are given (each give takes a person's time twice, so
// that a page of fifteen took eleven minutes at load 15). Over serial and at 1.5 s only these are
// given again: the others' walks are the control walk's. A row that finds actions talking outside
// this list fails.
const std::map<std::pair<Form, int>, int> Talking{
    {{form::Setpoints, -1}, 1}, {{form::Tune, -1}, 1},    {{form::Alarm, -1}, 3},    {{form::Program, -1}, 1},
    {{form::Backdoor, 2}, 4},   {{form::Backdoor, 3}, 2}, {{form::Backdoor, 4}, 1},  {{form::Backdoor, 5}, 2},
    {{form::Backdoor, 6}, 1},
    {{form::ConfTK, 0}, 12},    {{form::ConfTK, 1}, 8},   {{form::ConfTK, 2}, 1},    {{form::ConfTK, 3}, 2}};

bool talks(const Row &r) { return Talking.count({r.form, r.page}) > 0; }

// The rows every run of the suite gives: each window over TCP at 300 ms, but the talking windows
// of many actions (a few minutes a row), which with the serial and 1.5-s rows are the long run's
// (`scripts/test --long`).
bool everyRun(const Row &r)
{
    return r.transport == Transport::Tcp && r.latencyMs == 300 &&
           (!talks(r) || r.form == form::Setpoints || r.form == form::Tune);
}

std::vector<Row> rows(bool longRun)
{
    std::vector<Row> out;
    for (const auto &[transport, latency] : {std::pair{Transport::Tcp, 300}, std::pair{Transport::Serial, 300},
                                             std::pair{Transport::Tcp, 1500}})
        for (const WindowRow &w : WindowCatalogue) {
            const auto many = PagesOfAWindowOfMany.find(w.form);
            const int pages = many == PagesOfAWindowOfMany.end() ? 0 : many->second;
            for (int page = pages ? 0 : -1; page < pages; ++page) {
                Row r{w.form, transport, latency, page};
                if ((transport != Transport::Tcp || latency != 300) && !talks(r))
                    continue;
                r.groups = talks(r) ? Talking.at({w.form, page}) : 1;
                for (r.group = 0; r.group < r.groups; ++r.group)
                    if (everyRun(r) != longRun)
                        out.push_back(r);
            }
        }
    return out;
}

std::string rowName(const Row &r)
{
    std::string name = formName(r.form).data();
    if (r.page >= 0)
        name += "_page" + std::to_string(r.page);
    if (r.groups > 1)
        name += "_group" + std::to_string(r.group + 1) + "of" + std::to_string(r.groups);
    return name + (r.transport == Transport::Tcp ? "_tcp_" : "_serial_") + std::to_string(r.latencyMs) + "ms";
}

void PrintTo(const Row &r, std::ostream *os) { *os << rowName(r); }

class CaptureTable : public ::testing::TestWithParam<Row> {};

TEST_P(CaptureTable, EveryTalkingActionWritesWhatTheScreenShowedWhenItWasGiven)
{
    const Row row = GetParam();
    WalkRig rig(row.transport);
    ASSERT_TRUE(startedForTheTable(rig, row.latencyMs));
    Program &p = *rig.program;
    const Opening window{[&] { return openToWalk(p, row.form); }, [&] {
                             p.forms().unloadForm(row.form);
                             return rig.waitFor([&] { return !p.forms().IsFormLoaded(row.form); }, 30);
                         }};
    QStringList checked, findings;
    const QStringList misread = misreadActions(rig, row, window, checked, findings);
    EXPECT_TRUE(misread.isEmpty()) << "actions that wrote what the screen showed when they ran:\n  " << named(misread);
    EXPECT_TRUE(findings.isEmpty()) << named(findings);
    EXPECT_TRUE(checked.isEmpty() || talks(row))
        << "its actions talk: it belongs in Talking, to be given over serial and at 1.5 s too";
    std::cout << "[capture] " << rowName(row) << ": " << checked.size() << " talking actions: "
              << checked.join(QStringLiteral(", ")).toStdString() << "\n";
}

INSTANTIATE_TEST_SUITE_P(Windows, CaptureTable, ::testing::ValuesIn(rows(false)),
                         [](const ::testing::TestParamInfo<Row> &info) { return rowName(info.param); });
INSTANTIATE_TEST_SUITE_P(Long, CaptureTable, ::testing::ValuesIn(rows(true)),
                         [](const ::testing::TestParamInfo<Row> &info) { return rowName(info.param); });

// A window of many pages has a test for each of its pages, and no more.
TEST(CaptureTableCoverage, EveryPageOfAWindowOfManyHasItsTest)
{
    WalkRig rig(Transport::Tcp);
    ASSERT_TRUE(startedForTheTable(rig, 300));
    Program &p = *rig.program;
    for (const auto &[form, pages] : PagesOfAWindowOfMany) {
        QPointer<QWidget> w = openToWalk(p, form);
        ASSERT_TRUE(rig.waitFor([&] { return w && w->isVisible() && actionsSettled(); }, 30)) << formName(form).data();
        EXPECT_EQ(Walker::pageCount(w), pages) << formName(form).data();
        p.forms().unloadForm(form);
        ASSERT_TRUE(rig.waitFor([&] { return !p.forms().IsFormLoaded(form); }, 30)) << formName(form).data();
    }
}

// A write that keeps bits another action's earlier write gave the same word is the write given;
// one whose other bits come from nowhere, or differ from that earlier write, is not.
TEST(CaptureTableCompare, AWordsBitsKeptFromAnEarlierWriteAreNotAMisreadValue)
{
    const QString given = QStringLiteral("=MM 2005 00");
    struct Case {
        const char *name;
        QStringList changed;
        bool missing;
    };
    const Case cases[] = {
        {"the same write", {given}, false},
        {"Display RH written before, its bit kept", {"=MM 2005 0200", "?MM 2005", "=MM 2005 02"}, false},
        {"the bit set with no write before", {"=MM 2005 02"}, true},
        {"an earlier write that cleared the bit", {"=MM 2005 0000", "=MM 2005 02"}, true},
        {"the earlier write after it", {"=MM 2005 02", "=MM 2005 0200"}, true},
        {"another word written before", {"=MM 2004 0200", "=MM 2005 02"}, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(!writesMissing({given}, c.changed).isEmpty(), c.missing) << c.name;
}

// ---- The table's own check: an action that reads the screen when it runs --------------------------

// A window of two set points: one button writes the box as its handler reads it, the other what a
// copy kept up with every key says, read when the handler runs: the text typed after the click.
class PlantedWindow : public QWidget {
public:
    explicit PlantedWindow(Program &p) : m_p(p)
    {
        setObjectName(QStringLiteral("frmPlanted"));
        auto *layout = new QVBoxLayout(this);
        auto *box = new QLineEdit(QStringLiteral("25.0"), this);
        box->setObjectName(QStringLiteral("txtSetPoint"));
        auto *reads = new QPushButton(QStringLiteral("Air"), this);
        reads->setObjectName(QStringLiteral("cmdReadsTheBox"));
        auto *keeps = new QPushButton(QStringLiteral("Rh"), this);
        keeps->setObjectName(QStringLiteral("cmdReadsACopy"));
        for (QWidget *w : {static_cast<QWidget *>(box), static_cast<QWidget *>(reads), static_cast<QWidget *>(keeps)})
            layout->addWidget(w);
        m_copy = box->text();
        connect(box, &QLineEdit::textChanged, this, [this](const QString &t) { m_copy = t; });
        connect(reads, &QPushButton::clicked, this, [this, box] { send(QStringLiteral("=AS ") + box->text()); });
        connect(keeps, &QPushButton::clicked, this, [this] { send(QStringLiteral("=RS ") + m_copy); });
    }

private:
    void send(QString command)
    {
        command += QLatin1Char('\r');
        m_p.core().routine().SendCommand(command);
    }
    Program &m_p;
    QString m_copy;
};

TEST(CaptureTablePlanted, FindsAnActionThatReadsTheScreenWhenItRuns)
{
    WalkRig rig(Transport::Tcp);
    ASSERT_TRUE(startedForTheTable(rig, 300));
    std::unique_ptr<PlantedWindow> planted;
    const Opening window{[&]() -> QWidget * {
                             if (!planted)
                                 planted = std::make_unique<PlantedWindow>(*rig.program);
                             planted->show();
                             return planted.get();
                         },
                         [&] {
                             planted.reset();
                             return true;
                         }};
    QStringList checked, findings;
    const QStringList misread = misreadActions(rig, {form::Main, Transport::Tcp, 300}, window, checked, findings);
    QStringList found;
    for (const QString &m : misread)
        found << m.section(QLatin1Char(':'), 0, 0);
    EXPECT_EQ(found, QStringList{QStringLiteral("cmdReadsACopy")}) << named(misread);
    EXPECT_TRUE(checked.contains(QStringLiteral("cmdReadsTheBox"))) << named(checked);
    EXPECT_TRUE(findings.isEmpty()) << named(findings);
}

} // namespace capture_table
