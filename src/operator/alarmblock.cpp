/*
 * Reads the unit's alarm settings, shows them and writes single changes back. A change passes
 * through three steps: an entry function updates the view and describes the request in an
 * AlarmEntry, ask() carries it out over the link, and answered() brings the view in line with the
 * result. The members keep what the unit is known to hold apart from what is shown, and count the
 * writes under way, so that a read does not overwrite a choice still on its way. An entry that
 * gets no answer must go to answerDropped() instead. Box and delay values are written only after a
 * whole block has been read.
 */
#include "operator/alarmblock.h"
#include "link/unitwrite.h"

#include "acquisition/acquisitionstate.h"
#include "link/commands.h"
#include "link/conversions.h"
#include "link/door.h"
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "link/linkinterfaces.h"
#include "link/memorymap.h"
#include "link/programstate.h"
#include "link/services.h"
#include "platform/eventpump.h"
#include "platform/pollingoff.h"

#include <QRegularExpression>
#include <cmath>

namespace kv {

namespace alarmcodec {

// Gives the value in hundredths as a 16-bit word, negatives in two's complement: "12.50" becomes
// 1250 and "-30.00" becomes 65536 - 3000 = 62536. Text without exactly two decimals, or a number
// too large for the word, gives an empty string, which entry() takes as "do not write".
QString ValueToHexWord(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^(-?)(\\d+)\\.(\\d\\d)$"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return {};
    bool ok = false;
    const qint64 digits = (m.captured(2) + m.captured(3)).toLongLong(&ok);
    if (!ok)
        return {};
    qint64 word = digits;
    // Without the test for zero, "-0.00" would become 65536 and be refused as out of range.
    if (!m.captured(1).isEmpty() && digits != 0)
        word = 65536 - digits;
    if (word < 0 || word > 65535)
        return {};
    return mem::encodeHexWord(static_cast<quint16>(word));
}

// Reverse of ValueToHexWord(). Under the sign rule a word above 10000 is a negative value: 62536
// becomes -3000 hundredths, which is -30. Without the rule the same word reads as 625.36.
QString ShownValue(quint16 word, bool signRule)
{
    int hundredths = word;
    if (signRule && word > 10000)
        hundredths -= 65536;
    return FormatDecimal(hundredths / 100.0, 2, 2);
}

// Dresses a number of seconds as a two-decimal text so that ValueToHexWord() can encode it: 90
// becomes "0090", then "00.90", and removing the point again yields the word 90. The text is no
// clock time.
QString GetAlarmTimeText(int seconds)
{
    QString s = ZeroPad(QString::number(seconds), 4);
    s.insert(s.size() - 2, QLatin1Char('.'));
    return s;
}

// The box's enum value is the index, so the table must keep the order of AlarmBox.
QString AddressOf(AlarmBox box)
{
    static const char *const addresses[AlarmBoxCount] = {mem::AirDeviation, mem::Ch2Deviation, "207B",
                                                         mem::AirUpperLimit, mem::AirLowerLimit, mem::Ch2UpperLimit,
                                                         mem::Ch2LowerLimit, "207C", "207D"};
    return QString::fromLatin1(addresses[static_cast<int>(box)]);
}

// Words of these four boxes may stand for negative values; the deviations and the Ch2 limits are
// shown as they are, however large.
bool HasSignRule(AlarmBox box)
{
    return box == AlarmBox::AirUpperLimit || box == AlarmBox::AirLowerLimit || box == AlarmBox::WaterUpperLimit ||
           box == AlarmBox::WaterLowerLimit;
}

// Brings typed text to two decimals within the box's range, or gives nullopt when it is no number.
// Clamps that follow format() put in texts that already have two decimals, since ValueToHexWord()
// accepts nothing else; a plain "0" is put in only before format(). AirLowerLimit has no upper
// clamp here and AirUpperLimit no lower one.
std::optional<QString> NormaliseBox(AlarmBox box, const QString &text)
{
    QString t = text.trimmed();
    const auto number = [](const QString &s) { return NumericValue(s); };
    const auto format = [&](QString &s) {
        const auto v = number(s);
        if (!v)
            return false;
        s = FormatDecimal(*v, 1, 2);
        return !s.isEmpty();
    };
    const auto above = [&](QString &s, double limit, const char *with) {
        // Text that does not parse is left as it is by both clamps; refusing it is the work of
        // format().
        if (const auto v = number(s); v && *v > limit)
            s = QString::fromLatin1(with);
    };
    const auto below = [&](QString &s, double limit, const char *with) {
        if (const auto v = number(s); v && *v < limit)
            s = QString::fromLatin1(with);
    };
    switch (box) {
    case AlarmBox::AirDeviation:
    case AlarmBox::Ch2Deviation:
        if (!format(t))
            return std::nullopt;
        above(t, 99.99, "99.99");
        below(t, 0, "00.00");
        break;
    case AlarmBox::WaterDeviation:
        if (t.isEmpty())
            t = QStringLiteral("0");
        below(t, 0, "0");
        if (!format(t))
            return std::nullopt;
        above(t, 99.99, "99.99");
        break;
    case AlarmBox::AirUpperLimit:
        if (t.isEmpty())
            t = QStringLiteral("85.00");
        if (!format(t))
            return std::nullopt;
        above(t, 99.99, "99.99");
        break;
    case AlarmBox::AirLowerLimit:
        if (t.isEmpty())
            t = QStringLiteral("00.00");
        if (!format(t))
            return std::nullopt;
        below(t, -30, "-30.00");
        break;
    case AlarmBox::Ch2LowerLimit:
        if (t.isEmpty())
            t = QStringLiteral("00.00");
        if (!format(t))
            return std::nullopt;
        below(t, 0, "00.00");
        break;
    case AlarmBox::Ch2UpperLimit:
    case AlarmBox::WaterUpperLimit:
    case AlarmBox::WaterLowerLimit:
        // An empty box ends at the top of the range: "100" is formatted and then clamped to
        // "99.99".
        if (t.isEmpty())
            t = QStringLiteral("100");
        below(t, 0, "0");
        if (!format(t))
            return std::nullopt;
        above(t, 99.99, "99.99");
        break;
    }
    return t;
}

} // namespace alarmcodec

namespace {

// Indexed by AlarmOption. optionEntry() casts an AlarmChannel to that type, so the channels must
// keep the order of the first three options.
constexpr quint8 OptionBits[AlarmOptionCount] = {mem::OptAirLimits, mem::OptCh2Limits, mem::OptWaterLimits,
                                                 mem::OptAlarmsEnabled};

// A box without a label gives null, and entry() then leaves the audit text empty.
const char *auditLabelOf(AlarmBox box)
{
    switch (box) {
    case AlarmBox::AirDeviation: return "Air Alarm Deviation: ";
    case AlarmBox::Ch2Deviation: return "Ch2 Alarm Deviation: ";
    case AlarmBox::AirUpperLimit: return "Air Alarm UL: ";
    case AlarmBox::AirLowerLimit: return "Air Alarm LL: ";
    case AlarmBox::Ch2UpperLimit: return "Ch2 Alarm UL: ";
    case AlarmBox::Ch2LowerLimit: return "Ch2 Alarm LL: ";
    default: return nullptr;
    }
}

// The other box of a limit pair, and whether `box` is the upper one.
std::optional<std::pair<AlarmBox, bool>> limitPairOf(AlarmBox box)
{
    switch (box) {
    case AlarmBox::AirUpperLimit: return std::pair{AlarmBox::AirLowerLimit, true};
    case AlarmBox::AirLowerLimit: return std::pair{AlarmBox::AirUpperLimit, false};
    case AlarmBox::Ch2UpperLimit: return std::pair{AlarmBox::Ch2LowerLimit, true};
    case AlarmBox::Ch2LowerLimit: return std::pair{AlarmBox::Ch2UpperLimit, false};
    case AlarmBox::WaterUpperLimit: return std::pair{AlarmBox::WaterLowerLimit, true};
    case AlarmBox::WaterLowerLimit: return std::pair{AlarmBox::WaterUpperLimit, false};
    default: return std::nullopt;
    }
}

} // namespace

AlarmSettings::AlarmSettings(OperatorParts parts, std::function<QString()> alarmCondition)
    : m_p(std::move(parts)), m_alarmCondition(std::move(alarmCondition))
{
}

// Reads and shows the whole block before it returns. The inner scope ends the polling pause before
// takeBlock() runs, because that may open a message box.
bool AlarmSettings::ReadAlarmSettings()
{
    std::optional<AlarmBlockRead> block;
    {
        PollingOff pause(m_p.services.timer1, PollingOff::StartAtEnd);
        block = completedNow(readBlock(m_p.channel, m_p.state.link, Door::Bridge));
    }
    return takeBlock(block);
}

// Reads the option byte, then the boxes in enum order, then the delay. The first answer that
// cannot be decoded ends the read with nullopt, so the caller gets a complete block or none.
QCoro::Task<std::optional<AlarmBlockRead>> AlarmSettings::readBlock(CommandChannel &channel, const LinkState &ls,
                                                                     Door door)
{
    // The address is held by reference while the coroutine waits, so each call must be awaited in
    // the expression that creates the string.
    const auto word = [&](const QString &address) -> QCoro::Task<QString> {
        co_return (co_await through(channel, ls, door, cmd::QueryPanelWord(address))).value;
    };
    AlarmBlockRead block;
    const auto options = mem::decodeHexByte(co_await word(QString::fromLatin1(mem::OPTIONS)));
    if (!options)
        co_return std::nullopt;
    block.options = *options;
    for (int i = 0; i < AlarmBoxCount; ++i) {
        const auto w = mem::decodeHexWord(co_await word(alarmcodec::AddressOf(static_cast<AlarmBox>(i))));
        if (!w)
            co_return std::nullopt;
        block.words[size_t(i)] = *w;
    }
    const auto delay = mem::decodeHexWord(co_await word(QString::fromLatin1(mem::AlarmTime)));
    if (!delay)
        co_return std::nullopt;
    block.delay = *delay;
    co_return block;
}

bool AlarmSettings::takeBlock(const std::optional<AlarmBlockRead> &block)
{
    // Cleared first, so that after a failed read entry() and delayEntry() ask for another read
    // instead of writing. The texts shown before stay in the view.
    m_blockRead = false;
    m_view.ch2Label = QStringLiteral("RH");
    if (block) {
        // A read only shows what the unit holds: writing the byte back as it was read changes
        // nothing in the unit, yet each write-back could fail and speak, and "=AT" would reset the
        // unit's alarms without anyone asking.
        for (int k = 0; k < AlarmOptionCount; ++k) {
            // What the unit holds is noted even while a write is under way, as answered() falls
            // back on it when that write fails.
            m_unitOption[size_t(k)] = (block->options & OptionBits[k]) != 0;
            // A setting whose write is under way shows the choice on its way.
            if (m_optionWriting[size_t(k)] == 0)
                shown(AlarmOption(k)) = m_unitOption[size_t(k)];
        }
        m_view.optionKnown = {true, true, true};
        for (int i = 0; i < AlarmBoxCount; ++i) {
            const auto box = static_cast<AlarmBox>(i);
            m_unitText[size_t(i)] = alarmcodec::ShownValue(block->words[size_t(i)], alarmcodec::HasSignRule(box));
            // A box whose write is under way shows the value on its way, not the one it replaces.
            if (m_writing[size_t(i)] == 0)
                m_view.text[size_t(i)] = m_unitText[size_t(i)];
        }
        const int t = block->delay;
        // The word counts seconds: 65535 is split into 18 h, 12 min and 15 s.
        m_unitDelay = {ZeroPad(QString::number(t / 3600), 2), ZeroPad(QString::number(t % 3600 / 60), 2),
                       ZeroPad(QString::number(t % 60), 2)};
        if (m_delayWriting == 0)
            m_view.delay = m_unitDelay;
        m_blockRead = true;
        UpdateAlarmIndicator();
    }
    m_view.reading = false;
    if (!block)
        MsgBox(m_p.services.dialogs,
               QStringLiteral("The alarm settings could not be read from the Tavik. Nothing will be written "
                              "until they are read."),
               Msg::Information, QStringLiteral("Alarms"));
    return m_blockRead;
}

// The entries are written with the change, once the unit confirmed it.
void AlarmSettings::optionPressed(AlarmChannel, bool) {}

void AlarmSettings::enablePressed() {}

void AlarmSettings::chooseOption(AlarmChannel channel, bool limits) { carryOutNow(optionEntry(channel, limits)); }

void AlarmSettings::setAlarmsEnabled(bool on) { carryOutNow(enableEntry(on)); }

// Gives a reference into m_view, so callers can set the control through it as well as read it.
// Enabled has a field of its own; the other options index the limits.
bool &AlarmSettings::shown(AlarmOption o)
{
    return o == AlarmOption::Enabled ? m_view.alarmsEnabled : m_view.limits[static_cast<size_t>(o)];
}

AlarmEntry AlarmSettings::optionEntry(AlarmChannel channel, bool limits)
{
    const auto ch = static_cast<size_t>(channel);
    // The view changes before anything is sent; answered() sets it back if the unit does not take
    // the change. For a channel other than Air and Ch2 the audit text stays empty.
    m_view.optionKnown[ch] = true;
    m_view.limits[ch] = limits;
    QString entry;
    if (channel == AlarmChannel::Air)
        entry = limits ? QStringLiteral("Air Alarm Limits selected.") : QStringLiteral("Air Alarm Deviation selected.");
    else if (channel == AlarmChannel::Ch2)
        entry = limits ? QStringLiteral("Ch2 Alarm Limits selected.") : QStringLiteral("Ch2 Alarm Deviation chosen.");
    return optionsEntry(static_cast<AlarmOption>(ch), entry);
}

AlarmEntry AlarmSettings::enableEntry(bool on)
{
    m_view.alarmsEnabled = on;
    return optionsEntry(AlarmOption::Enabled, on ? QStringLiteral("Alarms enabled.") : QStringLiteral("Alarms disabled."));
}

// All options share one byte in the unit. The entry therefore carries the changed option and also
// each one whose write is still under way: if Air is on its way when Ch2 changes, the second entry
// holds both bits and cannot put Air's earlier state back. Each option in the mask has its count
// raised here, and answerDropped() lowers the counts by the same mask.
AlarmEntry AlarmSettings::optionsEntry(AlarmOption changed, const QString &auditEntry)
{
    AlarmEntry e;
    e.actor = m_p.audit.actor();
    e.asks = AlarmEntry::Asks::Options;
    e.auditEntry = auditEntry;
    for (int k = 0; k < AlarmOptionCount; ++k) {
        if (AlarmOption(k) != changed && m_optionWriting[size_t(k)] == 0)
            continue;
        e.mask |= OptionBits[k];
        if (shown(AlarmOption(k)))
            e.bits |= OptionBits[k];
        ++m_optionWriting[size_t(k)];
    }
    // Whichever write clears the enable bit resets the unit's alarms first (`alarmsOff`).
    return e;
}

// Kept as the old value for the "old-->new" part of the audit text.
void AlarmSettings::boxFocused(AlarmBox box, const QString &text) { m_focusText[size_t(box)] = text; }

AlarmEntry AlarmSettings::entry(AlarmBox box, const QString &text)
{
    const auto i = static_cast<size_t>(box);
    AlarmEntry e;
    e.actor = m_p.audit.actor();
    e.box = box;
    m_view.text[i] = text;
    std::optional<QString> t = alarmcodec::NormaliseBox(box, text);
    // Until the block has been read whole, a box may hold no panel value: write nothing.
    if (!t || !m_blockRead) {
        // The read that follows also replaces the refused text with the unit's value, unless a
        // write of this box is under way.
        e.asks = AlarmEntry::Asks::ReadBlock;
        return e;
    }
    m_view.text[i] = *t;
    if (const auto pair = limitPairOf(box)) {
        const auto [other, isUpper] = *pair;
        const QString otherText = m_view.text[size_t(other)];
        const auto mine = NumericValue(*t);
        const auto theirs = NumericValue(otherText);
        if (!mine || !theirs) {
            e.asks = AlarmEntry::Asks::ReadBlock;
            return e;
        }
        const double upper = isUpper ? *mine : *theirs;
        const double lower = isUpper ? *theirs : *mine;
        if (lower > upper) {
            MsgBox(m_p.services.dialogs,
                   isUpper ? QStringLiteral("Upper limit may not be less than lower limit.")
                           : QStringLiteral("Lower limit may not be greater than upper limit."),
                   Msg::Information, QStringLiteral("Alarm Limits"));
            // The refused limit takes the value of its partner, so the two become equal, which the
            // strict comparison above allows. With a lower limit of 20.00, an upper limit typed as
            // 10.00 becomes 20.00 and goes on to be written. For the water pair the entry ends
            // here without a write.
            t = otherText;
            m_view.text[i] = otherText;
            if (box == AlarmBox::WaterUpperLimit || box == AlarmBox::WaterLowerLimit)
                return e;
        }
    }
    e.hex = alarmcodec::ValueToHexWord(*t);
    if (e.hex.isEmpty()) {
        e.asks = AlarmEntry::Asks::ReadBlock;
        return e;
    }
    e.asks = AlarmEntry::Asks::Write;
    e.address = alarmcodec::AddressOf(box);
    e.command = cmd::WritePanelWord(e.address, e.hex);
    // Kept with the entry, because by the time the answer comes the box may show a later text.
    e.shown = *t;
    if (const char *label = auditLabelOf(box))
        e.auditEntry = QString::fromLatin1(label) + m_focusText[i] + QStringLiteral("-->") + *t;
    // The value on its way is the old value of the next entry typed into the box.
    m_focusText[i] = *t;
    ++m_writing[i];
    return e;
}

AlarmEntry AlarmSettings::delayEntry(DelayBox which, const std::array<QString, 3> &texts)
{
    AlarmEntry e;
    e.actor = m_p.audit.actor();
    std::array<int, 3> parts{};
    for (size_t k = 0; k < 3; ++k) {
        const auto v = NumericValue(texts[k]);
        // The bound is checked before the conversion, as lround() has no usable result for huge or
        // non-finite values. 1e6 hours still make 3.6e9 seconds, more than an int holds, hence the
        // 64-bit total below.
        if (!v || !std::isfinite(*v) || std::fabs(*v) > 1e6) {
            e.asks = AlarmEntry::Asks::ReadBlock;
            return e;
        }
        parts[k] = static_cast<int>(std::lround(*v));
        m_view.delay[k] = texts[k];
    }
    const auto w = static_cast<size_t>(which);
    m_view.delay[w] = ZeroPad(QString::number(parts[w]), 2);
    const qint64 total = qint64(parts[0]) * 3600 + qint64(parts[1]) * 60 + parts[2];
    // A delay of zero is not written. Hours and minutes may stand at zero while the seconds are
    // still to be typed; only an entry from the seconds box fetches the unit's seconds again.
    if (total == 0) {
        if (which == DelayBox::Second)
            e.asks = AlarmEntry::Asks::ReadSeconds;
        return e;
    }
    // The message is for a total out of range; when only the block is unread, the new read is
    // asked for without one.
    if (total < 0 || total > 65535 || !m_blockRead) {
        if (total < 0 || total > 65535)
            MsgBox(m_p.services.dialogs, QStringLiteral("The alarm delay must lie between 00:00:01 and 18:12:15."),
                   Msg::Information, QStringLiteral("Alarms"));
        e.asks = AlarmEntry::Asks::ReadBlock;
        return e;
    }
    e.asks = AlarmEntry::Asks::Write;
    e.address = QString::fromLatin1(mem::AlarmTime);
    // One hour, one minute and 30 seconds make 3690, which passes as "36.90" and is encoded as the
    // word 3690.
    e.hex = alarmcodec::ValueToHexWord(alarmcodec::GetAlarmTimeText(int(total)));
    e.command = cmd::WritePanelWord(e.address, e.hex);
    e.delay = m_view.delay;
    ++m_delayWriting;
    return e;
}

// Carries out one entry and returns what came of it, without using or changing any member; the
// result reaches the view only through answered(). Parts and entry are taken by value, so the
// coroutine keeps its own copies across the waits. stands() is asked after a failed box write: if
// it says no, the box is not read again.
QCoro::Task<AlarmAnswer> AlarmSettings::ask(OperatorParts p, Door door, AlarmEntry e, std::function<bool()> stands)
{
    const auto word = [&](const QString &address) -> QCoro::Task<std::optional<quint16>> {
        const Sent got = co_await through(p.channel, p.state.link, door, cmd::QueryPanelWord(address));
        co_return got.answered ? mem::decodeHexWord(got.value) : std::nullopt;
    };
    AlarmAnswer a;
    switch (e.asks) {
    case AlarmEntry::Asks::Nothing:
        break;
    case AlarmEntry::Asks::Options: {
        const QString addr = QString::fromLatin1(mem::OPTIONS);
        // The byte is read right before it is written, so that the bits outside the entry's mask
        // go back as the unit holds them now and not as an earlier read showed them.
        const Sent got = co_await through(p.channel, p.state.link, door, cmd::QueryPanelWord(addr));
        a.options = got.answered ? mem::decodeHexByte(got.value) : std::nullopt;
        UnitWrite unit(p.channel, p.audit, p.services.dialogs, p.state.link, QStringLiteral("Alarms"));
        unit.recordUnder(e.actor);
        // Awaited, what is told waits for a turn of the windows' own work: the answer may have
        // come inside another exchange's wait.
        if (!a.options) {
            a.outcome = WriteOutcome::ReadIncomplete;
            if (door == Door::Awaited)
                co_await EventPump::OwnTurn{};
            // A guessed byte written back would change the other alarm and lock bits.
            MsgBox(p.services.dialogs,
                   QStringLiteral("The Tavik did not return the contents of address ") + addr +
                       QStringLiteral(". The setting was not changed."),
                   Msg::Information, QStringLiteral("Alarms"));
            break;
        }
        // Starting value for an entry that needs no reset. If the reset is sent and not confirmed,
        // the option byte is not written.
        a.outcome = WriteOutcome::Confirmed;
        if (e.alarmsOff())
            a.outcome = co_await unit.send(door, cmd::AlarmsOff(), WriteCheck::answered());
        if (a.outcome != WriteOutcome::Confirmed) {
            if (door == Door::Awaited)
                co_await EventPump::OwnTurn{};
            unit.tell(a.outcome);
            break;
        }
        // Sets the wanted bits, then clears the unwanted ones, both within the mask. With a byte
        // of 6, a mask of 3 and bits of 1, setting 1 gives 7 and clearing 2 gives 5; the bit of
        // value 4 lies outside the mask and stays.
        const quint8 byte = mem::withBits(mem::withBits(*a.options, e.mask & e.bits, true), e.mask & ~e.bits, false);
        const QString hex = mem::encodeHexByte(byte);
        const WriteCheck check = WriteCheck::echo(hex);
        a.outcome = co_await unit.write(door, cmd::WritePanelWord(addr, hex), e.auditEntry, check);
        break;
    }
    case AlarmEntry::Asks::ReadBlock:
        a.block = co_await readBlock(p.channel, p.state.link, door);
        break;
    case AlarmEntry::Asks::ReadSeconds:
        a.word = co_await word(QString::fromLatin1(mem::AlarmTime));
        break;
    case AlarmEntry::Asks::Write: {
        UnitWrite unit(p.channel, p.audit, p.services.dialogs, p.state.link, QStringLiteral("Alarms"));
        // The entry the window's close gave may go out after its person logged out.
        unit.recordUnder(e.actor);
        const WriteCheck check = WriteCheck::echo(e.hex);
        a.outcome = co_await unit.write(door, e.command, e.auditEntry, check);
        // A box's write may have landed though its answer did not come back whole: the unit is asked.
        if (a.outcome != WriteOutcome::Confirmed && e.box && stands())
            a.word = co_await word(e.address);
        break;
    }
    }
    co_return a;
}

// Brings the members in line with the outcome of ask(). Each entry that raised a count must come
// here or to answerDropped() once, not to both, since this function calls the other itself.
void AlarmSettings::answered(const AlarmEntry &e, const AlarmAnswer &a)
{
    switch (e.asks) {
    case AlarmEntry::Asks::Nothing:
        return;
    case AlarmEntry::Asks::ReadBlock:
        takeBlock(a.block);
        return;
    case AlarmEntry::Asks::ReadSeconds:
        if (a.word)
            m_view.delay[2] = ZeroPad(QString::number(*a.word % 60), 2);
        return;
    case AlarmEntry::Asks::Options:
        // This write must leave the counts first: a count still above zero below then means that a
        // later choice is on its way.
        answerDropped(e);
        for (int k = 0; k < AlarmOptionCount; ++k) {
            if (!(e.mask & OptionBits[k]))
                continue;
            // Not taken: the unit holds the byte as read, or as last known when none came.
            if (a.outcome == WriteOutcome::Confirmed)
                m_unitOption[size_t(k)] = (e.bits & OptionBits[k]) != 0;
            else if (a.options)
                m_unitOption[size_t(k)] = (*a.options & OptionBits[k]) != 0;
            // A later choice still on its way keeps the control.
            if (m_optionWriting[size_t(k)] == 0)
                shown(AlarmOption(k)) = m_unitOption[size_t(k)];
        }
        return;
    case AlarmEntry::Asks::Write:
        break;
    }
    // Lowered before the outcome is looked at, so a failed write does not keep later reads from
    // refreshing the box or the delay.
    answerDropped(e);
    if (!e.box) {
        // The delay is one word shown in three boxes, so a failed write puts all three back to the
        // last known values.
        if (a.outcome == WriteOutcome::Confirmed)
            m_unitDelay = e.delay;
        else
            m_view.delay = m_unitDelay;
        return;
    }
    const auto i = static_cast<size_t>(*e.box);
    if (a.outcome == WriteOutcome::Confirmed) {
        // The view is left alone, as it may already show a newer text than the one just confirmed.
        m_unitText[i] = e.shown;
        return;
    }
    const AlarmBox box = *e.box;
    // The word that ask() read after the failed write, if there is one, is offered as the unit's
    // present value.
    ShowUnitValueAgain(m_unitText[i], [&]() -> std::optional<QString> {
        return a.word ? std::optional<QString>(alarmcodec::ShownValue(*a.word, alarmcodec::HasSignRule(box)))
                      : std::nullopt;
    });
    m_view.text[i] = m_unitText[i];
    // The next audit text must name the unit's value as the old one, not the value that failed to
    // arrive.
    m_focusText[i] = m_unitText[i];
}

// Takes back the counts raised when the entry was made. If an entry were lost without this call,
// its count would stay above zero and takeBlock() would no longer refresh that control. Entries
// that only read raised no count.
void AlarmSettings::answerDropped(const AlarmEntry &e)
{
    if (e.asks == AlarmEntry::Asks::Options) {
        for (int k = 0; k < AlarmOptionCount; ++k)
            if (e.mask & OptionBits[k])
                --m_optionWriting[size_t(k)];
        return;
    }
    if (e.asks != AlarmEntry::Asks::Write)
        return;
    if (e.box)
        --m_writing[static_cast<size_t>(*e.box)];
    else
        --m_delayWriting;
}

// Direct route for callers that wait for the result: asks, then applies the answer. stands() is
// constantly true here, and the polling pause ends before answered() runs, which may open a
// message box.
void AlarmSettings::carryOutNow(const AlarmEntry &e)
{
    if (e.asks == AlarmEntry::Asks::Nothing)
        return;
    AlarmAnswer a;
    {
        PollingOff pause(m_p.services.timer1, PollingOff::StartAtEnd);
        a = completedNow(ask(m_p, Door::Bridge, e, [] { return true; }));
    }
    answered(e, a);
}

void AlarmSettings::commitBox(AlarmBox box, const QString &text) { carryOutNow(entry(box, text)); }

void AlarmSettings::commitDelay(DelayBox which, const std::array<QString, 3> &texts)
{
    carryOutNow(delayEntry(which, texts));
}

void AlarmSettings::UpdateAlarmIndicator(bool fromTimer)
{
    // A call from the timer gives way while the link is taken; the indicator keeps its last state
    // until a later call.
    if (fromTimer && EventPump::linkTaken())
        return;
    PollingOff pause(m_p.services.timer1, PollingOff::StartAtEnd);
    const auto status = static_cast<qint64>(HexToNumber(m_p.state.StatusWord));
    // An alarm is shown when the lowest bit of the status word is set or the board link is lost.
    const bool alarm = (status & 0x1) != 0 || m_p.acq.BoardLinkLost;
    if (alarm) {
        // The old fill is tested before it is overwritten, so the conditions are fetched only on
        // the change from normal to active. While the alarm lasts the list stays as it was, even
        // if further conditions join it.
        if (m_view.fill == AlarmNormalFill)
            ShowAlarmConditions();
        m_view.fill = AlarmActiveFill;
    } else {
        m_view.fill = AlarmNormalFill;
        m_view.conditions = QStringList{QStringLiteral("No Alarms")};
    }
}

// Splits the comma-separated text into one trimmed line per condition: "A, B" gives "A" and "B".
// With no callback or a blank text, the three-line notice about the manual reset is shown instead.
void AlarmSettings::ShowAlarmConditions()
{
    const QString text = m_alarmCondition ? m_alarmCondition() : QString();
    m_view.conditions.clear();
    if (text.trimmed().isEmpty()) {
        m_view.conditions = QStringList{QStringLiteral("Alarms must be "), QStringLiteral("reset manually "),
                                        QStringLiteral("at the Tavik.")};
        return;
    }
    for (const QString &item : text.split(QLatin1Char(',')))
        m_view.conditions << item.trimmed();
}

} // namespace kv
