/*
 * Holds the rules for which answers a message box can give and how its title, prompt and file
 * filter come out, then plays the operator from a script. A request gets its answer from the
 * script and, if there is reading time, stays open while the event loop runs. Blocking boxes wait
 * in a nested loop, within an Open scope unless they close themselves; boxes from askLater stand
 * on a timer and report through a callback. Ending the session raises a counter that Open compares
 * and closes both sorts, so that a late answer becomes a cancel.
 */
#include "platform/dialogs.h"
#include "platform/appinfo.h"
#include "platform/clock.h"
#include "platform/eventpump.h"
#include "platform/sampletimer.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>
#include <QPointer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>

namespace kv {

QString BoxTitle(const QString &t) { return t.isEmpty() ? QString::fromLatin1(AppTitle) : t; }

bool closesItself(const MessageBoxRequest &req) { return req.timeoutSeconds > 0 && answersOf(req.style).size() == 1; }

std::vector<int> answersOf(int style)
{
    // Only the low four bits choose the buttons: style 36 is 32 + 4, so the icon part drops out
    // and 4 gives Yes and No. Numbers above 5 fall to the single Ok.
    switch (Msg::buttonsOf(style)) {
    case Msg::OkCancel: return {Msg::Ok, Msg::Cancel};
    case Msg::AbortRetryIgnore: return {Msg::Abort, Msg::Retry, Msg::Ignore};
    case Msg::YesNoCancel: return {Msg::Yes, Msg::No, Msg::Cancel};
    case Msg::YesNo: return {Msg::Yes, Msg::No};
    case Msg::RetryCancel: return {Msg::Retry, Msg::Cancel};
    default: return {Msg::Ok};
    }
}

int escapeAnswerOf(const MessageBoxRequest &req)
{
    const std::vector<int> answers = answersOf(req.style);
    const auto has = [&answers](int a) { return std::find(answers.begin(), answers.end(), a) != answers.end(); };
    // A request's own escape answer counts only if the style has that button; otherwise the usual
    // order applies: Cancel, then No, then a lone button.
    if (req.escapeAnswer != 0 && has(req.escapeAnswer))
        return req.escapeAnswer;
    if (has(Msg::Cancel))
        return Msg::Cancel;
    if (has(Msg::No))
        return Msg::No;
    if (answers.size() == 1)
        return answers.front();
    // Abort, Retry and Ignore each go ahead with something: closing the box chooses none of them.
    return Msg::Cancel;
}

// Wider than the list of buttons: an Abort/Retry/Ignore box may give Cancel, its Esc answer, and a
// timed Yes/No box may give Ok, the answer of its time-out.
bool canAnswer(const MessageBoxRequest &req, int answer)
{
    const std::vector<int> answers = answersOf(req.style);
    return std::find(answers.begin(), answers.end(), answer) != answers.end() || answer == escapeAnswerOf(req)
        || (req.timeoutSeconds > 0 && answer == Msg::Ok);
}

int returnAnswerOf(const MessageBoxRequest &req)
{
    // A destructive Ok/Cancel question thus answers Cancel on Return, although Ok is its first
    // button.
    if (req.destructive)
        return escapeAnswerOf(req);
    const std::vector<int> answers = answersOf(req.style);
    return answers.empty() ? Msg::Ok : answers.front();
}

// Copies the prompt and decides at each line break whether to keep it. "Save the\nfile?" becomes
// "Save the file?", because "e" ends no sentence, while "Done.\nGo on?" stays as it is.
QString FlowingPrompt(const QString &prompt)
{
    QString out;
    out.reserve(prompt.size());
    for (qsizetype i = 0; i < prompt.size(); ++i) {
        const QChar c = prompt[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) {
            out += c;
            continue;
        }
        // One break: CR LF, CR or LF.
        qsizetype next = i + 1;
        if (c == QLatin1Char('\r') && next < prompt.size() && prompt[next] == QLatin1Char('\n'))
            ++next;
        // Looks past trailing blanks for the last real character, so "Done. " still counts as a
        // finished sentence, and a joined line gets one blank, not several.
        qsizetype end = out.size();
        while (end > 0 && out[end - 1] == QLatin1Char(' '))
            --end;
        const bool sentenceEnds = end == 0 || QStringLiteral(".:?!\r\n").contains(out[end - 1]);
        const bool lineFollows = next < prompt.size() && prompt[next] != QLatin1Char('\r') &&
                                 prompt[next] != QLatin1Char('\n');
        // In "a\n\nb" the first break stays because another break follows it, the second because
        // the text so far ends in a break. That is how empty lines survive.
        if (sentenceEnds || !lineFollows) {
            out += prompt.mid(i, next - i);
        } else {
            out.truncate(end);
            out += QLatin1Char(' ');
        }
        // The loop adds one itself; stopping one short of next takes CR LF as a single break.
        i = next - 1;
    }
    return out;
}

void Dialogs::endSession()
{
    // Raised before anything closes, so each Open scope that is still alive already reports
    // outlived() when its wait returns.
    ++m_sessionsEnded;
    closeStanding();
}

// Members are set up in the order of their declaration, so the note about a surrounding wait is
// made before m_loop and m_stands exist; keep m_noted above them. The session count is copied here
// for outlived() to compare later.
Dialogs::Open::Open(Dialogs &d, const QString &what)
    : m_dialogs(d), m_sessionsEnded(d.m_sessionsEnded), m_clock(d.m_clock), m_noted((EventPump::noteIfInsideAWait(QStringLiteral("box: ") + what), true)),
      m_openingWas(std::exchange(s_opening, true))
{
    if (m_clock)
        m_clock->liftHolds();
}

Dialogs::Open::~Open()
{
    // The earlier value comes back, not plain false: a box nested in one that is still to be shown
    // leaves the outer one marked as opening.
    s_opening = m_openingWas;
    if (m_clock)
        m_clock->restoreHolds();
}

QString FilterForName(const QString &filters, const QString &proposed)
{
    const QStringList entries = filters.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    const QString name = QFileInfo(proposed).fileName();
    static const QRegularExpression inParens(QStringLiteral("\\(([^)]*)\\)"));
    for (const QString &entry : entries) {
        const QRegularExpressionMatch m = inParens.match(entry);
        // An entry without parentheses is itself read as a list of patterns separated by blanks.
        const QStringList patterns = (m.hasMatch() ? m.captured(1) : entry).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString &pattern : patterns) {
            // "All Files" fits every name and says nothing of its kind.
            const bool catchAll = pattern == QLatin1String("*") || pattern == QLatin1String("*.*");
            // Only the file name is matched, without its folder and without regard to case:
            // "run.TXT" picks the entry with *.txt. A name that fits nothing falls to the first
            // entry.
            if (!catchAll && !name.isEmpty() && QDir::match(pattern, name))
                return entry;
        }
    }
    return entries.isEmpty() ? QString() : entries.front();
}

// Boxes shown through askLater are recorded under the same kind and are included; text questions
// are not.
std::vector<MessageBoxRequest> ScriptedDialogs::messages() const
{
    std::vector<MessageBoxRequest> out;
    for (const auto &r : m_records)
        if (r.kind == QLatin1String("message"))
            out.push_back(r.request);
    return out;
}

int ScriptedDialogs::countMessages(const QString &promptPart) const
{
    int n = 0;
    for (const auto &r : m_records)
        if (r.kind == QLatin1String("message") && r.request.prompt.contains(promptPart))
            ++n;
    return n;
}

namespace {
// What a real box is to the window system: an application-modal window on top, which blocks input
// to every other window of the program while it stands.
std::unique_ptr<QWindow> standingWindow()
{
    // A QWindow needs a GUI application. Under a plain core application the box still waits, but
    // without a window, so callers must accept null.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return nullptr;
    auto stands = std::make_unique<QWindow>();
    stands->setModality(Qt::ApplicationModal);
    stands->resize(240, 120);
    stands->show();
    return stands;
}
} // namespace

void ScriptedDialogs::waitOpen(int ms)
{
    if (ms <= 0 || !QCoreApplication::instance())
        return;
    ++m_open;
    // Once answered, the box hands the keyboard back to the window it stood over.
    const QPointer<QWindow> over = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                                       ? QGuiApplication::focusWindow()
                                       : nullptr;
    std::unique_ptr<QWindow> stands = standingWindow();
    QEventLoop loop;
    // Registered so that closeStanding can end this wait before its time is up.
    m_waits.emplace_back(&loop);
    // Answered, the box leaves the screen at once, although its loop returns only once the loops
    // run above it have.
    if (stands)
        QTimer::singleShot(ms, stands.get(), &QWindow::hide);
    // The loop is the timer's context object, so a wait that ends early takes its pending quit
    // with it.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    // Removed by identity, not by position: other boxes may have opened and closed while this loop
    // ran.
    std::erase_if(m_waits, [&loop](const QPointer<QEventLoop> &w) { return !w || w == &loop; });
    stands.reset();
    if (over && over->isVisible())
        over->requestActivate();
    --m_open;
}

int ScriptedDialogs::messageBox(const MessageBoxRequest &req)
{
    // As the real box: a notice that closes itself lifts no scope around it.
    std::optional<Open> open;
    // Without an Open scope, a self-closing notice also has no outlived() check and keeps its
    // scripted answer when the session ends.
    if (!closesItself(req))
        open.emplace(*this, req.prompt.left(60));
    MessageBoxRequest shown = req;
    shown.title = BoxTitle(req.title);
    m_records.push_back({QStringLiteral("message"), shown, {}, {}, {}});
    int readMs = 0;
    // The answer is settled before the wait, so a queued function runs when the box opens and
    // already finds it in the records.
    int answer = answerOf(shown, readMs);
    waitOpen(readMs);
    if (open && open->outlived())
        answer = escapeAnswerOf(req);
    // Runs while the Open scope is still alive; holds on the sample clock return only when this
    // method does.
    if (answered)
        answered();
    return answer;
}

struct ScriptedDialogs::Standing {
    std::unique_ptr<QWindow> window;
    QPointer<QWindow> over;
    QTimer timer;
    int answer = 0;
    int escape = 0; // what the box answers when the session ends under it
    std::function<void(int)> then;
};

// Records the box and settles its answer at once, then leaves only a timer behind. No Open scope
// is made, since no caller waits; a session end reaches the box through closeStanding.
void ScriptedDialogs::askLater(const MessageBoxRequest &req, std::function<void(int)> then)
{
    MessageBoxRequest shown = req;
    shown.title = BoxTitle(req.title);
    m_records.push_back({QStringLiteral("message"), shown, {}, {}, {}});
    int readMs = 0;
    const int answer = answerOf(shown, readMs);
    // With no time to read, or no application to run a loop, `then` is called before this method
    // returns.
    if (readMs <= 0 || !QCoreApplication::instance()) {
        if (answered)
            answered();
        if (then)
            then(answer);
        return;
    }
    ++m_open;
    auto standing = std::make_shared<Standing>();
    standing->over = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::focusWindow() : nullptr;
    standing->window = standingWindow();
    standing->answer = answer;
    standing->escape = escapeAnswerOf(req);
    standing->then = std::move(then);
    m_standing.push_back(standing);
    standing->timer.setSingleShot(true);
    // Captures a plain pointer because the timer belongs to the Standing: a shared one would keep
    // the box alive through its own connection.
    QObject::connect(&standing->timer, &QTimer::timeout, lifetime(), [this, s = standing.get()] {
        const auto it = std::find_if(m_standing.begin(), m_standing.end(), [s](const auto &p) { return p.get() == s; });
        if (it == m_standing.end())
            return;
        // Holds the box while its callback runs, since the next line drops the list's reference.
        // It leaves the list first, so a callback that ends the session cannot have it answered
        // twice.
        const std::shared_ptr<Standing> done = *it;
        m_standing.erase(it);
        done->window.reset();
        if (done->over && done->over->isVisible())
            done->over->requestActivate();
        --m_open;
        if (answered)
            answered();
        if (done->then)
            done->then(done->answer);
    });
    standing->timer.start(readMs);
}

void ScriptedDialogs::closeStanding()
{
    // The person's box goes away with its answer not given.
    for (const QPointer<QEventLoop> &w : m_waits)
        if (w)
            w->quit();
    // The list is emptied before the callbacks run, so a box that one of them asks for goes into a
    // new list and is not closed by this loop.
    for (const std::shared_ptr<Standing> &s : std::exchange(m_standing, {})) {
        s->timer.stop();
        s->window.reset();
        --m_open;
        if (s->then)
            s->then(s->escape);
    }
}

// Sources are tried in order: the queue, the standing answer, the time-out, then the default.
// readMs returns how long the box is to stay open, 0 for not at all.
int ScriptedDialogs::answerOf(const MessageBoxRequest &req, int &readMs)
{
    readMs = 0;
    // What the person does can only be what the box offers.
    const auto given = [&req](int answer) {
        if (canAnswer(req, answer))
            return answer;
        if (impossibleAnswer)
            impossibleAnswer(QStringLiteral("the script answered %1 to a box without that button (style %2): \"%3\"")
                                 .arg(answer)
                                 .arg(req.style)
                                 .arg(req.prompt.left(80)));
        return escapeAnswerOf(req);
    };
    if (!m_answers.empty()) {
        Scripted next = std::move(m_answers.front());
        // Taken off the queue before it is called, so the function may itself queue further
        // answers.
        m_answers.erase(m_answers.begin());
        readMs = next.afterMs;
        return given(next.answer(req));
    }
    if (standingAnswer)
        if (const std::optional<int> a = standingAnswer(req)) {
            readMs = answerAfterMs;
            return given(*a);
        }
    if (req.timeoutSeconds > 0) {
        // A box of 5 seconds either stands for 5000 ms, or takes no real time and moves the fake
        // clock on by 5 seconds.
        if (timedBoxesRunOut)
            readMs = req.timeoutSeconds * 1000;
        else if (m_clock)
            m_clock->advanceSeconds(req.timeoutSeconds);
        return Msg::Ok;
    }
    readMs = answerAfterMs;
    // The default Ok does not fit an untimed Yes/No box, which then answers No; impossibleAnswer
    // is not told, as nobody scripted that answer.
    return canAnswer(req, defaultAnswer) ? defaultAnswer : escapeAnswerOf(req);
}

QString ScriptedDialogs::openFileName(const QString &caption, const QString &proposed, const QString &)
{
    const Open open(*this);
    // The dialog is recorded after its wait, unlike a message box, so it is not yet in the records
    // while it stands.
    waitOpen(answerAfterMs);
    m_records.push_back({QStringLiteral("open"), {}, caption, proposed, {}});
    // An empty queue means cancelled. When the session ended meanwhile, the queued name is not
    // used up and goes to the next file dialog, open or save.
    if (m_files.empty() || open.outlived())
        return {};
    QString f = m_files.front();
    m_files.erase(m_files.begin());
    return f;
}

QString ScriptedDialogs::saveFileName(const QString &caption, const QString &proposed, const QString &filter)
{
    const Open open(*this);
    waitOpen(answerAfterMs);
    m_records.push_back({QStringLiteral("save"), {}, caption, proposed, FilterForName(filter, proposed)});
    if (m_files.empty() || open.outlived())
        return {};
    QString f = m_files.front();
    m_files.erase(m_files.begin());
    return f;
}

std::optional<quint32> ScriptedDialogs::chooseColor(quint32)
{
    const Open open(*this);
    waitOpen(answerAfterMs);
    m_records.push_back({QStringLiteral("color"), {}, {}, {}, {}});
    // A queued nullopt also cancels, but is used up; this early return leaves the queue as it was.
    if (m_colors.empty() || open.outlived())
        return std::nullopt;
    auto c = m_colors.front();
    m_colors.erase(m_colors.begin());
    return c;
}

std::optional<QString> ScriptedDialogs::inputText(const QString &title, const QString &prompt, const QString &)
{
    const Open open(*this);
    waitOpen(answerAfterMs);
    MessageBoxRequest r;
    r.prompt = prompt;
    r.title = title;
    // The title is kept as given, both in the request and as the caption, without the program's
    // name in place of an empty one.
    m_records.push_back({QStringLiteral("input"), r, title, {}, {}});
    if (m_texts.empty() || open.outlived())
        return std::nullopt;
    auto t = m_texts.front();
    m_texts.erase(m_texts.begin());
    return t;
}

} // namespace kv
