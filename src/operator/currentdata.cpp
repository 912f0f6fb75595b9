/*
 * Fills the view of current readings, set points and dew point from the shared program state, and
 * turns typed set points into writes. An entry is judged first and yields a write; the caller
 * sends it, then hands the outcome back so that the box, the set point table and the count of
 * pending writes agree again. SetPointEditing, shared through the acquisition state, keeps
 * refreshes from overwriting text still being typed.
 */
#include "operator/currentdata.h"
#include "link/menuitems.h"
#include "link/formnames.h"

#include "acquisition/acquisitionstate.h"
#include "link/commands.h"
#include "link/conversions.h"
#include "link/door.h"
#include "link/linkinterfaces.h"
#include "link/linkmath.h"
#include "link/polllist.h"
#include "link/programstate.h"
#include "link/services.h"
#include "link/unitwrite.h"
#include "link/userrights.h"
#include "platform/pollingoff.h"

namespace kv {

namespace {

// "0.00" for a number; other text unchanged.
constexpr cmd::Loop SetPointLoops[3] = {cmd::Loop::Air, cmd::Loop::Rh, cmd::Loop::Water};
const char *const SetPointLabels[3] = {"Air SP: ", "Rh SP: ", "Water SP: "};

} // namespace

CurrentData::CurrentData(OperatorParts parts) : m_p(std::move(parts)) {}

void CurrentData::open()
{
    const bool may = m_p.state.user.UserRights[Right::ChangeSetPoints];
    m_view.setPointEnabled = {may, may, may};
    m_view.air = m_view.rh = m_view.water = m_view.airOut = m_view.waterOut = m_view.rhOut = QString();
    QString caption = m_p.session().isEmpty() ? QStringLiteral("Current Data") : m_p.session() + QStringLiteral(" Current Data");
    if (m_p.state.unit.CMSupport)
        caption += QStringLiteral(" - ") + m_p.state.unit.ControlMode;
    m_view.caption = caption;
    m_p.acq.PollSetPoints = true;
    refresh();
    // Taken after refresh(), which fills the air box; an air entry left equal to this text sends
    // nothing.
    m_focusText[0] = m_view.setPoint[0];
}

void CurrentData::rightsChanged()
{
    // Only the air box is set here: refresh() derives the other two from the same right and the
    // control mode.
    m_view.setPointEnabled[0] = m_p.state.user.UserRights[Right::ChangeSetPoints];
    refresh();
}

void CurrentData::refresh()
{
    const ProgramState &st = m_p.state;
    const PollList &poll = st.poll;
    QString auxLabel = poll.entries[8].label;
    m_view.auxLabel = RemoveLblTags(auxLabel);
    const auto &pv = st.values.PVValue;
    m_view.aux = pv[8];

    const bool twoTemp = st.unit.ControlMode == cmd::ControlModeName(cmd::ControlModeId::TwoTemperature);
    m_view.rhPaneFilled = twoTemp;
    m_view.waterPaneFilled = !twoTemp;
    const bool fahrenheit = m_p.isFahrenheit();
    m_view.unitAir = m_view.unitWater = fahrenheit ? QStringLiteral("F") : QStringLiteral("C");
    const bool may = st.user.UserRights[Right::ChangeSetPoints];
    // At most one of these two is open for entry: water in two-temperature mode, Rh otherwise.
    m_view.setPointEnabled[1] = may && !twoTemp;
    m_view.setPointEnabled[2] = may && twoTemp;

    m_view.air = FormatDecimalText(pv[0], 1, 2);
    m_view.rh = FormatDecimalText(pv[1], 1, 2);
    m_view.water = FormatDecimalText(pv[2], 1, 2);
    m_view.airOut = FormatDecimalText(pv[3], 1, 2);
    m_view.waterOut = FormatDecimalText(pv[5], 1, 2);
    m_view.rhOut = pv[11].isEmpty() ? QString::fromLatin1(MissingValue) : FormatDecimalText(pv[11], 1, 2);

    // One flag covers all three boxes, so typing in one holds the set points of the others as
    // well; the readings above still update.
    if (!m_p.acq.SetPointEditing) {
        const auto &rows = st.setPoints.loops;
        for (int i = 0; i < 3; ++i) {
            // The box shows a value on its way to the unit; the table still holds the old one
            // until written() is called.
            if (m_writing[size_t(i)] > 0)
                continue;
            const QString &cell = rows[size_t(cmd::SetPointSlot(SetPointLoops[i]))].SetPoint;
            m_view.setPointRead[size_t(i)] = !cell.isEmpty();
            m_view.setPoint[size_t(i)] =
                (cell.isEmpty() && i > 0) ? QString::fromLatin1(MissingValue) : FormatDecimalText(cell, 1, 1);
        }
    }

    // The formula needs air temperature and Rh, so the first two poll entries must be exactly
    // those queries; otherwise pv[0] and pv[1] would be other quantities.
    if (poll.entries[0].command != cmd::QueryLoop(cmd::Loop::Air, cmd::Term::Process) ||
        poll.entries[1].command != cmd::QueryLoop(cmd::Loop::Rh, cmd::Term::Process)) {
        m_view.dewPoint = QString::fromLatin1(MissingValue);
        m_view.dewPointUnit.clear();
        return;
    }
    auto temp = NumericValue(pv[0]);
    const auto rh = NumericValue(pv[1]);
    // Without both readings the dew point keeps what it showed.
    if (!temp || !rh)
        return;
    // DewPoint is fed Celsius, so a reading of 77 F goes in as 25, and the result is turned back
    // to Fahrenheit for display.
    if (fahrenheit)
        temp = FahrenheitToCelsius(*temp);
    const auto dp = DewPoint(*temp, *rh);
    const auto dpValue = dp ? NumericValue(*dp) : std::nullopt;
    if (!dpValue) {
        m_view.dewPoint = QString::fromLatin1(MissingValue);
        m_view.dewPointUnit.clear();
        return;
    }
    m_view.dewPoint = FormatDecimal(fahrenheit ? CelsiusToFahrenheit(*dpValue) : *dpValue, 1, 2);
    m_view.dewPointUnit = fahrenheit ? QStringLiteral("F") : QStringLiteral("C");
}

void CurrentData::boxFocused(SetPointBox box, const QString &text) { m_focusText[size_t(box)] = text; }

void CurrentData::keyTyped() { m_p.acq.SetPointEditing = true; }

void CurrentData::entryDropped() { m_p.acq.SetPointEditing = false; }

// Nullopt means the entry was refused. A result with an empty command means there is nothing to
// send; it was not counted as pending, so it must not reach written() or writeDropped().
std::optional<SetPointWrite> CurrentData::entry(SetPointBox box, const QString &text)
{
    if (m_closed)
        return std::nullopt; // a set point still being typed at closing is not sent
    const auto i = static_cast<size_t>(box);
    const QString old = m_p.state.setPoints.loops[size_t(cmd::SetPointSlot(SetPointLoops[i]))].SetPoint;
    m_p.acq.SetPointEditing = false;

    const bool temperature = box != SetPointBox::Rh;
    const auto typed = NumericValue(text);
    std::optional<double> toSend = typed;
    if (temperature && m_p.isFahrenheit()) {
        if (!typed)
            return std::nullopt;
        // With Fahrenheit shown, a typed 77 is checked and sent as 25, while the box and the audit
        // entry keep 77.
        toSend = FahrenheitToCelsius(*typed);
    }
    // Checked in Celsius: the limits are the unit's own.
    if (!typed || !toSend || !IsValidLimit(PlainNumberText(*toSend))) {
        m_view.setPoint[i] = FormatDecimalText(old, 1, 1);
        return std::nullopt;
    }
    SetPointWrite w;
    w.box = box;
    w.shown = FormatDecimal(*typed, 1, 1);
    m_view.setPoint[i] = w.shown;
    if (w.shown == m_focusText[i])
        return w;
    w.command = cmd::WriteLoop(SetPointLoops[i], cmd::Term::SetPoint, *toSend);
    if (w.command.isEmpty()) {
        m_view.setPoint[i] = FormatDecimalText(old, 1, 1);
        return w;
    }
    w.auditEntry = QString::fromLatin1(SetPointLabels[i]) + old + QStringLiteral("-->") + w.shown;
    // The box holds the value on its way: the same entry given again (Enter, then leaving the box)
    // sends nothing more.
    m_focusText[i] = w.shown;
    // A count rather than a flag, since a second entry for the same box may start before the first
    // is answered. Each counted entry needs exactly one written() or writeDropped(), or refresh()
    // skips the box for good.
    ++m_writing[i];
    return w;
}

void CurrentData::written(const SetPointWrite &w, WriteOutcome outcome, const std::optional<QString> &unitValue)
{
    const auto i = static_cast<size_t>(w.box);
    --m_writing[i];
    SetPointEntry &row = m_p.state.setPoints.loops[size_t(cmd::SetPointSlot(SetPointLoops[i]))];
    if (outcome == WriteOutcome::Confirmed) {
        // Stored in the table at once, so the next refresh() shows the new value without waiting
        // for a poll.
        row.SetPoint = w.shown;
    } else {
        ShowUnitValueAgain(row.SetPoint, [&] { return unitValue; });
        m_view.setPoint[i] = FormatDecimalText(row.SetPoint, 1, 1);
    }
    // After an unconfirmed write the comparison text goes back to the value now displayed, so
    // typing the same set point again differs from it and is sent again.
    m_focusText[i] = outcome == WriteOutcome::Confirmed ? w.shown : m_view.setPoint[i];
}

void CurrentData::writeDropped(const SetPointWrite &w) { --m_writing[static_cast<size_t>(w.box)]; }

// Works only from its arguments; channel and ls are references and must outlive the wait. An
// unanswered query or a non-numeric reply gives nullopt.
QCoro::Task<std::optional<QString>> CurrentData::readUnitSetPoint(CommandChannel &channel, const LinkState &ls,
                                                                  Door door, SetPointBox box)
{
    const Sent got =
        co_await through(channel, ls, door, cmd::QueryLoop(SetPointLoops[static_cast<size_t>(box)], cmd::Term::SetPoint));
    const QString reply = got.value.trimmed();
    co_return got.answered && IsNumericText(reply) ? std::optional<QString>(reply) : std::nullopt;
}

void CurrentData::commit(SetPointBox box, const QString &text)
{
    const std::optional<SetPointWrite> w = entry(box, text);
    if (!w)
        return;
    // Lives to the end of the function, so it spans both the write and the read-back after an
    // unconfirmed one.
    PollingOff pause(m_p.services.timer1, PollingOff::StartAtEnd);
    if (w->command.isEmpty())
        return;
    UnitWrite unit(m_p.channel, m_p.audit, m_p.services.dialogs, m_p.state.link, QStringLiteral("Current Data"));
    const WriteOutcome outcome = unit.write(w->command, w->auditEntry);
    written(*w, outcome,
            outcome == WriteOutcome::Confirmed
                ? std::nullopt
                : completedNow(readUnitSetPoint(m_p.channel, m_p.state.link, Door::Bridge, box)));
}

void CurrentData::close()
{
    m_closed = true;
    // The flag is one for both windows: it stays while the Tune window still shows the table.
    if (!m_p.formLoaded(form::Tune))
        m_p.acq.PollSetPoints = false;
    m_p.acq.SetPointEditing = false;
    if (m_p.state.user.UserRights[Right::Tune])
        m_p.enableMenuItem(menu::cmdtune, true);
}

} // namespace kv
