// The configuration window's sequences against the simulated chamber in-process: the unit silent
// on one command, or the link held by another exchange at that command. What reached the unit
// (its transcript), what was recorded and what the operator was told.
#include "answeredatonce.h"
#include "stateaccess.h"
#include "chamber-sim/chamber.h"
#include "chamber-sim/fault.h"
#include "chamber-sim/scenario.h"
#include "configuration/configpages.h"
#include "link/controllermemory.h"
#include "fakeservices.h"
#include "configuration/memorybackup.h"
#include "nullhooks.h"
#include "configuration/selftest.h"
#include "simchannel.h"
#include "link/unitidentifier.h"
#include "unitrig.h"
#include "link/unitwrite.h"

#include "link/accesscodes.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::conf;
using namespace kv::test;

namespace {

// Refuses a command as the command routine does while another exchange holds the link.
class BusyAtChannel : public CommandChannel {
public:
    void betweenCycles() override {} // no polling cycle runs here
    QCoro::Task<Sent> send(QString cmd) override { return answeredAtOnce(*this, m_state.link, std::move(cmd)); }
    BusyAtChannel(ProgramState &state, FakeClock &clock, sim::Chamber &unit)
        : m_state(state), m_unit(unit), m_inner(state, clock, unit)
    {
    }
    bool SendCommand(QString &cmd, CallSite = CallSite::current()) override
    {
        if (!busyAt.isEmpty() && cmd.startsWith(busyAt)) {
            if (refusedAt < 0)
                refusedAt = m_unit.transcript().size();
            test::writableLink(m_state).Reply.clear();
            test::writableLink(m_state).CommandBusy = true; // the other exchange's flag
            return false;
        }
        test::writableLink(m_state).CommandBusy = false;
        return m_inner.SendCommand(cmd);
    }
    QString busyAt;
    qsizetype refusedAt = -1; // the unit's transcript length when the first refusal came

private:
    ProgramState &m_state;
    sim::Chamber &m_unit;
    SimChannel m_inner;
};

struct SimConfigRig : FakeServices {
    ProgramState state;
    sim::Chamber unit{sim::Scenario()};
    BusyAtChannel channel{state, clock, unit};
    AuditRecorder audit;
    ControllerMemory memory{channel, state.link, test::unitRecord(state), services};
    PollListKeeper polls{test::writablePoll(state), settings, dialogs};
    UnitIdentifier ident{channel, memory, test::unitRecord(state), test::linkControl(state), polls, services, audit};
    MemoryBackup backup{channel, memory, state.link, services, audit, nullHooks<MemoryHooks>()};
    CommandSelfTest selfTest{channel, test::linkControl(state), state.unit, services};
    ConfigPages pages{channel, memory, ident, state.link, test::unitRecord(state), services, nullHooks<PagesHooks>()};

    SimConfigRig()
    {
        ident.ReadFirmwareVersions();
        timer.setEnabled(true);
        unit.clearTranscript();
    }
    QStringList received() const
    {
        QStringList out;
        for (const auto &e : unit.transcript())
            out << QString::fromLatin1(e.line);
        return out;
    }
    QString file(const QString &name, const QByteArray &text)
    {
        const QString path = env.path(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return path;
    }
};

TEST(ConfigSequencesOnTheSimulator, AFailedStepStopsTheSequenceAndIsToldOnce)
{
    struct Case {
        const char *name;
        QString at;          // the command the unit is silent on, or the link busy at
        bool busy;
        std::function<void(SimConfigRig &)> act;
        QString neverSent;   // a later step that must not reach the unit
        QString notice;      // the one message the operator gets (a part of it)
    };
    const auto restore = [](SimConfigRig &r) {
        r.dialogs.queueAnswer(Msg::Yes);
        r.dialogs.queueFileName(r.file(QStringLiteral("board.txt"), "1005 = 00C8\r\n1006 = 00C9\r\n1007 = 00CA\r\n"));
        r.backup.RestoreBoardMemory();
    };
    const auto selfTest = [](SimConfigRig &r) {
        r.dialogs.queueFileName(r.env.path(QStringLiteral("report.log")));
        r.selfTest.RunTerminalTest();
    };
    const auto reinit = [](SimConfigRig &r) {
        r.dialogs.queueAnswer(Msg::Ok);
        r.backup.ReinitPanelMemory();
    };
    const auto master = [](SimConfigRig &r) {
        r.dialogs.queueAnswer(Msg::Ok);
        r.pages.setMaster(true);
    };
    const auto modbus = [](SimConfigRig &r) {
        r.pages.modbus.device = QStringLiteral("01");
        r.pages.modbus.function = QStringLiteral("Read");
        r.pages.modbus.slaveRegister = QStringLiteral("0001");
        r.pages.modbus.boardRegister = QStringLiteral("1000");
        r.pages.SaveModbusCommand();
    };
    const auto reset = [](SimConfigRig &r) {
        r.dialogs.queueAnswer(Msg::Yes);
        r.pages.resetPanel();
    };
    const QString refusedRestore = RestoreRefusedText.arg(QStringLiteral("1006")).mid(1);
    const Case cases[] = {
        {"restore, unit silent on a word", QStringLiteral("=AM 1006"), false, restore, QStringLiteral("=AM 1007"), refusedRestore},
        {"restore, link busy at a word", QStringLiteral("=AM 1006"), true, restore, QStringLiteral("=AM 1007"), refusedRestore},
        {"self-test, mode command silent", QStringLiteral("=DY"), false, selfTest, QStringLiteral("?AP"),
         QStringLiteral("did not take the mode command =DY")},
        {"self-test, link busy at a mode command", QStringLiteral("=DY"), true, selfTest, QStringLiteral("?AP"),
         QStringLiteral("did not take the mode command =DY")},
        {"wipe unanswered", QStringLiteral("=IE"), false, reinit, QString(), WriteNotConfirmedNotice},
        {"wipe, link busy", QStringLiteral("=IE"), true, reinit, QString(), LinkBusyNotice},
        {"master, board word unread", QStringLiteral("?AM 1011"), false, master, QStringLiteral("=MM 203F"),
         ReadIncompleteNotice},
        {"master, panel byte silent", QStringLiteral("=MM 203F"), false, master, QStringLiteral("=AM 1011"),
         WriteNotConfirmedNotice},
        {"Modbus command, second word silent", QStringLiteral("=AM 108C"), false, modbus, QStringLiteral("=AM 108D"),
         WriteNotConfirmedNotice},
        {"Modbus command, link busy", QStringLiteral("=AM 108B"), true, modbus, QStringLiteral("=AM 108C"), LinkBusyNotice},
        {"panel reset unanswered", QStringLiteral("=SR"), false, reset, QString(), WriteNotConfirmedNotice},
        {"panel reset, link busy", QStringLiteral("=SR"), true, reset, QString(), LinkBusyNotice},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SimConfigRig rig;
        if (c.busy)
            rig.channel.busyAt = c.at;
        else
            rig.unit.addFault(sim::Fault::parse(QStringLiteral("silence ") + c.at + QLatin1Char('*')).fault);
        c.act(rig);
        test::writableLink(rig.state).CommandBusy = false;

        const QStringList received = rig.received();
        // The failed step reached the unit only when the unit itself was silent on it.
        qsizetype at = -1;
        for (qsizetype i = 0; i < received.size(); ++i)
            if (received[i].startsWith(c.at))
                at = i;
        EXPECT_EQ(at >= 0, !c.busy);
        if (!c.neverSent.isEmpty()) {
            // Nothing of the sequence after the failed step.
            const qsizetype from = c.busy ? rig.channel.refusedAt : at;
            ASSERT_GE(from, 0);
            for (qsizetype i = from; i < received.size(); ++i)
                EXPECT_FALSE(received[i].startsWith(c.neverSent)) << received[i].toStdString();
        }
        EXPECT_EQ(rig.dialogs.countMessages(c.notice), 1);
        EXPECT_EQ(rig.dialogs.countMessages(QStringLiteral("Test Completed")), 0);
        EXPECT_EQ(rig.dialogs.countMessages(WriteCompleteText), 0);
        EXPECT_TRUE(rig.audit.entries.isEmpty()) << rig.audit.entries.join(QLatin1Char('|')).toStdString();
    }
}

// The access codes through a backup and a restore: no line of the backup carries an access-code
// byte (the read of B60D answers B60E as well), the restore writes none, and the codes the panel
// holds when the restore runs are the ones it holds after it. A backup that still holds such
// lines (written by an earlier version, or edited) has none of them written either.
TEST(MemoryBackupOnTheSimulator, AccessCodesAreNeitherBackedUpNorWrittenBack)
{
    SimConfigRig rig;
    const auto setCodes = [&](const char *factory, quint16 first) {
        for (int i = 0; i < 4; ++i) {
            rig.unit.setPanelByte(quint16(0xB60E + i), quint8(factory[i]));
            rig.unit.setPanelWord(quint16(0x2066 + i), quint16(first + i));
        }
    };
    const auto codes = [&] {
        QByteArray held;
        for (int i = 0; i < 4; ++i)
            held += sim::hex4(rig.unit.panelByte(quint16(0xB60E + i))) + sim::hex4(rig.unit.panelWord(quint16(0x2066 + i)));
        return held;
    };
    setCodes("WXYZ", 0x3131);
    rig.unit.setPanelByte(0xB60D, 0x42);

    const QString path = rig.env.path(QStringLiteral("panel.txt"));
    rig.dialogs.queueAnswer(Msg::Yes);
    rig.dialogs.queueFileName(path);
    rig.backup.BackupPanelMemory();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), PanelBackupLines);
    for (const QString &line : lines) {
        const int a = line.left(4).toInt(nullptr, 16);
        EXPECT_FALSE((a >= 0x2066 && a <= 0x2069) || (a >= 0xB60D && a <= 0xB611)) << line.toStdString();
        EXPECT_FALSE(CarriesAccessCode(line.left(4))) << line.toStdString();
    }
    EXPECT_TRUE(lines.contains(QStringLiteral("B60C = 0042")));
    EXPECT_TRUE(lines.contains(QStringLiteral("B612 = 0000")));

    // The codes change at the panel after the backup; the restore leaves them as they now are.
    setCodes("ABCD", 0x4141);
    const QByteArray changed = codes();
    rig.unit.clearTranscript();
    rig.dialogs.clear();
    rig.dialogs.queueAnswer(Msg::Yes);
    rig.dialogs.queueFileName(path);
    rig.backup.RestorePanelMemory();
    EXPECT_EQ(codes(), changed);
    for (const QString &sent : rig.received())
        EXPECT_FALSE(TouchesAccessCodes(sent)) << sent.toStdString();
    EXPECT_EQ(rig.dialogs.messages().back().prompt, RestoreReport(false, PanelBackupLines - 2, PanelBackupLines - 2));

    // A backup made before the codes were left out: its lines for them are not written.
    const QString older = rig.file(QStringLiteral("older.txt"), "B60C = 0042\r\nB60D = 4257\r\nB60E = 5758\r\n"
                                                                 "B610 = 595A\r\n2066 = 3131\r\n2065 = 0000\r\n");
    rig.unit.clearTranscript();
    rig.dialogs.clear();
    rig.dialogs.queueAnswer(Msg::Yes);
    rig.dialogs.queueFileName(older);
    rig.backup.RestorePanelMemory();
    EXPECT_EQ(codes(), changed);
    EXPECT_EQ(rig.received(), (QStringList{QStringLiteral("=MM B60C 0042"), QStringLiteral("=MM 2065 0000")}));
    EXPECT_EQ(rig.backup.lstWriteMM,
              (QStringList{QStringLiteral("B60C = 0042"), QStringLiteral("B60D = ") + AccessCodeRowText,
                           QStringLiteral("B60E = ") + AccessCodeRowText, QStringLiteral("B610 = ") + AccessCodeRowText,
                           QStringLiteral("2066 = ") + AccessCodeRowText, QStringLiteral("2065 = 0000")}));
    EXPECT_EQ(rig.dialogs.messages().back().prompt, RestoreReport(false, 2, 2));
}

} // namespace
