#pragma once
// The acquisition loop on fake services against the simulator's unit model in-process: the real
// link (over the TCP-shaped endpoint), memory access, identification, graph and log writer, with
// a recording window side, alarm reporter and exporter.
#include "acquisition/acquisitionloop.h"
#include "acquisition/acquisitionstate.h"
#include "acquisition/acquisitionview.h"
#include "link/cipher.h"
#include "link/controllermemory.h"
#include "graph/graphhost.h"
#include "linkrig.h"
#include "graph/livegraph.h"
#include "logging/logcipher.h"
#include "logging/logfiles.h"
#include "logging/logstate.h"
#include "nullacquisitionview.h"
#include "nullgraphhost.h"
#include "nulllogwindow.h"
#include "link/polllist.h"
#include "simendpoint.h"
#include "link/unitidentifier.h"
#include "link/unitsettings.h"

#include "chamber-sim/chamber.h"

#include <QSet>
#include <functional>
#include <memory>
#include <vector>

namespace kv::test {

class RecordingView : public NullAcquisitionView {
public:
    bool IsFormLoaded(const QString &name) const override { return loaded.contains(name); }
    bool BackDoorIsTalking() const override { return backDoorTalking; }
    void Get_Mode() override { ++getModeCalls; }
    int Cur_Seg() const override { return curSeg; }
    bool imgONVisible() const override { return imgON; }
    bool imgOFFVisible() const override { return imgOFF; }
    void setRunIcons(bool running, bool standby) override
    {
        imgON = running;
        imgOFF = standby;
    }
    void setLogIconVisible(bool on) override { imgLOG = on; }
    void setStopwatchVisible(bool on) override { imgStopwatch = on; }
    void setAlarmIconVisible(bool on) override { imgAlarm = on; }
    void setLowTempVisible(bool on) override { shpLT = on; }
    void setReadOnlyIconVisible(bool on) override { imgRO = on; }
    bool alarmTimerOn() const override { return tmrAlarm; }
    void setAlarmTimer(bool on) override { tmrAlarm = on; }
    void setLiveScrollBarVisible(bool v) override { liveBarShown.push_back(v); }
    void LayoutMainWindow() override { ++layouts; }
    void clearCommandLineList() override { ++commandLineCleared; }
    void UpdateAutoReadOnly() override { ++autoReadOnlyUpdates; }
    bool ZoomPending() const override { return zoomPending; }
    void setCrosshairCursor() override { ++crosshairs; }
    void ClickPlot(Qt::MouseButton b, Qt::KeyboardModifiers m, float x, float y) override
    {
        if (b == Qt::RightButton && m == Qt::ShiftModifier)
            markers.push_back({x, y});
    }
    void setNoteText(const QString &t) override { noteBox = t; }
    void SaveNoteText() override { savedNotes << noteBox; }
    void Add_Note(const QString &t) override { addedNotes << t; }
    void showScheduleWindow() override { ++scheduleShown; }
    void showAlarmWindow() override { ++alarmShown; }

    QSet<QString> loaded;
    bool backDoorTalking = false;
    int getModeCalls = 0;
    int curSeg = 0;
    bool imgON = false, imgOFF = false, imgLOG = false, imgStopwatch = false, imgAlarm = false;
    bool shpLT = false, imgRO = false, tmrAlarm = false;
    std::vector<bool> liveBarShown;
    int layouts = 0, commandLineCleared = 0, autoReadOnlyUpdates = 0, crosshairs = 0;
    bool zoomPending = false;
    struct Marker {
        float x, y;
    };
    std::vector<Marker> markers;
    QString noteBox;
    QStringList savedNotes, addedNotes;
    int scheduleShown = 0, alarmShown = 0;
};

class RecordingAlarms : public NullAlarmReporter {
public:
    QString GetAlarmCondition() override
    {
        ++conditionReads;
        return condition ? condition() : QString();
    }
    void AlarmEmail(const QString &text) override { mails << text; }
    std::function<QString()> condition;
    int conditionReads = 0;
    QStringList mails;
};

class RecordingExporter : public NullLogExporter {
public:
    void ExportLogFile(QString &f) override { exported << f; }
    void EmailLogFile(const QString &f) override { emailed << f; }
    QStringList exported, emailed;
};

class CountingSaver : public UnitSettingsSaver {
public:
    void SaveUnitSettings() override { ++saves; }
    int saves = 0;
};

// Over TCP on the unit's own model; the fake pump delivers its bytes.
struct CycleRig : RigBase {
    sim::Chamber unit;
    std::unique_ptr<sim::Port> ttyPort = unit.makePort(QStringLiteral("pty"));
    std::unique_ptr<sim::Port> tcpPort = unit.makePort(QStringLiteral("tcp"));
    SimEndpoint *tcp = nullptr;

    NullGraphHost graphHost;
    std::unique_ptr<LiveGraph> graph;
    std::unique_ptr<ControllerMemory> memory;
    std::unique_ptr<UnitIdentifier> identifier;

    LogFileState files;
    UnitLogState autoLog;
    Keystream keystream;
    LogCipher cipher{keystream};
    NullLogWindow logWindow;
    NullFileGraph fileGraph;
    NullPanelAccess panelAccess;
    std::unique_ptr<LogFiles> logs;

    AcquisitionState acq;
    RecordingView view;
    RecordingAlarms alarms;
    RecordingExporter exporter;
    CountingSaver saver;
    std::unique_ptr<AcquisitionLoop> loop;

    CycleRig()
    {
        auto s = std::make_unique<SimEndpoint>(clock, *ttyPort);
        auto t = std::make_unique<SimEndpoint>(clock, *tcpPort);
        tcp = t.get();
        build(std::move(s), std::move(t));
        pump.addHook([this] { tcp->deliver(); });
        graph = std::make_unique<LiveGraph>(state, clock, dialogs, audit, graphHost);
        routine->setLiveSampleSource(&graph->screenMemory());
        memory = std::make_unique<ControllerMemory>(*routine, state.link, state.unit, services);
        identifier = std::make_unique<UnitIdentifier>(*routine, *memory, state.unit, state.link, state.poll, services, audit);
        logs = std::make_unique<LogFiles>(
            LogFiles::Parts{state, files, services, *routine, audit, cipher, logWindow, fileGraph, panelAccess});
        loop = std::make_unique<AcquisitionLoop>(AcquisitionLoop::Parts{
            state, acq, services, *routine, *link, *memory, *identifier, *graph, *logs, files, autoLog, audit, ui,
            view, alarms, exporter, &saver});

        PollListKeeper(state.poll, settings, dialogs).SetDefaultPollList();
        link->OpenPort(QStringLiteral("127.0.0.2"));
        state.link.LongOperation = true; // no lost-link question in the way
    }

    // What start-up learns before the clock starts.
    void identify()
    {
        identifier->ReadFirmwareVersions();
        identifier->ReadControlMode();
        identifier->IdentifyUnit();
    }

    void fault(const QString &spec) { unit.addFault(sim::Fault::parse(spec, clock.elapsedMs()).fault); }

    // Ticks Timer1 every 100 ms for `seconds` of fake time (a cycle's exchanges move the clock too).
    void runFor(double seconds)
    {
        const qint64 end = clock.elapsedMs() + static_cast<qint64>(seconds * 1000.0);
        while (clock.elapsedMs() < end) {
            clock.advanceMs(100);
            timer.tick();
        }
    }

    // The commands received since the last clear, without their CR.
    QList<QByteArray> received() const
    {
        QList<QByteArray> out;
        for (const auto &e : unit.transcript())
            out << e.line;
        return out;
    }
    QList<qint64> receivedAt(const QByteArray &line) const
    {
        QList<qint64> out;
        for (const auto &e : unit.transcript())
            if (e.line == line)
                out << e.atMs;
        return out;
    }
    void clearTranscript() { unit.clearTranscript(); }

    // SWITCH16 as the panel holds it; the alarm bit follows the panel's ALARM byte.
    void setStatus(quint16 word)
    {
        unit.setPanelByte(0x000A, (word & 0x0001) ? 0x01 : 0x00);
        unit.setPanelByte(0x000E, static_cast<quint8>(word >> 8));
        unit.setPanelByte(0x000F, static_cast<quint8>(word & 0xFF));
    }
    quint16 status() const { return static_cast<quint16>((unit.panelByte(0x000E) << 8) | unit.panelByte(0x000F)); }

    // Starts writing a log into `name` in the test folder.
    QString startLog(const QString &name, bool enciphered = false)
    {
        files.FileEncryption = enciphered;
        const QString path = env.path(name);
        logs->LogToFile(path, QStringLiteral("APPEND"));
        return path;
    }
    QStringList dataLines(const QString &path) const
    {
        const QByteArray raw = readAll(path);
        const QString text = QString::fromLatin1(raw.startsWith('x') ? cipher.decipherWhole(raw) : raw);
        QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        return lines;
    }
};

// The default poll list as the unit receives it, and the status read that follows.
inline QList<QByteArray> DefaultPoll()
{
    return {"?AP", "?RP", "?WP", "?AO", "?WS", "?WO", "?AS", "?RS"};
}

} // namespace kv::test
