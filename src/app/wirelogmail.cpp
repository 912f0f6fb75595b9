// The alarm condition, the log and alarm mail, the roll-over export and the automatic-log
// window, plugged into the polling loop and the File menu.
#include "app/program.h"
#include "link/menuitems.h"
#include "link/formnames.h"

#include "acquisition/acquisitionloop.h"
#include "acquisition/acquisitionview.h"
#include "logging/mail/alarmcondition.h"
#include "link/audittrail.h"
#include "logging/mail/autogensetup.h"
#include "link/commandroutine.h"
#include "logging/mail/autogenwindow.h"
#include "logging/documentsfolder.h"
#include "link/hostprober.h"
#include "logging/logfiles.h"
#include "logging/mail/logfilters.h"
#include "logging/mail/logmail.h"
#include "platform/eventpump.h"
#include "platform/mailsender.h"
#include "mainwindow/mainwindow.h"
#include "app/mainwindowadapter.h"
#include "logging/unitpanelaccess.h"
#include "logging/unitpanelaccess.h"
#include "link/services.h"
#include "platform/smtpmailer.h"

#include <QAction>
#include <QObject>

namespace kv {

namespace {

// LogMailer receives this as a function, not as a result, so building the wiring does not wait for
// a name lookup.
HostIdentity localHostIdentity()
{
    const QString host = GetLocalHostName().trimmed();
    return {host, GetIPFromHostName(host)};
}

// Everything the wiring owns; lives as long as the main window.
class LogMailWiring : public QObject, public AlarmReporter, public LogExporter {
public:
    // The owner is the QObject parent and deletes this object. The sender is built on the
    // transport and the mailer on the sender, so the declaration order of those members has to
    // stay as it is.
    LogMailWiring(QObject *owner, AcquisitionState &acq, LogFiles &logs, LogFileState &files, ProgramState &state,
                  Services &services, CommandChannel &channel, PanelAccess &panel, AuditLogger &audit)
        : QObject(owner), m_acq(acq), m_settings(services.settings), m_dialogs(services.dialogs), m_logs(logs), m_files(files),
          m_condition(channel, panel, state.link, services.timer1), m_sender(m_transport, services.pump),
          m_mailer(LogMailer::Parts{state, files, services, channel, audit, m_sender, localHostIdentity})
    {
    }

    // The link and status values are read at each call, so the condition is judged on the loop's
    // present state.
    QString GetAlarmCondition() override { return m_condition.GetAlarmCondition(m_acq.BoardLinkLost, m_acq.InStat); }
    void AlarmEmail(const QString &alarmCondition) override { m_mailer.AlarmEmail(alarmCondition); }
    void ExportLogFile(QString &fileName) override
    {
        // The kv:: prefix is required: inside the class the bare name finds this method, which
        // hides the free function. The name is passed on by reference, so a change made by the
        // export reaches the caller.
        kv::ExportLogFile(fileName, m_settings, m_logs, &m_dialogs);
    }
    void EmailLogFile(const QString &fileName) override { m_mailer.EmailLogFile(fileName); }

    MailSender &sender() { return m_sender; }
    // Empty until registerLogMailForms fills it, since its hooks need the program.
    std::unique_ptr<AutoGenSetup> autoGen;

private:
    AcquisitionState &m_acq;
    SettingsStore &m_settings;
    Dialogs &m_dialogs;
    LogFiles &m_logs;
    LogFileState &m_files;
    AlarmCondition m_condition;
    // The worker uses the transport: the sender goes first.
    CurlMailTransport m_transport;
    MailSender m_sender;
    LogMailer m_mailer;
};

} // namespace

// Creates the wiring first, because the adapter, the exit step and the automatic-log setup all
// refer to it.
void Program::registerLogMailForms()
{
    auto *w = new LogMailWiring(m_window.get(), m_acq, m_core.logs(), m_files, m_st, m_sv, m_core.routine(), m_core.panel(),
                                m_core.audit());
    // One object serves the adapter under two interfaces. The adapter does not own it; the main
    // window does.
    m_adapter->alarms = w;
    m_adapter->exporter = w;
    // A result is told between exchanges: a notice inside a cycle would hold it.
    w->sender().setDeliveryGate([] { return EventPump::linkTaken(); });
    // The waiting time is read when the hook runs, so a setting changed during the session counts.
    // The hook holds a plain pointer and must run while the main window still exists.
    m_settleMail = [this, w] { w->sender().settle(MailExitWaitSeconds(m_sv.settings), MailAbandonedReason); };

    AutoGenSetup::Hooks hooks;
    hooks.LogToFile = [this](const QString &path, const QString &mode) {
        return m_core.logs().LogToFile(path, mode);
    };
    hooks.CloseLogFile = [this] {
        m_core.logs().CloseLogFile();
    };
    // Both mail hooks go through the adapter, whose alarms object was set above.
    hooks.AlarmEmail = [this](const QString &text) { m_adapter->AlarmEmail(text); };
    hooks.EmailLogFile = [this](const QString &path) { m_adapter->EmailLogFile(path); };
    hooks.showSourceViewer = [this] { m_forms.showForm(form::LogView); };
    hooks.documentsFolder = [] { return GetFilePath(CSIDL_PERSONAL); };
    // Must be in place before the form below is opened, as its factory dereferences the pointer.
    // The wiring owns the setup, so a window built again works on the same one.
    w->autoGen = std::make_unique<AutoGenSetup>(m_st.email, m_st.unit, m_files, m_core.unitLog(), m_sv, m_core.audit(), std::move(hooks));

    m_forms.registerForm(form::AutoGen, [this, w]() -> QWidget * {
        return new AutoGenWindow(*w->autoGen, m_window.get());
    });
    if (QAction *a = m_window->action(menu::cmdAutoGen))
        QObject::connect(a, &QAction::triggered, m_window.get(),
                         [this] { m_forms.showForm(form::AutoGen); });
}

} // namespace kv
