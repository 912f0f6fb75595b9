#pragma once
// Form1, the main window: menu bar, plot area, scroll bars and the status row with its icons and
// strip. It shows and forwards; what its commands do lives in MainCommands and ReadOnlySwitch.
#include "mainwindow/deferredtimers.h"
#include "link/linkui.h"
#include "link/linksigns.h"
#include "link/polllist.h"
#include "link/userrights.h"
#include "mainwindow/maincommands.h"
#include "mainwindow/mainlayout.h"
#include "mainwindow/menuitemtarget.h"
#include "graph/plotfonts.h"
#include "mainwindow/readonlyswitch.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QScrollBar;
class QTextEdit;
class QVariantAnimation;

namespace kv {

struct ProgramState;
struct LogFileFacts;
struct MainWindowState;
class LiveSampleSource;
struct Services;
class AuditLogger;
class FormRegistry;
class MainWindowPeers;
class MainSurface;
class StatusIcon;
class LedShape;
class ConnectLabel;

class MainWindow : public QMainWindow, public MenuItemTarget, public LinkUi, public PollMenu {
    Q_OBJECT
public:
    // files: what is logged or viewed, read where the log files keep it.
    MainWindow(ProgramState &st, LinkControl link, MainWindowState &ms, const LogFileFacts &files, Services &sv, FormRegistry &forms,
               QWidget *parent = nullptr);
    ~MainWindow() override;

    void setPeers(MainWindowPeers *peers);
    void setAuditLogger(AuditLogger *audit);
    MainCommands &commands() { return m_commands; }
    ReadOnlySwitch &readOnly() { return m_readOnly; }
    DeferredTimers &timers() { return m_timers; }

    QAction *action(MenuItem item) const; // items, separators, and menus' own entries
    QMenu *menu(MenuItem item) const;
    QWidget *pctplot() const { return m_plot; }
    // Puts the graph widget in the plot's place; the note box and the information panel move into it.
    void setPlotWidget(QWidget *plot);
    QScrollBar *hsbLive() const { return m_hsbLive; }
    QScrollBar *hsbfile() const { return m_hsbfile; }
    QLabel *lblInfo() const { return m_lblInfo; }
    QTextEdit *rtbNote() const { return m_rtbNote; }
    QLabel *Label2() const { return m_label2; }
    QListWidget *GenPurp() const { return m_genPurp; }
    QLabel *Picture1() const { return m_picture1; }
    QLabel *lblconnect() const;
    StatusIcon *icon(MenuItem item) const; // imgON, imgOFF, imgLOG, imgBrokeLog, shpLT, imgAlarm, imgStopwatch, imgRO
    MainSurface *surface() const { return m_surface; }

    // Whether the window holds this item, menu or icon.
    bool hasItem(MenuItem item) const { return objectOf(item) != nullptr; }
    // For the rights code: items and icons.
    ActionTarget &actionTarget() { return m_actionTarget; }

    // Link LED and connection state, as the link code sets them.
    void setLedColors(quint32 fillBgr, quint32 borderBgr);
    quint32 ledFill() const;
    quint32 ledBorder() const;
    // The link's condition in words beside the LED (lblLinkState), "" while there is nothing to say.
    QString linkStateText() const;
    QLabel *lblLinkState() const { return m_linkWords; }
    // What every other sign of the link listens to: told whenever this window shows a new condition.
    LinkSigns &linkSigns() { return *m_signs; }
    // Every sign of the link shown again from its one reading: the LED and the words.
    void showLinkCondition();
    void setRunIcons(bool running, bool standby);   // imgON / imgOFF visibility
    // The Graph menu item of a poll slot.
    void setPollItem(int slot, const QString &caption, bool visible);

    // For the log-file code: its three File items, its icons and the file scroll bar.
    void setFileMenu(bool openEnabled, bool saveEnabled, bool closeEnabled);
    // imgLOG while logging; imgBrokeLog in its place when the log's path was lost.
    void setLogIcons(bool logging, bool pathLost);
    void setFileScrollBar(bool visible, int max, int largeChange, int smallChange);
    void setLiveScrollBarVisible(bool visible);
    // For the variable menus: cmdall's caption and the check marks of mnupv.
    void setAllVariablesCaption(const QString &caption);
    void setVariableChecked(int slot, bool checked);

    // LinkUi (the command-line window's own lines are left to that window)
    void setLedBackColor(quint32 color) override;
    void setLedBorderColor(quint32 color) override;
    void hideRunIcons() override { setRunIcons(false, false); }
    void setBusyCursor(bool busy) override;
    bool isPortWindowLoaded() const override;
    bool isPortKillPending() const override;
    void showPortWindow() override;
    bool fahrenheitChecked() const override;
    bool isCommandLineOpen() const override;
    // The command-line hub in front of this window keeps the trace lines and their log file.
    void addCommandLineLine(const QString &) override {}
    void writeCommandLineLog(const QString &) override {}
    void runPollingCycle() override;
    void setConnectCaption(const QString &caption) override; // "Connect" / "Disconnect"
    void linkStateChanged() override;

    // PollMenu
    void setPollItemCaption(int slot, const QString &caption) override;
    void setPollItemVisible(int slot, bool visible) override;

    // MenuItemTarget
    void setItemEnabled(MenuItem item, bool on) override;
    void setItemVisible(MenuItem item, bool on) override;
    void setItemChecked(MenuItem item, bool on) override;
    void setItemCaption(MenuItem item, const QString &caption) override;
    bool isItemEnabled(MenuItem item) const override;
    bool isItemVisible(MenuItem item) const override;
    bool isItemChecked(MenuItem item) const override;
    QString itemCaption(MenuItem item) const override;

    // Operations other parts call.
    void LayoutMainWindow();
    void DoForm1Strings();
    void QuickView();
    void ClickStatusArea(Qt::MouseButton button, Qt::KeyboardModifiers mods, double xTwips, double yTwips);
    void DisableMenuItems() { m_readOnly.DisableMenuItems(); }
    void RestoreMenuItems() { m_readOnly.RestoreMenuItems(); }
    void UpdateAutoReadOnly() { m_readOnly.UpdateAutoReadOnly(); }
    void ToggleCommandLineWindow() { m_commands.ToggleCommandLineWindow(); }
    void ShowGraphProperties() { m_commands.ShowGraphProperties(); }
    void ShowAdvancedSettings() { m_commands.ShowAdvancedSettings(); }
    // The note box's size for the plot's font: 15 lines of a log-label line's width.
    void sizeNoteBox();
    // Caption from the session name and the file in use.
    void refreshCaption();
    // The last layout, in twips; empty before the first or while minimised.
    const std::optional<MainLayoutGeometry> &geometryTwips() const { return m_geometry; }
    // The font reference (FormHeight, iFontSize); the graph's own once it is handed in.
    PlotFonts &plotFonts() { return *m_fonts; }
    void setPlotFonts(PlotFonts *fonts) { m_fonts = fonts ? fonts : &m_ownFonts; }
    // The graph's samples, for the time of the first live one (none before it is handed in).
    void setLiveSamples(const LiveSampleSource *samples) { m_samples = samples; }
    // Plot font size of the last layout (points); empty when it could not be scaled.
    std::optional<double> plotFontSize() const { return m_plotFontSize; }

signals:
    void imgONDoubleClicked();   // stop the unit
    void imgOFFDoubleClicked();  // start the unit
    void imgAlarmClicked();

protected:
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    class Actions : public ActionTarget {
    public:
        explicit Actions(MainWindow &w) : m_w(w) {}
        void setEnabled(MenuItem item, bool enabled) override { m_w.setItemEnabled(item, enabled); }
        void setVisible(MenuItem item, bool visible) override { m_w.setItemVisible(item, visible); }

    private:
        MainWindow &m_w;
    };

    void buildMenus();
    void buildControls();
    void connectCommands();
    QObject *objectOf(MenuItem item) const;
    void placeAtPlotTopRight(QWidget *w, const QString &reserveText);
    double firstLiveTime() const;
    void alarmHovered();
    void blinkAlarm();
    QRect toPixels(const TwipRect &r) const;
    // The strip's pieces, right of the link's words; true when the date had room.
    bool composeStrip();

    ProgramState &m_st;
    MainWindowState &m_ms;
    const LogFileFacts &m_files;
    const LiveSampleSource *m_samples = nullptr;
    Services &m_sv;
    FormRegistry &m_forms;
    DetachedPeers m_noPeers;
    MainWindowPeers *m_peers = &m_noPeers;
    QHash<MenuItem, QAction *> m_actions;
    QHash<MenuItem, QMenu *> m_menus;
    QHash<MenuItem, StatusIcon *> m_icons;
    MainSurface *m_surface = nullptr;
    QWidget *m_plot = nullptr;
    QScrollBar *m_hsbLive = nullptr;
    QScrollBar *m_hsbfile = nullptr;
    QLabel *m_lblInfo = nullptr;
    QPointer<QVariantAnimation> m_unroll; // the information panel opening
    QTextEdit *m_rtbNote = nullptr;
    QLabel *m_label2 = nullptr;
    QListWidget *m_genPurp = nullptr;
    QLabel *m_picture1 = nullptr;
    LedShape *m_led = nullptr;
    ConnectLabel *m_connect = nullptr;
    QLabel *m_linkWords = nullptr;
    QTimer *m_linkSignTimer = nullptr;
    LinkSigns *m_signs = nullptr;
    PlotFonts m_ownFonts;
    PlotFonts *m_fonts = &m_ownFonts;
    std::optional<MainLayoutGeometry> m_geometry;
    std::optional<double> m_plotFontSize;
    bool m_closeFromCode = false;
    Actions m_actionTarget{*this};
    DeferredTimers m_timers;
    ReadOnlySwitch m_readOnly;
    MainCommands m_commands;
};

} // namespace kv
