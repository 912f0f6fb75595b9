#pragma once
// frmConfTK: the compact status panel of the unit that a hidden gesture (three double clicks on
// the serial number, or "#") turns into the six service pages. Shows and forwards; the work is
// done by ConfigController, RegisterEditor and the page classes.
#include "configuration/configcontroller.h"
#include "configuration/registereditor.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenuBar;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTabWidget;

namespace kv::conf {

class AddressModifyPage;
class MemoryBackup;
class MemoryPage;
class CommandSelfTest;
class ConfigPages;
class ConfigPagesView;
class ModbusPage;

// What the window asks of the program beyond its controller's hooks.
struct ConfigWindowHooks {
    std::function<void(QWidget *owner)> showSchedule;
    std::function<void(bool on)> programMonitor; // the program window's LongTimer1, when it is open
    std::function<void(bool on)> setFwspAlm;     // the program-wide alarm-mail flag

    QStringList missing() const
    {
        return hooks::unset<ConfigWindowHooks>({{"showSchedule", bool(showSchedule)},
                                                {"programMonitor", bool(programMonitor)},
                                                {"setFwspAlm", bool(setFwspAlm)}});
    }
};

struct ConfigWindowParts {
    CommandChannel &channel;
    ControllerMemory &memory;
    UnitIdentifier &identifier;
    ProgramState &state;
    LinkControl link;
    UnitRecord unit;
    Services &services;
    AuditLogger &audit;
    ConfigHooks hooks; // the window adds its own timers and pages to these
    ConfigWindowHooks windowHooks;
};

class ConfigWindow : public QWidget {
    Q_OBJECT
public:
    explicit ConfigWindow(ConfigWindowParts parts, QWidget *owner = nullptr);
    ~ConfigWindow() override;

    // Runs the loading steps that talk to the unit; the program calls it once after creating the window.
    void load();
    // What loading read is shown.
    bool loaded() const { return m_loaded; }
    ConfigController &controller() { return *m_ctl; }
    RegisterEditor &editor() { return *m_editor; }
    ConfigPages &pages() { return *m_pages; }
    bool fullViewShown() const;
    QTabWidget *tabs() const { return m_tabs; }

    // Called by the polling cycle once per cycle while the window is loaded.
    void Get_Mode();

public slots:
    void OpenBD();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void buildCompact();
    std::function<void(bool)> memoryHooksCursor();
    void buildFull();
    QWidget *buildTerminalTestPage();
    void showDisplay();
    void toggleFullView();
    void openFullView(bool centre);
    void showFullView(bool centre);
    void readFullView();
    // The window's reads awaited with the event loop at its top; each looks after every exchange
    // whether the window still stands.
    static QCoro::Task<> loadUnit(QPointer<ConfigWindow> w);
    static QCoro::Task<> readFull(QPointer<ConfigWindow> w);
    static QCoro::Task<> readPanelWord(QPointer<ConfigWindow> w, QString address);
    void closeFullView();
    QSize fullViewSize() const;
    void keyTyped(const QString &text, Qt::KeyboardModifiers mods, int key);

    ConfigWindowParts m_parts;
    std::unique_ptr<ConfigController> m_ctl;
    std::unique_ptr<RegisterEditor> m_editor;
    std::unique_ptr<MemoryBackup> m_memoryTools;
    std::unique_ptr<CommandSelfTest> m_selfTest;
    std::unique_ptr<ConfigPages> m_pages;
    ConfigPagesView *m_pagesView = nullptr;
    ModbusPage *m_modbusPage = nullptr;

    QWidget *m_compact = nullptr;
    QTabWidget *m_tabs = nullptr;
    std::vector<QWidget *> m_pageWidgets; // the six pages, inside their scroll areas
    QMenuBar *m_menuBar = nullptr;
    QMenu *m_mnuRegModify = nullptr;
    QMenu *m_mnuEEPROM = nullptr;
    std::array<QRadioButton *, ModeButtonCount> m_modeButtons{};
    QLabel *m_lblOO = nullptr;
    QLabel *m_lblMode = nullptr;
    QLabel *m_lblSerial = nullptr;
    QLabel *m_lblSV = nullptr;
    QLabel *m_lblAFV = nullptr;
    AddressModifyPage *m_addressPage = nullptr;
    MemoryPage *m_memoryPage = nullptr;
    QTimer m_busyTimer;
    QTimer m_killTimer;
    QSize m_compactSize;
    bool m_unloaded = false;
    bool m_loaded = false;
};

} // namespace kv::conf
