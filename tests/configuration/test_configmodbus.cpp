#include "configuration/configpages.h"
#include "configrig.h"
#include "platform/dialogs.h"
#include "nullhooks.h"
#include "configuration/registerlabels.h"
#include "link/unitwrite.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::conf;
using namespace kv::test;

namespace {

struct ModbusRig : ConfigRig {
    ConfigPages pages{channel, memory, ident, state.link, test::unitRecord(state), services, nullHooks<PagesHooks>()};
    ModbusRig()
    {
        ident.ReadFirmwareVersions();
        channel.sent.clear();
    }
    QString &b(const char *a) { return unit.board[QString::fromLatin1(a)]; }
};

TEST(ModbusCommands, ShowsCommandsByTheirKind)
{
    ModbusRig rig;
    // Command 1 in use (a read with a board register), command 2 an HC2 command, command 3 unused.
    rig.b("108B") = q("0A03");
    rig.b("108C") = q("4013");
    rig.b("108D") = q("1073");
    rig.b("108E") = q("0081");
    rig.b("108F") = q("4101");
    rig.b("1090") = q("0000");
    rig.b("1093") = q("0703");
    rig.b("1094") = q("0000");
    ModbusEditor &m = rig.pages.modbus;
    rig.pages.ShowModbusCommand();
    EXPECT_EQ(m.device, q("0A"));
    EXPECT_EQ(m.function, q("Read"));
    EXPECT_EQ(m.slaveRegister, q("4013"));
    EXPECT_EQ(m.boardRegister, q("1073"));
    EXPECT_TRUE(m.orxImport);
    EXPECT_TRUE(m.tempOffset);
    EXPECT_TRUE(m.boardRegisterWhite);

    rig.pages.stepModbusCommand(1);
    EXPECT_EQ(m.device, q("HC2"));
    EXPECT_EQ(m.slaveRegister, q("n/a"));

    rig.pages.stepModbusCommand(1);
    EXPECT_EQ(m.device, q("07"));
    EXPECT_EQ(m.function, q("03")); // raw, no item selected
    EXPECT_EQ(m.boardRegister, q("0000"));

    // Wrapping and typed numbers.
    m.ModCmdNum = 20;
    rig.pages.stepModbusCommand(1);
    EXPECT_EQ(m.ModCmdNum, 1);
    rig.pages.stepModbusCommand(-1);
    EXPECT_EQ(m.ModCmdNum, 20);
    EXPECT_TRUE(rig.pages.enterModbusCommandNumber(q("25")));
    EXPECT_EQ(m.ModCmdNum, 20);
    EXPECT_TRUE(rig.pages.enterModbusCommandNumber(q("17")));
    EXPECT_EQ(m.ModCmdNum, 17);
    rig.channel.sent.clear();
    for (const char *bad : {"", "0", "x"})
        EXPECT_FALSE(rig.pages.enterModbusCommandNumber(q(bad))) << bad;
    EXPECT_TRUE(rig.channel.sent.isEmpty());
    EXPECT_EQ(m.ModCmdNum, 17);
}

TEST(ModbusCommands, Save)
{
    ModbusRig rig;
    ModbusEditor &m = rig.pages.modbus;
    m.ModCmdNum = 2;
    m.device = q("7");
    m.function = q("03"); // a raw code is saved as a write
    m.slaveRegister = q("13");
    m.boardRegister = q("1073");
    m.orxImport = true;
    m.tempOffset = false;
    rig.pages.SaveModbusCommand();
    EXPECT_EQ(rig.b("108F"), q("0710"));
    EXPECT_EQ(rig.b("1090"), q("0013"));
    EXPECT_EQ(rig.b("1091"), q("1073"));
    EXPECT_EQ(rig.b("1092"), q("0080"));

    // Entries that are no hex fields go nowhere.
    rig.channel.sent.clear();
    m.device = q("7=SR");
    rig.pages.SaveModbusCommand();
    EXPECT_TRUE(rig.channel.sent.isEmpty());
    EXPECT_EQ(rig.dialogs.countMessages(ModbusEntryRefused), 1);

    m.device = q("HC2");
    rig.pages.SaveModbusCommand();
    EXPECT_TRUE(rig.channel.sent.isEmpty());
    EXPECT_FALSE(m.editable);
    EXPECT_EQ(m.boardRegister, q("n/a"));

    rig.pages.chooseBoardRegisterRow(q("10FE - QVX 2 Manual sp"));
    EXPECT_EQ(m.boardRegister, q("10FE"));
    EXPECT_TRUE(m.orxImport);
}

TEST(ModbusPresets, WriteTheirRegistersInOrder)
{
    ModbusRig rig;
    rig.b("1011") = q("0034");
    rig.pages.choosePreset(ModbusPreset::SlvUnit3);
    EXPECT_EQ(rig.b("1011"), q("FF34"));
    EXPECT_EQ(rig.b("10F0"), q("0014"));
    EXPECT_EQ(rig.b("1053"), q("0001"));
    EXPECT_EQ(rig.unit.panel[q("203F")].left(2), q("FF"));
    EXPECT_TRUE(rig.pages.values.master);

    rig.dialogs.clear();
    rig.pages.choosePreset(ModbusPreset::None);
    EXPECT_EQ(rig.b("1011"), q("0034"));
    EXPECT_FALSE(rig.pages.values.master);
    EXPECT_TRUE(rig.dialogs.records().empty()); // the master box changes without its question

    rig.pages.choosePreset(ModbusPreset::MRTD);
    EXPECT_EQ(rig.b("10D7"), q("0403"));
    EXPECT_EQ(rig.b("10DA"), q("0080"));
    EXPECT_TRUE(rig.pages.writeRotronic(q("7B48")));
    EXPECT_EQ(rig.b("1107"), q("7B48"));

    rig.b("1003") = q("0255");
    rig.pages.setModPort(0);
    EXPECT_EQ(rig.b("1003"), q("0755"));

    // Nothing while the pages are being read.
    rig.channel.sent.clear();
    rig.pages.IsLoading = true;
    rig.pages.choosePreset(ModbusPreset::MultQVX);
    rig.pages.setModPort(1);
    EXPECT_TRUE(rig.channel.sent.isEmpty());
}

// A preset is a sequence: an unanswered read of 1011 writes nothing (its low byte would be
// guessed), a step the unit does not take stops the rest, and the boxes show the unit's state.
TEST(ModbusPresets, EachStepConfirmedBeforeTheNext)
{
    struct Case {
        const char *name;
        const char *silent;
        QStringList writes;
        bool master;
        const QString *notice; // what the operator is told; nullptr: nothing
    };
    const Case cases[] = {
        {"all answered", "", {q("=AM 1011 FF34"), q("=AM 10F0 0006"), q("=AM 1053 0004"), q("=MM 203F FF")}, true,
         nullptr},
        // Nothing went out: a read failed, not a write.
        {"1011 unread", "?AM 1011", {}, false, &ReadIncompleteNotice},
        {"10F0 not taken", "=AM 10F0 0006", {q("=AM 1011 FF34"), q("=AM 10F0 0006")}, true, &WriteNotConfirmedNotice},
        {"203F not taken", "=MM 203F FF", {q("=AM 1011 FF34"), q("=AM 10F0 0006"), q("=AM 1053 0004"), q("=MM 203F FF")},
         true, &WriteNotConfirmedNotice},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ModbusRig rig;
        rig.b("1011") = q("0034");
        const QString silent = QLatin1String(c.silent);
        auto inner = rig.channel.answer;
        rig.channel.answer = [inner, silent](const QString &cmd) -> std::optional<QString> {
            if (!silent.isEmpty() && cmd.chopped(1) == silent)
                return std::nullopt;
            return inner(cmd);
        };
        rig.channel.sent.clear();
        rig.pages.choosePreset(ModbusPreset::SlvUnit1);
        QStringList writes;
        for (const QString &w : rig.sentTexts())
            if (w.startsWith(QLatin1Char('=')))
                writes << w;
        // ControllerMemory repeats an unconfirmed write; the order of what went out is what counts.
        writes.removeDuplicates();
        EXPECT_EQ(writes, c.writes);
        EXPECT_EQ(rig.pages.values.master, c.master);
        EXPECT_EQ(rig.dialogs.messages().size(), c.notice ? 1u : 0u);
        if (c.notice) {
            EXPECT_EQ(rig.dialogs.countMessages(*c.notice), 1);
            // The options show the preset the board holds, not the one it did not take.
            EXPECT_EQ(rig.pages.values.modbusPreset, ModbusPresetOf(rig.b("10F0")));
        } else {
            EXPECT_EQ(rig.pages.values.modbusPreset, ModbusPreset::SlvUnit1);
        }
    }
}

TEST(ModbusPresets, QvxSetPointSources)
{
    ModbusRig rig;
    rig.b("10FE") = q("09C4");
    rig.b("10FF") = q("0FA0");
    rig.b("10FC") = q("10FE");
    rig.b("10FD") = q("2076");
    rig.pages.ReadConfigPages();
    EXPECT_EQ(rig.pages.values.qvx2Source, QvxManualRow2);
    EXPECT_EQ(rig.pages.values.qvx6Source, -1); // a panel RAM address leaves the list
    EXPECT_EQ(rig.pages.modbus.qvx1SetPoint, q("25.0"));
    EXPECT_TRUE(rig.pages.modbus.qvx1Editable);
    rig.pages.qvxSourceChosen(1, QvxManualRow6);
    EXPECT_TRUE(rig.pages.modbus.qvx2Editable);
    EXPECT_EQ(rig.pages.modbus.qvx2SetPoint, q("40.0"));
    rig.pages.qvxSourceChosen(0, 4);
    EXPECT_FALSE(rig.pages.modbus.qvx1Editable);
}

} // namespace
