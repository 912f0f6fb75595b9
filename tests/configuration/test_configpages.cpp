/*
 * Checks the configuration pages against a simulated unit whose panel words are read and written
 * with ?MM and =MM and whose board words use ?AM and =AM. Reading fills PageValues from those
 * words; a setter or commit method turns one entry into a word or byte, writes it and updates the
 * same values. The tests compare the words left in the unit, the commands sent and the values
 * shown. The later tables silence one command at a time to check that a failed step stops the
 * sequence, restores what is shown and leaves polling on.
 */
#include "configuration/configpages.h"
#include "configrig.h"
#include "nullhooks.h"
#include "link/unitwrite.h"
#include "platform/dialogs.h"
#include "configuration/registerlabels.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::conf;
using namespace kv::test;

namespace {

// Adds the pages to the common rig and records the two hooks the tests look at. The hooks capture
// this, so a rig must stay where it was built.
struct PagesRig : ConfigRig {
    bool fwsp = false;
    int steadyStatePresses = 0;
    // Declared after fwsp and steadyStatePresses, so both are initialised before the hooks that
    // change them are handed over.
    ConfigPages pages{channel, memory, ident, state.link, test::unitRecord(state), services, pagesHooks()};

    PagesRig()
    {
        // The firmware version decides which panel word holds the auxiliary set point source, so
        // it is read before a test uses the pages. A test that changes the version text has to
        // call this again. The clear then removes these reads from the record.
        ident.ReadFirmwareVersions();
        channel.sent.clear();
    }
    PagesHooks pagesHooks()
    {
        PagesHooks h;
        h.setFwspAlm = [this](bool on) { fwsp = on; };
        h.pressSteadyState = [this] { ++steadyStatePresses; };
        return nullHooks(std::move(h));
    }
    // Keeps order and repeats, so a write that was tried several times appears several times.
    // Resets such as =SR count as writes too.
    QStringList writes() const
    {
        QStringList out;
        for (const QString &c : sentTexts())
            if (c.startsWith(QLatin1Char('=')))
                out << c;
        return out;
    }
    // Returns a reference, so the same helper presets a word before the action and checks it
    // afterwards.
    QString &p(const char *a) { return unit.panel[QString::fromLatin1(a)]; }
    QString &b(const char *a) { return unit.board[QString::fromLatin1(a)]; }
};

TEST(ConfigPagesRead, RefreshDecodesTheUnitAndWritesNothing)
{
    PagesRig rig;
    rig.p("2005") = q("0300");
    rig.b("10EC") = q("0100");
    // Scaling uses all 16 bits: 8000 is half of full scale and shows 50.0 %, FFFF shows 100.0 %.
    rig.b("1025") = q("8000");
    rig.b("1026") = q("FFFF");
    // Here the top bit is the force flag and the lower 15 bits are the value. 8000 is forced at 0,
    // FFFF is forced at 1000, and 4000 is not forced but still places the slider at 500.
    rig.b("102F") = q("8000");
    rig.b("1030") = q("FFFF");
    rig.b("1031") = q("4000");
    // The high byte is the switch. FF00 in 1010 means slave, while 00FF in 1011 does not mean
    // master although its low byte is FF.
    rig.b("1010") = q("FF00");
    rig.b("1011") = q("00FF");
    rig.b("10F0") = q("0006");
    // The source number is the high byte: 0B is 11, and 19 is 25, which the list does not have and
    // which therefore shows as -1.
    rig.p("2013") = q("0B00");
    rig.p("2015") = q("1900");
    // In 9400 the bit 8000 inverts the fourth output, 1000 inverts the first, and 0400 selects the
    // 0 - 5V range.
    rig.p("201B") = q("9400");
    rig.b("1115") = q("110B");
    rig.b("10FC") = q("10FE");
    rig.b("10FD") = q("1005");
    // The access code is stored as ASCII, two characters to a word: 31 32 33 34 reads "1234".
    rig.p("2066") = q("3132");
    rig.p("2067") = q("3334");
    rig.p("2080") = q("2076");
    rig.b("1005") = q("FF38");
    rig.b("1003") = q("0700");
    rig.settings.saveFlag(q("FwspAlm"), true);
    rig.pages.values.forced[2] = true; // a refresh reading 4000 unchecks it

    rig.pages.ReadConfigPages();
    const PageValues &v = rig.pages.values;
    // A refresh must not change the unit, so even one write during the read is a failure.
    EXPECT_TRUE(rig.writes().isEmpty()) << rig.writes().join(q(", ")).toStdString();
    EXPECT_TRUE(v.displayRH);
    EXPECT_TRUE(v.autoSensorSelect);
    EXPECT_FALSE(v.sensorRTD); // Auto Sensor Select selects HygroClip
    EXPECT_FALSE(v.sensorOptionsEnabled);
    EXPECT_EQ(v.scaleLabel[0], q("50.0 %"));
    EXPECT_EQ(v.scaleSlider[0], 50);
    EXPECT_TRUE(v.scaleRed[0]);
    EXPECT_EQ(v.scaleLabel[1], q("100.0 %"));
    EXPECT_EQ(v.scaleSlider[1], 100);
    EXPECT_FALSE(v.scaleRed[2]); // no answer: grey
    EXPECT_TRUE(v.forced[0]);
    EXPECT_EQ(v.forceSlider[0], 0);
    EXPECT_EQ(v.forceLabel[0], q("0.0 %"));
    EXPECT_EQ(v.forceSlider[1], 1000);
    EXPECT_EQ(v.forceLabel[1], q("100.0 %"));
    EXPECT_FALSE(v.forced[2]);
    EXPECT_FALSE(v.forceRed[2]);
    EXPECT_EQ(v.forceSlider[2], 500);
    EXPECT_EQ(v.forceLabel[2], q("50.0 %"));
    EXPECT_TRUE(v.slave);
    EXPECT_FALSE(v.master);
    EXPECT_EQ(v.modbusPreset, ModbusPreset::SlvUnit1);
    EXPECT_EQ(v.dacSource[0], 11);
    EXPECT_TRUE(v.dacForceRed[2] == (v.dacSource[2] == 0));
    EXPECT_EQ(v.dacSource[1], -1); // code 25 leaves the list
    EXPECT_TRUE(v.range05V);
    EXPECT_EQ(v.invert, (std::array<bool, 4>{true, false, false, true}));
    EXPECT_EQ(v.asAux, (std::array<bool, 4>{false, false, true, false}));
    EXPECT_EQ(v.qvx2Source, QvxManualRow2);
    EXPECT_EQ(v.qvx6Source, 4);
    EXPECT_EQ(v.accessCode, q("1234"));
    EXPECT_EQ(v.auxSpSource, 1);
    EXPECT_EQ(v.maxStep, q("65336")); // a count: FF38 read as a whole number, never as a signed one
    EXPECT_EQ(v.modPort, 0);
    EXPECT_TRUE(v.fwspAlm);
    EXPECT_TRUE(rig.fwsp);
    EXPECT_TRUE(rig.timer1.isEnabled());
    EXPECT_FALSE(rig.pages.IsLoading);
    // Panel firmware 2051 reads the source's RAM address.
    EXPECT_TRUE(rig.sentTexts().contains(q("?MM 2080")));
    EXPECT_FALSE(rig.sentTexts().contains(q("?MM 207B")));
}

// Version 2050 keeps the auxiliary source as a number in the high byte of 207B, so 0100 is source
// 1. Without a board, its fields fall back to fixed texts and a default port.
TEST(ConfigPagesRead, OlderPanelAndNoBoard)
{
    PagesRig rig;
    rig.unit.putText(0xB62E, "2050");
    rig.unit.boardFitted = false;
    rig.ident.ReadFirmwareVersions();
    rig.p("207B") = q("0100");
    rig.pages.ReadConfigPages();
    EXPECT_TRUE(rig.sentTexts().contains(q("?MM 207B")));
    EXPECT_EQ(rig.pages.values.auxSpSource, 1);
    EXPECT_EQ(rig.pages.values.modPort, 1); // "EDGETECH chilled mirror"
    EXPECT_EQ(rig.pages.values.slaveValues[0], q("00.00"));
    EXPECT_EQ(rig.pages.values.adLow[0], q("0.00"));
    // Once ?AM 1001 has gone unanswered, no other board word may be asked for.
    for (const QString &c : rig.sentTexts())
        EXPECT_FALSE(c.startsWith(q("?AM")) && c != q("?AM 1001")) << c.toStdString();
}

TEST(ConfigPagesSwitches, BitAndByteWrites)
{
    PagesRig rig;
    rig.p("2005") = q("0300");
    rig.pages.setDisplayRH(false);
    // Taking bit 0200 out of 0300 leaves 0100, and only the high byte 01 is written. Setting the
    // bit, below, writes the whole word.
    EXPECT_EQ(rig.writes(), QStringList{q("=MM 2005 01")});
    rig.channel.sent.clear();
    rig.pages.setDisplayRH(true);
    EXPECT_EQ(rig.writes(), QStringList{q("=MM 2005 0300")});
    EXPECT_TRUE(rig.state.unit.TOFlag2005);

    // Ch2B inverted: Ch1A's Invert adds its bit; 0 - 10V keeps the inversion.
    rig.p("201B") = q("8400");
    rig.channel.sent.clear();
    rig.pages.setInvert(0, true);
    // The first output's bit 1000 joins 8400 and gives 9400; the other output's inversion and the
    // range bit survive.
    EXPECT_EQ(rig.p("201B"), q("9400"));
    rig.channel.sent.clear();
    rig.pages.setRange05V(false);
    // Removing the range bit 0400 from 9400 leaves 9000, sent as the byte 90, so both inversions
    // are kept.
    EXPECT_EQ(rig.writes(), QStringList{q("=MM 201B 90")});
    EXPECT_TRUE(rig.timer1.isEnabled());

    rig.channel.sent.clear();
    rig.pages.setAuxUnits(3);
    // Numbers go out as hex bytes, so source 24 is sent as 18.
    rig.pages.setDacSource(1, 24);
    rig.pages.setModeEnable(5, true);
    EXPECT_EQ(rig.writes(), (QStringList{q("=MM 2081 03"), q("=MM 2015 18"), q("=MM 207A 3F00")}));

    // A read that brings no word changes nothing.
    rig.unit.panel.erase(q("000E"));
    rig.channel.sent.clear();
    // The switch is one bit of word 000E, and without the old word the other bits would have to be
    // guessed. So nothing is written and one message appears.
    rig.pages.setFreezeProtection(false);
    EXPECT_TRUE(rig.writes().isEmpty());
    EXPECT_EQ(rig.dialogs.messages().size(), 1u);
}

// The RTD switches live in board word 1035 and panel word 2005. Silence on each read and each
// write, one at a time: after a failure nothing further goes out, the two words never disagree,
// the box shows the unit's state and the operator is told.
TEST(ConfigPagesSwitches, SensorPairsNeverHalfWritten)
{
    struct Case {
        const char *name;
        const char *silent; // command left unanswered, "" none
        QStringList writes;
        bool done;
    };
    // The board pair comes first, then the panel pair, each read before it is written. Each row's
    // writes are that sequence cut off where the silence falls: with 2005 unread the board write
    // has gone out, with 1035 unread nothing has.
    const Case cases[] = {
        {"all answered", "", {q("=AM 1035 0200"), q("=MM 2005 08")}, true},
        {"board silent", "*AM*", {}, false},
        {"board word unread", "?AM 1035", {}, false},
        {"board write not taken", "=AM 1035 0200", {q("=AM 1035 0200")}, false},
        {"panel word unread", "?MM 2005", {q("=AM 1035 0200")}, false},
        {"panel write not taken", "=MM 2005 08", {q("=AM 1035 0200"), q("=MM 2005 08")}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PagesRig rig;
        rig.unit.board[q("1035")] = q("0000");
        rig.p("2005") = q("0000");
        rig.p("200B") = q("0100");
        const QString silent = QLatin1String(c.silent);
        // Copied before the replacement, since the new function passes on to the old one; captured
        // by reference it would call itself without end.
        auto inner = rig.channel.answer;
        rig.channel.answer = [inner, silent](const QString &cmd) -> std::optional<QString> {
            // A command arrives here with one trailing character, which must go before an exact
            // comparison.
            const QString line = cmd.chopped(1);
            // The marker *AM* silences both ?AM and =AM by looking at the two letters after the
            // first sign; other entries match one full command.
            if (silent == QLatin1String("*AM*") ? line.mid(1, 2) == QLatin1String("AM") : line == silent)
                return std::nullopt;
            return inner(cmd);
        };
        rig.channel.sent.clear();
        rig.pages.setTwoTempRTD(true);
        QStringList writes = rig.writes();
        writes.removeDuplicates(); // a busy board is asked again; the order of what went out counts
        EXPECT_EQ(writes, c.writes);
        EXPECT_EQ(rig.pages.values.twoTempRTD, c.done);
        EXPECT_EQ(rig.dialogs.messages().size(), c.done ? 0u : 1u);
        EXPECT_TRUE(rig.timer1.isEnabled());
    }
}

TEST(ConfigPagesSwitches, MasterAndSlave)
{
    PagesRig rig;
    rig.b("1010") = q("0012");
    rig.b("1011") = q("FF34");
    rig.p("203F") = q("FF00");
    rig.pages.values.master = true;
    // Cancel keeps the master role: 1011 and 203F are untouched, while 1010 still becomes FF12,
    // with its low byte preserved.
    rig.dialogs.queueAnswer(Msg::Cancel);
    rig.pages.setSlave(true);
    EXPECT_TRUE(rig.pages.values.master);
    EXPECT_TRUE(rig.pages.values.slave);
    EXPECT_EQ(rig.b("1011"), q("FF34"));
    EXPECT_EQ(rig.p("203F"), q("FF00"));
    EXPECT_EQ(rig.b("1010"), q("FF12"));

    // Ok gives up the slave role: 1010 returns from FF12 to 0012, again changing only the high
    // byte.
    rig.dialogs.queueAnswer(Msg::Ok);
    rig.pages.values.master = false;
    rig.pages.setMaster(true);
    EXPECT_FALSE(rig.pages.values.slave);
    EXPECT_EQ(rig.b("1010"), q("0012"));
    EXPECT_EQ(rig.p("203F").left(2), q("FF"));
    EXPECT_EQ(rig.b("1011"), q("FF34"));
}

TEST(ConfigPagesSwitches, MakeAuxTempAndFreezeSource)
{
    PagesRig rig;
    rig.pages.setMakeAuxTemp(0, true);
    rig.channel.sent.clear();
    // The choice moves from the first channel to the third, because 1115 holds a single source and
    // only one box can be checked.
    rig.pages.setMakeAuxTemp(2, true);
    EXPECT_EQ(rig.pages.values.asAux, (std::array<bool, 4>{false, false, true, false}));
    EXPECT_EQ(rig.b("1115"), q("110B"));
    // The move has to go straight to the new address; a passing 0000 would leave the unit without
    // a source for a moment.
    EXPECT_FALSE(rig.writes().join(q("|")).contains(q("0000")));
    rig.pages.setMakeAuxTemp(2, false);
    EXPECT_EQ(rig.b("1115"), q("0000"));

    rig.b("102B") = q("0100");
    rig.b("104A") = q("0100");
    rig.pages.values.dewPointFP = true;
    // Clearing the freeze RTD clears both board words and also disables the dew point choice that
    // depends on it.
    rig.pages.setFreezeAuxRTD(false);
    EXPECT_EQ(rig.b("102B"), q("0000"));
    EXPECT_EQ(rig.b("104A"), q("0000"));
    EXPECT_FALSE(rig.pages.values.dewPointFPEnabled);
}

TEST(ConfigPagesSwitches, AuxSetPointSourceByFirmware)
{
    PagesRig rig; // 2051
    rig.pages.setAuxSpSource(1);
    // Firmware 2051 stores the source's RAM address as a whole word. The older panel below gets
    // the number 01 in the high byte only, so 0042 becomes 0142.
    EXPECT_EQ(rig.p("2080"), q("2076"));
    PagesRig old;
    old.unit.putText(0xB62E, "2050");
    old.ident.ReadFirmwareVersions();
    old.p("207B") = q("0042");
    old.pages.setAuxSpSource(1);
    EXPECT_EQ(old.p("207B"), q("0142"));
}

TEST(ConfigPagesSwitches, AutoSensorSelectInProgrammableMode)
{
    PagesRig rig;
    rig.sm = q("PG");
    rig.b("10EC") = q("0105");
    rig.b("1108") = q("0801");
    rig.p("207A") = q("1F00");
    // Cancel in programmable mode does more than drop the request; it leaves the feature off in
    // the unit. 10EC goes from 0105 to 0005, 1108 from 0801 to 0001, and 207A gains bit 2000, so
    // 1F00 becomes 3F00.
    rig.dialogs.queueAnswer(Msg::Cancel);
    rig.pages.setAutoSensorSelect(true);
    EXPECT_FALSE(rig.pages.values.autoSensorSelect);
    EXPECT_EQ(rig.p("207A"), q("3F00"));
    EXPECT_EQ(rig.b("10EC"), q("0005"));
    EXPECT_EQ(rig.b("1108"), q("0001"));
    EXPECT_FALSE(rig.pages.values.sensorRTD);
    EXPECT_EQ(rig.steadyStatePresses, 0);

    // Ok goes through Steady State first, counted by the hook, then sets bit 0100 in 10EC again
    // and takes bit 2000 back out of 207A.
    rig.dialogs.queueAnswer(Msg::Ok);
    rig.pages.setAutoSensorSelect(true);
    EXPECT_EQ(rig.steadyStatePresses, 1);
    EXPECT_EQ(rig.b("10EC"), q("0105"));
    EXPECT_EQ(rig.p("207A"), q("1F00"));
}

TEST(ConfigPagesValues, Fields)
{
    PagesRig rig;
    // The scale is in hundredths: hex 0100 is 256 and shows 02.56, the value that must return
    // after the refused entry. An entry of 5 becomes 500, which is 01F4.
    rig.p("200B") = q("0100");
    rig.pages.commitChannelScale(0, q("100.00"));
    EXPECT_EQ(rig.pages.values.channelScale[0], q("02.56")); // refused: the panel's value again
    EXPECT_TRUE(rig.writes().isEmpty());
    rig.pages.commitChannelScale(0, q("5"));
    EXPECT_EQ(rig.pages.values.channelScale[0], q("05.00"));
    EXPECT_EQ(rig.p("200B"), q("01F4"));
    rig.pages.commitChannelScale(1, q("-50.00"));
    // Negative values are stored as two's complement: -50.00 is -5000, and 65536 - 5000 = 60536 is
    // EC78.
    EXPECT_EQ(rig.p("200C"), q("EC78"));

    // Hex 0064 is 100 hundredths, so the board's 01.00 replaces the text that is no number.
    rig.b("104E") = q("0064");
    rig.pages.commitSlaveValue(1, q("abc"));
    EXPECT_EQ(rig.pages.values.slaveValues[1], q("01.00"));

    rig.pages.commitDewPointSwitch(q("12.5"));
    EXPECT_EQ(rig.pages.values.dewPointSwitch, q("12.50"));
    EXPECT_EQ(rig.p("2004"), q("04E2"));
    rig.channel.sent.clear();
    rig.pages.commitDewPointSwitch(q("400"));
    EXPECT_TRUE(rig.writes().isEmpty()); // would spill into the next word

    rig.channel.sent.clear();
    rig.pages.commitMaxStep(q("200"));
    // The maximum step is a plain count without the factor of 100: 200 is 00C8.
    EXPECT_EQ(rig.writes(), QStringList{q("=AM 1005 00C8")});
    EXPECT_EQ(rig.pages.values.maxStep, q("200"));

    rig.pages.commitAnalogInputScale(0, false, q("700"));
    // 700.00 is 70000 hundredths, hex 11170, and this word holds the low 16 bits.
    EXPECT_EQ(rig.b("110D"), q("1170"));
    rig.channel.sent.clear();
    rig.pages.commitAnalogInputScale(0, true, q(""));
    EXPECT_TRUE(rig.writes().isEmpty());

    rig.channel.sent.clear();
    rig.pages.commitAccessCode(false, q("ab"));
    // A short code is filled with spaces to four characters, 61 62 20 20, and one command covers
    // 2066 and 2067.
    EXPECT_EQ(rig.writes(), QStringList{q("=MM 2066 61622020")});
    rig.channel.sent.clear();
    // Four characters, so the length is fine; the equals sign and the carriage return are what
    // must not get into a command.
    rig.pages.commitAccessCode(true, q("a=\rb"));
    EXPECT_TRUE(rig.writes().isEmpty());
}

TEST(ConfigPagesValues, Sliders)
{
    PagesRig rig;
    // This slider counts tenths of a percent, so 1000 is 100.0 %. The word joins the force flag
    // 8000 and the full value 7FFF to FFFF; releasing it at 0 clears both.
    rig.pages.ApplyOutputForce(0, 1000, true);
    EXPECT_EQ(rig.b("102F"), q("FFFF"));
    EXPECT_EQ(rig.pages.values.forceLabel[0], q("100.0 %"));
    EXPECT_TRUE(rig.pages.values.forceRed[0]);
    rig.pages.ApplyOutputForce(0, 0, false);
    EXPECT_EQ(rig.b("102F"), q("0000"));
    EXPECT_EQ(rig.pages.values.forceLabel[0], q("0.0 %"));
    EXPECT_FALSE(rig.pages.values.forceRed[0]);

    // The scaling slider counts whole percent, unlike the force slider: 100 gives FFFF and 50
    // gives 8000.
    rig.pages.applyOutputScale(0, 100);
    EXPECT_EQ(rig.b("1025"), q("FFFF"));
    EXPECT_EQ(rig.pages.values.scaleLabel[0], q("100.0 %"));
    EXPECT_TRUE(rig.pages.values.scaleRed[0]);
    rig.unit.boardFitted = false;
    rig.channel.sent.clear();
    rig.pages.applyOutputScale(0, 50);
    // The missing board gets the same write five times before the page gives up, drops the red
    // mark and leaves polling on.
    EXPECT_EQ(rig.channel.count(wire("=AM 1025 8000")), 5);
    EXPECT_FALSE(rig.pages.values.scaleRed[0]);
    EXPECT_TRUE(rig.timer1.isEnabled());

    rig.pages.ApplyAnalogForce(0, 50);
    // 50 % is stored as tenths: 500 is 01F4.
    EXPECT_EQ(rig.p("2014"), q("01F4"));
    EXPECT_EQ(rig.pages.values.dacForceLabel[0], q("50.0 %"));
}

TEST(ConfigPagesValues, Resets)
{
    PagesRig rig;
    // An answer is queued before each reset, because each one asks its own question. No must send
    // nothing at all.
    rig.dialogs.queueAnswer(Msg::No);
    rig.pages.resetPanel();
    rig.dialogs.queueAnswer(Msg::No);
    rig.pages.resetBoard();
    EXPECT_TRUE(rig.channel.sent.isEmpty());
    rig.dialogs.queueAnswer(Msg::Yes);
    rig.pages.resetPanel();
    rig.dialogs.queueAnswer(Msg::Yes);
    rig.pages.resetBoard();
    rig.b("1083") = q("0010");
    rig.pages.boardCopReset();
    // Only bit 0002 is added; the 0010 that was there stays.
    EXPECT_EQ(rig.b("1083"), q("0012"));
    EXPECT_EQ(rig.writes().mid(0, 2), (QStringList{q("=SR"), q("=AM")}));
    // Two refusals and two consents make four, so boardCopReset asks nothing.
    EXPECT_EQ(rig.dialogs.messages().size(), 4u);
}

// Every write of the pages with the unit silent on one command (a read the write depends on, or
// the write itself): nothing after it goes out, the page shows the unit's state again, and the
// operator is told once.
TEST(ConfigPagesWrites, AWriteTheUnitDidNotTakeChangesNothingShown)
{
    struct Case {
        const char *name;
        const char *silent;     // the command the unit does not answer (a prefix)
        const char *notSent;    // a later step that must not go out, "" none
        std::function<void(PagesRig &)> act;
        // Tells whether the page shows what it showed before the action. Rows that just return
        // true check only the traffic, the notice and polling.
        std::function<bool(const PageValues &)> asBefore;
    };
    // Making the unit master asks a question first; this answer lets the action reach the command
    // under test.
    const auto okFirst = [](PagesRig &r) { r.dialogs.queueAnswer(Msg::Ok); };
    // The silent and notSent columns together pin the order of steps. For the master switch, 1011
    // must be read before 203F is written, and 203F must be taken before 1011 is written.
    const Case cases[] = {
        {"master, board word unread", "?AM 1011", "=MM 203F",
         [&](PagesRig &r) { okFirst(r); r.pages.setMaster(true); }, [](const PageValues &v) { return !v.master; }},
        {"master, panel byte not taken", "=MM 203F", "=AM 1011",
         [&](PagesRig &r) { okFirst(r); r.pages.setMaster(true); }, [](const PageValues &v) { return !v.master; }},
        {"slave", "=AM 1010", "", [](PagesRig &r) { r.pages.setSlave(true); },
         [](const PageValues &v) { return !v.slave && v.slaveControlsEnabled; }},
        {"DAC source", "=MM 2015", "", [](PagesRig &r) { r.pages.setDacSource(1, 24); },
         [](const PageValues &v) { return v.dacSource[1] == -1; }},
        {"invert", "=MM 201B", "", [](PagesRig &r) { r.pages.setInvert(0, true); },
         [](const PageValues &v) { return !v.invert[0]; }},
        {"aux units", "=MM 2081", "", [](PagesRig &r) { r.pages.setAuxUnits(3); },
         [](const PageValues &v) { return v.auxUnits == -1; }},
        {"dew point enable, word unread", "?AM 1086", "=AM 1086", [](PagesRig &r) { r.pages.setDpEnable(true); },
         [](const PageValues &v) { return !v.dpEnable; }},
        {"make aux temp", "=AM 1115", "", [](PagesRig &r) { r.pages.setMakeAuxTemp(2, true); },
         [](const PageValues &v) { return !v.asAux[2]; }},
        {"access code", "=MM 2066", "", [](PagesRig &r) { r.pages.commitAccessCode(false, QStringLiteral("ab")); },
         [](const PageValues &v) { return v.accessCode.isEmpty(); }},
        {"Modbus port, word unread", "?AM 1003", "=AM 1003", [](PagesRig &r) { r.pages.setModPort(1); },
         [](const PageValues &v) { return v.modPort == -1; }},
        {"Modbus command, second word", "=AM 108C", "=AM 108D",
         [](PagesRig &r) {
             // All four fields are valid, so the save passes its entry check and gets to the
             // second of the four words, 108C.
             r.pages.modbus.device = QStringLiteral("01");
             r.pages.modbus.function = QStringLiteral("Read");
             r.pages.modbus.slaveRegister = QStringLiteral("0001");
             r.pages.modbus.boardRegister = QStringLiteral("1000");
             r.pages.SaveModbusCommand();
         },
         [](const PageValues &) { return true; }},
        {"Rotronic words", "=AM 1101", "=AM 1102", [](PagesRig &r) { (void)r.pages.writeRotronic(QStringLiteral("7B46")); },
         [](const PageValues &) { return true; }},
        {"analog force", "=MM 2014", "", [](PagesRig &r) { r.pages.ApplyAnalogForce(0, 50); },
         [](const PageValues &v) { return v.dacForceLabel[0] != QStringLiteral("50.0 %") && v.dacForceSlider[0] == 0; }},
        {"auto sensor select off, mode enable not taken", "=MM 207A", "=AM 10EC",
         [](PagesRig &r) {
             // Set beforehand so that switching off is a real change; the box must be checked
             // again when the mode enable write fails.
             r.pages.values.autoSensorSelect = true;
             r.pages.setAutoSensorSelect(false);
         },
         [](const PageValues &v) { return v.autoSensorSelect; }},
        {"auto sensor select on, board word not taken", "=AM 10EC", "",
         [](PagesRig &r) { r.pages.setAutoSensorSelect(true); },
         [](const PageValues &v) { return !v.autoSensorSelect; }},
        {"channel scale", "=MM 200B", "", [](PagesRig &r) { r.pages.commitChannelScale(0, QStringLiteral("5")); },
         [](const PageValues &v) { return v.channelScale[0] == QStringLiteral("02.56"); }},
        {"maximum step", "=AM 1005", "", [](PagesRig &r) { r.pages.commitMaxStep(QStringLiteral("200")); },
         [](const PageValues &) { return true; }},
        {"output force", "=AM 102F", "", [](PagesRig &r) { r.pages.ApplyOutputForce(0, 1000, true); },
         [](const PageValues &v) {
             // The label, the slider and the check box can each go wrong separately, so none of
             // them may keep the force that was not taken.
             return v.forceLabel[0] != QStringLiteral("100.0 %") && v.forceSlider[0] == 0 && !v.forced[0];
         }},
        {"output scaling", "=AM 1025", "", [](PagesRig &r) { r.pages.applyOutputScale(0, 100); },
         [](const PageValues &v) { return v.scaleSlider[0] == 0 && !v.scaleRed[0]; }},
        {"dew point switch", "=MM 2004", "", [](PagesRig &r) { r.pages.commitDewPointSwitch(QStringLiteral("12.5")); },
         [](const PageValues &v) { return v.dewPointSwitch != QStringLiteral("12.50"); }},
        {"analog input scale", "=AM 110D", "", [](PagesRig &r) { r.pages.commitAnalogInputScale(0, false, QStringLiteral("700")); },
         [](const PageValues &v) { return v.adLow[0] != QStringLiteral("700.00") && v.adLow[0] != QStringLiteral("0.00"); }},
        {"panel reset", "=SR", "",
         [](PagesRig &r) {
             // The reset sends nothing until its question is answered with Yes.
             r.dialogs.queueAnswer(Msg::Yes);
             r.pages.resetPanel();
         },
         [](const PageValues &) { return true; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PagesRig rig;
        // These words are preset so that reads get an answer and the chosen command is the only
        // deliberate silence. The high byte 00 also leaves the slave word 1010 and the master word
        // 1011 switched off.
        for (const char *a : {"1003", "1010", "1011", "1086", "1115", "108B", "108C", "108D", "108E", "1101", "10EC", "1035"})
            rig.b(a) = q("0012");
        rig.p("201B") = q("0000");
        rig.p("203F") = q("0000");
        rig.p("2005") = q("0000");
        // Hex 0100 is the 02.56 that the channel scale row expects to see again.
        rig.p("200B") = q("0100");
        const QString silent = QLatin1String(c.silent);
        auto inner = rig.channel.answer;
        // A prefix is enough here, unlike in the sensor test: "=MM 203F" matches whatever value
        // follows the address.
        rig.channel.answer = [inner, silent](const QString &cmd) -> std::optional<QString> {
            if (cmd.startsWith(silent))
                return std::nullopt;
            return inner(cmd);
        };
        rig.channel.sent.clear();
        rig.timer1.setEnabled(true);
        c.act(rig);
        const QStringList sent = rig.sentTexts();
        // Guards against an empty success: if an action stopped sending the silenced command, the
        // remaining checks could pass without a failure having happened.
        EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [&](const QString &t) { return t.startsWith(silent); }))
            << "the fault was never hit";
        // An empty notSent must be skipped, since every text starts with the empty string and each
        // command would then fail the check.
        if (*c.notSent) {
            for (const QString &t : sent)
                EXPECT_FALSE(t.startsWith(QLatin1String(c.notSent))) << t.toStdString();
        }
        EXPECT_TRUE(c.asBefore(rig.pages.values));
        const auto &shown = rig.dialogs.messages();
        // Counts only boxes with a lone OK button, because the questions of the master and reset
        // rows are recorded in the same list.
        EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                                [](const auto &m) { return Msg::buttonsOf(m.style) == Msg::OkOnly; }),
                  1);
        EXPECT_TRUE(rig.timer1.isEnabled());
    }
}

} // namespace
