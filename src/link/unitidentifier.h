#pragma once
// Finds out which chamber is on the link and how it is set up, into UnitIdentity.
#include "link/linkcontrol.h"
#include "link/unitrecord.h"

#include <QString>
#include <QCoro/QCoroTask>
#include "link/callsite.h"

namespace kv {

class CommandChannel;
class AuditLogger;
class ControllerMemory;
class PollMenu;
struct LinkState;
class PollListKeeper;
struct Services;
class SampleTimer;
class Dialogs;
enum class Door;

// What identification reads from and changes on the main window.
class UnitIdentityView {
public:
    virtual ~UnitIdentityView() = default;
    virtual bool AutoDryPoll() const = 0;            // slot 2 follows Dryer Mode
    virtual void setProgramMenuEnabled(bool on) = 0; // cmdProgram
    virtual void ApplyUserRights() = 0;              // for the logged-in user's level
};

class UnitIdentifier {
public:
    // polls: slot 2 polls the dryer output in dryer mode (when AutoDryPoll), else the water.
    UnitIdentifier(CommandChannel &channel, ControllerMemory &memory, UnitRecord unit, LinkControl link,
                   PollListKeeper &polls, const Services &services, AuditLogger &audit, UnitIdentityView *view = nullptr,
                   PollMenu *menu = nullptr);
    void setView(UnitIdentityView *view) { m_view = view; }
    void setMenu(PollMenu *menu) { m_menu = menu; }

    // Panel and board firmware versions; the board read of 1001 is its presence probe.
    void ReadFirmwareVersions(CallSite where = CallSite::current());
    QCoro::Task<> readFirmwareVersions(Door door, CallSite where = CallSite::current());
    // Serial number (with the notice, audit entry and audit-file switch for a new unit) and the
    // serial of the board's HC2 probe.
    void IdentifyUnit(CallSite where = CallSite::current());
    QCoro::Task<> identifyUnit(Door door, CallSite where = CallSite::current());
    // "?CM" and "?SM"; moves poll slot 2 between water temperature and dryer output.
    void ReadControlMode(CallSite where = CallSite::current());
    QCoro::Task<> readControlMode(Door door, CallSite where = CallSite::current());
    // CMSupport(1): alarms enabled in panel byte B614.
    void ReadPanelFlagB614(CallSite where = CallSite::current());

private:
    // `where` is the caller's place outside this class, counted as the one that asked.
    bool sendOnce(const QString &cmd, CallSite where);
    void setSlot2(const QString &command, const QString &label, const QString &auditEntry);

    CommandChannel &m_channel;
    ControllerMemory &m_memory;
    UnitRecord m_unit;
    LinkControl m_link;
    const LinkState &m_ls;
    PollListKeeper &m_polls;
    SampleTimer &m_timer1;
    Dialogs &m_dialogs;
    AuditLogger &m_audit;
    UnitIdentityView *m_view;
    PollMenu *m_menu;
};

} // namespace kv
