#pragma once
// The panel option boxes of the "Setup and Control" page: each stands for a bit (or a pair) of an
// option byte, of TO_STAT or of SWITCH16. A click reads the location, changes only that bit and
// writes back exactly as many digits as the location takes.
#include "advanced/backdoorparts.h"

#include <QString>
#include <array>

namespace kv {

class Dialogs;

enum class OptionBit { AlarmFault, LockSp, Auto, H20, Stby, StartSby, DryerLowTemp, HC2, XSPManual, FWSP };

struct OptionBitBox {
    enum Read { ByteRead, WordRead, Switch16Read };
    enum Write {
        SendByte,        // two digits, one send
        SendWord,        // four digits, one send
        SendWordOrByte,  // four digits when setting, the first two when clearing
        SendHighByte,    // the first two of the four digits
        VerifiedWord,    // WritePanelMemory
        VerifiedWithCopy // WritePanelMemory to the location, then to the EEPROM copy of SWITCH16
    };
    OptionBit id;
    const char *name;
    const char *frame; // "frmTKS", "frmOCS", or "" for the page itself
    const char *caption;
    const char *toolTip;
    const char *address;
    Read read;
    quint16 mask;      // on the byte for ByteRead, else on the word
    bool tickedSets;   // ticked means the bit is set (else clear)
    Write write;
    bool muted;        // returns at once while the window reads the unit
    const char *auditEnabled;  // mouse-press entries; "" for none
    const char *auditDisabled;
    // How the window's refresh reads the location: that many bytes of panel memory, or 0 for
    // the four digits of "?MM"; and the bits of that value that show the box ticked (in the
    // sense of tickedSets). Lock Set Points shows its lower lock bit but writes both.
    int refreshBytes;
    quint16 shownMask;
};

inline constexpr std::array<OptionBitBox, 10> OptionBitBoxes{{
    {OptionBit::AlarmFault, "chkAlarmFault", "frmTKS", "Alarms As Faults", "Alarms behave as faults and turn the unit off",
     "B614", OptionBitBox::ByteRead, 0x01, true, OptionBitBox::SendByte, true, "Alarms as faults enabled.",
     "Alarms as faults disabled.", 1, 0x01},
    {OptionBit::LockSp, "chkLockSp", "frmTKS", "Lock Set Points", "Locks out set point entry on the Tavik", "B614",
     OptionBitBox::WordRead, 0x0600, true, OptionBitBox::SendWord, true, "", "", 1, 0x02},
    {OptionBit::Auto, "chkAuto", "frmTKS", "Auto-Mode-Change Enable",
     "Allows unit to automatically go into Dryer mode when in Low Temperature mode. ", "B612", OptionBitBox::WordRead,
     0x0080, false, OptionBitBox::SendWord, true, "Auto mode-change enabled.", "Auto mode-change disabled.", 0, 0x0080},
    {OptionBit::H20, "chkH20", "", "Calibration Enable", "Disable/Enable RTD calibration menu in the Tavik", "B628",
     OptionBitBox::ByteRead, 0x02, true, OptionBitBox::SendByte, true, "", "", 1, 0x02},
    {OptionBit::Stby, "chkStby", "frmTKS", "Standby Mode Enable", "Enable/disable standby key on the Tavik", "B628",
     OptionBitBox::ByteRead, 0x01, true, OptionBitBox::SendByte, true, "Standby Mode enabled.", "Standby Mode disabled.", 1, 0x01},
    {OptionBit::StartSby, "chkStartSby", "frmTKS", "Reboot in Standby Mode", "Unit always powers up in standby mode.",
     "B629", OptionBitBox::WordRead, 0x0100, true, OptionBitBox::SendWordOrByte, false, "", "", 2, 0x0100},
    {OptionBit::DryerLowTemp, "chkDryerLowTemp", "frmTKS", "Enable Low Temp Mode in Dryer Mode", "", "2005",
     OptionBitBox::ByteRead, 0x04, true, OptionBitBox::SendByte, false, "", "", 0, 0x0400},
    {OptionBit::HC2, "chkHC2", "frmOCS", "HC2 Fault", "Enables/disables T/RH sensor fault.", "000E",
     OptionBitBox::Switch16Read, 0x0400, true, OptionBitBox::SendHighByte, true, "", "", 2, 0x0400},
    {OptionBit::XSPManual, "chkXSPManual", "frmTKS", "Aux RTD SP Manual Mode",
     "Changes auxiliary RTD set point control to manual", "000E", OptionBitBox::Switch16Read, 0x2000, true,
     OptionBitBox::VerifiedWord, true, "", "", 2, 0x2000},
    {OptionBit::FWSP, "chkFWSP", "frmOCS", "FWSP Enable",
     "Turns the fast water set point feature on, which allows for faster rh transitions.", "000E",
     OptionBitBox::Switch16Read, 0x4000, false, OptionBitBox::VerifiedWithCopy, true, "", "", 2, 0x4000},
}};

const OptionBitBox &optionBitBox(OptionBit id);

class OptionBits {
public:
    OptionBits(const BackdoorParts &parts, Dialogs &dialogs) : m_p(parts), m_dialogs(dialogs) {}

    // The click handler: `ticked` is the box's state after the click. Returns whether a value was
    // written. A read that brings no complete answer writes nothing: writing a value built from
    // nothing would clear every other bit of the location. The operator is told, except while
    // the window fills its pages.
    bool Click(OptionBit id, bool ticked, bool isLoading);
    // Mouse pressed on the box, before the click changes it (the three audited boxes only).
    void MousePress(OptionBit id, bool tickedNow);

    // Whether the box shows ticked for the value the refresh read (refreshBytes).
    static bool tickedFor(OptionBit id, quint16 value);

private:
    BackdoorParts m_p;
    Dialogs &m_dialogs;
};

} // namespace kv
