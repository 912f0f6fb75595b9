/*
 * Keeps the tuning view for one chosen control loop and carries its edits to the unit.
 * selectLoop() sets the slot by which the set-point table, live samples and tolerances are
 * indexed; refresh() fills the boxes from the table unless someone is typing or a write holds the
 * box. An edit passes from entry(), which judges it and counts it as under way, through
 * carryOut(), which sends it, to written() or writeDropped(), one of which must follow so that the
 * count falls again. Statistics come from the live samples or, while a pick is on, from the picked
 * points.
 */
#include "operator/tune.h"
#include "link/menuitems.h"
#include "link/formnames.h"
#include "link/door.h"
#include "link/unitwrite.h"
#include "platform/eventpump.h"

#include "acquisition/acquisitionstate.h"
#include "link/commands.h"
#include "link/conversions.h"
#include "platform/datetime.h"
#include "platform/dialogs.h"
#include "link/linkinterfaces.h"
#include "link/linkmath.h"
#include "platform/msgbox.h"
#include "link/programstate.h"
#include "link/services.h"
#include "platform/clock.h"
#include "link/userrights.h"
#include "platform/pollingoff.h"

#include <cmath>

namespace kv {

namespace {

struct TuneLoopInfo {
    cmd::Loop loop;
    // Index of the loop in the set-point table, the poll entries, the samples and the tolerances.
    int slot;
    const char *name; // of the audit entries
};
// loopInfo() indexes this table with the enumerator's value, so the rows must stand in the order
// of TuneLoop. The slots follow another order: water is 2 and RH 1.
constexpr TuneLoopInfo TuneLoops[] = {
    {cmd::Loop::Air, 0, "Air"}, {cmd::Loop::Water, 2, "Water"}, {cmd::Loop::Rh, 1, "Rh"},
    {cmd::Loop::Aux, 8, "Aux"}, {cmd::Loop::Damper, 12, "Damper"},
};
const TuneLoopInfo &loopInfo(TuneLoop l) { return TuneLoops[static_cast<int>(l)]; }

// Formatted as a number; other text unchanged; an empty cell stays empty.
bool sameSingle(double a, double b) { return float(a) == float(b); }

constexpr quint32 ButtonFace = 0xF0F0F0;

} // namespace

TuneController::TuneController(OperatorParts parts, const LiveSampleSource *samples, TunePickHooks hooks)
    : m_p(std::move(parts)), m_samples(samples), m_hooks(std::move(hooks))
{
    hooks::report("TuneController", m_hooks.missing());
    // Indexed by slot: 0 air, 1 RH, 2 water, 8 aux. The damper shows no statistics and gets no
    // starting tolerance.
    m_tolerance[0] = 0.2;
    m_tolerance[1] = 0.5;
    m_tolerance[2] = 0.2;
    m_tolerance[8] = 0.2;
}

bool TuneController::mode(int id) const
{
    return m_p.state.unit.ControlMode == cmd::ControlModeName(static_cast<cmd::ControlModeId>(id));
}

QString TuneController::caption() const
{
    const QString s = m_p.session();
    return s.isEmpty() ? QStringLiteral("Tune - ") + m_p.state.unit.ControlMode
                       : s + QStringLiteral(" Tune - ") + m_p.state.unit.ControlMode;
}

void TuneController::load()
{
    m_view.derivativeWhite = m_p.state.unit.CMSupport;
    m_view.caption = caption();
    m_view.ntime = tunestats::SampleTimeLabel(m_view.ntimeValue);
    m_view.statsColor = m_p.state.poll.entries[0].color;
    // Sets the slot and, through refresh(), fills the boxes, so the view is complete even if the
    // refresh timer is turned off again below.
    selectLoop(TuneLoop::Air);
    m_view.refreshTimerOn = true;
    m_p.acq.PollSetPoints = true;
    m_view.stats.mean.clear();
    m_view.stats.deviation.clear();
    m_view.stats.max.clear();
    m_view.stats.min.clear();
    if (m_p.state.link.CommStopped) {
        TimedMsgBox(m_p.services.dialogs,
                    QStringLiteral("There is currently no connection to the Tavik.  Tuning values and set points \r\n"
                                   "may not be monitored or changed until connection is established."),
                    10, Msg::Information, QStringLiteral("No Connection"));
        m_view.refreshTimerOn = false;
    }
    // What screen memory already holds is shown at once, not after the first interval.
    liveStatistics();
}

// Sets the flags per loop, indexed by TuneBox with the set point first. The user's right is
// applied last and can only take the set point away: in cascade mode RH starts with it enabled and
// loses it when the right is missing.
void TuneController::updateEnabling()
{
    const bool twoTemp = mode(int(cmd::ControlModeId::TwoTemperature));
    const bool cascade = mode(int(cmd::ControlModeId::RhCascade));
    const bool damperMode = mode(int(cmd::ControlModeId::SlowDamper));
    auto &en = m_view.enabled;
    switch (m_view.loop) {
    case TuneLoop::Air:
    case TuneLoop::Aux:
        en = {true, true, true, true, true};
        break;
    case TuneLoop::Water:
        en = {twoTemp, true, true, true, true};
        break;
    case TuneLoop::Rh:
        en = {!twoTemp, !twoTemp, !twoTemp, !(twoTemp || cascade || damperMode), true};
        break;
    case TuneLoop::Damper:
        en = {false, true, true, false, true};
        break;
    }
    // Set points only for a user who may change them.
    if (!m_p.state.user.UserRights[Right::ChangeSetPoints])
        en[size_t(TuneBox::SetPoint)] = false;
}

void TuneController::unitRead()
{
    m_view.derivativeWhite = m_p.state.unit.CMSupport;
    // Must run before refresh(), which itself adjusts only the set point's flag, and that only in
    // two of the modes.
    updateEnabling();
    refresh();
}

void TuneController::rightsChanged()
{
    updateEnabling();
    refresh();
}

void TuneController::selectLoop(TuneLoop loop)
{
    // The loop is set first because updateEnabling() and refresh() read it, and m_slot before the
    // colour, the tolerance and the table row are looked up.
    m_view.loop = loop;
    if (loop == TuneLoop::Damper) {
        // Picked statistics do not exist for the damper. If the pick stayed on, the call at the
        // end of this method would reach CalcPickedStdDev() and bring up its message box.
        if (m_view.pick)
            setPickChecked(false);
        m_view.manualAdjustVisible = false;
        m_view.actual.clear();
        m_view.text[size_t(TuneBox::SetPoint)].clear();
        m_view.text[size_t(TuneBox::Derivative)].clear();
        m_view.stats.max.clear();
        m_view.stats.min.clear();
    }
    updateEnabling();
    m_slot = loopInfo(loop).slot;
    // Choosing a loop gives up an entry being typed; with the flag still set, refresh() would
    // leave the former loop's texts in the boxes.
    m_p.acq.SetPointEditing = false;
    m_view.statsColorButtonFace = loop == TuneLoop::Damper;
    m_view.statsColor = loop == TuneLoop::Damper ? ButtonFace : m_p.state.poll.entries[size_t(m_slot)].color;
    const bool f = m_p.isFahrenheit();
    switch (loop) {
    case TuneLoop::Rh:
        m_view.units = {QStringLiteral("%"), QStringLiteral("%"), QStringLiteral("%")};
        break;
    case TuneLoop::Damper:
        m_view.units = {QString(), QStringLiteral("%"), QString()};
        m_view.actual = FormatDecimalText(m_p.state.values.PVValue[12], 1, 2);
        break;
    default:
        // In Fahrenheit only the first two units change; the third stays C. refresh() keeps the
        // same rule.
        m_view.units = f ? std::array<QString, 3>{QStringLiteral("F"), QStringLiteral("F"), QStringLiteral("C")}
                         : std::array<QString, 3>{QStringLiteral("C"), QStringLiteral("C"), QStringLiteral("C")};
        break;
    }
    if (loop != TuneLoop::Damper) {
        const auto &choices = tunestats::ToleranceChoices;
        // Finds the list position of the slot's tolerance, compared in single precision so that a
        // difference beyond a float's digits does not hide the match. Without a match the index
        // stays as it was.
        for (size_t i = 0; i < choices.size(); ++i)
            if (sameSingle(choices[i], m_tolerance[size_t(m_slot)]))
                m_view.toleranceIndex = int(i);
    }
    m_view.stats.sd.clear();
    m_view.stats.sigma.clear();
    m_view.stats.mean.clear();
    m_view.stats.deviation.clear();
    refresh();
    // The points picked earlier are evaluated again for the new slot; the operator need not pick
    // them a second time.
    if (m_view.pick)
        CalcPickedStdDev(true);
}

void TuneController::refresh()
{
    const ProgramState &st = m_p.state;
    m_view.caption = caption();
    const bool damperMode = mode(int(cmd::ControlModeId::SlowDamper));
    m_view.manualAdjustVisible = m_view.loop == TuneLoop::Air && damperMode;
    m_view.damperVisible = damperMode;

    const TuneLoop loop = m_view.loop;
    if (loop == TuneLoop::Air || loop == TuneLoop::Water || loop == TuneLoop::Aux) {
        m_view.units = {QStringLiteral("C"), QStringLiteral("C"), QStringLiteral("C")};
        if (m_p.isFahrenheit())
            m_view.units[0] = m_view.units[1] = QStringLiteral("F");
    } else if (loop == TuneLoop::Damper) {
        m_view.units[1] = QStringLiteral("%");
    }
    const bool may = st.user.UserRights[Right::ChangeSetPoints];
    // Follows a control mode that changed since updateEnabling() last ran: in cascade mode RH
    // takes a set point and water none, in two-temperature mode the reverse. Where a set point is
    // possible, the user's right still decides.
    if (mode(int(cmd::ControlModeId::RhCascade))) {
        if (loop == TuneLoop::Rh)
            m_view.enabled[0] = may;
        else if (loop == TuneLoop::Water)
            m_view.enabled[0] = false;
    } else if (mode(int(cmd::ControlModeId::TwoTemperature))) {
        if (loop == TuneLoop::Rh)
            m_view.enabled[0] = false;
        else if (loop == TuneLoop::Water)
            m_view.enabled[0] = may;
    }

    if (loop == TuneLoop::Damper) {
        m_view.actual = FormatDecimalText(st.values.PVValue[12], 1, 2);
    } else if (m_samples && m_samples->liveCount(m_slot) > 0) {
        // Samples are numbered from 1, so the count is also the number of the last one. Without
        // samples the value shown before stays.
        m_view.actual = FormatDecimal(m_samples->liveValue(m_slot, m_samples->liveCount(m_slot)), 1, 2);
    }

    // keyTyped() raises this flag, and a commit or a dropped entry lowers it. In between the table
    // must not replace what is being typed.
    if (!m_p.acq.SetPointEditing) {
        const SetPointEntry &row = st.setPoints.loops[size_t(m_slot)];
        // Fills one box from its table cell; an empty cell marks the box as not yet read. The
        // manual adjust is looked up under Air whichever loop is shown, because
        // manualAdjustEntry() counts its writes there.
        const auto show = [this, loop](TuneBox b, const QString &cell, QString text) {
            // A box whose write is under way holds the value on its way.
            if (writing(b == TuneBox::ManualAdjust ? TuneLoop::Air : loop, b) > 0)
                return;
            m_view.read[size_t(b)] = !cell.isEmpty();
            m_view.text[size_t(b)] = std::move(text);
        };
        // The damper loop has no set point or derivative: nothing is read for them.
        m_view.read[size_t(TuneBox::SetPoint)] = m_view.read[size_t(TuneBox::Derivative)] = true;
        if (loop != TuneLoop::Damper) {
            show(TuneBox::SetPoint, row.SetPoint, FormatDecimalText(row.SetPoint, 1, 1));
            show(TuneBox::Derivative, row.Derivative, FormatDecimalText(row.Derivative, 3, 0));
        }
        show(TuneBox::Band, row.ControlBand, FormatDecimalText(row.ControlBand, 1, 2));
        show(TuneBox::Rate, row.IntegrationRate, FormatDecimalText(row.IntegrationRate, 1, 2));
        // Outside slow-damper mode no value is awaited for this box, so it counts as read; in that
        // mode show() then sets the flag from the cell.
        m_view.read[size_t(TuneBox::ManualAdjust)] = true;
        if (damperMode) {
            const QString &adjust = st.setPoints.loops[0].ManualAdjust;
            show(TuneBox::ManualAdjust, adjust, FormatDecimalText(adjust, 1, 2));
        }
    }
    liveStatistics();
}

void TuneController::liveStatistics()
{
    if (m_view.loop == TuneLoop::Damper) {
        Clear_Labels();
        return;
    }
    if (m_view.pick || !m_samples)
        return; // the picked results stay
    m_view.stats = tunestats::Live(*m_samples, m_slot, m_view.ntimeValue, m_p.state.scale.SampleTime,
                                   m_p.services.clock.now(), m_tolerance[size_t(m_slot)]);
    m_view.ntime = tunestats::SampleTimeLabel(m_view.ntimeValue);
}

// entry() compares the new text with this one, so a box entered and left unchanged sends nothing.
void TuneController::boxFocused(TuneBox box, const QString &text) { m_focusText[size_t(box)] = text; }

void TuneController::keyTyped() { m_p.acq.SetPointEditing = true; }

void TuneController::entryDropped() { m_p.acq.SetPointEditing = false; }

namespace {

struct TermInfo {
    cmd::Term term;
    const char *name; // of the audit entries
};
// The manual adjust has no term and would pass for a set point in the default branch. Callers have
// to branch it off first, here and for cellOf().
TermInfo termOf(TuneBox box)
{
    switch (box) {
    case TuneBox::Band: return {cmd::Term::Band, "P"};
    case TuneBox::Rate: return {cmd::Term::Rate, "I"};
    case TuneBox::Derivative: return {cmd::Term::Derivative, "D"};
    default: return {cmd::Term::SetPoint, "SP"};
    }
}

QString &cellOf(SetPointEntry &row, TuneBox box)
{
    switch (box) {
    case TuneBox::Band: return row.ControlBand;
    case TuneBox::Rate: return row.IntegrationRate;
    case TuneBox::Derivative: return row.Derivative;
    default: return row.SetPoint;
    }
}

// The box's text of a table value.
QString boxText(TuneBox box, const QString &cell)
{
    switch (box) {
    case TuneBox::SetPoint: return FormatDecimalText(cell, 1, 1);
    case TuneBox::Derivative: return FormatDecimalText(cell, 3, 0);
    default: return FormatDecimalText(cell, 1, 2);
    }
}

// w comes by value so that the coroutine holds its own copy across the wait. A reply that is
// incomplete or no number gives nullopt.
QCoro::Task<std::optional<QString>> readTerm(CommandChannel &channel, const LinkState &ls, Door door, TuneWrite w)
{
    const Sent got = co_await through(channel, ls, door, cmd::QueryLoop(loopInfo(w.loop).loop, termOf(w.box).term));
    const QString reply = got.value.trimmed();
    co_return got.answered && IsNumericText(reply) ? std::optional<QString>(reply) : std::nullopt;
}

// The manual adjust as the unit holds it, as its box shows it unformatted; empty when no whole
// answer came.
QCoro::Task<QString> readManualAdjust(CommandChannel &channel, const LinkState &ls, Door door, QString version)
{
    const Sent got = co_await through(channel, ls, door, cmd::QueryManualAdjust(version));
    if (!got.answered || !cmd::ParseManualAdjust(version, got.value))
        co_return QString();
    const QString back = cmd::ManualAdjustInPanelWord(version) ? HexToFixed2(got.value) : got.value.trimmed();
    // What is returned is either empty or a readable number. carryOut() and written() rely on this
    // when they dereference NumericValue() of it without a further test.
    co_return NumericValue(back) ? back : QString();
}

} // namespace

// A set point can be sent in another unit than the one shown: 77 typed in Fahrenheit goes out as
// 25. The table therefore takes the box's text and not the reply. For the other terms a numeric
// reply wins, as the value the unit reports.
QString TuneWrite::taken(const QString &reply) const
{
    if (box == TuneBox::SetPoint)
        return shown;
    // A write acknowledgement carries no value: the table then takes the value sent.
    const QString r = reply.trimmed();
    return IsNumericText(r) ? r : shown;
}

// Builds texts such as "Air P: 4-->5", from the loop's name, the term's letter, the value before
// and the value taken.
QString TuneWrite::auditEntry(const QString &taken) const
{
    if (box == TuneBox::ManualAdjust)
        return QStringLiteral("Air MA: ") + old + QStringLiteral("-->") + taken;
    return QString::fromLatin1(loopInfo(loop).name) + QLatin1Char(' ') + QString::fromLatin1(termOf(box).name) +
           QStringLiteral(": ") + old + QStringLiteral("-->") + taken;
}

// Judges one entry: no result means nothing goes out, a result is a write already counted as under
// way. The caller then owes a written() or writeDropped() for it.
std::optional<TuneWrite> TuneController::entry(TuneBox box, const QString &text)
{
    if (box == TuneBox::ManualAdjust)
        return manualAdjustEntry(text);
    m_p.acq.SetPointEditing = false;
    const TuneLoopInfo &info = loopInfo(m_view.loop);
    const size_t b = static_cast<size_t>(box);
    const QString old = cellOf(m_p.state.setPoints.loops[size_t(m_slot)], box);
    const auto typed = NumericValue(text);
    const auto before = NumericValue(m_focusText[b]);
    m_view.text[b] = text;
    // Both texts must be numbers. A box that showed none when it got the focus thus sends nothing,
    // and the typed text stays in the view until the next refresh.
    if (!typed || !before)
        return std::nullopt;
    // Done before the comparison, so the same number typed in another form is tidied up although
    // nothing is sent.
    switch (box) {
    case TuneBox::Band: m_view.text[b] = FormatDecimal(*typed, 1, 2); break;
    case TuneBox::Rate: m_view.text[b] = FormatDecimal(*typed, 2, 2); break;
    case TuneBox::Derivative: m_view.text[b] = FormatDecimal(*typed, 3, 0); break;
    default: break;
    }
    if (sameSingle(*typed, *before))
        return std::nullopt;

    double value = *typed;
    // Commands carry Celsius: 77 becomes 25. RH is a percentage and is left alone, as are the
    // terms other than the set point.
    if (box == TuneBox::SetPoint && m_p.isFahrenheit() && m_view.loop != TuneLoop::Rh)
        value = FahrenheitToCelsius(value);
    TuneWrite w;
    w.command = cmd::WriteLoop(info.loop, termOf(box).term, value);
    if (w.command.isEmpty()) {
        // No value the unit could take: the box gets the table's value again.
        m_view.text[b] = old;
        return std::nullopt;
    }
    if (box == TuneBox::SetPoint)
        m_view.text[b] = FormatDecimal(*typed, 1, 1);
    w.box = box;
    w.loop = m_view.loop;
    w.slot = m_slot;
    w.old = old;
    w.typed = *typed;
    w.shown = m_view.text[b];
    // The new value becomes the reference at once. Enter sends it, and the box losing the focus
    // right after compares equal and sends nothing more.
    m_focusText[b] = w.shown;
    // From here show() leaves this box alone, so a table read meanwhile does not bring back the
    // old value.
    ++writing(w.loop, box);
    return w;
}

// Unlike the other boxes, this one is compared with the table and not with the text at focus, and
// a refused entry shows the table's value again. The chosen loop plays no part: the value always
// belongs to Air, slot 0.
std::optional<TuneWrite> TuneController::manualAdjustEntry(const QString &text)
{
    m_p.acq.SetPointEditing = false;
    const size_t b = static_cast<size_t>(TuneBox::ManualAdjust);
    const QString &adjust = m_p.state.setPoints.loops[0].ManualAdjust;
    const auto typed = NumericValue(text);
    const auto current = NumericValue(adjust);
    m_view.text[b] = FormatDecimalText(adjust, 1, 2);
    // When the table holds no number yet there is nothing to compare with, and a typed number goes
    // on.
    if (!typed || (current && sameSingle(*typed, *current)))
        return std::nullopt;
    // The value already on its way, given again (Enter, then leaving the box): nothing more goes out.
    const auto onItsWay = NumericValue(m_focusText[b]);
    if (writing(TuneLoop::Air, TuneBox::ManualAdjust) > 0 && onItsWay && sameSingle(*typed, *onItsWay)) {
        m_view.text[b] = m_focusText[b];
        return std::nullopt;
    }
    TuneWrite w;
    // Kept with the write so that the read-back is asked for and decoded in the same form as the
    // command, even if the state's version changes during the wait.
    w.panelVersion = m_p.state.unit.PanelVersion;
    w.command = cmd::WriteManualAdjust(w.panelVersion, *typed);
    if (w.command.isEmpty())
        return std::nullopt;
    w.box = TuneBox::ManualAdjust;
    w.loop = TuneLoop::Air;
    w.slot = 0;
    w.old = adjust;
    w.typed = *typed;
    w.shown = FormatDecimal(*typed, 1, 2);
    m_view.text[b] = w.shown;
    m_focusText[b] = w.shown;
    ++writing(w.loop, w.box);
    return w;
}

// Sends the write and reports how it ended. It uses its parameters only and no member of the
// controller, so it can finish after the window is gone; written() then enters the result in table
// and view.
QCoro::Task<TuneWriteEnd> TuneController::carryOut(Door door, OperatorParts p, TuneWrite w,
                                                   std::function<bool()> stands)
{
    UnitWrite unit(p.channel, p.audit, p.services.dialogs, p.state.link, QStringLiteral("Tune"));
    TuneWriteEnd end;
    end.outcome = co_await unit.send(door, w.command, WriteCheck::answered());
    if (end.outcome == WriteOutcome::Confirmed) {
        // The manual adjust's read-back is the unit's confirmation. (No co_await inside a
        // conditional expression: this compiler evaluates it on both branches.)
        if (w.box == TuneBox::ManualAdjust)
            end.taken = co_await readManualAdjust(p.channel, p.state.link, door, w.panelVersion);
        else
            end.taken = w.taken(unit.reply());
        // A manual adjust that was acknowledged but not read back counts as not confirmed. It then
        // takes the path below: the person is told and the unit is asked once more.
        if (end.taken.isEmpty())
            end.outcome = WriteOutcome::NotConfirmed;
    }
    if (end.outcome == WriteOutcome::Confirmed) {
        // Recorded at once, under the person who made it.
        (void)unit.finish(WriteOutcome::Confirmed, w.auditEntry(end.taken));
        co_return end;
    }
    // Told in a turn of the windows' own work: an awaited answer may come inside another
    // exchange's wait, where no box may stand.
    if (door == Door::Awaited)
        co_await EventPump::OwnTurn{};
    // Comes before the stands() check, so the person hears of a failed write even when the window
    // is gone. Only the reading back depends on the window.
    unit.tell(end.outcome);
    // The write may have landed though its answer did not come back whole: the unit is asked.
    if (!stands())
        co_return end;
    if (w.box == TuneBox::ManualAdjust) {
        const QString back = co_await readManualAdjust(p.channel, p.state.link, door, w.panelVersion);
        if (!back.isEmpty())
            end.unitValue = FormatDecimal(*NumericValue(back), 1, 2);
    } else {
        // This is the unit's raw text; written() puts it into the table cell and formats it for
        // the box.
        end.unitValue = co_await readTerm(p.channel, p.state.link, door, w);
    }
    co_return end;
}

void TuneController::written(const TuneWrite &w, const TuneWriteEnd &end)
{
    // Taken off first, so the tests below see only the other writes of this box. With two under
    // way the count falls from 2 to 1, and the first to end leaves the box to the later one.
    --writing(w.loop, w.box);
    const size_t b = static_cast<size_t>(w.box);
    const bool confirmed = end.outcome == WriteOutcome::Confirmed;
    if (w.box == TuneBox::ManualAdjust) {
        QString &adjust = m_p.state.setPoints.loops[0].ManualAdjust;
        if (confirmed)
            adjust = FormatDecimal(*NumericValue(end.taken), 1, 2);
        else
            ShowUnitValueAgain(adjust, [&] { return end.unitValue; });
        // A later value still on its way keeps the box.
        if (writing(w.loop, w.box) > 0)
            return;
        m_view.text[b] = FormatDecimalText(adjust, 1, 2);
        m_focusText[b] = m_view.text[b];
        return;
    }
    // The write's own slot, not m_slot: another loop may have been chosen while the answer was
    // awaited, and the value belongs in the row it was written for.
    QString &cell = cellOf(m_p.state.setPoints.loops[size_t(w.slot)], w.box);
    if (confirmed)
        cell = end.taken;
    else
        ShowUnitValueAgain(cell, [&] { return end.unitValue; });
    // Another loop chosen meanwhile shows its own terms; a later value still on its way keeps the box.
    if (m_view.loop != w.loop || writing(w.loop, w.box) > 0)
        return;
    // A confirmed value is shown as the person entered it, while the cell may hold the unit's own
    // reply. The focus text follows, so leaving the box does not count as a change.
    m_view.text[b] = confirmed ? w.shown : boxText(w.box, cell);
    m_focusText[b] = m_view.text[b];
}

// Without this the count would stay above zero and refresh() would no longer fill the box.
void TuneController::writeDropped(const TuneWrite &w) { --writing(w.loop, w.box); }

// The route that waits: write, read-back and written() all run within this call, with PollingOff
// holding the timer until the end. The window is therefore taken to stand throughout.
void TuneController::commit(TuneBox box, const QString &text)
{
    const std::optional<TuneWrite> w = entry(box, text);
    if (!w)
        return;
    PollingOff pause(m_p.services.timer1, PollingOff::StartAtEnd);
    written(*w, completedNow(carryOut(Door::Bridge, m_p, *w, [] { return true; })));
}

void TuneController::Clear_Labels()
{
    m_view.stats.deviation.clear();
    m_view.stats.max.clear();
    m_view.stats.mean.clear();
    m_view.stats.min.clear();
    m_view.stats.sd.clear();
    m_view.stats.sigma.clear();
}

void TuneController::setNtime(int value)
{
    m_view.ntimeValue = std::clamp(value, tunestats::NtimeMin, tunestats::NtimeMax);
    // During a pick this label shows the span of the picked points, which a changed sample count
    // must not overwrite.
    if (!m_view.pick)
        m_view.ntime = tunestats::SampleTimeLabel(m_view.ntimeValue);
}

void TuneController::setHours(int value) { setNtime(tunestats::HoursToNtime(value)); }

void TuneController::chooseTolerance(int index)
{
    if (index < 0 || index >= int(tunestats::ToleranceChoices.size()))
        return;
    // The picked results were worked out with the former tolerance, so they are cleared rather
    // than left beside the new one. Live results take it up at the next refresh.
    if (m_view.pick)
        Clear_Labels();
    m_view.toleranceIndex = index;
    m_tolerance[size_t(m_slot)] = tunestats::ToleranceChoices[size_t(index)];
}

// Clears the labels both ways, since live and picked figures must not be mistaken for each other.
// Switching off also removes the marks and the start time, which belong to the pick.
void TuneController::setPickChecked(bool checked)
{
    m_view.pick = checked;
    Clear_Labels();
    if (!checked) {
        m_hooks.hidePickMarks();
        m_view.sampleStartVisible = false;
    }
}

void TuneController::pickPoints(std::function<void()> shown)
{
    const bool anyShown = m_hooks.anyVariableShown();
    if (!anyShown) {
        MsgBox(m_p.services.dialogs, QStringLiteral("There are no variables being displayed."), Msg::OkOnly,
               QStringLiteral("Pick Points"));
        return;
    }
    CalcPickedStdDev(false, std::move(shown));
}

// With reusePick the stored points are evaluated at once; otherwise the graph is asked for new
// ones and the result follows in the callback. shown runs only on that second path.
void TuneController::CalcPickedStdDev(bool reusePick, std::function<void()> shown)
{
    if (m_view.loop == TuneLoop::Damper) {
        MsgBox(m_p.services.dialogs, QStringLiteral("This feature is not available on damper values."),
               Msg::Information, QStringLiteral("Pick Points"));
        return;
    }
    // Tested before pick mode is switched on; otherwise live statistics would stop with no pick to
    // replace them.
    if (!reusePick && !m_hooks.startPick)
        return; // no graph to pick on
    setPickChecked(true);
    m_hooks.hidePickMarks();
    if (reusePick) {
        pickedStatistics();
        return;
    }
    Clear_Labels();
    // The statistics follow the operator's clicks on the graph, whenever they come.
    m_hooks.startPick([this, shown = std::move(shown)](const PickedSet &set) {
        // The callback holds this controller, so unload() has to end a pick that is still waiting.
        // The set is kept for later loop changes, which evaluate it again.
        m_picked = set;
        pickedStatistics();
        if (shown)
            shown();
    });
}

void TuneController::pickedStatistics()
{
    // Pick mode can be on before any points have come; the labels then stay cleared.
    if (!m_picked)
        return;

    std::vector<double> values;
    const bool fromFile = m_hooks.fileOpen();
    if (!fromFile) {
        if (!m_samples)
            return;
        values = tunestats::PickedFromMemory(*m_samples, m_slot, *m_picked);
        const int start = int(std::lround(m_picked->StartByte));
        // The rounded start is a sample number counted from 1: 0.4 becomes 0 and is left out. The
        // time is read from slot 0 whichever loop is shown, so the bound is that slot's count.
        if (start >= 1 && start <= m_samples->liveCount(0)) {
            m_view.sampleStart = dateTimeText(m_samples->liveTime(0, start));
            m_view.sampleStartVisible = true;
        }
    } else {
        const std::optional<QByteArray> text = m_hooks.viewedLogText();
        // Without a readable log the values stay empty, and the message about too few points
        // follows.
        if (text) {
            const tunestats::LogPick pick = tunestats::PickedFromLog(*text, m_slot, *m_picked);
            values = pick.values;
            if (pick.startTime) {
                m_view.sampleStart = dateTimeText(*pick.startTime);
                m_view.sampleStartVisible = true;
            }
        }
    }
    // Two values or fewer bring the message, but the method goes on, and the labels are set from
    // the short list.
    if (values.size() < 3)
        MsgBox(m_p.services.dialogs,
               QStringLiteral("More than 2 points are required for the Standard Deviation Sample Set"),
               Msg::Information, QStringLiteral("Standard Deviation"));
    m_view.stats = tunestats::Picked(values, m_tolerance[size_t(m_slot)]);
    m_view.ntime = tunestats::PickedSpanLabel(m_picked->xSpan, m_p.state.scale.TimeLine);
}

// Ends what the window started and gives shared state back. The pick goes first, as its callback
// points to this controller.
void TuneController::unload()
{
    // A pick under way is this window's: it ends with it.
    if (m_hooks.endPick)
        m_hooks.endPick();
    m_hooks.hidePickMarks();
    m_view.refreshTimerOn = false;
    // The flag is shared through the acquisition state; a window closed in the middle of an entry
    // would otherwise leave it raised.
    m_p.acq.SetPointEditing = false;
    // The flag is one for both windows: it stays while Current Data still shows the table.
    if (!m_p.formLoaded(form::Setpoints))
        m_p.acq.PollSetPoints = false;
    // The menu entry is released only for a user who holds the right to that window.
    if (m_p.state.user.UserRights[Right::CurrentData])
        m_p.enableMenuItem(menu::cmdsetpoints, true);
}

} // namespace kv
