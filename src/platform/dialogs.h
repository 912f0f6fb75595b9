#pragma once
#include "platform/eventpump.h"
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <utility>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;
class QMessageBox;
class QAbstractButton;

namespace kv {

// Message-box styles and answers as the program's callers use them.
namespace Msg {
enum Buttons : int { OkOnly = 0, OkCancel = 1, AbortRetryIgnore = 2, YesNoCancel = 3, YesNo = 4, RetryCancel = 5 };
enum Icon : int { Critical = 16, Question = 32, Exclamation = 48, Information = 64 };
enum Answer : int { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };
inline int buttonsOf(int style) { return style & 0x0F; }
inline int iconOf(int style) { return style & 0x70; }
} // namespace Msg

struct MessageBoxRequest {
    QString prompt;
    int style = 0;
    QString title;            // empty: the program's title
    int timeoutSeconds = 0;   // > 0: closes itself and answers 1
    std::array<QString, 3> captions; // renamed buttons; empty keeps the standard caption
    // The answer that Esc and the window's close box give; 0: Cancel, else No, else the only
    // button. A box whose renamed buttons give a standard answer another meaning names its own.
    int escapeAnswer = 0;
    // The default answer (the first button) would destroy data: overwrite a file, delete, clear,
    // close a log. Return then answers what Esc answers.
    bool destructive = false;
};

// What Esc and the close box answer on `req`: never a button that goes ahead with anything.
int escapeAnswerOf(const MessageBoxRequest &req);
// What Return answers on `req`: the default button, the first, as the platform's boxes have it;
// on a destructive question the answer Esc gives.
int returnAnswerOf(const MessageBoxRequest &req);
// The standard answers of a style's buttons, in the order they are shown.
std::vector<int> answersOf(int style);
// `answer` is one `req`'s box can give: a button's, what Esc or the close box gives, or the 1 of
// a box that closes itself.
bool canAnswer(const MessageBoxRequest &req, int answer);
// A notice that closes itself (a time-out and one button): it waits for nobody, so it lifts no
// polling-off scope around it.
bool closesItself(const MessageBoxRequest &req);
// A box's title: the program's name where it has none.
QString BoxTitle(const QString &title);
// The prompt as a box shows it: a line break inside a sentence (the text before it ends in no
// full stop, colon, question or exclamation mark) becomes a blank, so the box wraps the sentence
// to its own width instead of leaving a word alone on a line. Breaks between sentences and empty
// lines stay.
QString FlowingPrompt(const QString &prompt);
// Of `filters` ("Log Files (*.log);;Text (*.txt);;All Files (*)"), the one a file dialog opens on
// for the name it proposes: the first whose pattern fits the name, a catch-all ("*", "*.*") only
// when nothing else does, else the first.
QString FilterForName(const QString &filters, const QString &proposed);

class SampleTimer;

// Every message box, file and colour dialog goes through here, so tests can script the operator.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // While a box waits for the operator the sample clock runs, whatever scopes around the box
    // hold it off: an unanswered box never stops sampling.
    void setSampleClock(SampleTimer *timer) { m_clock = timer; }
    virtual int messageBox(const MessageBoxRequest &req) = 0;
    // A box that stands while what asked it goes on: shown and left, with nothing of the caller
    // waiting on the stack. `then` is told the answer when the person gives it, from the event
    // loop (a box that stands when the session ends answers as Esc does).
    virtual void askLater(const MessageBoxRequest &req, std::function<void(int)> then) = 0;
    virtual QString openFileName(const QString &caption, const QString &dir, const QString &filter) = 0;
    virtual QString saveFileName(const QString &caption, const QString &dir, const QString &filter) = 0;
    // Colours are BGR numbers (red in the low byte); nullopt when cancelled.
    virtual std::optional<quint32> chooseColor(quint32 initialBgr) = 0;
    // Free-text question; nullopt when cancelled.
    virtual std::optional<QString> inputText(const QString &title, const QString &prompt, const QString &initial) = 0;

    // The first modal window shown while a box is open is that box, counted as it opened: taken
    // here once, so that showing it (inside the box's own loop) does not count it again.
    static bool takeOpeningBox() { return std::exchange(s_opening, false); }
    // Lives as long as the dialogs: what waits to be shown later goes with them.
    QObject *lifetime() { return &m_lifetime; }

    // The session ended (a log-out, the time-out's included): every box that waits for an answer
    // closes as its Esc answers, a file, colour or text dialog as cancelled, and one answered
    // after this answers so too. What was asked of the user who left is done for nobody.
    void endSession();

protected:
    // One box open, from its first paint to its answer.
    class Open {
    public:
        explicit Open(Dialogs &d, const QString &what = QStringLiteral("a dialog"));
        ~Open();
        Open(const Open &) = delete;
        Open &operator=(const Open &) = delete;
        // A session ended while the box stood: whatever was answered, it is cancelled.
        bool outlived() const { return m_dialogs.m_sessionsEnded != m_sessionsEnded; }

    private:
        Dialogs &m_dialogs;
        unsigned m_sessionsEnded;
        SampleTimer *m_clock;
        bool m_noted; // a box opened inside an exchange's wait holds that exchange: counted first
        bool m_openingWas;
        EventPump::NestedLoop m_loop; // what the operator does in the box is no part of the caller
        EventPump::BoxStands m_stands; // the cycle and other actions run below it
    };

    // Closes what stands of the boxes and dialogs shown here, each as cancelled.
    virtual void closeStanding() = 0;

private:
    SampleTimer *m_clock = nullptr;
    QObject m_lifetime;
    unsigned m_sessionsEnded = 0;
    static inline bool s_opening = false;
};

// The timer of a box that closes itself, a child of the box.
inline constexpr const char *BoxTimeOutName = "kvBoxTimeOut";

class QtDialogs : public Dialogs {
public:
    // Keeps every dialog that shows from then on below the main window's menu bar (screenplace.h).
    explicit QtDialogs(QWidget *parent = nullptr);
    void setParent(QWidget *parent) { m_parent = parent; }
    int messageBox(const MessageBoxRequest &req) override;
    void askLater(const MessageBoxRequest &req, std::function<void(int)> then) override;
    QString openFileName(const QString &caption, const QString &dir, const QString &filter) override;
    QString saveFileName(const QString &caption, const QString &dir, const QString &filter) override;
    std::optional<quint32> chooseColor(quint32 initialBgr) override;
    std::optional<QString> inputText(const QString &title, const QString &prompt, const QString &initial) override;

protected:
    void closeStanding() override;

private:
    QWidget *owner() const;
    QMessageBox *makeBox(const MessageBoxRequest &req, std::vector<std::pair<QAbstractButton *, int>> &buttons,
                         std::shared_ptr<bool> timedOut) const;
    QWidget *m_parent; // the owner of a box no window asked for
};

class FakeClock;

// Test double: records every request and answers from a script. Without a scripted answer a
// timed box "times out" (advancing the fake clock by its time when one is given) and answers 1;
// an untimed box answers `defaultAnswer`.
//
// An operator takes time to read a box, and the program runs on meanwhile. With `answerAfterMs`
// (or an answer queued with a delay) a box stays open that long with the event loop running, as a
// real one does, application-modal as the platform's boxes are; with `timedBoxesRunOut` a box that closes itself stays open for its whole time.
// Both need the real clock.
class ScriptedDialogs : public Dialogs {
public:
    struct Record {
        QString kind; // "message", "open", "save", "color", "input"
        MessageBoxRequest request;
        QString caption;
        QString proposed; // the folder or file a file dialog was opened on
        QString filter;   // the filter a file dialog opened on
    };
    explicit ScriptedDialogs(FakeClock *clock = nullptr) : m_clock(clock) {}

    void queueAnswer(int answer) { m_answers.push_back({[answer](const MessageBoxRequest &) { return answer; }, 0}); }
    void queueAnswer(std::function<int(const MessageBoxRequest &)> f) { m_answers.push_back({std::move(f), 0}); }
    // The next box is answered `answer` after `afterMs`.
    void queueAnswer(int answer, int afterMs)
    {
        m_answers.push_back({[answer](const MessageBoxRequest &) { return answer; }, afterMs});
    }
    int answerAfterMs = 0;
    bool timedBoxesRunOut = false;
    // A box is open now.
    int openBoxes() const { return m_open; }
    // Called as each message box is answered, before the program goes on with the answer.
    std::function<void()> answered;
    // The operator presses Esc (or the close box) on the next box.
    void queueEscape() { queueAnswer([](const MessageBoxRequest &r) { return escapeAnswerOf(r); }); }
    // The operator presses Return on the next box.
    void queueReturn() { queueAnswer([](const MessageBoxRequest &r) { return returnAnswerOf(r); }); }
    void queueFileName(const QString &name) { m_files.push_back(name); }
    void queueColor(std::optional<quint32> c) { m_colors.push_back(c); }
    void queueText(std::optional<QString> t) { m_texts.push_back(std::move(t)); }
    // Given to every box nothing else answers; a box without that button gets what Esc gives.
    int defaultAnswer = Msg::Ok;
    // Told of a queued or standing answer the box it went to has no button for (the program is
    // handed what Esc gives instead): a script that a real box could not follow. The test main
    // fails the test with it.
    static inline std::function<void(const QString &)> impossibleAnswer;
    // The answer the operator gives every box of a kind (a question they expect after what they
    // do), after `answerAfterMs`, before any time-out; nullopt leaves the box to the rest.
    std::function<std::optional<int>(const MessageBoxRequest &)> standingAnswer;

    const std::vector<Record> &records() const { return m_records; }
    std::vector<MessageBoxRequest> messages() const;
    int countMessages(const QString &promptPart) const;
    void clear() { m_records.clear(); }

    int messageBox(const MessageBoxRequest &req) override;
    // Answered at once when the script gives no time to read it; otherwise the box stands for
    // that time as a window of its own and is answered from the event loop.
    void askLater(const MessageBoxRequest &req, std::function<void(int)> then) override;
    QString openFileName(const QString &caption, const QString &dir, const QString &filter) override;
    QString saveFileName(const QString &caption, const QString &dir, const QString &filter) override;
    std::optional<quint32> chooseColor(quint32 initialBgr) override;
    std::optional<QString> inputText(const QString &title, const QString &prompt, const QString &initial) override;

protected:
    void closeStanding() override;

private:
    // Keeps the box open for `ms` with the event loop running, or until the session ends.
    void waitOpen(int ms);
    std::vector<QPointer<QEventLoop>> m_waits;
    // The answer the script gives `shown`, and how long the person reads the box first.
    int answerOf(const MessageBoxRequest &shown, int &readMs);
    struct Scripted {
        std::function<int(const MessageBoxRequest &)> answer;
        int afterMs;
    };
    struct Standing;
    std::vector<std::shared_ptr<Standing>> m_standing; // boxes asked to stand, not yet answered

    FakeClock *m_clock;
    int m_open = 0;
    std::vector<Scripted> m_answers;
    std::vector<QString> m_files;
    std::vector<std::optional<quint32>> m_colors;
    std::vector<std::optional<QString>> m_texts;
    std::vector<Record> m_records;
};

} // namespace kv
