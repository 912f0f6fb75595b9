#pragma once
// The one reading of the link that every sign shows: the LED, the words in the status strip, the
// large values and the messages. Worked out from the link's state whenever a sign is drawn, so no
// sign can keep an older reading than another.
#include <QString>
#include <QtGlobal>

namespace kv {

struct LinkState;

enum class LinkCondition {
    Waiting,    // not answered yet since the program started
    Connecting, // polling switched on again, the unit has not answered yet
    Live,
    Slow,       // answering, but a reply came after its time-out within the last cycle
    Lost,       // declared lost
    Stopped     // polling stopped by the operator (F4) or after the lost-link question
};

// Whether the unit's values shown now are current: false while data are not being taken.
inline bool valuesCurrent(LinkCondition c)
{
    return c == LinkCondition::Live || c == LinkCondition::Slow || c == LinkCondition::Waiting;
}

// `nowMs` is the monotonic clock; `sampleSeconds` the sample interval (a late reply older than
// about one cycle no longer counts).
LinkCondition linkCondition(const LinkState &ls, qint64 nowMs, double sampleSeconds);

// The words the status strip shows beside the LED: "Link lost 2:02:10 PM", "Polling stopped
// 2:05:00 PM", "Slow replies", "Connecting", and after a loss or a stop, once data are taken
// again, when and for how long they were not; "" while nothing is to be said.
QString linkConditionText(const LinkState &ls, LinkCondition c);

// The condition in a few words, where the values were: "Link lost", "Polling stopped",
// "Connecting"; "" while the values are current.
QString linkConditionWord(LinkCondition c);

// The LED's colours for a condition (BGR), as the link has always shown them: green while the
// unit answers, red while it is lost or being reached, dark red while polling is stopped. False
// for Waiting: the start-up sets its own.
bool linkConditionLed(LinkCondition c, quint32 &fill, quint32 &border);

// The link's own notes of data not taken, made where its flags change (date serials). Each
// stretch of data not taken counts once in `DataStops`, so the graph parts the samples either side.
// Polling stopped: data are not taken from the last answer on; a loss it ends counts on as a stop.
void NoteDataStopped(LinkState &ls, double now);
// The link was declared lost: data were taken last at the last answer.
void NoteLinkLost(LinkState &ls, double now);
// The unit answered: after a loss or a stop, how long data were not taken.
void NoteAnswered(LinkState &ls, double now);

// "45 s", "2 min 10 s", "3 h 05 min": a stretch of time as the operator reads it.
QString durationText(double seconds);

} // namespace kv
