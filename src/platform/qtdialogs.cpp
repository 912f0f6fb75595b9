// The real boxes and file dialogs, on Qt's widgets: apart from the rest of the platform so that
// what links the services without a window (the core, its tests) links no widget.
#include "platform/dialogs.h"
#include "platform/eventpump.h"
#include "platform/paths.h"
#include "platform/sampletimer.h"
#include "platform/screenplace.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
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

QMessageBox::StandardButton standardButton(int answer)
{
    switch (answer) {
    case Msg::Ok: return QMessageBox::Ok;
    case Msg::Cancel: return QMessageBox::Cancel;
    case Msg::Abort: return QMessageBox::Abort;
    case Msg::Retry: return QMessageBox::Retry;
    case Msg::Ignore: return QMessageBox::Ignore;
    case Msg::Yes: return QMessageBox::Yes;
    default: return QMessageBox::No;
    }
}

std::vector<ButtonSpec> buttonsFor(int style)
{
    std::vector<ButtonSpec> out;
    for (int answer : answersOf(style))
        out.push_back({standardButton(answer), answer});
    return out;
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


// Marks a box that waits for an answer, as against a notice that closes itself.
constexpr const char *AsksProperty = "kvAsks";

} // namespace

void QtDialogs::closeStanding()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            if (box->property(AsksProperty).toBool())
                box->done(0);
        } else if (qobject_cast<QFileDialog *>(w) || qobject_cast<QColorDialog *>(w)
                   || qobject_cast<QInputDialog *>(w)) {
            // Only this class shows these.
            static_cast<QDialog *>(w)->reject();
        }
    }
}

QtDialogs::QtDialogs(QWidget *parent) : m_parent(parent)
{
    keepDialogsBelowMenuBar();
}

QWidget *QtDialogs::owner() const
{
    // The window the person is in asked it (the About box's System Info, a window's Save): the box
    // is that window's, kept above it. Without one, the program's main window.
    QWidget *active = QApplication::activeWindow();
    return active && active->isVisible() ? active : m_parent;
}

// A box for `req`, its buttons with their answers; its time-out (a child timer) sets `timedOut`
// and closes it.
QMessageBox *QtDialogs::makeBox(const MessageBoxRequest &req, std::vector<std::pair<QAbstractButton *, int>> &buttons,
                                std::shared_ptr<bool> timedOut) const
{
    auto *box = new QMessageBox(iconFor(req.style), BoxTitle(req.title), FlowingPrompt(req.prompt),
                                QMessageBox::NoButton, owner());
    const auto specs = buttonsFor(req.style);
    const int escape = escapeAnswerOf(req);
    const bool escapeShown = std::any_of(specs.begin(), specs.end(), [escape](const ButtonSpec &s) { return s.answer == escape; });
    // Without a cancelling button no button may take Esc: the box waits for a choice.
    const bool ownButtons = !escapeShown
        || std::any_of(req.captions.begin(), req.captions.end(), [](const QString &c) { return !c.isEmpty(); });
    const int onReturn = returnAnswerOf(req);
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
    if (req.timeoutSeconds > 0) {
        const int ms = req.timeoutSeconds > 2000000 ? 2000000000 : req.timeoutSeconds * 1000;
        // The box's own child, so that it goes with the box and can be found on it.
        auto *timeOut = new QTimer(box);
        timeOut->setObjectName(QLatin1String(BoxTimeOutName));
        timeOut->setSingleShot(true);
        QPointer<QMessageBox> guard(box);
        QObject::connect(timeOut, &QTimer::timeout, box, [timedOut, guard] {
            *timedOut = true;
            if (guard)
                guard->done(0);
        });
        timeOut->start(ms);
    }
    return box;
}

namespace {
int answerOfBox(const MessageBoxRequest &req, QAbstractButton *clicked,
                const std::vector<std::pair<QAbstractButton *, int>> &buttons)
{
    for (const auto &[b, answer] : buttons)
        if (clicked && b == clicked)
            return answer;
    // Closed with Esc or the close box without an escape button, or the window went away.
    return escapeAnswerOf(req);
}
} // namespace

int QtDialogs::messageBox(const MessageBoxRequest &req)
{
    // Only a box that waits for the operator lets polling run below it; a notice that closes
    // itself leaves the scope around it as it is.
    std::optional<Open> open;
    if (!closesItself(req))
        open.emplace(*this, req.prompt.left(60));
    // On the heap: a parent window closed while the box waits would otherwise delete a stack
    // object. Each call keeps its own timer and flag, so a box opened from an event while another
    // waits keeps its own time-out.
    std::vector<std::pair<QAbstractButton *, int>> buttons;
    auto timedOut = std::make_shared<bool>(false);
    QPointer<QMessageBox> box = makeBox(req, buttons, timedOut);
    if (open)
        box->setProperty(AsksProperty, true);
    if (req.timeoutSeconds > 0 && buttons.size() == 1) {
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
    if (open && open->outlived())
        return escapeAnswerOf(req);
    return answerOfBox(req, clicked, buttons);
}

void QtDialogs::askLater(const MessageBoxRequest &req, std::function<void(int)> then)
{
    std::vector<std::pair<QAbstractButton *, int>> buttons;
    auto timedOut = std::make_shared<bool>(false);
    QMessageBox *box = makeBox(req, buttons, timedOut);
    box->setProperty(AsksProperty, true);
    // Answered whenever the person answers: closed, it tells `then`, and goes.
    QObject::connect(box, &QDialog::finished, box, [box, req, buttons, timedOut, then = std::move(then)] {
        const int answer = *timedOut ? int(Msg::Ok) : answerOfBox(req, box->clickedButton(), buttons);
        box->deleteLater();
        if (then)
            then(answer);
    });
    box->open();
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
    const QString named = fileName ? info.absolutePath() : info.absoluteFilePath();
    if (fileName && QFileInfo(named).isDir())
        return dir;
    const QString folder = nearestExistingFolder(named);
    return fileName ? QDir(folder).filePath(info.fileName()) : folder;
}

} // namespace

QString QtDialogs::openFileName(const QString &caption, const QString &dir, const QString &filter)
{
    const Open open(*this);
    const QString name = QFileDialog::getOpenFileName(owner(), caption, startingPlace(dir), filter);
    return open.outlived() ? QString() : name;
}

QString QtDialogs::saveFileName(const QString &caption, const QString &dir, const QString &filter)
{
    const Open open(*this);
    // Callers ask their own question about an existing file (overwrite, append, replace).
    QString selected = FilterForName(filter, dir);
    const QString name = QFileDialog::getSaveFileName(owner(), caption, startingPlace(dir), filter, &selected,
                                                      QFileDialog::DontConfirmOverwrite);
    return open.outlived() ? QString() : name;
}

std::optional<quint32> QtDialogs::chooseColor(quint32 initialBgr)
{
    const Open open(*this);
    const QColor init(int(initialBgr & 0xFF), int((initialBgr >> 8) & 0xFF), int((initialBgr >> 16) & 0xFF));
    const QColor c = QColorDialog::getColor(init, owner());
    if (!c.isValid() || open.outlived())
        return std::nullopt;
    return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
}

std::optional<QString> QtDialogs::inputText(const QString &title, const QString &prompt, const QString &initial)
{
    const Open open(*this);
    bool ok = false;
    const QString t = QInputDialog::getText(owner(), BoxTitle(title), prompt, QLineEdit::Normal, initial, &ok);
    if (!ok || open.outlived())
        return std::nullopt;
    return t;
}

} // namespace kv
