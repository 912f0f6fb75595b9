// Scenario files: what they set, and clear errors for what they cannot use.
#include "chamber-sim/chamber.h"
#include "chamber-sim/scenario.h"

#include <gtest/gtest.h>

using kv::sim::Chamber;
using kv::sim::Scenario;

namespace {

TEST(Scenario, SetsIdentityModesValuesMemoryProgramAndFaults)
{
    // The text mixes the forms a scenario may use: a key in lower case, panel values of one and
    // two bytes, and a quoted text.
    const QByteArray text = R"(# an older panel in Dryer Mode, no board
[unit]
serial = 5550123
panel_version = 503i
board = no
control_mode = DY
program_mode = PG
running = no
latency_ms = 15-15
write_reply = value

[values]
AP = -12.5
rs = 60

[panel]
B614 = C1
2005 = 0200
B69A = 2EE0
B65E = "TANK DRY"

[modbus]
0003 = 00FF

[program]
segments = 39
loop = 02 05 01
03 = -5.0 15.0 00:10:00 04

[faults]
f1 = silence count=1 ?MM B604
)";
    Scenario s;
    QString error;
    // Has to stop the test on failure, because the checks below would otherwise run against a unit
    // built from a half-read scenario.
    ASSERT_TRUE(s.parse(text, &error)) << error.toStdString();
    Chamber unit(s);
    unit.receive("?AP\r", 2000);
    // latency_ms = 15-15 fixes the delay, so the reply to the command at 2000 is due at exactly
    // 2015.
    EXPECT_EQ(unit.takeOutput(2014), "");
    EXPECT_EQ(unit.takeOutput(2015), "?AP\r\r\n> -12.5 \r\n\x11");

    EXPECT_EQ(unit.serialNumber(), "5550123");
    EXPECT_EQ(unit.readPanel(0xB630), "3369"); // "3i"
    EXPECT_EQ(unit.readPanel(0x000E), "0000");
    // The file sets only the byte at B614 to C1; the read returns two bytes, and the second keeps
    // its 01.
    EXPECT_EQ(unit.readPanel(0xB614), "C101");
    EXPECT_EQ(unit.readPanel(0x2005), "0200");
    // The first two letters of "TANK DRY": 'T' is 54 and 'A' is 41.
    EXPECT_EQ(unit.readPanel(0xB65E), "5441");
    EXPECT_FALSE(unit.boardPresent());
    EXPECT_EQ(unit.controlMode(), "DY");
    EXPECT_DOUBLE_EQ(unit.value(QStringLiteral("RS")), 60.0);
    EXPECT_EQ(unit.segmentCount(), 39);
    // The segment is stored as numbers and written out in a fixed width, so -5.0 in the file reads
    // back as -05.00.
    EXPECT_EQ(unit.segmentLine(3), "03,-05.00,015.00,00:10:00,04");
    EXPECT_EQ(unit.modbusRegister(3), 0x00FF);
    // No ?MM B604 has arrived as a command, so the fault still has its one use left.
    EXPECT_EQ(unit.faultCount(), 1);

    // the air set-point maximum of 120.00 from the file lets a hot segment through
    unit.receive("=PR 05 110.0 50.0 00:00:10 00\r?LU\r=RS 55.5\r", 3000);
    EXPECT_EQ(unit.takeOutput(10000), "=PR 05 110.0 50.0 00:00:10 00\r\r\n>05, 110.0,050.00,00:00:10,00\r\n\x11"
                                      "?LU\r\r\n>02 05 01\r\n\x11"
                                      "=RS 55.5\r\r\n> 55.5 \r\n\x11");
}

TEST(Scenario, ReportsTheLineOfWhatItCannotUse)
{
    struct Row {
        const char *name;
        const char *text;
        const char *error;
    } rows[] = {
        {"UnknownSection", "[unit]\nserial = 1234567\n[colours]\n", "line 3: unknown section [colours]"},
        {"SerialLength", "[unit]\nserial = 12345678\n", "line 2: serial must have 7 characters"},
        {"UnknownKey", "[unit]\nserail = 1234567\n", "line 2: unknown key \"serail\" in [unit]"},
        {"BadFlag", "[unit]\nboard = perhaps\n", "line 2: bad value for board: \"perhaps\""},
        {"BadLatency", "[unit]\nlatency_ms = 50-10\n", "line 2: latency_ms: MAX below MIN"},
        {"BadMode", "[unit]\ncontrol_mode = XX\n", "line 2: control_mode must be RC, TT, DY, SD or TO"},
        {"BadValue", "[values]\nAP = warm\n", "line 2: bad value for AP: \"warm\""},
        {"BadPanelAddress", "[panel]\nG000 = 00\n", "line 2: \"G000\" is no hex address"},
        {"OddPanelDigits", "[panel]\nB614 = 8\n", "line 2: panel value must be hex digits"},
        {"BoardOutOfRange", "[board]\n2000 = 0001\n", "line 2: board addresses run from 1000 to 11FF"},
        {"BadSegment", "[program]\n03 = 25 15 10:00 00\n", "line 2: segment must be"},
        {"SegmentBeyondCount", "[program]\nsegments = 10\n12 = 25.0 15.0 00:00:05 00\n", "segment 12 beyond"},
        {"BadFault", "[faults]\nf = explode\n", "line 2: unknown fault \"explode\""},
        {"NoEquals", "[unit]\nserial\n", "line 2: expected key = value"},
        {"KeyOutsideSection", "serial = 1234567\n", "line 1: key outside a section"},
    };
    for (const Row &r : rows) {
        // A new scenario and a new error text for each row, so nothing from a failed parse reaches
        // the next one.
        Scenario s;
        QString error;
        EXPECT_FALSE(s.parse(r.text, &error)) << r.name;
        // Looks for a part of the message, which lets a row give only its beginning, as "segment
        // must be" does.
        EXPECT_TRUE(error.contains(QLatin1String(r.error))) << r.name << ": " << error.toStdString();
    }
}

TEST(Scenario, MissingFileIsAnError)
{
    Scenario s;
    QString error;
    EXPECT_FALSE(s.load(QStringLiteral("/nonexistent/unit.ini"), &error));
    // The message has to name the path, so that the user can see which file could not be read.
    EXPECT_TRUE(error.contains(QLatin1String("/nonexistent/unit.ini")));
}

} // namespace
