#pragma once
// frmCommandLine: the live trace of the conversation with the unit, its frozen copy and the
// menu that starts the command-line log.
#include "platform/hookset.h"
#include <QDateTime>
#include <QWidget>
#include <functional>

class QAction;
class QListWidget;
class QMenuBar;

namespace kv {

class CommandLineLog;

class CommandLineWindow : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        std::function<QString()> sessionName;  // SessionName of the main window
        std::function<QString()> unitSerial;   // UnitSN
        std::function<QDateTime()> now;
        std::function<QString()> logFolder;
        // The window has closed; `notShown` when CmdLineShown is to be cleared and the menu
        // item unchecked (false when the operator kept the log running).
        std::function<void(bool notShown)> closed;

        QStringList missing() const
        {
            return hooks::unset<Hooks>({
                {"sessionName", bool(sessionName)}, {"unitSerial", bool(unitSerial)}, {"now", bool(now)},
                {"logFolder", bool(logFolder)}, {"closed", bool(closed)}
            });
        }
    };
    CommandLineWindow(CommandLineLog &log, Hooks hooks, QWidget *parent = nullptr);

    QListWidget *List1() const { return m_list1; }
    QListWidget *List2() const { return m_list2; }
    QAction *cmdLog() const { return m_cmdLog; }

    void addLine(const QString &line);
    void clearLiveList();
    // Double-click on the live list: a frozen copy over it, once.
    void freezeList();
    void startLog();
    // Closed and waiting for its deletion: it takes no more lines.
    bool isClosed() const { return m_closed; }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    CommandLineLog &m_log;
    Hooks m_hooks;
    QMenuBar *m_menu = nullptr;
    QAction *m_cmdLog = nullptr;
    QListWidget *m_list1 = nullptr;
    QListWidget *m_list2 = nullptr;
    bool m_closed = false;
};

} // namespace kv
