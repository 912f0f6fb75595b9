// The one masking rule for the panel's access codes, tried against the simulated panel: every
// spelling and span the panel answers with an access-code byte is masked in every view that
// shows unit text (the command-line trace, its log file, the service terminal, the data log, the
// register editor), and a command that reaches none shows its value there.
#include "stateaccess.h"
#include "cyclerig.h"

#include "advanced/backdoorparts.h"
#include "advanced/backdoorsession.h"
#include "advanced/serviceterminal.h"
#include "configuration/registereditor.h"
#include "link/accesscodes.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

struct Spelling {
    const char *name;
    const char *command; // without its CR
    bool secret;         // the panel's answer (or the write) carries an access-code byte
};
void PrintTo(const Spelling &s, std::ostream *os) { *os << s.name; }

const Spelling Reads[] = {
    {"CodeWord", "?MM 2066", true},
    {"LastCodeWord", "?MM 2069", true},
    {"ByteBeforeFactoryCodeAnswersItsFirstByte", "?MM B60D", true},
    {"FactoryCodeLastByte", "?MM B611", true},
    {"NoBlank", "?MM2066", true},
    {"NoBlankByteRegion", "?MMB60D", true},
    {"Tab", "?MM\t2067", true},
    {"LowerCase", "?mm 2068", true},
    {"LowerCaseAddress", "?MM b60e", true},
    {"BlanksEverywhereAndLeadingZeros", "  ? Mm  02066 ", true},
    {"WordBeforeTheCodes", "?MM 2065", false},
    {"WordAfterTheCodes", "?MM 206A", false},
    {"TwoBytesBeforeFactoryCode", "?MM B60C", false},
    {"ByteAfterFactoryCode", "?MM B612", false},
    {"NoBlankOtherWord", "?MM2005", false},
};

const Spelling Writes[] = {
    {"EightDigitsFromTheWordBefore", "=MM 2065 00004142", true},
    {"FourDigitsIntoTheWordBefore", "=MM 2065 1234", false},
    {"FourBytesReachingFactoryCode", "=MM B60C 31323334", true},
    {"TwoBytesBeforeFactoryCode", "=MM B60C 3132", false},
    {"NoBlankLowerCase", "=mm2067 4142", true},
    {"TabsAroundTheValue", "=MM\tB610\t4142", true},
};

// The service terminal's raw way to the unit: the link's own socket, as the program wires it.
class LinkRawBridge : public RawTerminalLink {
public:
    explicit LinkRawBridge(ControllerLink &link) : m_link(link) {}
    bool serialOpen() const override { return false; }
    bool writeSerial(const QByteArray &) override { return false; }
    QByteArray takeSerialInput() override { return {}; }
    bool tcpConnected() const override { return m_link.tcpEndpoint().isOpen(); }
    bool writeTcp(const QByteArray &b) override { return m_link.tcpEndpoint().writeBytes(b); }
    void discardPendingReply() override { m_link.discardPendingReply(); }
    QByteArray takePendingReply() override { return m_link.takePendingReply(); }

private:
    ControllerLink &m_link;
};

struct MaskRig : CycleRig {
    LinkRawBridge raw{*link};
    BackdoorParts parts{state, services, *routine, *memory, audit};
    BackdoorSession session;
    ServiceTerminal terminal{parts, session, &raw, DefaultServiceCode};

    MaskRig()
    {
        // Codes the test can tell from anything else the unit holds.
        unit.setPanelWord(0x2066, 0x5137);
        unit.setPanelWord(0x2067, 0x5A33);
        unit.setPanelWord(0x2068, 0x4B39);
        unit.setPanelWord(0x2069, 0x5734);
        unit.setPanelByte(0xB60D, 0x42);
        for (int i = 0; i < 4; ++i)
            unit.setPanelByte(quint16(0xB60E + i), quint8('W' + i));
        ui.commandLineOpen = true;
        test::writableLink(state).CommTrace = true;
    }

    bool send(const QString &cmd)
    {
        QString c = cmd;
        return routine->SendCommand(c);
    }

    // What the panel answers to `command`, asked outside the program: the value's hex digits.
    QString answerOf(const QString &command)
    {
        const QByteArray c = command.toLatin1() + '\r';
        const QByteArray out = unit.takeOutput(clock.elapsedMs() + 100000);
        Q_UNUSED(out);
        unit.receive(c, clock.elapsedMs());
        const QByteArray reply = unit.takeOutput(clock.elapsedMs() + 100000);
        if (!reply.startsWith(c) || !reply.endsWith("\r\n\x11"))
            return {};
        return QString::fromLatin1(reply.mid(c.size() + 3, reply.size() - c.size() - 6)).trimmed();
    }

    // Keys typed into the terminal, then what its display shows once the unit has answered.
    QByteArray typeAndShow(const QString &keys)
    {
        for (QChar c : keys)
            terminal.SendTerminalKey(c, QString());
        QByteArray shown;
        bool goOn = true;
        for (int pass = 0; pass < 60; ++pass) {
            clock.advanceMs(20);
            pump.pumpOnce();
            shown += terminal.takeArrived(goOn);
        }
        return shown;
    }
};

class ReadSpelling : public ::testing::TestWithParam<Spelling> {};

TEST_P(ReadSpelling, IsMaskedInEveryViewExactlyWhenItReachesAnAccessCode)
{
    const Spelling &s = GetParam();
    MaskRig rig;
    const QString cmd = QString::fromLatin1(s.command);
    const QString value = rig.answerOf(cmd);
    ASSERT_EQ(value.size(), 4) << "the panel answers this spelling";
    EXPECT_EQ(TouchesAccessCodes(cmd), s.secret);
    const auto shows = [&](const QString &text) { return text.contains(value); };

    // The command-line trace and its log file.
    ASSERT_TRUE(rig.send(cmd + QLatin1Char('\r')));
    ASSERT_EQ(rig.state.link.Reply, value);
    const QString line = rig.ui.lines.last();
    EXPECT_TRUE(line.startsWith(cmd)) << line.toStdString();
    EXPECT_EQ(shows(line), !s.secret) << line.toStdString();
    EXPECT_EQ(line.endsWith(MaskedValue), s.secret) << line.toStdString();
    EXPECT_EQ(shows(rig.ui.logText), !s.secret) << rig.ui.logText.toStdString();

    // The service terminal.
    const QByteArray shown = rig.typeAndShow(cmd + QLatin1Char('\r'));
    EXPECT_EQ(shown.contains(value.toLatin1()), !s.secret) << shown.toStdString();
    EXPECT_EQ(shown.contains(MaskedValue.toLatin1()), s.secret) << shown.toStdString();

    // The data log: the slot is polled, its value kept out of the data line.
    rig.clearTranscript();
    writablePoll(rig.state).entries[8].command = cmd + QLatin1Char('\r');
    writablePoll(rig.state).PVCount = 8;
    const QString log = rig.startLog(QStringLiteral("data.txt"));
    rig.clock.advanceMs(10000);
    rig.loop->MainTimer();
    const QStringList lines = rig.dataLines(log);
    ASSERT_EQ(lines.size(), 1);
    const QStringList fields = lines.last().split(QLatin1Char(' '));
    ASSERT_EQ(fields.size(), 10) << lines.last().toStdString();
    EXPECT_EQ(fields.last(), s.secret ? QStringLiteral("--.--") : value);
    EXPECT_GE(rig.unit.countReceived(QByteArray(s.command)), 1) << "polled like any other slot";
}

INSTANTIATE_TEST_SUITE_P(AccessCodes, ReadSpelling, ::testing::ValuesIn(Reads),
                         [](const auto &info) { return std::string(info.param.name); });

class WriteSpelling : public ::testing::TestWithParam<Spelling> {};

TEST_P(WriteSpelling, IsMaskedInEveryViewExactlyWhenItReachesAnAccessCode)
{
    const Spelling &s = GetParam();
    MaskRig rig;
    const QString cmd = QString::fromLatin1(s.command);
    const QString written = cmd.section(QRegularExpression(QStringLiteral("[ \\t]+")), -1);
    EXPECT_EQ(TouchesAccessCodes(cmd), s.secret);

    ASSERT_TRUE(rig.send(cmd + QLatin1Char('\r'))) << "the panel takes this spelling";
    ASSERT_EQ(rig.state.link.Reply, written);
    const QString line = rig.ui.lines.last();
    EXPECT_EQ(line.contains(written), !s.secret) << line.toStdString();
    EXPECT_EQ(rig.ui.logText.contains(written), !s.secret) << rig.ui.logText.toStdString();

    const QByteArray shown = rig.typeAndShow(cmd + QLatin1Char('\r'));
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.contains(written.toLatin1()), !s.secret) << shown.toStdString();
}

INSTANTIATE_TEST_SUITE_P(AccessCodes, WriteSpelling, ::testing::ValuesIn(Writes),
                         [](const auto &info) { return std::string(info.param.name); });

// Commands typed ahead of the answers: each answer is masked for the command that asked, not for
// the last line typed, also when a command before it goes unanswered or its echo comes garbled.
TEST(AccessCodesInTheTerminal, TypeAheadMasksTheAnswerOfTheCommandThatAsked)
{
    struct Case {
        const char *name;
        const char *typed;
        const char *fault; // on the unit, or nullptr
        const char *clear; // text that must show
    };
    const Case cases[] = {
        {"code read after a plain one", "?AP\r?MM 2066\r", nullptr, "23.4"},
        {"plain read after a code read", "?MM 2066\r?AP\r", nullptr, "23.4"},
        {"a silent command before the code read", "?QQ\r?MM B60D\r?AP\r", nullptr, "23.4"},
        {"the code read's echo garbled", "?MM 2067\r?AP\r", "wrongecho ?MM 2067", "23.4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MaskRig rig;
        rig.unit.setLatency(600, 600);
        if (c.fault)
            rig.fault(QString::fromLatin1(c.fault));
        const QByteArray shown = rig.typeAndShow(QString::fromLatin1(c.typed));
        EXPECT_TRUE(shown.contains(c.clear)) << shown.toStdString();
        EXPECT_TRUE(shown.contains(MaskedValue.toLatin1())) << shown.toStdString();
        for (const char *code : {"5137", "5A33", "4257"})
            EXPECT_FALSE(shown.contains(code)) << shown.toStdString();
    }
}

// The register editor reads one address at a time: it masks exactly the reads that answer an
// access-code byte, the byte before the factory code among them.
TEST(AccessCodesInTheRegisterEditor, EveryAddressAroundTheCodes)
{
    MaskRig rig;
    conf::RegisterEditor editor(*rig.routine, test::linkControl(rig.state), rig.services, [] {});
    QList<int> addresses;
    for (int a = 0x2062; a <= 0x206C; ++a)
        addresses << a;
    for (int a = 0xB60A; a <= 0xB614; ++a)
        addresses << a;
    for (int a : addresses) {
        const QString address = QString::number(a, 16).toUpper();
        SCOPED_TRACE(address.toStdString());
        const bool secret = (a >= 0x2066 && a <= 0x2069) || (a >= 0xB60D && a <= 0xB611);
        editor.panel.address = address;
        editor.ReadPanelRegister();
        EXPECT_EQ(editor.panel.data == MaskedValue, secret) << editor.panel.data.toStdString();
        EXPECT_EQ(editor.panel.data, secret ? MaskedValue : rig.answerOf(QStringLiteral("?MM ") + address));
    }
}

} // namespace
