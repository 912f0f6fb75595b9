#pragma once
// A complete link on fake services: the controller link with scripted serial and TCP endpoints,
// the command routine, a recording window side and a recording audit trail.
#include "stateaccess.h"
#include "fakeservices.h"
#include "nulllinkui.h"
#include "recordingaudit.h"
#include "platform/clock.h"
#include "link/commandroutine.h"
#include "link/controllerlink.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/eventpump.h"
#include "link/linkui.h"
#include "platform/paths.h"
#include "link/programstate.h"
#include "platform/sampletimer.h"
#include "scriptedendpoint.h"
#include "link/services.h"
#include "platform/settingsstore.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <memory>

namespace kv::test {

class RecordingUi : public NullLinkUi {
public:
    void setLedBackColor(quint32 c) override { ledBack = c; }
    void setLedBorderColor(quint32 c) override { ledBorder = c; }
    void hideRunIcons() override { ++runIconsHidden; }
    void setBusyCursor(bool b) override { busyCursor = b; }
    bool isPortWindowLoaded() const override { return portWindowLoaded; }
    bool isPortKillPending() const override { return portKillPending; }
    void showPortWindow() override { ++portWindowShown; }
    bool fahrenheitChecked() const override { return fahrenheit; }
    bool isCommandLineOpen() const override { return commandLineOpen; }
    void addCommandLineLine(const QString &line) override { lines << line; }
    void writeCommandLineLog(const QString &text) override { logText += text; }
    void runPollingCycle() override
    {
        ++pollingCycles;
        if (cycle)
            cycle();
    }
    void setConnectCaption(const QString &c) override { connectCaption = c; }

    quint32 ledBack = 0, ledBorder = 0;
    int runIconsHidden = 0;
    bool busyCursor = false;
    bool portWindowLoaded = false, portKillPending = false;
    int portWindowShown = 0;
    bool fahrenheit = false;
    bool commandLineOpen = false;
    QStringList lines;
    QString logText;
    int pollingCycles = 0;
    std::function<void()> cycle; // what the program runs there, when a test wires it
    QString connectCaption;
};

// The fake services, state and recorders every link test needs; the endpoints come from the
// rig built on it.
struct RigBase : FakeServices {
    ProgramState state;
    RecordingUi ui;
    RecordingAudit audit;
    std::unique_ptr<ControllerLink> link;
    std::unique_ptr<CommandRoutine> routine;

    void build(std::unique_ptr<Endpoint> serial, std::unique_ptr<Endpoint> tcp)
    {
        link = std::make_unique<ControllerLink>(test::writableLink(state), services, ui, audit, std::move(serial), std::move(tcp));
        routine = std::make_unique<CommandRoutine>(test::writableLink(state), state.poll, test::writableValues(state), services, ui, audit, *link);
    }
    // A serial port entry the link accepts as COMn.
    void makePortEntry(int n)
    {
        QDir().mkpath(portsFolder());
        QFile f(portsFolder() + QStringLiteral("/COM") + QString::number(n));
        f.open(QIODevice::WriteOnly);
    }
    void openSerial(int n)
    {
        makePortEntry(n);
        link->OpenPort(QString::number(n));
    }
    bool send(const QString &cmd)
    {
        QString c = cmd;
        return routine->SendCommand(c);
    }
};

struct LinkRig : RigBase {
    ScriptedEndpoint *serial = nullptr;
    ScriptedEndpoint *tcp = nullptr;

    LinkRig()
    {
        auto s = std::make_unique<ScriptedEndpoint>(clock, Plays::SerialPort);
        auto t = std::make_unique<ScriptedEndpoint>(clock, Plays::Socket);
        serial = s.get();
        tcp = t.get();
        build(std::move(s), std::move(t));
        pump.addHook([this] { tcp->deliver(); });
    }
    ScriptedEndpoint &useSerial(int n = 3)
    {
        openSerial(n);
        return *serial;
    }
    ScriptedEndpoint &useTcp(const QString &host = QStringLiteral("127.0.0.2"))
    {
        link->OpenPort(host);
        return *tcp;
    }
};

// A unit that answers every command with a query reply carrying `value`.
inline ScriptedEndpoint::Responder AnswerAll(const QByteArray &value, int delayMs = 5)
{
    return [value, delayMs](const QByteArray &cmd) -> std::optional<PeerReply> {
        return PeerReply{QueryReply(cmd, value), delayMs};
    };
}

} // namespace kv::test
