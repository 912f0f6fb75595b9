#pragma once
// What a command text does, as the link classes it: the read-only refusal, the poll list and its
// editor all ask here, so a text box can never put on the wire what the link would call a write.
#include <QStringView>

namespace kv {

// A write: any "=" in the text (the command routine refuses it in read-only mode).
inline bool IsWriteCommand(QStringView cmd) { return cmd.contains(u'='); }

// More than one command: a CR or LF before the command's own closing CR would end it early and
// make the rest a second command.
inline bool HoldsLineBreak(QStringView cmd)
{
    if (cmd.endsWith(u'\r'))
        cmd.chop(1);
    return cmd.contains(u'\r') || cmd.contains(u'\n');
}

// A command the polling cycle may send every sample: it only reads, and it is one command.
inline bool IsPollableCommand(QStringView cmd) { return !IsWriteCommand(cmd) && !HoldsLineBreak(cmd); }

} // namespace kv
