#pragma once
// What the main window's own menu commands do. The window only connects its items here; the
// windows these commands open belong to others and are reached by their `Form` through FormRegistry.
#include "mainwindow/mainwindowpeers.h"

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace kv {

struct ProgramState;
struct MainWindowState;
struct Services;
class MenuItemTarget;
class FormRegistry;
class AuditLogger;

class MainCommands {
public:
    // Places a window at the top right of the plot, keeping the width of reserveText free.
    using Placer = std::function<void(QWidget *w, const QString &reserveText)>;

    MainCommands(ProgramState &st, MainWindowState &ms, Services &sv, MenuItemTarget &items, FormRegistry &forms);

    void setPeers(MainWindowPeers *peers);
    void setAuditLogger(AuditLogger *audit) { m_audit = audit; }
    void setPlacer(Placer p) { m_place = std::move(p); }
    // Runs a command's reads once a running poll exchange has ended (the menu can be used inside
    // one); runs them at once unless set.
    using LinkWait = std::function<void(std::function<void()>)>;
    void setLinkWait(LinkWait wait) { m_linkWait = std::move(wait); }
    // The folder that holds "Manual.pdf"; the program's own folder unless set.
    void setProgramFolder(const QString &folder) { m_programFolder = folder; }

    // File menu
    void SaveSettingsFile();   // cmdsset
    void OpenSettingsFile();   // cmdoset
    void NameSession();        // cmdName
    void NewSession();         // cmdNewSession
    void TogglePrompt();       // cmdprompt
    // Configure menu
    void CommunicationPort();  // cmdPort
    void TogglePollAux();      // cmdPollx
    void TogglePollDryer();    // cmdPollDry
    void SelectCelsius();      // cmdCelsius
    void SelectFahrenheit();   // cmdFahrenheit
    void CommandLineConfig();  // cmdCmdLine
    void ConfigureTavik();     // cmdTavik
    void AlarmSettings();      // cmdAlarm
    void ShowAdvancedSettings();
    void Security();           // cmdUsers
    void Login();              // cmdLogin
    // View menu
    void CurrentData();        // cmdsetpoints
    void SourceData();         // cmdLogView
    void AuditTrailLog();      // cmdATLog
    void Tune();               // cmdtune
    void ProgramWindow();      // cmdProgram
    void ToggleCommandLineWindow();
    void ToggleHeavyLines();   // cmdThick
    void ToggleLargeValues();  // cmdLargeAR
    void Legend();             // cmdlegend
    // Graph menu
    void ShowGraphProperties();
    // Help menu
    void Help();
    void About();

private:
    void selectUnits(MenuItem chosen, MenuItem other, const QString &unitName);
    void noConnectionBox();
    void whenLinkFree(std::function<void()> action);
    bool flip(MenuItem item);

    ProgramState &m_st;
    MainWindowState &m_ms;
    Services &m_sv;
    MenuItemTarget &m_items;
    FormRegistry &m_forms;
    DetachedPeers m_noPeers; // until the program hands in its own
    MainWindowPeers *m_peers;
    AuditLogger *m_audit = nullptr;
    Placer m_place;
    LinkWait m_linkWait;
    QString m_programFolder;
    std::optional<qint64> m_lastTavikRefusalMs;
};

} // namespace kv
