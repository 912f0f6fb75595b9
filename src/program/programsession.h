#pragma once
// What the parts of the program window share: the unit, the services and hooks, the window they
// report to, the program model, and the window's caption, busy state and exchanges under way.
#include "link/linkcontrol.h"
#include "platform/eventpump.h"
#include "platform/hookset.h"
#include "platform/msgbox.h"
#include "program/programmodel.h"
#include "link/door.h"
#include "link/unitwrite.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

namespace kv {

struct ProgramState;
struct Services;
class CommandChannel;
class AuditLogger;

// What the window needs of the program around it.
struct ProgramHooks {
    std::function<QCoro::Task<>(Door)> ReadControlMode; // "?CM" into UnitIdentity::ControlMode
    std::function<bool()> IsTalking;            // the polling cycle is exchanging
    std::function<bool()> ProgramClosing;       // the window is closing
    std::function<void()> setProgramClosing;    // at unload
    std::function<void()> startProgramKill;     // the main window's tmrProgramKill
    std::function<bool()> Fahrenheit;           // cmdFahrenheit checked
    std::function<void(const QString &)> PlaceNote; // a note at the live graph's right edge
    std::function<QString()> SessionName;
    std::function<quint32()> Ch2SlotColour;     // trace colour of poll slot 1 (BGR)

    QStringList missing() const
    {
        return hooks::unset<ProgramHooks>({
            {"ReadControlMode", bool(ReadControlMode)}, {"IsTalking", bool(IsTalking)},
            {"ProgramClosing", bool(ProgramClosing)}, {"setProgramClosing", bool(setProgramClosing)},
            {"startProgramKill", bool(startProgramKill)}, {"Fahrenheit", bool(Fahrenheit)},
            {"PlaceNote", bool(PlaceNote)}, {"SessionName", bool(SessionName)},
            {"Ch2SlotColour", bool(Ch2SlotColour)}
        });
    }
};

// What the window shows of the controller; every call is a hint to refresh from its state.
class ProgramView {
public:
    virtual ~ProgramView() = default;
    virtual void editorChanged() = 0;
    virtual void graphChanged() = 0;
    virtual void monitorChanged() = 0;
    virtual void captionChanged() = 0;
    virtual void setBusy(bool busy) = 0;
    virtual void setProgress(int percent) = 0; // -1 hides pgbFile
};

// The controller without a window (none given yet, or the window gone): nothing is shown.
class DetachedProgramView final : public ProgramView {
public:
    void editorChanged() override {}
    void graphChanged() override {}
    void monitorChanged() override {}
    void captionChanged() override {}
    void setBusy(bool) override {}
    void setProgress(int) override {}
};

class ProgramSession {
public:
    ProgramSession(ProgramState &state, LinkControl link, Services &services, CommandChannel &channel, AuditLogger &audit,
                   ProgramHooks hooks);
    ProgramSession(const ProgramSession &) = delete;
    ProgramSession &operator=(const ProgramSession &) = delete;

    ProgramState &st;
    LinkControl link;
    Services &sv;
    CommandChannel &ch;
    AuditLogger &audit;
    const ProgramHooks hooks;
    ProgramModel model;

    void setView(ProgramView *view) { m_view = view ? view : &m_nullView; }
    ProgramView &view() const { return *m_view; }

    // The last reply left by the bridge.
    QString reply() const;
    // One command through the door given. Awaited, nothing of the session is touched once it
    // suspended: the caller looks at its `Lease` first.
    QCoro::Task<Sent> query(Door door, QString cmd);
    // One command of a sequence, its result judged as the unit confirms it.
    QCoro::Task<WriteOutcome> step(Door door, QString command, WriteCheck check = WriteCheck::answered());
    WriteOutcome sendStep(const QString &command, const WriteCheck &check = WriteCheck::answered());
    UnitWrite unitWrite() const;
    // A pause the panel needs between two commands; awaited, a timer. `endsOnClose`: the window's
    // close ends it at once.
    QCoro::Task<> pause(Door door, double seconds, bool endsOnClose = false);
    // Awaited, the code goes on where it may show what it read and ask the person: the action's
    // own code (`action`), else a turn of the windows' own work.
    static QCoro::Task<> goOn(Door door, const EventPump::AwaitedAction *action);

    // What a routine awaiting the unit holds of the window: after each suspension it asks whether
    // the window still stands (nothing else of it may be touched otherwise), and whether it may go
    // on: not closing, the same unit and person as when it began.
    class Lease {
    public:
        explicit Lease(const ProgramSession &s) : m_alive(s.m_alive), m_who(WriteSession::of(s.st)) {}
        bool stands() const { return !m_alive.expired(); }
        bool holds() const
        {
            const auto s = m_alive.lock();
            return s && !(*s)->closing() && WriteSession::of((*s)->st) == m_who;
        }

    private:
        std::weak_ptr<const ProgramSession *> m_alive;
        WriteSession m_who;
    };
    Lease lease() const { return Lease(*this); }
    // The close: the pauses that end on it end now.
    void endPausesOnClose();

    int ask(const QString &prompt, int style, const QString &title, GoAhead goAhead = GoAhead::Harmless);
    QString askSaveName(const QString &caption, const QString &dir, const QString &filter);
    QString askOpenName(const QString &caption, const QString &dir, const QString &filter);

    bool closing() const { return hooks.ProgramClosing(); }
    bool busy() const { return m_busy; }
    void setBusy(bool on);
    // pgbFile at segment i of the program.
    void progress(int i);
    QString caption() const { return m_caption; }
    void setCaption(const QString &c);

    // Told when the first exchange or wait of the window begins (true: events are pumped inside
    // it) and the last ends (false): the window is not released meanwhile.
    void onExchanges(std::function<void(bool underWay)> f) { m_onExchanges = std::move(f); }
    // Marks a stretch that pumps events (a dialog, a wait) as one of the window's exchanges.
    struct Nested {
        explicit Nested(ProgramSession &s) : m_s(s)
        {
            if (m_s.m_nesting++ == 0 && m_s.m_onExchanges)
                m_s.m_onExchanges(true);
        }
        ~Nested()
        {
            if (--m_s.m_nesting == 0 && m_s.m_onExchanges)
                m_s.m_onExchanges(false);
        }
        Nested(const Nested &) = delete;
        Nested &operator=(const Nested &) = delete;
        ProgramSession &m_s;
    };

private:
    DetachedProgramView m_nullView;
    ProgramView *m_view = &m_nullView;
    QString m_caption = ProgramCaption;
    bool m_busy = false;
    int m_nesting = 0;
    std::function<void(bool)> m_onExchanges;
    std::shared_ptr<const ProgramSession *> m_alive = std::make_shared<const ProgramSession *>(this);
    // Pauses under way that the close ends; each timer lives in its routine's frame.
    std::shared_ptr<std::vector<QPointer<QTimer>>> m_closePauses = std::make_shared<std::vector<QPointer<QTimer>>>();
};

} // namespace kv
