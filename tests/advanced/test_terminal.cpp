// The COM test page's raw terminal, code entry and test buttons.
#include "stateaccess.h"
#include "advancedrig.h"
#include "advanced/backdoorsession.h"
#include "advanced/serviceterminal.h"
#include "link/commandroutine.h"

#include "waits.h"

#include <QTimer>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

struct FakeRawLink : RawTerminalLink {
    bool serial = true, tcp = false;
    QByteArray serialOut, tcpOut, serialIn, tcpIn;
    bool serialOpen() const override { return serial; }
    bool writeSerial(const QByteArray &b) override
    {
        serialOut += b;
        return true;
    }
    QByteArray takeSerialInput() override { return std::exchange(serialIn, {}); }
    bool tcpConnected() const override { return tcp; }
    bool writeTcp(const QByteArray &b) override
    {
        tcpOut += b;
        return true;
    }
    void discardPendingReply() override { tcpIn.clear(); }
    QByteArray takePendingReply() override { return std::exchange(tcpIn, {}); }
};

struct TerminalRig : AdvancedRig {
    BackdoorSession session;
    FakeRawLink link;
    ServiceTerminal terminal{parts, session, &link, DefaultServiceCode};
    QString box; // the input box as the window keeps it

    void type(const QString &keys)
    {
        for (QChar c : keys) {
            const auto out = terminal.SendTerminalKey(c, box);
            if (out.startCode || out.clearBox)
                box.clear();
            if (out.codeAccepted) {
                box = ExtraFeaturesText;
                continue;
            }
            if (c != QLatin1Char('\r'))
                box += c;
        }
    }
};

TEST(ServiceTerminal, EachKeyGoesOutAsTypedAndEnterEmptiesTheBox)
{
    TerminalRig rig;
    rig.link.tcpIn = "stale";
    rig.type(q("?AP\r"));
    EXPECT_EQ(rig.link.serialOut, QByteArray("?AP\r"));
    EXPECT_TRUE(rig.box.isEmpty());
    EXPECT_FALSE(rig.timer1.isEnabled());
    EXPECT_TRUE(rig.link.tcpIn.isEmpty());
    EXPECT_TRUE(rig.channel.sent.isEmpty()); // beside the command layer
}

TEST(ServiceTerminal, TcpWhenNoSerialPortAndNowhereWithoutEither)
{
    TerminalRig rig;
    rig.link.serial = false;
    rig.link.tcp = true;
    rig.type(q("=AS"));
    EXPECT_EQ(rig.link.tcpOut, QByteArray("=AS"));
    rig.link.tcp = false;
    rig.type(q("x"));
    EXPECT_EQ(rig.link.tcpOut, QByteArray("=AS"));
}

TEST(ServiceTerminal, CodeEntry)
{
    struct Case {
        const char *keys;
        bool accepted;
    } cases[] = {{"#472\r", true}, {"#1\r", false}, {"#1\r#472\r", true}, {"#472", false}};
    for (const Case &c : cases) {
        TerminalRig rig;
        rig.type(q(c.keys));
        EXPECT_EQ(rig.session.ServiceMode, c.accepted) << c.keys;
        EXPECT_TRUE(rig.link.serialOut.isEmpty()) << c.keys; // nothing of the code goes out
    }
    TerminalRig rig;
    rig.session.CodeEntry = true;
    rig.box = q("472");
    EXPECT_TRUE(rig.terminal.SendTerminalKey(QLatin1Char('\r'), rig.box).codeAccepted);
}

TEST(ServiceTerminal, TcpInputIsTakenOnlyWhileThePollingClockIsOff)
{
    TerminalRig rig;
    rig.link.serial = false;
    rig.link.tcp = true;
    rig.link.tcpIn = "23.4";
    bool goOn = false;
    rig.timer1.setEnabled(true);
    EXPECT_TRUE(rig.terminal.takeArrived(goOn).isEmpty());
    EXPECT_TRUE(goOn);
    rig.timer1.setEnabled(false);
    EXPECT_EQ(rig.terminal.takeArrived(goOn), QByteArray("23.4"));
    EXPECT_TRUE(rig.link.tcpIn.isEmpty());
    rig.link.tcp = false;
    rig.link.serial = false;
    rig.terminal.takeArrived(goOn);
    EXPECT_FALSE(goOn);
}

// The loop returns as soon as it has begun, so nothing that waited then stays below it; pass by
// pass it shows what arrives, and the window's close ends it.
TEST(ServiceTerminal, EchoLoopRunsPassByPassUntilTheWindowCloses)
{
    TerminalRig rig;
    QObject page;
    QByteArray shown;
    rig.terminal.EchoTerminal(true, &page, [&](const QByteArray &b) { shown += b; });
    EXPECT_TRUE(rig.session.EchoRunning);
    rig.link.serialIn = "> 23.4 \r\n\x11";
    EXPECT_TRUE(waitFor([&] { return shown == QByteArray("> 23.4 \r\n\x11"); })) << shown.toStdString();
    rig.session.CancelForm = true;
    EXPECT_TRUE(waitFor([&] { return page.findChildren<QTimer *>().isEmpty(); })) << "the loop went on after the close";
}

TEST(ServiceTerminal, TestButtons)
{
    struct Case {
        int button;
        std::optional<const char *> reply;
        const char *shown;
    } cases[] = {{0, "40", "0040 h"}, {0, std::nullopt, "0000 h"}, {2, "0081", "0081 h"},
                 {2, std::nullopt, " h"},  {3, "8105", "81 h"},     {4, "0100", "0100 h"}};
    for (const Case &c : cases) {
        TerminalRig rig;
        rig.channel.answer = [&](const QString &) -> std::optional<QString> {
            return c.reply ? std::optional<QString>(q(*c.reply)) : std::nullopt;
        };
        // Before the service code nothing is asked of the panel.
        EXPECT_TRUE(rig.terminal.RunTestButton(c.button).isEmpty());
        EXPECT_TRUE(rig.channel.sent.isEmpty());
        rig.session.ServiceMode = true;
        EXPECT_EQ(rig.terminal.RunTestButton(c.button), q(c.shown)) << c.button;
        EXPECT_EQ(rig.channel.sent, QStringList{q("?MM ") + q(TestButtons[c.button].address) + QLatin1Char('\r')});
    }
}

} // namespace

namespace {

TEST(ServiceTerminal, ReadOnlyModeHoldsForTheRawPathToo)
{
    TerminalRig rig;
    test::writableLink(rig.state).ReadOnlyMode = true;
    rig.type(q("=MM B614 05\r?AP\r"));
    EXPECT_EQ(rig.link.serialOut, QByteArray("?AP\r"));
    EXPECT_EQ(rig.dialogs.countMessages(q("read only mode")), 1);
}

// A Modbus frame is judged by its function, as the link judges it: a write never leaves, not
// even its first keys; a read goes out whole once its function has come.
TEST(ServiceTerminal, ReadOnlyModeRefusesModbusWritesByTheirFunction)
{
    struct Case {
        const char *typed;
        const char *sent;
        int notices;
    };
    const Case cases[] = {
        {":010600100019D0\r?AP\r", "?AP\r", 1},
        {":0110000100020400000000E8\r", "", 1},
        {":010500130000E7\r", "", 1},
        {":01\r", "", 1},
        {":010300000001FB\r", ":010300000001FB\r", 0},
        {":01\b\b\b?AP\r", "?AP\r", 0}, // the held keys taken back
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        TerminalRig rig;
        test::writableLink(rig.state).ReadOnlyMode = true;
        rig.type(q(c.typed));
        EXPECT_EQ(rig.link.serialOut, QByteArray(c.sent));
        EXPECT_EQ(rig.dialogs.countMessages(ReadOnlyNotice), c.notices);
    }
}

// A control character or one outside ASCII is never sent and never goes into the box: the mask
// of the access codes cannot know how the panel takes it.
TEST(ServiceTerminal, ControlAndNonAsciiKeysAreRefused)
{
    TerminalRig rig;
    for (QChar c : {QChar(0x0B), QChar(0x1B), QChar(0x7F), QChar(0xA0), QChar(0x3000)}) {
        const auto out = rig.terminal.SendTerminalKey(c, rig.box);
        EXPECT_TRUE(out.refused) << int(c.unicode());
    }
    rig.type(q("?MM\t2068\r")); // a tab is a blank to the panel
    EXPECT_EQ(rig.link.serialOut, QByteArray("?MM\t2068\r"));
    EXPECT_EQ(rig.dialogs.countMessages(TerminalCharacterNotice), 5);
    EXPECT_FALSE(rig.terminal.SendTerminalKey(QChar(8), rig.box).refused);
}

TEST(ServiceTerminal, AccessCodesNeverShowInTheDisplay)
{
    TerminalRig rig;
    // However the command is spelt, as long as the panel reads it as one for an access code.
    for (const char *typed : {"?MM 2066\r", "?MM  2066\r", "?mm 2067\r", "?MM B60E\r"}) {
        SCOPED_TRACE(typed);
        rig.type(q(typed));
        rig.link.serialIn = QByteArray(typed) + "\r\n> 31";
        bool goOn = false;
        EXPECT_TRUE(rig.terminal.takeArrived(goOn).isEmpty());
        rig.link.serialIn = "32 \r\n\x11";
        const QByteArray shown = rig.terminal.takeArrived(goOn);
        EXPECT_FALSE(shown.contains("3132"));
        EXPECT_TRUE(shown.contains("********"));
    }
    bool goOn = false;
    rig.type(q("?MM 000E\r"));
    rig.link.serialIn = "> 0408 \x11";
    EXPECT_EQ(rig.terminal.takeArrived(goOn), QByteArray("> 0408 \x11"));
}

// What the input box shows as the keys come, one press at a time as the window hands them on.
TEST(ServiceTerminal, TheBoxHidesTheCodeAndShowsItsAcceptance)
{
    using Look = ServiceTerminal::BoxChange::Look;
    TerminalRig rig;
    auto change = rig.terminal.KeyPressed(q("#"), rig.box);
    EXPECT_EQ(change.look, Look::CodeEntry);
    EXPECT_TRUE(change.clear);
    EXPECT_TRUE(change.keyGoesIn);
    for (QChar c : q("472")) {
        change = rig.terminal.KeyPressed(QString(c), rig.box);
        EXPECT_EQ(change.look, Look::Same);
        EXPECT_FALSE(change.clear);
        EXPECT_TRUE(change.keyGoesIn);
        rig.box += c;
    }
    change = rig.terminal.KeyPressed(q("\r"), rig.box);
    EXPECT_FALSE(change.keyGoesIn);
    EXPECT_TRUE(change.echoShown);
    EXPECT_EQ(change.text, ExtraFeaturesText);
    EXPECT_TRUE(change.showServiceFields);
    EXPECT_TRUE(rig.session.ServiceMode);
    EXPECT_TRUE(rig.link.serialOut.isEmpty());

    // The first press on the box takes the notice away; a later one leaves the box be.
    change = ServiceTerminal::BoxPressed(ExtraFeaturesText);
    EXPECT_TRUE(change.clear);
    EXPECT_EQ(change.look, Look::Plain);
    change = ServiceTerminal::BoxPressed(q("?AP"));
    EXPECT_FALSE(change.clear);
    EXPECT_EQ(change.look, Look::Same);
}

TEST(ServiceTerminal, KeysOfTheTerminalGoOutAndOthersPassToTheBox)
{
    TerminalRig rig;
    struct Case {
        const char *key;
        bool goesIn, clear, toEnd;
        QByteArray sent;
    } cases[] = {
        {"?", true, false, true, "?"},
        {"\r", true, true, true, "?\r"}, // Enter sends and empties the box
        {"", true, false, false, "?\r"},  // a key without text (an arrow) is the box's own
        {"ab", true, false, false, "?\r"}, // no single key: not the terminal's
        {"\x1b", false, false, false, "?\r"},
    };
    for (const Case &c : cases) {
        const auto change = rig.terminal.KeyPressed(QString::fromLatin1(c.key), rig.box);
        EXPECT_EQ(change.keyGoesIn, c.goesIn) << c.key;
        EXPECT_EQ(change.clear, c.clear) << c.key;
        EXPECT_EQ(change.cursorToEnd, c.toEnd) << c.key;
        EXPECT_FALSE(change.text.has_value()) << c.key;
        EXPECT_EQ(rig.link.serialOut, c.sent) << c.key;
    }
}

TEST(ServiceTerminal, TheServiceCodeOnTheTabStripCountsFromTheLastEnter)
{
    struct Case {
        const char *keys;
        bool opens;
    } cases[] = {{"#472", true}, {"x#472", false}, {"x\r#472", true}, {"#47", false}, {"#4\r72", false}};
    for (const Case &c : cases) {
        TerminalRig rig;
        bool opened = false;
        for (QChar k : q(c.keys))
            opened = rig.terminal.TabStripKeys(QString(k)) || opened;
        EXPECT_EQ(opened, c.opens) << c.keys;
        EXPECT_FALSE(rig.session.ServiceMode) << c.keys; // the tab strip opens the configuration only
    }
    TerminalRig rig;
    rig.settings.save(ServiceCodeKey, q("#9"));
    EXPECT_FALSE(rig.terminal.TabStripKeys(q("#472")));
}

} // namespace
