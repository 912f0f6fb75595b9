#pragma once
// The main window's public variables that the polling cycle owns or obeys. Other windows read
// and set them (the operator windows PollSetPoints and SetPointEditing, the advanced settings
// window the filter and option flags, the alarm code InStat), so one object is owned by the
// program and handed to each of them.
namespace kv {

struct AcquisitionState {
    // A cycle has passed its guards and not yet reached its end. A guard, not a lock: a cycle
    // that finds it set only clears it.
    bool Timer_Busy = false;
    // A cycle is under way; other windows leave the unit alone meanwhile.
    bool IsTalking = false;

    // The set-point table is read in every cycle (an operator window is open).
    bool PollSetPoints = false;
    // The operator types in a set-point or tuning box: the table poll stands aside.
    bool SetPointEditing = false;

    // Spike filter of the poll loop.
    bool SpikeFilter = true;
    double FilterTolerance = 3.0; // value units
    int FilterNumPoints = 4;      // readings per cycle before a new level is accepted

    bool SegNotes = false; // a note on the graph at each program segment change
    bool FwspAlm = false;  // mail when fast water set point or coil protection changes

    bool BoardLinkLost = false; // the board no longer answers the panel
    bool LowTempMode = false;
    double InStat = 0; // the panel's input status word as the alarm condition last read it

    // Repeated alarm mail (MaxEmailCount and AlarmEmailFrequency are e-mail settings).
    int AlarmEmailCount = 0;
    double AlarmEmailTime = 0; // date serial: the earliest moment of the next alarm mail

    // Today's scheduled start or stop has been tried.
    bool ScheduleOnDone = false;
    bool ScheduleOffDone = false;
};

} // namespace kv
