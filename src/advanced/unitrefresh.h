#pragma once
// What "Refresh All" reads from the unit, in the order the unit is read, and what each read
// shows: one step per setting or per location its boxes share. The window shows the values and
// runs the boxes' handlers; it reads and decodes nothing itself.
#include "advanced/backdoorparts.h"
#include "advanced/optionbits.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <array>
#include <utility>
#include <vector>

namespace kv {

enum class Door;

struct RefreshStep {
    enum Shows {
        PageOptions,     // the frames, the audit-file option and the program options (no read)
        Bits,            // the option boxes of one location (RefreshBitGroups[index])
        SerialNumber,    // txtSN and lblSN
        Offset,          // txtOffset and VScroll2, signed hundredths
        FirmwareVersion, // txtSV and lblSV
        Value,           // UnitValueBoxes[index]
        UartCounter,     // VScroll1
        LinkOptions,     // lblHC2Ser and the link's program options (no read)
        ControlMode,     // the tune menu of the unit's mode
        FaultText,       // FaultLabelBoxes[index]
        AppendLabels,    // the fault labels' endings (no read)
        Limit,           // SetPointLimitBoxes[index]
    };
    Shows shows;
    int index;
    bool cancelFirst;    // a closing window stops the refresh before this step
    const char *address; // of the single settings; the others' addresses are in their tables
    int bytes;           // bytes of panel memory read, or 0 for the four digits of "?MM"
};

// The option boxes that share a read: the first box's location, read as its refreshBytes say.
inline const std::array<std::vector<OptionBit>, 6> RefreshBitGroups{{
    {OptionBit::H20, OptionBit::Stby},
    {OptionBit::FWSP, OptionBit::HC2, OptionBit::XSPManual},
    {OptionBit::AlarmFault, OptionBit::LockSp},
    {OptionBit::StartSby},
    {OptionBit::DryerLowTemp},
    {OptionBit::Auto},
}};

inline constexpr RefreshStep RefreshSteps[] = {
    {RefreshStep::PageOptions, 0, false, "", 0},
    {RefreshStep::Bits, 0, true, "", 0},
    {RefreshStep::Bits, 1, false, "", 0},
    {RefreshStep::Bits, 2, true, "", 0},
    {RefreshStep::Bits, 3, true, "", 0},
    {RefreshStep::Bits, 4, true, "", 0},
    {RefreshStep::Bits, 5, true, "", 0},
    {RefreshStep::SerialNumber, 0, true, "B600", 7},
    {RefreshStep::Offset, 0, true, "B608", 0},
    {RefreshStep::FirmwareVersion, 0, true, "B62E", 4},
    {RefreshStep::Value, 0, true, "", 0},
    {RefreshStep::UartCounter, 0, true, "B627", 0},
    {RefreshStep::Value, 1, true, "", 0},
    {RefreshStep::Value, 2, true, "", 0},
    {RefreshStep::Value, 3, true, "", 0},
    {RefreshStep::Value, 4, false, "", 0},
    {RefreshStep::LinkOptions, 0, false, "", 0},
    {RefreshStep::ControlMode, 0, true, "", 0},
    {RefreshStep::FaultText, 0, true, "", 0},
    {RefreshStep::FaultText, 1, true, "", 0},
    {RefreshStep::FaultText, 2, true, "", 0},
    {RefreshStep::FaultText, 3, true, "", 0},
    {RefreshStep::FaultText, 4, true, "", 0},
    {RefreshStep::AppendLabels, 0, true, "", 0},
    {RefreshStep::Limit, 7, false, "", 0},
    {RefreshStep::Limit, 6, false, "", 0},
    {RefreshStep::Limit, 0, true, "", 0},
    {RefreshStep::Limit, 1, false, "", 0},
    {RefreshStep::Limit, 2, true, "", 0},
    {RefreshStep::Limit, 3, false, "", 0},
    {RefreshStep::Limit, 4, true, "", 0},
    {RefreshStep::Limit, 5, false, "", 0},
};

// What one step shows.
struct RefreshValue {
    QString text;                                // the box's text, or the unit's mode ("RC")
    int number = 0;                              // Offset, UartCounter
    std::vector<std::pair<OptionBit, bool>> ticks; // Bits: each box ticked or not
};

class UnitRefresh {
public:
    explicit UnitRefresh(const BackdoorParts &parts) : m_p(parts) {}

    // One probe of the unit: whether it answered.
    bool unitAnswers() const;
    // The step's read, decoded.
    RefreshValue read(const RefreshStep &step) const;
    // What the step shows for the raw text the unit answered.
    static RefreshValue decode(const RefreshStep &step, const QString &raw);
    // The board's words read at the end of a complete refresh.
    std::array<QString, 4> readBoardWords() const;

    // The same through the door given. They hold nothing of the window, which may be gone when
    // they return: the parts are a copy, and `step` one of RefreshSteps.
    static QCoro::Task<bool> answers(BackdoorParts parts, Door door);
    static QCoro::Task<RefreshValue> read(BackdoorParts parts, Door door, const RefreshStep &step);
    static QCoro::Task<std::array<QString, 4>> boardWords(BackdoorParts parts, Door door);

private:
    static QCoro::Task<QString> readRaw(BackdoorParts parts, Door door, const RefreshStep &step);
    static QCoro::Task<QString> readLocation(BackdoorParts parts, Door door, const char *address, int bytes);

    BackdoorParts m_p;
};

} // namespace kv
