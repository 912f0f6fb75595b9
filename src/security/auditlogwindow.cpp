#include "security/auditlogwindow.h"
#include "link/formnames.h"

#include "windows/windowlife.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QListWidget>
#include <QMenuBar>
#include <QTimer>

namespace kv {

AuditLogWindow::AuditLogWindow(AuditTrailActions &actions, Hooks hooks, QWidget *parent)
    : QMainWindow(parent), m_actions(actions), m_hooks(std::move(hooks))
{
    hooks::report("AuditLogWindow", m_hooks.missing());
    setObjectName(form::AuditLog);
    setWindowTitle(QStringLiteral("Audit Trail Log"));
    setWindowFlag(Qt::Window, true);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lstATLog"));
    m_list->setUniformItemSizes(true);
    setCentralWidget(m_list); // fills the client area at every size

    QMenu *file = menuBar()->addMenu(QStringLiteral("File"));
    // Each command reads or writes files and may pump events: chosen again meanwhile, it is ignored.
    auto add = [this, file](const QString &text, const QKeySequence &key, auto slot) {
        QAction *a = file->addAction(text);
        a->setShortcut(key);
        connect(a, &QAction::triggered, this, [this, text, slot] {
            const WindowHandler handler(this, text);
            if (handler)
                slot();
        });
        return a;
    };
    add(QStringLiteral("Open"), QKeySequence(Qt::CTRL | Qt::Key_O), [this] { OpenAuditTrail(); });
    add(QStringLiteral("Print"), QKeySequence(Qt::CTRL | Qt::Key_P), [this] {
        // Not inside the menu's own handling: the print waits on the printer choice.
        QTimer::singleShot(0, this, [this] {
            const WindowHandler handler(this, QStringLiteral("Print"));
            if (handler)
                m_hooks.printAuditTrail();
        });
    });
    file->addSeparator();
    add(QStringLiteral("Refresh"), QKeySequence(Qt::Key_F5), [this] { refresh(); });
    add(QStringLiteral("Export"), QKeySequence(Qt::CTRL | Qt::Key_E), [this] { m_actions.ExportAuditTrail(); });
    file->addSeparator();
    add(QStringLiteral("Close"), QKeySequence(Qt::CTRL | Qt::Key_X), [this] { close(); });

    resize(720, 420);
}

void AuditLogWindow::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    if (m_loadOnShow) {
        m_loadOnShow = false;
        // After the window is on screen, not inside whatever showed it.
        QTimer::singleShot(0, this, [this] {
            const WindowHandler handler(this, QStringLiteral("Refresh"));
            if (handler)
                refresh();
        });
    }
}

void AuditLogWindow::closeEvent(QCloseEvent *e)
{
    m_loadOnShow = true;
    QMainWindow::closeEvent(e);
}

void AuditLogWindow::LoadAuditTrail(const QString &path)
{
    // The rows are read with events pumped between them: closed meanwhile, the reading stops.
    const WindowHandler handler(this);
    m_loadOnShow = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setWindowTitle(path + AuditViewerCaption);
    m_list->clear();
    show();
    m_list->addItem(AuditListHeading);
    const QFontMetrics fm(m_list->font());
    const int narrow = fm.horizontalAdvance(QStringLiteral("abcdefghi"));
    int added = 0;
    QString problem;
    const bool read = ReadAuditRows(path, [&](const AuditRow &r) {
        m_list->addItem(FormatAuditRow(r, fm.horizontalAdvance(r.LogUser) <= narrow));
        if (++added % 200 == 0)
            m_hooks.pumpOnce();
        return !handler.stopped();
    }, &problem);
    m_list->setCurrentRow(m_list->count() - 1);
    m_list->scrollToBottom();
    QApplication::restoreOverrideCursor();
    if (!read && !handler.stopped())
        m_actions.reportUnreadable(path, problem);
}

void AuditLogWindow::OpenAuditTrail()
{
    const QString path = m_actions.chooseFileToOpen();
    if (!path.isEmpty())
        LoadAuditTrail(path);
}

} // namespace kv
