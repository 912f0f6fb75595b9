#pragma once
// The advanced settings window "frmBackdoor": pages behind one tab strip, the hidden service mode,
// the five-minute close question. Each page is a class that owns its controls (SetupPage,
// LimitsPage, TunePage, FaultLabelsPage, CalibrationPage, ComTestPage); their logic lives in the
// classes the window hands them (UnitValues, OptionBits, SetPointLimits, ...).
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
#include "advanced/settingspage.h"
#include "advanced/unitvalues.h"
#include "platform/eventpump.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>

class QStackedWidget;
class QTabBar;

namespace kv {

class CalibrationPage;
class ComTestPage;
class FaultLabelsPage;
class LimitsPage;
class PageScroll;
class SetupPage;
class TunePage;
class UnitIdentifier;
class PollingOff;

class AdvancedSettingsWindow : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        std::function<bool()> mainWindowOpen;        // IsFormLoaded("Form1")
        std::function<bool()> takeUsersLoading;      // Form1.UsersLoading, read and cleared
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
                {"showLoginWindow", bool(showLoginWindow)},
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

    void CalibrationTick();
    // ExportSettings: the fields as the window shows them now.
    ExportFields exportFields() const;
    QString ExportSettings();
    QTimer &LongTimer1();
    SensorCalibration &calibration() { return m_cal; }

protected:
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *obj, QEvent *e) override;

private:
    void buildPages();
    void openServiceCode();
    // As large as the page shown needs, and no larger than the screen leaves room for.
    void fitToPage();
    void openingSequence();
    // The first read, once the window is on screen: awaited, so the window is the person's meanwhile.
    void readOnOpen();
    // A link that refuses to send would fail every read at once: the person is told, and nothing is asked.
    bool tellIfUnreachable();
    // Refresh All: its reads awaited as the person's action, which owns the link to the last one;
    // polling is off meanwhile and comes back at its end, unless the window went.
    static QCoro::Task<> refresh(QPointer<AdvancedSettingsWindow> w);
    // The reads of the opening and of Refresh All, each shown once read, with the event loop at its
    // top. What was read shows in a turn of the window's own work, or, under a person's `action`
    // that owns the link, as that action's own code; a window closed meanwhile reads no further.
    // `polling`: the scope of the caller that holds polling off. False when the window went or closed.
    static QCoro::Task<bool> readAll(QPointer<AdvancedSettingsWindow> w, PollingOff *polling,
                                     const EventPump::AwaitedAction *action);
    // Where what was just read is shown: the window's own turn, or the refreshing action's code.
    static QCoro::Task<> turnToShow(const EventPump::AwaitedAction *action);
    // What one step of the refresh read, into its page; the handlers of its controls run as they change.
    void showRefreshed(const RefreshStep &step, const RefreshValue &v);
    bool cancelled() const { return m_s.CancelForm; }

    BackdoorParts m_p;
    UnitIdentifier *m_identifier;
    Hooks m_hooks;
    BackdoorSession m_s;
    PlainProgramOptions m_plainOptions;
    ProgramOptionsHost &m_options;

    SetPointLimits m_limits;
    OptionBits m_bits;
    UnitValues m_values;
    FaultLabels m_faults;
    ProgramOptions m_programOptions;
    ServiceTerminal m_terminal;
    TuneMenu m_tune;
    SensorCalibration m_cal;
    SettingsExport m_export;

    QTabBar *m_tabs = nullptr;
    QStackedWidget *m_stack = nullptr;
    PageScroll *m_scroll = nullptr;
    std::array<SettingsPage *, BackdoorPageCount> m_pages{};
    SetupPage *m_setup = nullptr;
    LimitsPage *m_limitsPage = nullptr;
    FaultLabelsPage *m_faultPage = nullptr;
    ComTestPage *m_comTest = nullptr;
    std::array<TunePage *, 2> m_tunePages{};
    CalibrationPage *m_calPage = nullptr;
    QTimer m_killMe;
    bool m_firstShow = true;
    std::array<QString, 4> m_boardWords; // refresh group 25, shown nowhere
};

} // namespace kv
