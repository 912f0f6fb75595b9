#pragma once
// What the program has learnt of the unit on the link: every write of UnitIdentity is one of
// these. A handle onto the unit's identity, copied freely; only the core (and a test rig) can make
// one on the program's state, since only they reach the writable state. Its owner is the
// identification (UnitIdentifier); besides it, the memory's board probe, the configuration window
// (the serial it wrote, the Temp Only display flag) and the program monitor (the control mode
// after a segment's change) record what their own exchanges found. Everyone else reads
// ProgramState::unit.
#include "link/programstate.h"

namespace kv {

class UnitRecord {
public:
    explicit UnitRecord(UnitIdentity &unit) : m_u(&unit) {}

    const UnitIdentity &unit() const { return *m_u; }

    // The firmware versions; the board's is "0" without a board.
    void setPanelVersion(const QString &version) { m_u->PanelVersion = version; }
    void setBoardVersion(const QString &version) { m_u->BoardVersion = version; }
    // Whether the board answered its probe of word 1001.
    void setBoardPresent(bool present) { m_u->BoardPresent = present; }

    // One identification at a time: false while one already runs.
    bool beginIdentification()
    {
        if (m_u->IdentifyRunning)
            return false;
        m_u->IdentifyRunning = true;
        return true;
    }
    void endIdentification() { m_u->IdentifyRunning = false; }

    // The serial number the panel holds, read or just written.
    void setSerial(const QString &serial) { m_u->UnitSN = serial; }
    // The serial now standing is the one last identified: a later one that differs is a new unit.
    void rememberSerial() { m_u->LastUnitSN = m_u->UnitSN; }
    // The serial of the board's HC2 probe, or empty.
    void setProbeSerial(const QString &serial) { m_u->BoardSN = serial; }

    // Whether the panel answers "?CM" at all.
    void setControlModeSupported(bool supported) { m_u->CMSupport = supported; }
    void setControlMode(const QString &name) { m_u->ControlMode = name; }
    void setProgramMode(const QString &name) { m_u->ProgramMode = name; }
    // Temp Only Mode shows the humidity too (panel word 2005).
    void setTOFlag2005(bool on) { m_u->TOFlag2005 = on; }
    // Alarms enabled in panel byte B614.
    void setAlarmsEnabled(bool on) { m_u->CMSupportAlarms = on; }

private:
    UnitIdentity *m_u;
};

} // namespace kv
