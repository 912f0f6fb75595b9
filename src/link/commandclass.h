#pragma once
// What a command text does, as the link classes it: the read-only refusal, the poll list and its
// editor all ask here, so a text box can never put on the wire what the link would call a write.
#include "link/conversions.h"

#include <QStringView>

namespace kv {

// A Modbus function the link knows only to read: coils, discrete inputs, holding and input
// registers. Every other function (05, 06, 0F, 10 and whatever else a device may take) may change
// the device.
inline bool IsModbusReadFunction(int function) { return function >= 0x01 && function <= 0x04; }

// A Modbus frame that may change the device: ":" + address + function + ... + LRC. A device on the
// line starts a frame at any ":", so every one counts; a frame whose function cannot be read is
// no known read either.
inline bool HoldsModbusWrite(QStringView cmd)
{
    for (qsizetype i = cmd.indexOf(u':'); i >= 0; i = cmd.indexOf(u':', i + 1)) {
        if (i + 4 >= cmd.size())
            return true;
        const int hi = HexDigitValue(cmd[i + 3]), lo = HexDigitValue(cmd[i + 4]);
        if (HexDigitValue(cmd[i + 1]) < 0 || HexDigitValue(cmd[i + 2]) < 0 || hi < 0 || lo < 0
            || !IsModbusReadFunction(hi * 16 + lo))
            return true;
    }
    return false;
}

// A write: any "=" in the text (the panel's writes and actions), or a Modbus frame that may change
// the device. The command routine refuses it in read-only mode.
inline bool IsWriteCommand(QStringView cmd) { return cmd.contains(u'=') || HoldsModbusWrite(cmd); }

// More than one command: a CR or LF before the command's own closing CR would end it early and
// make the rest a second command.
inline bool HoldsLineBreak(QStringView cmd)
{
    if (cmd.endsWith(u'\r'))
        cmd.chop(1);
    return cmd.contains(u'\r') || cmd.contains(u'\n');
}

// A character the unit's commands never hold: a control character or one outside ASCII. How the
// panel takes one is not known, so a command that holds one is never sent from a list or a box.
// A tab is the one exception: the panel takes it as a blank.
inline bool HoldsForeignCharacter(QStringView cmd)
{
    if (cmd.endsWith(u'\r'))
        cmd.chop(1);
    for (QChar c : cmd) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\r' && u != u'\n' && u != u'\t') || u >= 0x7F)
            return true;
    }
    return false;
}

// A command the polling cycle may send every sample: it only reads, it is one command, and it
// holds only what the unit's commands hold.
inline bool IsPollableCommand(QStringView cmd)
{
    return !IsWriteCommand(cmd) && !HoldsLineBreak(cmd) && !HoldsForeignCharacter(cmd);
}

} // namespace kv
