#pragma once
// The panel's alarm block (alarm enable, limits-or-deviation per channel, limits, deviations and
// the alarm delay) and the Alarms window's logic over it. The window only shows AlarmView and
// forwards the operator's actions here.
#include "link/memorymap.h"
#include "link/unitwrite.h"
#include "operator/operatorparts.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

namespace kv {

enum class Door;
struct LinkState;

enum class AlarmChannel { Air = 0, Ch2 = 1, Water = 2 };
enum class AlarmBox {
    AirDeviation = 0, Ch2Deviation, WaterDeviation,
    AirUpperLimit, AirLowerLimit, Ch2UpperLimit, Ch2LowerLimit, WaterUpperLimit, WaterLowerLimit
};
inline constexpr int AlarmBoxCount = 9;
enum class DelayBox { Hour = 0, Minute = 1, Second = 2 };

// Encodings of the block's values.
namespace alarmcodec {
// The 4 hex digits of a value with exactly two decimals ("20.00" -> "07D0", "-2.50" -> "FF06");
// "" when the text is not of that form or does not fit a 16-bit word.
QString ValueToHexWord(const QString &text);
// A word read from the panel as shown: hundredths with two decimals and at least two integer
// digits; with the sign rule a word above 10000 counts as negative (word - 65536).
QString ShownValue(quint16 word, bool signRule);
// Seconds with at least four digits and a point before the last two ("0090" -> "00.90").
QString GetAlarmTimeText(int seconds);
// A committed box's text as its row normalises it; nullopt when it is no number.
std::optional<QString> NormaliseBox(AlarmBox box, const QString &text);
QString AddressOf(AlarmBox box);
bool HasSignRule(AlarmBox box);
} // namespace alarmcodec

inline constexpr quint32 AlarmNormalFill = 0x808080; // BGR
inline constexpr quint32 AlarmActiveFill = 0x8080FF;

struct AlarmView {
    std::array<bool, 3> limits{};     // per channel: the "Limits" option is chosen
    std::array<bool, 3> optionKnown{}; // an option of the channel is chosen at all
    bool alarmsEnabled = false;
    std::array<QString, AlarmBoxCount> text;
    std::array<QString, 3> delay; // hours, minutes, seconds
    bool reading = true;          // the block has not been read yet: the boxes say so
    QString ch2Label = QStringLiteral("WATER");
    quint32 fill = AlarmNormalFill;
    QStringList conditions;
};

// The block as the unit holds it, read whole.
struct AlarmBlockRead {
    quint8 options = 0;
    std::array<quint16, AlarmBoxCount> words{};
    quint16 delay = 0; // seconds
};

// The options byte's settings the window shows: a channel's "Limits" option, or the enable box.
enum class AlarmOption { Air = 0, Ch2 = 1, Water = 2, Enabled = 3 };
inline constexpr int AlarmOptionCount = 4;

// An entry of the Alarms window (a limit, a deviation, the delay, an option, the enable box)
// judged as the window showed it when it was given: what it asks of the unit.
struct AlarmEntry {
    enum class Asks {
        Nothing,
        Write,       // the word, checked by its echo
        ReadBlock,   // no value the unit can take, or the block not read whole yet: read it again
        ReadSeconds, // a zero delay left in the seconds box: the panel's seconds shown again
        Options      // the options byte read, its bits in `mask` set to `bits`, written back
    };
    Asks asks = Asks::Nothing;
    std::optional<AlarmBox> box; // the box written; none: the delay
    QString address, hex, command, auditEntry;
    QString shown;                 // the box's value on its way
    std::array<QString, 3> delay;  // the delay on its way
    std::optional<QString> actor;  // who gave it: recorded under them, whenever the answer comes
    // Options: the setting changed, and with it those whose writes are still under way, so that
    // a write that read the byte before theirs landed does not take them back.
    quint8 mask = 0, bits = 0;
    // "=AT" first: the write clears the enable bit.
    bool alarmsOff() const { return (mask & mem::OptAlarmsEnabled) && !(bits & mem::OptAlarmsEnabled); }
};

// What the unit answered to an entry.
struct AlarmAnswer {
    WriteOutcome outcome = WriteOutcome::Unsendable;
    std::optional<quint16> word; // the word read back (a write not confirmed, the seconds)
    std::optional<AlarmBlockRead> block;
    std::optional<quint8> options; // the options byte as read before the write
};

class AlarmSettings {
public:
    // alarmCondition gives the current alarm conditions as one text, items separated by ", ".
    AlarmSettings(OperatorParts parts, std::function<QString()> alarmCondition);

    const AlarmView &view() const { return m_view; }

    // Reads the whole block into the view. False when the unit did not return it whole.
    bool ReadAlarmSettings();
    // The block read through the door given; nothing when the unit did not return it whole. It
    // holds nothing of a window, which may be gone when it returns.
    static QCoro::Task<std::optional<AlarmBlockRead>> readBlock(CommandChannel &channel, const LinkState &ls, Door door);
    // A block read, or its failure, into the view (the operator told of a failure). False on failure.
    bool takeBlock(const std::optional<AlarmBlockRead> &block);
    // The block was read whole since the window opened.
    bool blockRead() const { return m_blockRead; }

    // The mouse pressed on an option or on the enable box: the audit entry, written before the
    // click takes effect.
    void optionPressed(AlarmChannel channel, bool limits);
    void enablePressed();
    // The option chosen / the box ticked or cleared: written into OPTIONS at once, waiting below
    // the caller.
    void chooseOption(AlarmChannel channel, bool limits);
    void setAlarmsEnabled(bool on);
    // The same as an entry: the window shows the choice at once and holds it while its write is
    // under way (a block read meanwhile is not shown over it) until `answered` or `answerDropped`.
    AlarmEntry optionEntry(AlarmChannel channel, bool limits);
    AlarmEntry enableEntry(bool on);

    void boxFocused(AlarmBox box, const QString &text);
    // An entry carried out at once, waiting below the caller.
    void commitBox(AlarmBox box, const QString &text);
    void commitDelay(DelayBox which, const std::array<QString, 3> &texts);
    // The entry judged as the box shows it now; a limit beyond its pair's is told here. A write it
    // yields holds its box (or the delay) for itself until `answered` or `answerDropped`: the
    // block read meanwhile is not shown over it.
    AlarmEntry entry(AlarmBox box, const QString &text);
    AlarmEntry delayEntry(DelayBox which, const std::array<QString, 3> &texts);
    // What the entry asks of the unit, through `door`; recorded or told by the write itself.
    // `stands`: whether the asker still wants the unit's value read back after a write not confirmed.
    static QCoro::Task<AlarmAnswer> ask(OperatorParts p, Door door, AlarmEntry e, std::function<bool()> stands);
    // The entry's end: confirmed, the unit holds the value; otherwise the box shows the unit's
    // value read back (kept when none came), the delay the one last read.
    void answered(const AlarmEntry &e, const AlarmAnswer &a);
    // The entry ended after its window or its session did: only the box is given back.
    void answerDropped(const AlarmEntry &e);

    // The condition panel; fromTimer: the flash timer, which stands aside while another exchange
    // waits for its reply (the condition queries would be refused).
    void UpdateAlarmIndicator(bool fromTimer = false);

private:
    AlarmEntry optionsEntry(AlarmOption changed, const QString &auditEntry);
    bool &shown(AlarmOption o);
    // Through the bridge, waiting below the caller.
    void carryOutNow(const AlarmEntry &e);
    void ShowAlarmConditions();

    OperatorParts m_p;
    std::function<QString()> m_alarmCondition;
    AlarmView m_view;
    std::array<QString, AlarmBoxCount> m_focusText;
    // What the unit holds, as last read or confirmed: a write it did not take shows these again.
    std::array<QString, AlarmBoxCount> m_unitText;
    std::array<QString, 3> m_unitDelay;
    std::array<int, AlarmBoxCount> m_writing{}; // writes of each box under way
    int m_delayWriting = 0;
    std::array<bool, AlarmOptionCount> m_unitOption{}; // as last read or confirmed
    std::array<int, AlarmOptionCount> m_optionWriting{};
    bool m_blockRead = false; // the last read brought the whole block
};

} // namespace kv
