#pragma once
// The one box of every window whose text reaches the unit. What the operator types into it is an
// entry; the box commits an entry once, when the operator leaves the box inside its window (Tab,
// Enter, a click into another control of the same window). Esc puts back what the unit holds and
// commits nothing. The window losing the activation, closing or hiding is not leaving the box: the
// entry waits in the box and nothing is committed. What the window shows of the unit
// (showUnitValue) never overwrites an entry, so a commit or a refresh elsewhere leaves what the
// operator is typing alone. The platform's editing keys (select all, cut, copy, paste, undo) act in
// the box, as in every text field: a window's shortcut on the same key does not take them.
#include <QLineEdit>
#include <functional>

class QCloseEvent;

namespace kv {

class LeaveCommitEdit : public QLineEdit {
    Q_OBJECT
public:
    // What leaving a box with an entry does: commit it, or (a box only Enter commits) put the
    // unit's value back.
    enum class Leaving { Commits, DropsEntry };

    explicit LeaveCommitEdit(const QString &name, QWidget *parent = nullptr, Leaving leaving = Leaving::Commits);

    // Whether the focus moving away from `from` to `to` (the new focus widget) for `reason` is the
    // operator leaving `from` inside its window.
    static bool leftInsideWindow(const QWidget *from, const QWidget *to, Qt::FocusReason reason);

    // What the unit holds, in the form the box shows it. Shown at once unless the box holds an
    // entry, which stays; Esc puts this back.
    void showUnitValue(const QString &text);
    // The same, also over an entry: the box now stands for another value (another command shown).
    void resetToUnitValue(const QString &text);
    // The unit's value is still being read: the box says so and takes no entry until the first
    // value comes (showUnitValue). Never over an entry.
    void showBeingRead();
    bool beingRead() const { return m_beingRead; }
    const QString &unitValue() const { return m_unitValue; }
    // The operator has typed into the box since coming into it or since its last commit.
    bool hasEntry() const { return m_entry; }
    // The text the box showed when the operator came into it: the old value of an entry.
    const QString &startText() const { return m_startText; }
    bool committing() const { return m_committing; }
    // Commits an entry now, as leaving would (a window whose closing commits the box being
    // edited). Nothing without an entry, and nothing while this box's commit runs.
    void commitEntry();
    // An action given in `window` by a control that does not take the keyboard (a graph column,
    // a shortcut) reads or reloads what the box being edited shows: the entry left there is given
    // first.
    static void settleEntryIn(QWidget *window);
    // The entry given as an entry of its window, as leaving the box would give it (a close of a
    // window that takes this one along). Nothing without an entry.
    void giveEntry();

signals:
    // The operator came into the box afresh (not back to an entry that waited).
    void entered();
    // The operator changed the text: an entry is under way.
    void typed();
    // The entry is to be committed: the box's text is what the operator typed.
    void commitRequested();
    // Esc (or leaving a box that only Enter commits) put the unit's value back.
    void entryDropped();

protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    // `AtOnce`: as the operator's action (Enter); `Queued`: in its turn, never inside the event
    // that gave it (a focus change).
    enum class Turn { AtOnce, Queued };
    void giveCommit(const QString &entry, Turn turn);
    void commit(const QString &entry);
    void dropEntry();
    void cameIn();

    Leaving m_leaving;
    QString m_unitValue;
    QString m_startText;
    bool m_entry = false;
    bool m_committing = false;
    int m_waiting = 0;       // commits given and not yet run: a refresh does not show over them
    bool m_swapping = false; // the box shows the entry being committed for the commit's length
    bool m_beingRead = false;
    bool m_readOnlyBeforeRead = false;
};

// While one lives, the focus moves at the program's hand, not the operator's (a window's screen put
// back as it showed when an action was given, turning a page away from the box being typed into,
// and taken away again): no box is left or come into, and nothing is committed or dropped.
class ProgramMovesFocus {
public:
    ProgramMovesFocus() { ++s_depth; }
    ~ProgramMovesFocus() { --s_depth; }
    ProgramMovesFocus(const ProgramMovesFocus &) = delete;
    ProgramMovesFocus &operator=(const ProgramMovesFocus &) = delete;
    static bool active() { return s_depth > 0; }

private:
    static inline int s_depth = 0;
};

// What a box says while its value is being read.
inline const QString BeingReadText = QStringLiteral("Reading...");

// A control other than a text box (a list a choice is made in) that acts when the operator leaves
// it inside its window, by the same rule as the box: `left` runs once the focus has gone to another
// control of the same window, never when the window is deactivated, closed or hidden.
void whenLeftInsideWindow(QWidget *control, std::function<void()> left);

// What must end whenever `control` loses the keyboard, for whatever reason (a loop that reads what
// is typed into it): `lost` runs once the focus has gone. Never a commit: the window closing or
// losing the activation is no reason to write anything.
void whenFocusLost(QWidget *control, std::function<void()> lost);

} // namespace kv
