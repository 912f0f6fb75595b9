/*
 * Builds the widgets of two configuration pages and keeps them in step with the values held by
 * ConfigPages. Controls that show a value add closures to m_fill, and refresh() runs them to copy
 * m_pages.values into the widgets. Input goes the other way, through act() or personGivesLatest(),
 * into a ConfigPages method followed by valuesChanged(). Work that awaits the board runs in the
 * coroutines carryOut() and readAwaited(), which must check after each wait that the view and its
 * window still stand. m_filling keeps a refresh from being taken for input, and m_latest holds bar
 * steps not yet carried out.
 */
#include "configuration/configpagesview.h"

#include "configuration/configpages.h"
#include "windows/readablecolor.h"
#include "configuration/registerlabels.h"
#include "windows/leavecommitedit.h"
#include "windows/windowlife.h"
#include "link/door.h"

#include <optional>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QHBoxLayout>
#include <QPalette>
#include <QPointer>
#include <QVBoxLayout>

namespace kv::conf {
namespace {

const QColor AlertColor(0xFF, 0x00, 0x00);
const QColor IdleForeColor(0x80, 0x80, 0x80);

// The alert red or the idle grey, as dark as the page needs to read them.
QString labelStyle(const QWidget *label, bool alert)
{
    // The background comes from the label's own palette, so the rule has to be worked out again if
    // that palette changes; the fillers do so at each refresh.
    return ReadableColorRule(alert ? AlertColor : IdleForeColor, label->palette().color(QPalette::Window));
}

// Builds object names: n("hsbOscale", 3) gives "hsbOscale3", while a negative index, the default,
// gives the bare name. Index 0 is appended like the others, so the first of a row is "hsbOscale0".
QString n(const char *name, int index = -1)
{
    return index < 0 ? QString::fromLatin1(name) : QString::fromLatin1(name) + QString::number(index);
}

} // namespace

// Both pages and this object are children of tabParent, which therefore deletes them. The pages
// are built before the callback is registered and before the first refresh, so that a refresh
// finds m_fill complete. The closures made while building keep references into the ConfigPages
// object, so it must outlive this view.
ConfigPagesView::ConfigPagesView(ConfigPages &pages, QWidget *tabParent) : QObject(tabParent), m_pages(pages)
{
    m_page1 = new QWidget(tabParent);
    m_page2 = new QWidget(tabParent);
    build1();
    build2();
    m_pages.addView(this, [this] { refresh(); });
    refresh();
}

// Common path for a single input: f runs inside personGives(), and valuesChanged() follows it, so
// the pages are filled again from the values f left behind. f is copied into the request and must
// hold what it needs by value, not by reference to the caller's locals.
template <typename F> void ConfigPagesView::act(F f)
{
    // What the pages show of the unit is no operator's action.
    if (m_filling)
        return;
    personGives(m_page1->window(), [this, f] {
        f();
        m_pages.valuesChanged();
    });
}

// The fillers use this instead of a plain setValue() for bars that go through personGivesLatest().
// An entry in m_latest means a step has been given but not yet started.
void ConfigPagesView::showBoardValue(QScrollBar *bar, int value)
{
    // A bar whose latest step waits shows that step until its write ends: put back to the
    // board's value meanwhile, a held arrow would step on from there.
    if (!m_latest.contains(bar))
        bar->setValue(value);
}

// Keeps one pending operation per control, with the control's pointer as key. If a bar goes 10,
// 11, 12 before its request runs, the first step makes the request, the next two only replace the
// stored operation, and the request then carries out 12 alone.
template <typename F> void ConfigPagesView::personGivesLatest(QObject *control, F f)
{
    // A bar's arrow held down steps it again while its last step's write waits: one write of the
    // latest value, not one per step.
    if (m_filling)
        return;
    // Has to be read before the assignment below, which creates the entry: tested afterwards, it
    // would be true even for the first step and no request would be made.
    const bool waiting = m_latest.contains(control);
    m_latest[control] = f;
    if (waiting)
        return;
    // The control may be destroyed before the request runs. The guard turns null then, and the raw
    // pointer serves only as a key once the guard has been tested.
    QPointer<QObject> guard(control);
    personGives(m_page1->window(), [this, control, guard] {
        if (!guard)
            return;
        // The entry is taken out before the operation runs, so a step that arrives from here on is
        // stored as a new one with a request of its own, and is not lost with this one.
        const std::function<void()> latest = m_latest.take(control);
        latest();
        m_pages.valuesChanged();
    });
}

// Makes the edit box and its way in only; the caller adds the filler that shows the value. Without
// one the box would not follow the unit.
LeaveCommitEdit *ConfigPagesView::valueBox(QWidget *parent, const QString &name,
                                           std::function<void(const QString &)> commit)
{
    auto *box = new LeaveCommitEdit(name, parent);
    // The text is copied when the box asks for the commit, so typing on before the request runs
    // does not change what is committed.
    connect(box, &LeaveCommitEdit::commitRequested, this,
            [this, box, commit = std::move(commit)] { act([commit, text = box->text()] { commit(text); }); });
    return box;
}

// Ties a check box to a getter, a setter and, if given, an enabling rule. The box keeps no state
// that counts: after a click, set changes the value and the next refresh shows what get returns,
// so a change that was not accepted shows as the old state.
QCheckBox *ConfigPagesView::addCheck(QWidget *parent, const QString &name, const QString &caption,
                                     std::function<bool()> get, std::function<void(bool)> set,
                                     std::function<bool()> enabled)
{
    auto *c = new QCheckBox(caption, parent);
    c->setObjectName(name);
    // clicked is emitted for a person's click but not for setChecked(), so filling the box does
    // not call set.
    connect(c, &QCheckBox::clicked, this, [this, set](bool on) { act([set, on] { set(on); }); });
    m_fill.push_back([c, get, enabled] {
        c->setChecked(get());
        // An empty function means no rule was given, and the box's enabled state is left alone.
        // Calling it untested would throw std::bad_function_call.
        if (enabled)
            c->setEnabled(enabled());
    });
    return c;
}

// Like addCheck(), but the getter says whether this one option is the selected one. Options of a
// group are not tied to each other: each compares the same value with its own meaning, and the
// refresh after a choice clears the previous one.
QRadioButton *ConfigPagesView::addOption(QWidget *parent, const QString &name, const QString &caption,
                                         std::function<bool()> selected, std::function<void()> choose,
                                         std::function<bool()> enabled)
{
    auto *o = new QRadioButton(caption, parent);
    o->setObjectName(name);
    // With Qt's own exclusivity on, setChecked(false) on the only checked button of a group would
    // be refused, so a group could not show that none is selected.
    o->setAutoExclusive(false); // the values decide which one is selected
    // Clicking the option already selected changes nothing and writes nothing.
    connect(o, &QRadioButton::clicked, this, [this, choose](bool checked) {
        // As exclusivity is off, a click on the selected option unchecks it and arrives here with
        // checked false. The refresh puts the mark back from the values without calling choose.
        if (checked)
            act(choose);
        else
            refresh();
    });
    m_fill.push_back([o, selected, enabled] {
        o->setChecked(selected());
        if (enabled)
            o->setEnabled(enabled());
    });
    return o;
}

// Runs the fillers in the order they were added. m_filling matters above all for the scroll bars:
// setValue() emits valueChanged at once, and without the flag each refresh would send the shown
// values back as new input. The flag is a plain bool, so a filler must not call refresh() itself,
// as the inner call would clear it early.
void ConfigPagesView::refresh()
{
    m_filling = true;
    for (auto &f : m_fill)
        f();
    m_filling = false;
}

// Starts the reading without a caller's action and does not wait for it: the coroutine runs on by
// itself after this returns, and its result is dropped here.
void ConfigPagesView::readAll() { readAwaited(this, nullptr); }

// Reads both pages from the unit and shows them. The view is passed as a QPointer by value, so the
// coroutine's frame holds its own copy that turns null if the view is deleted during a wait; it
// must be non-null on entry. True means the reading ran to its end with the window still standing,
// not that new values came in: that is what read says.
QCoro::Task<bool> ConfigPagesView::readAwaited(QPointer<ConfigPagesView> view, const EventPump::AwaitedAction *action)
{
    // Both pages' "Refresh All" are one command: a second press while it reads is ignored.
    const WindowHandler handler(view->m_page1->window(), command::cmdRefresh);
    // Reads that interleave leave each other's refused reads as values.
    if (!handler || handler.stopped() || view->m_pages.IsLoading.standing())
        co_return false;
    // What the person gives meanwhile runs after it; its close box ends it at its next exchange.
    std::optional<EventPump::AwaitedAction> own;
    // An action given by the caller is used as it is. Without one, an action is made here only if
    // ownCodesAction() is nonzero; own keeps it in the coroutine's frame, so the pointer stays
    // good until the end.
    if (!action && EventPump::ownCodesAction() != 0)
        action = &own.emplace();
    // Handed to readPages() so that it can ask between its own steps. The reference to handler
    // holds across waits because handler lives in this coroutine's frame, and view is tested
    // first.
    const std::function<bool()> stands = [&handler, view] { return view && !handler.stopped(); };
    // Raised until what was read is shown.
    const int loading = view->m_pages.IsLoading.raise();
    // The last argument tells readPages() whether an action is held, given or made here.
    const bool read = co_await view->m_pages.readPages(Door::Awaited, stands, action != nullptr);
    // What it read is shown as the person's action, or in a turn of the window's own work.
    if (action)
        co_await action->goOn();
    else
        co_await EventPump::OwnTurn{};
    // Both waits above may have let the view or its window go, so nothing may be reached through
    // view before this test.
    if (!stands())
        co_return false;
    // Hands back the token that raise() gave. While the flag stands, a new call of this coroutine
    // ends at its first test.
    view->m_pages.IsLoading.lower(loading);
    // If the read failed, the widgets are not filled again and keep what they showed.
    if (read)
        view->m_pages.valuesChanged();
    co_return true;
}

// Runs one write that has to wait for the board, then reports and repaints. change is held by
// value in the coroutine's frame, so the numbers and text captured in it last through the waits.
// Callers drop the task: it starts at once, and control returns to them at its first suspension,
// possibly before the write is done.
QCoro::Task<> ConfigPagesView::carryOut(QPointer<ConfigPagesView> view,
                                         std::function<QCoro::Task<Untaken>(ConfigPages &, std::function<bool()>)> change)
{
    // No command is named here, unlike in readAwaited(), so a write is not tied to the refresh
    // command's handler.
    const WindowHandler handler(view->m_page1->window());
    if (!handler || handler.stopped())
        co_return;
    // The program's close follows it; what the person gives meanwhile (a held arrow's next step)
    // runs after its last try.
    const EventPump::PersonsRoutine theirs;
    std::optional<EventPump::AwaitedAction> action;
    if (EventPump::ownCodesAction() != 0)
        action.emplace();
    const std::function<bool()> stands = [&handler, view] { return view && !handler.stopped(); };
    // change gets the test as well, so that the write can stop between its steps when the window
    // goes.
    const Untaken left = co_await change(view->m_pages, stands);
    if (action)
        co_await action->goOn();
    else
        co_await EventPump::OwnTurn{};
    // The same rule as in readAwaited(): after a wait, view may be null, and the two calls below
    // go through it.
    if (!stands())
        co_return;
    // What was left untaken is reported first, then the pages are filled again, so a bar whose
    // write did not take goes back to the value held.
    view->m_pages.tell(left);
    view->m_pages.valuesChanged();
}

// Builds the first page as a grid of group boxes. The arrays of captions, the object names and the
// indexes handed to ConfigPages go by the same row number, so inserting or moving a row shifts
// which value it shows and sets.
void ConfigPagesView::build1()
{
    // Closures that capture v refer to the ConfigPages object's own values, not to a copy, so they
    // see the current fields at each refresh and stay valid after this function returns.
    PageValues &v = m_pages.values;
    auto *grid = new QGridLayout(m_page1);
    const auto check = [this](QWidget *parent, const char *name, const char *caption, std::function<bool()> get,
                              std::function<void(bool)> set, std::function<bool()> enabled = {}) {
        return addCheck(parent, QString::fromLatin1(name), QString::fromLatin1(caption), std::move(get), std::move(set),
                        std::move(enabled));
    };
    const auto option = [this](QWidget *parent, const QString &name, const QString &caption,
                                std::function<bool()> selected, std::function<void()> choose,
                                std::function<bool()> enabled = {}) {
        return addOption(parent, name, caption, std::move(selected), std::move(choose), std::move(enabled));
    };
    // An edit box with both directions: commit takes the typed text, and the added filler shows
    // what get returns.
    const auto field = [this](QWidget *parent, const QString &name, std::function<QString()> get,
                              std::function<void(const QString &)> commit) {
        auto *e = valueBox(parent, name, std::move(commit));
        m_fill.push_back([e, get] { e->showUnitValue(get()); });
        return e;
    };

    // Temp Only Mode and Two Temp Mode sensors.
    auto *to = new QGroupBox(QStringLiteral("Temp Only Mode"), m_page1);
    auto *tov = new QVBoxLayout(to);
    const auto sensorsEnabled = [&v] { return v.sensorOptionsEnabled; };
    // The two options read one bool with opposite signs, so after a refresh exactly one of them is
    // marked. Other pairs on these pages work the same way.
    tov->addWidget(option(to, n("optHC"), QStringLiteral("HygroClip"), [&v] { return !v.sensorRTD; },
                          [this] { m_pages.setSensorRTD(false); }, sensorsEnabled));
    tov->addWidget(option(to, n("optRTD"), QStringLiteral("RTD"), [&v] { return v.sensorRTD; },
                          [this] { m_pages.setSensorRTD(true); }, sensorsEnabled));
    tov->addWidget(check(to, "chkDisRH", "Display RH", [&v] { return v.displayRH; },
                         [this](bool on) { m_pages.setDisplayRH(on); }));
    tov->addWidget(check(to, "chkASS", "Auto Sensor Select", [&v] { return v.autoSensorSelect; },
                         [this](bool on) { m_pages.setAutoSensorSelect(on); }));
    grid->addWidget(to, 0, 0);
    auto *tt = new QGroupBox(QStringLiteral("Two Temp Mode"), m_page1);
    auto *ttv = new QVBoxLayout(tt);
    ttv->addWidget(option(tt, n("optHC_RTD"), QStringLiteral("HC/RTD"), [&v] { return !v.twoTempRTD; },
                          [this] { m_pages.setTwoTempRTD(false); }));
    ttv->addWidget(option(tt, n("optRTD1_RTD2"), QStringLiteral("RTD1/RTD2"), [&v] { return v.twoTempRTD; },
                          [this] { m_pages.setTwoTempRTD(true); }));
    auto *dpsw = new QLabel(QStringLiteral("Dew Point Switch Point"), tt);
    const QString dpTip = QStringLiteral(
        "When dew point reaches this temperature and auto-mode change is enabled, the Tavik will change modes.");
    dpsw->setToolTip(dpTip);
    ttv->addWidget(dpsw);
    auto *dpField = field(tt, n("txtDPSW"), [&v] { return v.dewPointSwitch; },
                          [this](const QString &t) { m_pages.commitDewPointSwitch(t); });
    dpField->setToolTip(dpTip);
    ttv->addWidget(dpField);
    auto *maxStep = new QLabel(QStringLiteral("Max Stepper Count"), tt);
    maxStep->setObjectName(QStringLiteral("Label18"));
    ttv->addWidget(maxStep);
    ttv->addWidget(field(tt, n("txtMax_Step"), [&v] { return v.maxStep; },
                         [this](const QString &t) {
                             // This wait is nested in act(): act() calls valuesChanged() as soon
                             // as carryOut() first suspends or ends, and carryOut() calls it again
                             // once the write is through.
                             carryOut(this, [t](ConfigPages &p, std::function<bool()> stands) {
                                 return p.commitMaxStep(Door::Awaited, t, std::move(stands));
                             });
                         }));
    grid->addWidget(tt, 1, 0);

    // Output scaling and forcing.
    const char *scaleRows[7] = {"LT Air Output",   "ST Air Output",   "LT Aux Output", "ST Aux Output",
                                "LT Water Output", "ST Water Output", "WO->AO Limit"};
    auto *sc = new QGroupBox(QStringLiteral("Output Scaling"), m_page1);
    auto *scg = new QGridLayout(sc);
    for (int i = 0; i < 7; ++i) {
        auto *cap = new QLabel(QString::fromLatin1(scaleRows[i]), sc);
        if (i == 6)
            cap->setToolTip(QStringLiteral("Limits the total air wattage based on how much water heat is present."));
        auto *bar = new QScrollBar(Qt::Horizontal, sc);
        bar->setObjectName(n("hsbOscale", i));
        bar->setRange(0, 100);
        bar->setPageStep(25);
        // An arrow click moves row 1 from 20 to 30, and the other rows from 20 to 21.
        bar->setSingleStep(i == 1 ? 10 : 1);
        // Without tracking, dragging the slider emits valueChanged once, on release, rather than
        // for each position passed. Arrow steps still emit one each, which is why
        // personGivesLatest() is needed too.
        bar->setTracking(false);
        auto *lbl = new QLabel(QStringLiteral("0 %"), sc);
        lbl->setObjectName(n("lblOscale", i));
        connect(bar, &QScrollBar::valueChanged, this, [this, i, bar](int val) {
            // i and val are captured by value, so the stored operation carries the position of its
            // own step, whatever the bar shows when it runs.
            personGivesLatest(bar, [this, i, val] {
                carryOut(this, [i, val](ConfigPages &p, std::function<bool()> stands) {
                    return p.applyOutputScale(Door::Awaited, i, val, std::move(stands));
                });
            });
        });
        m_fill.push_back([this, bar, lbl, &v, i] {
            showBoardValue(bar, v.scaleSlider[i]);
            // An empty text means there is nothing to show yet: the label keeps its last text,
            // which is "0 %" until a first value comes.
            if (!v.scaleLabel[i].isEmpty())
                lbl->setText(v.scaleLabel[i]);
            lbl->setStyleSheet(labelStyle(lbl, v.scaleRed[i]));
        });
        scg->addWidget(cap, i, 0);
        scg->addWidget(bar, i, 1);
        scg->addWidget(lbl, i, 2);
    }
    auto *ex = check(sc, "chk_exscal", "100% exempt from scaling", [&v] { return v.exemptScaling; },
                     [this](bool on) { m_pages.setExemptScaling(on); });
    ex->setToolTip(QStringLiteral("When checked, outputs are scaled unless the value is 100%."));
    scg->addWidget(ex, 7, 0, 1, 3);
    grid->addWidget(sc, 0, 1, 2, 1);

    const char *forceRows[6] = {"Air Output", "Water Output", "Auxiliary Output", "Damper Output", "Hot Gas Output",
                                "Dryer Output"};
    auto *fo = new QGroupBox(QStringLiteral("Force Outputs"), m_page1);
    auto *fog = new QGridLayout(fo);
    for (int i = 0; i < 6; ++i) {
        auto *cap = new QLabel(QString::fromLatin1(forceRows[i]), fo);
        // Rows 0 to 5 get the names Label11 to Label16.
        cap->setObjectName(QStringLiteral("Label%1").arg(11 + i)); // the editor's shortcuts
        auto *box = new QCheckBox(fo);
        box->setObjectName(n("chkForce", i));
        auto *bar = new QScrollBar(Qt::Horizontal, fo);
        bar->setObjectName(n("hsbForce", i));
        // The range is ten times as fine as that of the scaling bars: a page step of 10 moves one
        // hundredth of the whole.
        bar->setRange(0, 1000);
        bar->setPageStep(10);
        bar->setTracking(false);
        auto *lbl = new QLabel(QStringLiteral("0 %"), fo);
        lbl->setObjectName(n("lblOutput", i));
        connect(bar, &QScrollBar::valueChanged, this, [this, i, box, bar](int val) {
            // The check box is read at the moment of the step, so the position and the on state
            // that are written belong together even if the box is clicked before the request runs.
            personGivesLatest(bar, [this, i, val, on = box->isChecked()] {
                carryOut(this, [i, val, on](ConfigPages &p, std::function<bool()> stands) {
                    return p.applyOutputForce(Door::Awaited, i, val, on, std::move(stands));
                });
            });
        });
        // The reverse case: a click on the box applies the force with the bar's position at that
        // moment. It goes through act() and calls ApplyOutputForce() directly, without carryOut().
        connect(box, &QCheckBox::clicked, this, [this, i, bar](bool on) {
            act([this, i, on, val = bar->value()] { m_pages.ApplyOutputForce(i, val, on); });
        });
        m_fill.push_back([this, bar, box, lbl, &v, i] {
            showBoardValue(bar, v.forceSlider[i]);
            box->setChecked(v.forced[i]);
            if (!v.forceLabel[i].isEmpty())
                lbl->setText(v.forceLabel[i]);
            lbl->setStyleSheet(labelStyle(lbl, v.forceRed[i]));
        });
        fog->addWidget(cap, i, 0);
        fog->addWidget(box, i, 1);
        fog->addWidget(bar, i, 2);
        fog->addWidget(lbl, i, 3);
    }
    grid->addWidget(fo, 0, 2);

    // Master and slave.
    auto *ms = new QGroupBox(QStringLiteral("Master Slave"), m_page1);
    auto *msg = new QGridLayout(ms);
    auto *master = check(ms, "chkMaster", "Master unit", [&v] { return v.master; },
                         [this](bool on) { m_pages.setMaster(on); });
    master->setToolTip(QStringLiteral("Configure ORX board connected to Tavik master."));
    auto *slave = check(ms, "chkSlave", "Slave unit", [&v] { return v.slave; }, [this](bool on) { m_pages.setSlave(on); });
    slave->setToolTip(QStringLiteral("Configure ORX board connected to Tavik as slave."));
    msg->addWidget(master, 0, 0);
    msg->addWidget(slave, 0, 1);
    const auto slaveEnabled = [&v] { return v.slaveControlsEnabled; };
    const char *spCaps[2] = {"Send Water Set Point to Slave", "Send Air Set Point to Slave"};
    for (int i = 0; i < 2; ++i) {
        // Each option is marked when the value equals its index, so a value other than 0 or 1
        // marks neither.
        auto *o = option(ms, n("optSlaveSP", i), QString::fromLatin1(spCaps[i]), [&v, i] { return v.slaveSetPoint == i; },
                         [this, i] { m_pages.setSlaveSetPoint(i); }, slaveEnabled);
        o->setToolTip(QStringLiteral("Master unit configuration only."));
        msg->addWidget(o, 1 + i, 0, 1, 2);
    }
    const char *slvNames[3] = {"txtSlvOffset", "txtSlvP", "txtSlvI"};
    const char *slvCaps[3] = {"Set Point Offset", "Slave Control Band", "Slave Integration"};
    for (int i = 0; i < 3; ++i) {
        msg->addWidget(new QLabel(QString::fromLatin1(slvCaps[i]), ms), 3 + i, 0);
        auto *e = field(ms, n(slvNames[i]), [&v, i] { return v.slaveValues[i]; },
                        [this, i](const QString &t) { m_pages.commitSlaveValue(i, t); });
        // field() has already added a filler for the text; this second one only follows the
        // enabling rule, as field() takes none.
        m_fill.push_back([e, &v] { e->setEnabled(v.slaveControlsEnabled); });
        if (i == 0)
            e->setToolTip(QStringLiteral("This value will be added to the set point sent to the slave unit."));
        msg->addWidget(e, 3 + i, 1);
    }
    grid->addWidget(ms, 1, 2);

    // Panel analog outputs.
    auto *ao = new QGroupBox(QStringLiteral("Tavik Analog Outputs"), m_page1);
    auto *aog = new QGridLayout(ao);
    auto *chanScaling = new QLabel(QStringLiteral("Channel Scaling"), ao);
    chanScaling->setObjectName(QStringLiteral("Label10"));
    aog->addWidget(chanScaling, 0, 1, 1, 2);
    aog->addWidget(new QLabel(QStringLiteral("Low"), ao), 1, 1);
    aog->addWidget(new QLabel(QStringLiteral("High"), ao), 1, 2);
    aog->addWidget(new QLabel(QStringLiteral("Output Source"), ao), 1, 3);
    aog->addWidget(new QLabel(QStringLiteral("Forced Percentage"), ao), 1, 4);
    auto *invertCaption = new QLabel(QStringLiteral("Invert"), ao);
    invertCaption->setObjectName(QStringLiteral("Label17"));
    aog->addWidget(invertCaption, 1, 6);
    const char *chans[4] = {"Ch1A", "Ch1B", "Ch2A", "Ch2B"};
    const char *scaleNames[8] = {"txt1ALow", "txt1AHigh", "txt1BLow", "txt1BHigh",
                                 "txt2ALow", "txt2AHigh", "txt2BLow", "txt2BHigh"};
    for (int k = 0; k < 4; ++k) {
        aog->addWidget(new QLabel(QString::fromLatin1(chans[k]), ao), 2 + k, 0);
        for (int h = 0; h < 2; ++h) {
            // Low and high ends alternate in one flat array. Channel Ch2A is k = 2, so its high
            // end (h = 1) has index 5, the name txt2AHigh, and stands in grid row 4, column 2.
            const int i = 2 * k + h;
            aog->addWidget(field(ao, n(scaleNames[i]), [&v, i] { return v.channelScale[i]; },
                                 [this, i](const QString &t) { m_pages.commitChannelScale(i, t); }),
                           2 + k, 1 + h);
        }
        auto *src = new QComboBox(ao);
        src->setObjectName(n("cmbDACSrc", k));
        src->addItems(DacSources());
        // activated is emitted only when a person picks an entry, so the setCurrentIndex() in the
        // filler does not come back as a choice.
        connect(src, &QComboBox::activated, this, [this, k](int idx) { act([this, k, idx] { m_pages.setDacSource(k, idx); }); });
        auto *bar = new QScrollBar(Qt::Horizontal, ao);
        bar->setObjectName(n("hsbAForce", k));
        bar->setRange(0, 100);
        bar->setPageStep(25);
        bar->setTracking(false);
        // Steps are merged as for the other bars, but the operation calls ApplyAnalogForce()
        // directly and so is finished before valuesChanged() runs.
        connect(bar, &QScrollBar::valueChanged, this, [this, k, bar](int val) { personGivesLatest(bar, [this, k, val] { m_pages.ApplyAnalogForce(k, val); }); });
        auto *lbl = new QLabel(QStringLiteral("0.0%"), ao);
        lbl->setObjectName(n("lblAOutput", k));
        // The helper wants a const char pointer: the temporary byte array lives to the end of this
        // statement, and the name is turned into a QString within the call.
        auto *inv = check(ao, n("chkInvert", k).toLatin1().constData(), "", [&v, k] { return v.invert[k]; },
                          [this, k](bool on) { m_pages.setInvert(k, on); });
        m_fill.push_back([this, src, bar, lbl, &v, k] {
            // A negative source means there is no entry to show, and the box keeps its current
            // one. Passing -1 on would clear the selection.
            if (v.dacSource[k] >= 0)
                src->setCurrentIndex(v.dacSource[k]);
            showBoardValue(bar, v.dacForceSlider[k]);
            if (!v.dacForceLabel[k].isEmpty())
                lbl->setText(v.dacForceLabel[k]);
            lbl->setStyleSheet(labelStyle(lbl, v.dacForceRed[k]));
        });
        aog->addWidget(src, 2 + k, 3);
        aog->addWidget(bar, 2 + k, 4);
        aog->addWidget(lbl, 2 + k, 5);
        aog->addWidget(inv, 2 + k, 6);
    }
    aog->addWidget(new QLabel(QStringLiteral("Output Voltage Range"), ao), 6, 0, 1, 2);
    aog->addWidget(option(ao, n("Option1"), QStringLiteral("0 - 5 V"), [&v] { return v.range05V; },
                          [this] { m_pages.setRange05V(true); }),
                   6, 2);
    aog->addWidget(option(ao, n("Option2"), QStringLiteral("0 - 10V"), [&v] { return !v.range05V; },
                          [this] { m_pages.setRange05V(false); }),
                   6, 3);
    grid->addWidget(ao, 2, 0, 1, 3);

    auto *refresh = new QPushButton(QStringLiteral("Refresh All"), m_page1);
    refresh->setObjectName(QStringLiteral("cmdRefresh"));
    // The same command value is used here, by the button on the second page and by the handler in
    // readAwaited(); that is what makes the two buttons one command.
    connect(refresh, &QPushButton::clicked, this, [this] { personGives(m_page1->window(), command::cmdRefresh, [this] { readAll(); }); });
    grid->addWidget(refresh, 3, 2, Qt::AlignRight | Qt::AlignVCenter);

    // The legend: which settings live in the panel and which in the board.
    auto *legend = new QHBoxLayout;
    for (const char *caption : {"TVIK", "ORX"}) {
        auto *box = new QGroupBox(QString::fromLatin1(caption), m_page1);
        box->setObjectName(QStringLiteral("fraLegend") + QString::fromLatin1(caption));
        box->setMinimumSize(64, 40);
        box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Only this box gets colors of its own. A group box does not paint its palette's Window
        // color by itself, so the fill has to be switched on as well.
        if (QLatin1String(caption) == QLatin1String("ORX")) {
            QPalette pal = box->palette();
            pal.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
            pal.setColor(QPalette::WindowText, Qt::black);
            box->setPalette(pal);
            box->setAutoFillBackground(true);
        }
        legend->addWidget(box);
    }
    legend->addStretch(1);
    grid->addLayout(legend, 3, 0, 1, 2);
}

// Builds the second page with the same helpers and the same filling list. Apart from the refresh
// button, input here goes through act(): this page has no bars and starts no carryOut().
void ConfigPagesView::build2()
{
    PageValues &v = m_pages.values;
    auto *grid = new QGridLayout(m_page2);
    const auto check = [this](QWidget *parent, const QString &name, const QString &caption, std::function<bool()> get,
                              std::function<void(bool)> set, std::function<bool()> enabled = {}) {
        return addCheck(parent, name, caption, std::move(get), std::move(set), std::move(enabled));
    };
    // Takes no enabling rule: the empty function passed on leaves these options' enabled state
    // untouched.
    const auto option = [this](QWidget *parent, const QString &name, const QString &caption,
                                std::function<bool()> selected, std::function<void()> choose) {
        return addOption(parent, name, caption, std::move(selected), std::move(choose), {});
    };

    auto *fp = new QGroupBox(QStringLiteral("Freeze Protection"), m_page2);
    auto *fpv = new QVBoxLayout(fp);
    fpv->addWidget(check(fp, n("chkFPEnable"), QStringLiteral("Freeze Protection Enabled"),
                         [&v] { return v.freezeProtection; }, [this](bool on) { m_pages.setFreezeProtection(on); }));
    auto *water = option(fp, n("optRTD1"), QStringLiteral("Water RTD-controlled"), [&v] { return !v.freezeAuxRTD; },
                         [this] { m_pages.setFreezeAuxRTD(false); });
    water->setToolTip(QStringLiteral("Freeze protection is controlled by the water RTD"));
    auto *aux = option(fp, n("optRTD2"), QStringLiteral("Auxiliary RTD-controlled"), [&v] { return v.freezeAuxRTD; },
                       [this] { m_pages.setFreezeAuxRTD(true); });
    aux->setToolTip(QStringLiteral("Freeze protection is controlled by the auxiliary RTD control."));
    // Independent of the two options above it: it has its own value, and its own rule for when it
    // can be clicked.
    auto *dp = check(fp, n("chkDPFP"), QStringLiteral("Dew Point-controlled"), [&v] { return v.dewPointFP; },
                     [this](bool on) { m_pages.setDewPointFP(on); }, [&v] { return v.dewPointFPEnabled; });
    dp->setToolTip(QStringLiteral("The dew point, automatically determined by the air and RH set points in the ORX "
                                  "code, is added to an offset and becomes the auxiliary control set point.  "));
    fpv->addWidget(water);
    fpv->addWidget(aux);
    fpv->addWidget(dp);
    grid->addWidget(fp, 0, 0);
    auto *dpen = check(m_page2, n("chkdp_en"),
                       QStringLiteral("Water set point forced to the desired spray temp before RH has reached the "
                                      "control band."),
                       [&v] { return v.dpEnable; }, [this](bool on) { m_pages.setDpEnable(on); });
    grid->addWidget(dpen, 1, 0, 1, 3);

    // The options' handlers reach the pages through a pointer of their own: a `this` taken from this
    // enclosing lambda came out as the lambda's own address in the sanitizer's build.
    ConfigPages *const pages = &m_pages;
    // Makes a group of options for one numeric value, given as a pointer to the field and a
    // pointer to its setter. The option at position i is named name plus i, is marked when the
    // field equals i, and calls the setter with i. An empty optional equals no number, so a value
    // not yet known marks none. The closures outlive this lambda, so they take member, set and i
    // by value.
    const auto sourceGroup = [&](const QString &caption, const char *name, const QStringList &items,
                                 std::optional<int> PageValues::*member, void (ConfigPages::*set)(int), int row,
                                 int col) {
        auto *g = new QGroupBox(caption, m_page2);
        auto *gv = new QVBoxLayout(g);
        for (int i = 0; i < items.size(); ++i)
            gv->addWidget(option(g, n(name, i), items[i], [&v, member, i] { return v.*member == i; },
                                 [pages, set, i] { (pages->*set)(i); }));
        grid->addWidget(g, row, col);
        return g;
    };
    sourceGroup(QStringLiteral("Damper Belimo Signal Source"), "optDmpSrc",
                {QStringLiteral("Air Heat/Damper Output"), QStringLiteral("Water Output"), QStringLiteral("Auxiliary Output")},
                &PageValues::damperSource, &ConfigPages::setDamperSource, 0, 1);
    // An item's position is the number set, so the order of each list matters: "Auxiliary Output"
    // is 1 here but 2 in the damper group, and the lists cannot be shared or sorted.
    sourceGroup(QStringLiteral("Dryer Belimo Signal Source"), "optDrySrc",
                {QStringLiteral("Dryer Output"), QStringLiteral("Auxiliary Output"), QStringLiteral("Water Output")},
                &PageValues::dryerSource, &ConfigPages::setDryerSource, 0, 2);
    auto *xs = sourceGroup(QStringLiteral("Auxiliary Auto Set Point Source"), "optX_src",
                           {QStringLiteral("Water Set Point (Standard)"), QStringLiteral("Air Set Point")},
                           &PageValues::auxSpSource, &ConfigPages::setAuxSpSource, 2, 0);
    // The group returns no single options, so the first is looked up by the name given to it
    // above; if that prefix changes, the tip is silently left out.
    if (auto *first = xs->findChild<QRadioButton *>(QStringLiteral("optX_src0")))
        first->setToolTip(QStringLiteral("Change the source of the automatic auxiliary set point control"));

    auto *codes = new QGroupBox(QStringLiteral("Access Codes"), m_page2);
    auto *cg = new QGridLayout(codes);
    // adv is 0 for the access code and 1 for the advanced code; it chooses the caption, the name,
    // the field shown and the flag given to commitAccessCode().
    for (int adv = 0; adv < 2; ++adv) {
        cg->addWidget(new QLabel(adv ? QStringLiteral("Advanced Code") : QStringLiteral("Access Code"), codes), adv, 0);
        auto *e = valueBox(codes, adv ? QStringLiteral("txtAdvancedCode") : QStringLiteral("txtAccessCode"),
                           [this, adv](const QString &t) { m_pages.commitAccessCode(adv == 1, t); });
        e->setMaxLength(4);
        e->setEchoMode(QLineEdit::Password); // a code is typed, never shown
        m_fill.push_back([e, &v, adv] { e->showUnitValue(adv ? v.advancedCode : v.accessCode); });
        cg->addWidget(e, adv, 1);
    }
    grid->addWidget(codes, 2, 1);

    auto *me = new QGroupBox(QStringLiteral("Tavik Mode Enable (Modbus)"), m_page2);
    auto *mev = new QVBoxLayout(me);
    const char *modes[6] = {"RH Cascade", "Two Temp", "Dryer", "Slow Damper", "Temp Only", "Programmable Mode"};
    // Only the last mode, k = 5, has an enabling rule. Both branches are spelled out as
    // std::function because a lambda and an empty function have no common type otherwise.
    for (int k = 0; k < 6; ++k)
        mev->addWidget(check(me, n("chkModeEn", k), QString::fromLatin1(modes[k]), [&v, k] { return v.modeEnable[k]; },
                             [this, k](bool on) { m_pages.setModeEnable(k, on); },
                             k == 5 ? std::function<bool()>([&v] { return v.programmableEnableEnabled; })
                                    : std::function<bool()>()));
    grid->addWidget(me, 2, 2);

    auto *ai = new QGroupBox(QStringLiteral("ORX Analog Inputs"), m_page2);
    auto *aig = new QGridLayout(ai);
    aig->addWidget(new QLabel(QStringLiteral("Scale Low"), ai), 0, 1);
    aig->addWidget(new QLabel(QStringLiteral("Scale High"), ai), 0, 2);
    aig->addWidget(new QLabel(QStringLiteral("Make Aux Temp"), ai), 0, 3);
    for (int k = 0; k < 4; ++k) {
        aig->addWidget(new QLabel(QStringLiteral("AD%1").arg(k + 1), ai), 1 + k, 0);
        for (int h = 0; h < 2; ++h) {
            // Object names count from 0 and captions from 1: for k = 2 and h = 1 the box is
            // txtADhigh2, in the row captioned AD3, at grid row 3, column 2.
            auto *e = valueBox(ai, n(h ? "txtADhigh" : "txtADlow", k),
                               [this, k, h](const QString &t) { m_pages.commitAnalogInputScale(k, h == 1, t); });
            m_fill.push_back([e, &v, k, h] { e->showUnitValue(h ? v.adHigh[k] : v.adLow[k]); });
            aig->addWidget(e, 1 + k, 1 + h);
        }
        aig->addWidget(check(ai, n("chkAsAux", k), QString(), [&v, k] { return v.asAux[k]; },
                             [this, k](bool on) { m_pages.setMakeAuxTemp(k, on); }),
                       1 + k, 3);
    }
    aig->addWidget(new QLabel(QStringLiteral("Aux Units"), ai), 5, 0);
    auto *units = new QComboBox(ai);
    units->setObjectName(QStringLiteral("cmbUnits"));
    units->addItems(AuxUnitItems());
    connect(units, &QComboBox::activated, this, [this](int idx) { act([this, idx] { m_pages.setAuxUnits(idx); }); });
    // As with the output sources, a negative value leaves the shown entry alone. The index is the
    // position in AuxUnitItems(), and the same number goes to setAuxUnits().
    m_fill.push_back([units, &v] {
        if (v.auxUnits >= 0)
            units->setCurrentIndex(v.auxUnits);
    });
    aig->addWidget(units, 5, 1, 1, 2);
    grid->addWidget(ai, 3, 0, 1, 2);

    auto *ext = new QGroupBox(QStringLiteral("External Device Communication"), m_page2);
    auto *ev = new QVBoxLayout(ext);
    auto *port = new QComboBox(ext);
    port->setObjectName(QStringLiteral("cmbModPort"));
    // The position in this list is the number stored in modPort, so new entries belong at the end.
    port->addItems({QStringLiteral("MODBUS"), QStringLiteral("EDGETECH chilled mirror")});
    connect(port, &QComboBox::activated, this, [this](int i) { act([this, i] { m_pages.setModPort(i); }); });
    m_fill.push_back([port, &v] {
        if (v.modPort >= 0)
            port->setCurrentIndex(v.modPort);
    });
    ev->addWidget(port);
    grid->addWidget(ext, 3, 2);

    grid->addWidget(check(m_page2, n("chkFwspAlm"),
                          QStringLiteral("Send alarm email for critical control changes (fwsp,cp)"),
                          [&v] { return v.fwspAlm; }, [this](bool on) { m_pages.setFwspAlm(on); }),
                    4, 0, 1, 3);

    auto *buttons = new QHBoxLayout;
    // Adds a button whose operation goes through act(), so the pages are filled again after it.
    // The button is returned so that a tip can be set on it.
    const auto button = [&](const char *name, const char *caption, std::function<void()> op) {
        auto *b = new QPushButton(QString::fromLatin1(caption), m_page2);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, [this, op = std::move(op)] { act(op); });
        buttons->addWidget(b);
        return b;
    };
    button("cmdTvikReset", "Reset Tvik", [this] { m_pages.resetPanel(); });
    button("cmdOrxReset", "Reset ORX", [this] { m_pages.resetBoard(); });
    button("cmdOrxCOP", "COP", [this] { m_pages.boardCopReset(); })->setToolTip(QStringLiteral("Enact a COP reset in ORX controller"));
    auto *refresh = new QPushButton(QStringLiteral("Refresh All"), m_page2);
    refresh->setObjectName(QStringLiteral("cmdRefresh2"));
    // Uses the first page's window like the other button does, so both requests go to the same
    // window under the same command.
    connect(refresh, &QPushButton::clicked, this, [this] { personGives(m_page1->window(), command::cmdRefresh, [this] { readAll(); }); });
    buttons->addWidget(refresh);
    grid->addLayout(buttons, 5, 0, 1, 3);
}

} // namespace kv::conf
