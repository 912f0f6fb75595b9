#pragma once
#include "tripwire.h"
// The whole program in this process, offscreen, against the chamber simulator: the real clock,
// event pump and sample clock, a scripted operator, a desktop that records the copies it would
// start, and settings and data in a test folder.
#include "stateaccess.h"
#include "link/controllerlink.h"
#include "auditfile.h"
#include "mainwindow/mainwindow.h"
#include "app/program.h"
#include "simprocess.h"
#include "app/termination.h"
#include "testenv.h"
#include "deadlines.h"

#include <QCloseEvent>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QMap>
#include <QWidget>
#include <memory>

namespace kv::test {

// What LoadSettings reads all or nothing: without every one of these a start begins from the
// defaults, port "0" among them.
inline QMap<QString, QString> BaseSettings(const QString &port)
{
    QMap<QString, QString> s{
        {"sample", "2"},          {"timeline", "0.3333333"}, {"division", "0.01666667"}, {"upper", "80"},
        {"lower", "10"},          {"minor", "1"},            {"rhupper", "100"},         {"rhlower", "0"},
        {"port", port},           {"dark", "14737630"},      {"light", "15724530"},      {"getswitch", "True"},
        {"getaux", "False"},      {"getdry", "False"},       {"thick", "False"},         {"largear", "False"},
        {"chkFahrenheit", "False"}, {"chkCelsius", "True"},  {"MaxEmailCount", "2"},     {"AlarmEmailFrequency", "0"},
        // The site's own first administrator password: not one that must be changed at once.
        {"DefaultAdminPassword", "vantrel1"},
    };
    for (int i = 1; i <= 5; ++i) {
        s.insert(QStringLiteral("EmailFlg%1").arg(i), QStringLiteral("False"));
        s.insert(QStringLiteral("AlmEmailFlg%1").arg(i), QStringLiteral("False"));
    }
    return s;
}

// Records the copies of the program it is asked to start, and the marker they would inherit.
class CopyRecordingDesktop : public RecordingDesktop {
public:
    bool startNewInstance() override
    {
        markers << qEnvironmentVariable(FurtherCopyVariable);
        return RecordingDesktop::startNewInstance();
    }
    bool startNewInstance(const QByteArray &input) override
    {
        inputs.push_back(input);
        return startNewInstance();
    }
    QStringList markers;
};

// A stand-in for a window of another part, recording when it closes.
class StubForm : public QWidget {
public:
    StubForm(Form f, QList<Form> *closed) : m_form(f), m_closed(closed) { setObjectName(formName(f)); }

protected:
    void closeEvent(QCloseEvent *e) override
    {
        if (m_closed)
            *m_closed << m_form;
        QWidget::closeEvent(e);
    }

private:
    Form m_form;
    QList<Form> *m_closed;
};

struct ProgramRig {
    TestEnv env;
    SystemClock clock;
    QtEventPump pump{clock};
    QtSampleTimer timer1;
    ScriptedDialogs dialogs;
    CopyRecordingDesktop desktop;
    SettingsStore settings{settingsFilePath()};
    Services sv{clock, pump, timer1, dialogs, desktop, settings};
    std::unique_ptr<SimProcess> sim;
    int exits = 0; // ended at once
    int quits = 0; // left the event loops after unloading
    QList<Form> closedForms;
    std::unique_ptr<Program> program;

    ProgramRig()
    {
        dialogs.defaultAnswer = Msg::Yes;
        sv.passwordIterations = 10; // cheap digests keep the tests quick
    }
    ~ProgramRig() { program.reset(); }

    // A unit on its own loopback address; the settings point the program at it.
    bool tcpUnit(const QStringList &extraArgs = {})
    {
        SimProcess::Options o;
        o.extraArgs = extraArgs;
        sim = std::make_unique<SimProcess>(o);
        store(BaseSettings(sim->address()));
        return sim->isReady();
    }
    // A unit that runs panel programs (the Program menu is open).
    bool tcpProgrammableUnit()
    {
        const QString scenario = env.path(QStringLiteral("programmable.ini"));
        QFile f(scenario);
        if (!f.open(QIODevice::WriteOnly) || f.write("[unit]\nprogram_mode = PG\n") < 0)
            return false;
        f.close();
        return tcpUnit({QStringLiteral("--scenario"), scenario});
    }
    // A unit behind serial port `n` of the ports folder.
    bool serialUnit(int n = 3)
    {
        SimProcess::Options o;
        o.tcp = false;
        o.ptyLink = comPath(n);
        sim = std::make_unique<SimProcess>(o);
        store(BaseSettings(QString::number(n)));
        return sim->isReady();
    }
    static QString comPath(int n) { return portsFolder() + QStringLiteral("/COM") + QString::number(n); }

    void store(const QMap<QString, QString> &values)
    {
        for (auto it = values.begin(); it != values.end(); ++it)
            settings.save(it.key(), it.value());
        settings.sync();
    }
    void store(const QString &key, const QString &value) { store(QMap<QString, QString>{{key, value}}); }

    // Every window of another part that the test watches, as a factory of a stand-in.
    void stubForm(Form name, Program &p)
    {
        p.forms().registerForm(name, [this, name] { return new StubForm(name, &closedForms); });
    }

    Program &build()
    {
        Program::Options o;
        o.exitNow = [this](int) { ++exits; };
        o.quit = [this](int) { ++quits; };
        program = std::make_unique<Program>(sv, o);
        return *program;
    }
    bool start()
    {
        if (!program)
            build();
        return program->start();
    }

    QStringList received() const
    {
        QStringList out;
        if (sim)
            for (const QByteArray &l : sim->receivedLines())
                out << QString::fromLatin1(l);
        return out;
    }
    [[nodiscard]] bool waitFor(const std::function<bool()> &pred, double seconds)
    {
        return pump.waitUntil(pred, deadlineSeconds(seconds));
    }
};

inline const QStringList LinkTestSequence{"?AP", "?RP", "?WP", "?WO", "?WS", "?AO", "?AS", "?RS", "?AP"};
inline const QStringList IdentificationReads{"?MM B62E", "?MM B630", "?AM 1001", "?AM 1002", "?CM",
                                             "?SM",      "?MM B600", "?MM B602", "?MM B604", "?MM B606",
                                             "?AM 107C", "?AM 107D", "?AM 107E", "?AM 107F", "?AM 1080",
                                             "?MM B614"};
inline const QStringList DefaultPollCycle{"?AP", "?RP", "?WP", "?AO", "?WS", "?WO", "?AS", "?RS", "?MM 000E"};
inline const QStringList SetPointTableReads{"?WS", "?WH", "?WR", "?WD", "?AS", "?AH", "?AR", "?AD",
                                            "?XS", "?XH", "?XR", "?XD", "?RS", "?RH", "?RR"};

// Another exchange holding the link for as long as anyone waits for it: the flag is renewed
// whenever events run, so no bounded wait and no stale-flag rule lets a command through.
class LinkHolder {
public:
    explicit LinkHolder(Program &p) : m_p(p)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { hold(); });
    }
    ~LinkHolder() { release(); }
    void start()
    {
        test::allowNestedExchanges();
        hold();
        m_timer.start(20);
    }
    void release()
    {
        if (!m_timer.isActive())
            return;
        m_timer.stop();
        test::writableLink(m_p.state()).CommandBusy = false;
    }

private:
    void hold()
    {
        test::writableLink(m_p.state()).CommandBusy = true;
    }
    Program &m_p;
    QTimer m_timer;
};

} // namespace kv::test
