#pragma once
// The advanced settings window "frmBackdoor": pages behind one tab strip, the hidden service mode,
// the five-minute close question and the deferred close. The pages' logic lives in the classes
// it forwards to (SetPointLimits, OptionBits, UnitValues, FaultLabels, ProgramOptions).
#include "platform/hookset.h"
#include "advanced/backdoorparts.h"
#include "advanced/backdoorsession.h"
#include "advanced/faultlabels.h"
#include "advanced/optionbits.h"
#include "advanced/programoptions.h"
#include "advanced/sensorcalibration.h"
#include "advanced/serviceterminal.h"
#include "advanced/settingsexport.h"
#include "advanced/setpointlimits.h"
#include "advanced/tunemenu.h"
#include "advanced/unitrefresh.h"
#include "advanced/unitvalues.h"

#include <map>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollBar;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QGroupBox;
class QLineEdit;
class QTextEdit;
class QRadioButton;
class QButtonGroup;
class QListWidget;

namespace kv {

class LeaveCommitEdit;
class UnitIdentifier;

class AdvancedSettingsWindow : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        std::function<bool()> mainWindowOpen;        // IsFormLoaded("Form1")
        std::function<bool()> takeUsersLoading;      // Form1.UsersLoading, read and cleared
        std::function<void()> startBackdoorKill;     // Form1.tmrBackdoor, 800 ms
        std::function<void()> showLoginWindow;
        std::function<void()> showConfigurationWindow; // frmConfTK
        std::function<void()> loadUserAccess;        // LoadUserAccess
        // Opened before anybody logged in: the user pages act with an administrator's level.
        std::function<void()> serveBeforeLogin;
        // The user pages (Security, User Access) are filled by the user-account code; it gets
        // the window and the two page frames. Also told when the service mode opens.
        std::function<void(AdvancedSettingsWindow &)> prepareUserPages;
        std::function<void(AdvancedSettingsWindow &)> serviceModeShown;
        ProgramOptionsHost *options = nullptr;       // a plain set when none is given
        RawTerminalLink *rawLink = nullptr;          // the COM test page's way to the unit
        CalibrationHost calibration;                 // the log file, for the auxiliary poll

        QStringList missing() const
        {
            return hooks::unset<Hooks>({
                {"mainWindowOpen", bool(mainWindowOpen)},
                {"takeUsersLoading", bool(takeUsersLoading)},
                {"startBackdoorKill", bool(startBackdoorKill)}, {"showLoginWindow", bool(showLoginWindow)},
                {"showConfigurationWindow", bool(showConfigurationWindow)},
                {"loadUserAccess", bool(loadUserAccess)}, {"serveBeforeLogin", bool(serveBeforeLogin)},
                {"prepareUserPages", bool(prepareUserPages)},
                {"serviceModeShown", bool(serviceModeShown)}, {"options", bool(options), hooks::Optional},
                {"rawLink", bool(rawLink)}, {"calibration", calibration.missing().isEmpty()}
            });
        }
    };

    AdvancedSettingsWindow(const BackdoorParts &parts, UnitIdentifier *identifier, Hooks hooks,
                           QWidget *parent = nullptr);
    ~AdvancedSettingsWindow() override;

    bool BackDoorIsTalking() const { return m_s.BackDoorIsTalking; }
    BackdoorSession &session() { return m_s; }
    // FormatStr, for the windows that call it through this one.
    static QString FormatStr(QString &tranString);

    QTabBar *tabStrip() const { return m_tabs; }
    QWidget *page(int index) const { return m_pages[index]; }
    int shownPage() const;
    void selectTab(int tabIndex); // 1-based; runs ShowSettingsPage
    void ShowSettingsPage();
    void CollectServiceCode(QChar c);
    void ShowServiceFields();
    void RefreshAll();
    void AutoCloseTick();
    QTimer &tmrKillMe() { return m_killMe; }

    // Controls by name, for the pages' owners and for tests.
    template <class T> T *control(const QString &name) const { return findChild<T *>(name); }

protected:
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *obj, QEvent *e) override;

private:
    // Each page's controls are built by its own builder, in a file of its own.
    static LeaveCommitEdit *valueBox(const QString &name, QWidget *parent);
    void buildPages();
    void openServiceCode();
    void showTerminalBox(const ServiceTerminal::BoxChange &change);
    QSize fittedSize() const;
    void buildSetupPage(QWidget *page);
    void buildLimitsPage(QWidget *page);
    void buildFaultPage(QWidget *page);
    void buildComTestPage(QWidget *page);
    void buildTunePage(QWidget *page, bool newer);
    void buildCalibrationPage(QWidget *page);
    void chooseSensor(CalSensor s, bool writeToUnit);
    void showCalStatus();
public:
    void CalibrationTick();
    // ExportSettings: the fields as the window shows them now.
    ExportFields exportFields() const;
    QString ExportSettings();
    QTimer &LongTimer1() { return m_longTimer1; }
    SensorCalibration &calibration() { return m_cal; }

private:
    // A mode option was selected on the older or the newer page.
    void ReadTuneMenu(bool newer, TuneMode mode);
    void SaveTuneMenu(bool newer);
    void showTuneMask(const QString &mask);
    void markTuneChanged(bool newer);
    // Selects a mode option as the refresh does: its handler runs when it becomes selected.
    void selectTuneOption(bool newer, TuneMode mode, bool clearFirst);
    void clearTuneOption(bool newer, TuneMode mode);
    void openingSequence();
    void setBox(QCheckBox *box, bool ticked, const std::function<void()> &handler);
    // What one step of the refresh read, into its controls; their handlers run as they change.
    void showRefreshed(const RefreshStep &step, const RefreshValue &v);
    void refreshOption(ProgramOption id);
    void showUnitMode(const QString &mode);
    bool cancelled() const { return m_s.CancelForm; }
    void setBusy(bool on);
    void setAppendLabels(const QString &base);

    BackdoorParts m_p;
    UnitIdentifier *m_identifier;
    Hooks m_hooks;
    BackdoorSession m_s;
    PlainProgramOptions m_plainOptions;
    ProgramOptionsHost &m_options;

    SetPointLimits m_limits;
    OptionBits m_bits;
    UnitRefresh m_refresh;
    UnitValues m_values;
    FaultLabels m_faults;
    ProgramOptions m_programOptions;
    ServiceTerminal m_terminal;
    TuneMenu m_tune;
    SensorCalibration m_cal;
    SettingsExport m_export;
    QTimer m_longTimer1;

    QTabBar *m_tabs = nullptr;
    QStackedWidget *m_stack = nullptr;
    QScrollArea *m_scroll = nullptr;
    std::array<QWidget *, BackdoorPageCount> m_pages{};
    QTimer m_killMe;
    bool m_firstShow = true;
    bool m_refreshQueued = false;

    std::map<OptionBit, QCheckBox *> m_bitBoxes;
    std::map<ProgramOption, QCheckBox *> m_optionBoxes;
    std::array<LeaveCommitEdit *, 5> m_valueBoxes{};
    std::array<LeaveCommitEdit *, 8> m_limitBoxes{};
    std::array<LeaveCommitEdit *, 5> m_faultBoxes{};
    // What the unit was last seen to hold, shown again when it does not take a change.
    std::array<QString, 5> m_faultHeld;
    qint16 m_heldOffset = 0;
    int m_heldUart = 0;
    std::array<QLabel *, 4> m_append{};
    LeaveCommitEdit *m_txtSN = nullptr, *m_txtSV = nullptr, *m_txtFilter = nullptr;
    QLabel *m_lblSN = nullptr, *m_lblSV = nullptr, *m_txtOffset = nullptr, *m_lblUART = nullptr,
           *m_lblHC2Ser = nullptr, *m_lblATLogFile = nullptr;
    QScrollBar *m_vscroll1 = nullptr, *m_vscroll2 = nullptr, *m_vscroll3 = nullptr;
    QPushButton *m_cmdRefresh = nullptr, *m_cmdExport = nullptr;
    QGroupBox *m_frmVntl = nullptr;
    QLineEdit *m_txtTXD = nullptr;
    std::array<std::array<QCheckBox *, 32>, 2> m_varChk{};
    std::array<std::array<QRadioButton *, 5>, 2> m_tuneOpt{};
    std::array<QButtonGroup *, 2> m_tuneGroup{};
    std::array<QLineEdit *, 2> m_lblReturn{};
    std::array<QPushButton *, 2> m_cmdSetTune{};
    LeaveCommitEdit *m_txtZero = nullptr, *m_txtSpan = nullptr;
    QPushButton *m_cmdZero = nullptr, *m_cmdSpan = nullptr;
    QListWidget *m_lstCalStatus = nullptr;
    QLabel *m_lblPv = nullptr, *m_lblActual = nullptr;
    QTextEdit *m_lblDisplay = nullptr;
    QList<QWidget *> m_serviceFields;
    std::array<QString, 4> m_boardWords; // refresh group 25, shown nowhere
};

} // namespace kv
