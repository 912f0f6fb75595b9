#include "platform/dialogs.h"
#include "platform/appinfo.h"
#include "platform/clock.h"
#include "platform/eventpump.h"
#include "platform/sampletimer.h"

#include <QColorDialog>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QEventLoop>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>

namespace kv {

namespace {

struct ButtonSpec {
    QMessageBox::StandardButton button;
    int answer;
};

std::vector<ButtonSpec> buttonsFor(int style)
{
    switch (Msg::buttonsOf(style)) {
    case Msg::OkCancel:
        return {{QMessageBox::Ok, Msg::Ok}, {QMessageBox::Cancel, Msg::Cancel}};
    case Msg::AbortRetryIgnore:
        return {{QMessageBox::Abort, Msg::Abort}, {QMessageBox::Retry, Msg::Retry}, {QMessageBox::Ignore, Msg::Ignore}};
    case Msg::YesNoCancel:
        return {{QMessageBox::Yes, Msg::Yes}, {QMessageBox::No, Msg::No}, {QMessageBox::Cancel, Msg::Cancel}};
    case Msg::YesNo:
        return {{QMessageBox::Yes, Msg::Yes}, {QMessageBox::No, Msg::No}};
    case Msg::RetryCancel:
        return {{QMessageBox::Retry, Msg::Retry}, {QMessageBox::Cancel, Msg::Cancel}};
    default:
        return {{QMessageBox::Ok, Msg::Ok}};
    }
}

QMessageBox::Icon iconFor(int style)
{
    switch (Msg::iconOf(style)) {
    case Msg::Critical: return QMessageBox::Critical;
    case Msg::Question: return QMessageBox::Question;
    case Msg::Exclamation: return QMessageBox::Warning;
    case Msg::Information: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

QString standardCaption(int answer)
{
    switch (answer) {
    case Msg::Ok: return QStringLiteral("OK");
    case Msg::Cancel: return QStringLiteral("Cancel");
    case Msg::Abort: return QStringLiteral("&Abort");
    case Msg::Retry: return QStringLiteral("&Retry");
    case Msg::Ignore: return QStringLiteral("&Ignore");
    case Msg::Yes: return QStringLiteral("&Yes");
    default: return QStringLiteral("&No");
    }
}

QString titleOf(const QString &t) { return t.isEmpty() ? QString::fromLatin1(AppTitle) : t; }

} // namespace

std::vector<int> answersOf(int style)
{
    std::vector<int> out;
    for (const auto &s : buttonsFor(style))
        out.push_back(s.answer);
    return out;
}

int escapeAnswerOf(const MessageBoxRequest &req)
{
    const std::vector<int> answers = answersOf(req.style);
    const auto has = [&answers](int a) { return std::find(answers.begin(), answers.end(), a) != answers.end(); };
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

int returnAnswerOf(const MessageBoxRequest &req)
{
    if (req.destructive)
        return escapeAnswerOf(req);
    const std::vector<int> answers = answersOf(req.style);
    return answers.empty() ? Msg::Ok : answers.front();
}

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
        qsizetype end = out.size();
        while (end > 0 && out[end - 1] == QLatin1Char(' '))
            --end;
        const bool sentenceEnds = end == 0 || QStringLiteral(".:?!\r\n").contains(out[end - 1]);
        const bool lineFollows = next < prompt.size() && prompt[next] != QLatin1Char('\r') &&
                                 prompt[next] != QLatin1Char('\n');
        if (sentenceEnds || !lineFollows) {
            out += prompt.mid(i, next - i);
        } else {
            out.truncate(end);
            out += QLatin1Char(' ');
        }
        i = next - 1;
    }
    return out;
}

Dialogs::Open::Open(Dialogs &d) : m_clock(d.m_clock)
{
    if (m_clock)
        m_clock->liftHolds();
}

Dialogs::Open::~Open()
{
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
        const QStringList patterns = (m.hasMatch() ? m.captured(1) : entry).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString &pattern : patterns) {
            // "All Files" fits every name and says nothing of its kind.
            const bool catchAll = pattern == QLatin1String("*") || pattern == QLatin1String("*.*");
            if (!catchAll && !name.isEmpty() && QDir::match(pattern, name))
                return entry;
        }
    }
    return entries.isEmpty() ? QString() : entries.front();
}

int QtDialogs::messageBox(const MessageBoxRequest &req)
{
    // Only a box that waits for the operator lets polling run below it; a notice that closes
    // itself leaves the scope around it as it is.
    const bool notice = req.timeoutSeconds > 0 && buttonsFor(req.style).size() == 1;
    std::optional<Open> open;
    if (!notice)
        open.emplace(*this);
    // On the heap: a parent window closed while the box waits would otherwise delete a stack
    // object. Each call keeps its own timer and flag, so a box opened from an event while another
    // waits keeps its own time-out.
    QPointer<QMessageBox> box = new QMessageBox(iconFor(req.style), titleOf(req.title), FlowingPrompt(req.prompt),
                                                QMessageBox::NoButton, m_parent);
    const auto specs = buttonsFor(req.style);
    const int escape = escapeAnswerOf(req);
    const bool escapeShown = std::any_of(specs.begin(), specs.end(), [escape](const ButtonSpec &s) { return s.answer == escape; });
    // Without a cancelling button no button may take Esc: the box waits for a choice.
    const bool ownButtons = !escapeShown
        || std::any_of(req.captions.begin(), req.captions.end(), [](const QString &c) { return !c.isEmpty(); });
    const int onReturn = returnAnswerOf(req);
    std::vector<std::pair<QAbstractButton *, int>> buttons;
    QPushButton *defaultButton = nullptr;
    for (size_t i = 0; i < specs.size(); ++i) {
        QPushButton *b = nullptr;
        if (ownButtons) {
            // One role for all keeps them in the caller's order; the standard roles would let the
            // platform reorder them and take a renamed Abort as the escape button.
            const QString text = i < req.captions.size() && !req.captions[i].isEmpty() ? req.captions[i]
                                                                                    : standardCaption(specs[i].answer);
            b = box->addButton(text, QMessageBox::ActionRole);
        } else {
            b = box->addButton(specs[i].button);
        }
        buttons.emplace_back(b, specs[i].answer);
        b->setAutoDefault(false);
        if (specs[i].answer == escape)
            box->setEscapeButton(b);
        if (specs[i].answer == onReturn)
            defaultButton = b;
    }
    // Return takes the default answer; on a question whose default destroys data, the safe one.
    if (defaultButton)
        box->setDefaultButton(defaultButton);
    auto timedOut = std::make_shared<bool>(false);
    if (req.timeoutSeconds > 0) {
        const int ms = req.timeoutSeconds > 2000000 ? 2000000000 : req.timeoutSeconds * 1000;
        // The box's own child, so that it goes with the box and can be found on it.
        auto *timeOut = new QTimer(box.data());
        timeOut->setObjectName(QLatin1String(BoxTimeOutName));
        timeOut->setSingleShot(true);
        QObject::connect(timeOut, &QTimer::timeout, box.data(), [timedOut, box] {
            *timedOut = true;
            if (box)
                box->done(0);
        });
        timeOut->start(ms);
    }
    if (req.timeoutSeconds > 0 && specs.size() == 1) {
        // A notice that closes itself shows without taking the keyboard, and blocks no window:
        // what the operator types goes on reaching the window it is typed into. A box that asks
        // something still takes the focus.
        box->setWindowModality(Qt::NonModal);
        box->setAttribute(Qt::WA_ShowWithoutActivating);
        box->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
        QEventLoop loop;
        QObject::connect(box.data(), &QDialog::finished, &loop, &QEventLoop::quit);
        QObject::connect(box.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
        box->show();
        loop.exec(QEventLoop::DialogExec);
    } else {
        box->exec();
    }
    if (*timedOut) {
        delete box.data();
        return Msg::Ok;
    }
    QAbstractButton *clicked = box ? box->clickedButton() : nullptr;
    delete box.data();
    for (const auto &[b, answer] : buttons)
        if (clicked && b == clicked)
            return answer;
    // Closed with Esc or the close box without an escape button, or the window went away.
    return escape;
}

namespace {

// Where a file dialog starts: a folder that does not exist (an account without a Documents
// folder) would be typed into the file name; its nearest existing folder is shown instead, with
// the proposed file name kept.
QString startingPlace(const QString &dir)
{
    if (dir.isEmpty() || QFileInfo::exists(dir))
        return dir;
    const QFileInfo info(dir);
    const bool fileName = !info.suffix().isEmpty();
    QString folder = fileName ? info.absolutePath() : info.absoluteFilePath();
    if (fileName && QFileInfo(folder).isDir())
        return dir;
    while (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        const QString up = QFileInfo(folder).absolutePath();
        if (up == folder)
            break;
        folder = up;
    }
    return fileName ? QDir(folder).filePath(info.fileName()) : folder;
}

} // namespace

QString QtDialogs::openFileName(const QString &caption, const QString &dir, const QString &filter)
{
    const Open open(*this);
    return QFileDialog::getOpenFileName(m_parent, caption, startingPlace(dir), filter);
}

QString QtDialogs::saveFileName(const QString &caption, const QString &dir, const QString &filter)
{
    const Open open(*this);
    // Callers ask their own question about an existing file (overwrite, append, replace).
    QString selected = FilterForName(filter, dir);
    return QFileDialog::getSaveFileName(m_parent, caption, startingPlace(dir), filter, &selected,
                                        QFileDialog::DontConfirmOverwrite);
}

std::optional<quint32> QtDialogs::chooseColor(quint32 initialBgr)
{
    const Open open(*this);
    const QColor init(int(initialBgr & 0xFF), int((initialBgr >> 8) & 0xFF), int((initialBgr >> 16) & 0xFF));
    const QColor c = QColorDialog::getColor(init, m_parent);
    if (!c.isValid())
        return std::nullopt;
    return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
}

std::optional<QString> QtDialogs::inputText(const QString &title, const QString &prompt, const QString &initial)
{
    const Open open(*this);
    bool ok = false;
    const QString t = QInputDialog::getText(m_parent, titleOf(title), prompt, QLineEdit::Normal, initial, &ok);
    if (!ok)
        return std::nullopt;
    return t;
}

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

void ScriptedDialogs::waitOpen(int ms)
{
    if (ms <= 0 || !QCoreApplication::instance())
        return;
    ++m_open;
    // What a real box is to the window system: an application-modal window on top.
    std::unique_ptr<QDialog> stands;
    if (modal && qobject_cast<QApplication *>(QCoreApplication::instance())) {
        stands = std::make_unique<QDialog>();
        stands->setWindowModality(Qt::ApplicationModal);
        stands->show();
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    --m_open;
}

int ScriptedDialogs::messageBox(const MessageBoxRequest &req)
{
    const Open open(*this);
    MessageBoxRequest shown = req;
    shown.title = titleOf(req.title);
    m_records.push_back({QStringLiteral("message"), shown, {}, {}, {}});
    if (!m_answers.empty()) {
        auto f = std::move(m_answers.front());
        m_answers.erase(m_answers.begin());
        return f(shown);
    }
    if (req.timeoutSeconds > 0) {
        if (timedBoxesRunOut)
            waitOpen(req.timeoutSeconds * 1000);
        else if (m_clock)
            m_clock->advanceSeconds(req.timeoutSeconds);
        return Msg::Ok;
    }
    waitOpen(answerAfterMs);
    return defaultAnswer;
}

QString ScriptedDialogs::openFileName(const QString &caption, const QString &proposed, const QString &)
{
    const Open open(*this);
    waitOpen(answerAfterMs);
    m_records.push_back({QStringLiteral("open"), {}, caption, proposed, {}});
    if (m_files.empty())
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
    if (m_files.empty())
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
    if (m_colors.empty())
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
    m_records.push_back({QStringLiteral("input"), r, title, {}, {}});
    if (m_texts.empty())
        return std::nullopt;
    auto t = m_texts.front();
    m_texts.erase(m_texts.begin());
    return t;
}

} // namespace kv
