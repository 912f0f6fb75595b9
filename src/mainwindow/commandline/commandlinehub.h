#pragma once
// Routes the link's command-line calls to the command-line window and its log file, and passes
// every other call on to the main window.
#include "mainwindow/commandline/commandlinelog.h"
#include "link/linkui.h"

#include <QPointer>
#include <QStringList>

namespace kv {

class CommandLineWindow;

class CommandLineHub : public LinkUi {
public:
    CommandLineHub(LinkUi &inner, LinkControl link, Dialogs &dialogs);

    // The open window, or none; the hub follows its lifetime.
    void attachWindow(CommandLineWindow *window);
    CommandLineWindow *window() const;
    CommandLineLog &log() { return m_log; }
    // The polling cycle empties the live list before it frames a new cycle.
    void clearList();

    bool isCommandLineOpen() const override;
    void addCommandLineLine(const QString &line) override;
    void writeCommandLineLog(const QString &text) override { m_log.writeText(text); }

    void setLedBackColor(quint32 color) override { m_inner.setLedBackColor(color); }
    void setLedBorderColor(quint32 color) override { m_inner.setLedBorderColor(color); }
    void hideRunIcons() override { m_inner.hideRunIcons(); }
    void setBusyCursor(bool busy) override { m_inner.setBusyCursor(busy); }
    bool isPortWindowLoaded() const override { return m_inner.isPortWindowLoaded(); }
    bool isPortKillPending() const override { return m_inner.isPortKillPending(); }
    void showPortWindow() override { m_inner.showPortWindow(); }
    bool fahrenheitChecked() const override { return m_inner.fahrenheitChecked(); }
    void runPollingCycle() override { m_inner.runPollingCycle(); }
    void setConnectCaption(const QString &caption) override { m_inner.setConnectCaption(caption); }
    void linkStateChanged() override { m_inner.linkStateChanged(); }

private:
    LinkUi &m_inner;
    CommandLineLog m_log;
    QPointer<CommandLineWindow> m_window;
};

} // namespace kv
