#pragma once
// What a person does reaches the program through the window system, and the program's exchanges
// with the unit wait by running events. The gate sits where every event passes (an event filter
// of the application) so that no window needs to know of it: input that acts (a click, a key
// that is not typing, a shortcut, a wheel step on a value, a context menu) arriving while an
// exchange holds the link is taken with its target and run when the link is free, in the order
// given, as an action; typing, focus, scrolling, hovering and painting stay live. A box shown
// above the exchange belongs to whoever showed it and is answered at once.
#include "platform/eventpump.h"
#include "windows/windowlife.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QWidget;

namespace kv {

// The boxes of a window as they were when an action was given there. A box the person typed into
// after the give shows the action's own code its text at the give while the action runs, and the
// person's newer text whenever events run in the action's waits and when it ends: the action never
// writes it back. Clicks and selections are actions themselves and run in the order given; a click
// on a check box or an option acts on it as it showed at the give (the gate's own care).
class GivenScreen : public EventPump::Screen {
public:
    // Null when the window has nothing a person can change.
    static std::shared_ptr<GivenScreen> of(QWidget *window);
    void present() override;
    void withdraw() override;

    struct Value {
        QPointer<QWidget> widget;
        int kind;
        QVariant given;
        QVariant live;    // what the person had made of it when the action began
        bool swapped = false;
        int cursor = 0;   // a text box's caret and selection, kept for the person
        int selStart = -1;
        int selLength = 0;
        bool modified = false;
    };

private:
    std::vector<Value> m_values;
    int m_givenAt = 0; // the person's last key before the give
    QPointer<QWidget> m_window;
    // Where the person's focus was when the screen was put back, and where the put-back moved it.
    QPointer<QWidget> m_personsFocus;
    QPointer<QWidget> m_movedFocus;
};

class InputGate : public QObject {
    Q_OBJECT
public:
    // Installs the one gate on the application; again, nothing.
    static void install();

    // Whether `event` to `target` acts (would run a handler that may talk to the unit, open a box
    // or change what the cycle works on) rather than edit, move the focus, scroll or hover.
    static bool acts(QObject *target, QEvent *event);
    // A box whose keys go to the unit as they are typed (a terminal): every key to it is an action.
    static void keysTalk(QWidget *box);
    // Whether input to `window` held now belongs to what owns the link when it runs: it then acts
    // at the owner's next step rather than after its end.
    static std::function<bool()> ownersInput(QWidget *window);
    // Input that stops what runs: Esc, a Cancel button (the close box goes by the close rule).
    static bool stopsTheOwner(QObject *target, QEvent *event);
    // A command that only opens or shows a window (whose own reads wait for the link): its
    // shortcut and menu item act at once, also inside an exchange's wait.
    static void opensAtOnce(QObject *command);
    // Whether `command` was marked so.
    static bool onlyOpens(QObject *command);
    // A window whose input changes which unit the cycle reads (it opens, probes and closes ports):
    // what is given there, its close included, and the window's own work (its first scan) run
    // between two cycles, never at a step of the cycle under way, whose next command would then
    // go to another port or a reopened one.
    static void changesTheLink(QWidget *window);
    // Input to `target`, a widget, is to such a window.
    static bool waitsForTheCycle(QObject *target);

    // Input to `target` given now waits for the link: it arrives inside the wait of an exchange
    // that holds it, and `target` is not in a box shown above that exchange.
    static bool inputWaits(QObject *target);

    // Whether `command` of the window `life` keeps may take the press being given again now: a
    // press held while the command ran or waited (or while an earlier held press that gave it
    // waited) is judged as it would have been at once, and refused. Live input always may.
    static bool commandTakes(WindowLife *life, Command command);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    InputGate() = default;
    void holdInput(QObject *target, QEvent *event);
    // An item chosen in a menu while input waits: taken as the item's activation, run in its turn.
    void takeChoice(QWidget *where, QEvent *event, QAction *item);
    // A press held, the moves made with its button down and its release: one click or drag.
    struct HeldGesture;
    // What the window of held input was busy with when the person gave it.
    struct GivenWhen;
    std::shared_ptr<GivenWhen> givenNow(QObject *target);
    // The held input not yet given again, the earliest first.
    std::vector<std::weak_ptr<GivenWhen>> m_pending;
    GivenWhen *m_givingAgain = nullptr;
    // The input given again to its target as it came, as an action's work; the input of a gesture
    // at the turn of its first, together.
    std::function<void()> replay(QObject *target, QEvent *event, std::shared_ptr<HeldGesture> gesture = {},
                                 std::shared_ptr<GivenWhen> given = {});
    void replayGesture(HeldGesture &gesture);
    void send(QObject *target, QEvent *event);
    void deliver(QObject *target, QEvent *event);
    void noteModal(QObject *watched, QEvent *event);

    QEvent *m_replaying = nullptr;
    // The input just delivered as a handler, the widget Qt hands it to next, and whether it was taken.
    std::unique_ptr<QEvent> m_delivered;
    QPointer<QObject> m_deliveredTo;
    bool m_deliveredAccepted = false;
    std::vector<QPointer<QWidget>> m_talkingBoxes;
    std::vector<QPointer<QObject>> m_openers;
    std::vector<QPointer<QWidget>> m_linkChangers;
    bool opensOnly(QObject *command) const;
    QPointer<QWidget> m_lastPressed; // the widget the last press reached, held or not, and when
    quint64 m_lastPressAt = 0;
    bool m_pressSeen = false;
    bool m_dropRelease = false;      // the release of a double click that was dropped
    int m_heldButtons = 0;           // held presses whose release has not come
    // Controls whose release is held: until it is given again, what their press started (an
    // arrow's, a groove's, a spin box's or a button's auto-repeat) goes no further by itself.
    std::vector<QPointer<QObject>> m_releaseWaits;
    bool releaseWaits(const QObject *control) const;
    std::shared_ptr<HeldGesture> m_holding; // the gesture held whose release has not come
    struct Modal {
        QPointer<QObject> window;
        int exchange;                          // the exchange it was shown above
        std::unique_ptr<EventPump::BoxStands> stands;
    };
    std::vector<Modal> m_modals;
    // Windows an owner of the link showed (a sequence's own window): their input is the owner's.
    std::vector<std::pair<QPointer<QWidget>, int>> m_shownByOwner;
    int ownerThatShowed(QWidget *window) const;
};

} // namespace kv
