#pragma once
// The unit values of the "Setup and Control" page: serial number, firmware version, temperature
// offset, five fixed-point control values and the UART reset counter, each written into the
// panel's EEPROM when the operator commits it; and WriteMemoryBytes, which the fault-text and
// tune-menu pages use too.
#include "advanced/backdoorparts.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <array>
#include <functional>

namespace kv {

enum class Door;
enum class WriteOutcome;

class Dialogs;
class UnitIdentifier;
class UnitWrite;

struct UnitValueBox {
    const char *name;
    const char *caption;
    const char *address;
    double bottom, top;
    const char *textAboveOrBad; // put in when not numeric or above the top
    const char *textBelow;      // put in when below the bottom
    const char *audit;          // entry beginning
    int refreshBytes;           // how the refresh reads it: bytes of panel memory, or 0 for "?MM"
};

inline constexpr std::array<UnitValueBox, 5> UnitValueBoxes{{
    {"txtAWSP", "asp-wsp min diff.", "B60A", -30, 99.99, "01.00", "-30.00", "Asp-wsp min. diff. changed from ", 2},
    {"txtLTsp", "LT Switch Point", "B62A", -30, 99.99, "05.00", "05.00", "Low temp switch pt. changed from ", 2},
    {"txtLTdb", "LT Dead Band", "B62C", 0, 5, "00.20", "00.20", "Low temp dead band changed from ", 2},
    {"txtLTSetPoint", "Aux. LT Set Point", "B645", -30, 99.99, "05.00", "05.00",
     "Low temp aux. set point changed from ", 0},
    {"txtLToffset", " Aux. ST wsp offset", "B647", -12.5, 99.99, "01.00", "-12.50",
     "Standard Temp wsp-xsp offset changed from ", 0},
}};

// VScroll3 presets of the offset scroll bar, in hundredths.
inline constexpr std::array<int, 4> OffsetPresets{0, -1250, -2000, -3000};

// The offset scroll bar's value (hundredths) as txtOffset shows it.
QString OffsetText(int hundredths);

class UnitValues {
public:
    UnitValues(const BackdoorParts &parts, Dialogs &dialogs, UnitIdentifier *identifier)
        : m_p(parts), m_dialogs(dialogs), m_identifier(identifier) {}

    // Commit of a fixed-point box: the text it shows afterwards. Writes and audits only when the
    // text differs from oldText, which then takes the new text.
    QString CommitValue(int box, const QString &text, QString &oldText);
    // The text a fixed-point box's entry becomes: bounded, defaulted and formatted.
    static QString judgedValue(int box, const QString &text);
    // The commit through the door given: the text the box then shows (`held`: what the unit is
    // known to hold). `stands` says whether the box's window and session are still there to read
    // the unit's value for. By value: awaited, the caller may be gone by the end.
    struct ValueCommit {
        QString shown, held;
    };
    static QCoro::Task<ValueCommit> commitValue(BackdoorParts p, Door door, int box, QString text, QString oldText,
                                                std::function<bool()> stands);
    const BackdoorParts &parts() const { return m_p; }
    // Commit of txtSN: the text it shows afterwards (padded to 7). Text that would not survive the
    // panel's one byte per character is refused with a message and the old text comes back.
    QString CommitSerialNumber(const QString &text, QString &oldText, bool isLoading);
    // Commit of txtSV: written, read back and audited on every commit.
    QString CommitFirmwareVersion(const QString &text);
    // Focus leaves VScroll2 or VScroll3: the offset as txtOffset shows it, written every time.
    // False when the unit did not take it (the operator has been told).
    bool WriteOffset(const QString &offsetText);
    // Focus leaves VScroll1. False when the unit did not take it (the operator has been told).
    bool WriteUartCounter(int seconds);
    // Hex bytes into consecutive panel addresses, four digits per command, each confirmed by the
    // unit before the next goes out. True when every one was.
    bool WriteMemoryBytes(const QString &address, const QString &hexBytes);
    // The same through the door given: the outcome of the first word not confirmed, or
    // Confirmed. By value, as the caller may be gone by its end.
    static QCoro::Task<WriteOutcome> writeMemoryBytes(BackdoorParts p, Door door, QString address, QString hexBytes);

    // Printable ASCII only: what reaches the panel one byte per character unchanged.
    static bool isPanelText(const QString &text);

private:
    void refuseText(const QString &what);
    UnitWrite unitWrite() const;
    // A location as the refresh reads it: `bytes` of panel memory, or its word by "?MM" when 0.
    QString readPanel(const char *address, int bytes) const;

    BackdoorParts m_p;
    Dialogs &m_dialogs;
    UnitIdentifier *m_identifier;
};

} // namespace kv
