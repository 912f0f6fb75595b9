#pragma once
// The "Tune Menu" pages: per control mode a 32-bit mask in two panel words saying which items
// the panel's Tune menu offers, shown as 32 boxes (box i is bit 31 - i) and written back.
#include "advanced/backdoorparts.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <array>
#include <optional>

namespace kv {

class Dialogs;
class UnitValues;
enum class Door;

enum class TuneMode { Cascade = 0, TwoTemp, Dryer, SlowDamper, TempOnly };

struct TuneModeOption {
    TuneMode mode;
    const char *oldOption; // "" for none
    const char *newOption;
    const char *caption;
    const char *firstWord;
    const char *secondWord;
    const char *code; // the "?CM" answer
};

inline constexpr std::array<TuneModeOption, 5> TuneModeOptions{{
    {TuneMode::Cascade, "optRC", "optRC2", "Cascade", "B635", "B637", "RC"},
    {TuneMode::TwoTemp, "optTT", "optTT2", "TwoTemp", "B639", "B63B", "TT"},
    {TuneMode::Dryer, "optDY", "optDY2", "Dryer", "B63D", "B63F", "DY"},
    {TuneMode::SlowDamper, "optSD", "optSD2", "SlowDmp", "B641", "B643", "SD"},
    {TuneMode::TempOnly, "", "optTO", "Temp Only", "C645", "C647", "TO"},
}};

struct TuneBoxLabel {
    const char *oldFrame, *oldCaption;
    const char *newFrame, *newCaption, *newTip; // newFrame "" = hidden ("Not used")
};
extern const std::array<TuneBoxLabel, 32> TuneBoxLabels;

inline const QString TuneMenuNote = QStringLiteral(
    "Selected items will be included in the Tavik's Tune menu corresponding to the selected control mode.  Mouseover "
    "check boxes for descriptions.");

using TuneBoxes = std::array<bool, 32>;

class TuneMenu {
public:
    TuneMenu(const BackdoorParts &parts, Dialogs &dialogs, UnitValues &values)
        : m_p(parts), m_dialogs(dialogs), m_values(values) {}

    // ReadTuneMenu: the two words of the mode joined, 8 hex digits; "" unless both were answered
    // whole (one word standing for both would be written back over the other).
    QString ReadTuneMenu(TuneMode mode);
    // The same through the door given, holding nothing of the window: the parts are a copy. What
    // was read is the window's to note.
    static QCoro::Task<QString> readMask(BackdoorParts parts, Door door, TuneMode mode);
    void noteRead(TuneMode mode, const QString &mask) { m_readWhole[static_cast<size_t>(mode)] = !mask.isEmpty(); }
    const BackdoorParts &parts() const { return m_p; }
    // Reads a person gave that have yet to show: until they do, the boxes show another menu.
    void readGiven() { ++m_readsUnderWay; }
    void readEnded() { --m_readsUnderWay; }
    bool readsUnderWay() const { return m_readsUnderWay > 0; }
    // The return-code box after a read: first four, a blank, last four.
    static QString ReturnCode(const QString &mask);
    // ShowTuneMask: the boxes for a mask of 8 hex digits; none ticked for anything else.
    static TuneBoxes ShowTuneMask(const QString &mask);
    // GetTuneMask: 8 upper-case hex digits, box 0 the highest bit.
    static QString GetTuneMask(const TuneBoxes &boxes);
    // SaveTuneMenu: the return-code text ("Send: ...") once the unit confirmed both words. Nothing
    // is written when no mode is chosen (the words would land at 0000 and 0002) or the mode's
    // last read was not complete (the boxes do not show the unit); the operator is told.
    std::optional<QString> SaveTuneMenu(std::optional<TuneMode> mode, const TuneBoxes &boxes);

private:
    BackdoorParts m_p;
    Dialogs &m_dialogs;
    UnitValues &m_values;
    std::array<bool, 5> m_readWhole{}; // per mode: its last read brought both words
    int m_readsUnderWay = 0;
};

} // namespace kv
