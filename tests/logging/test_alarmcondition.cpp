// The alarm condition text read from panel memory.
#include "logging/mail/alarmcondition.h"
#include "logrig.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

QString hexOf(const QString &text) { return QString::fromLatin1(text.toLatin1().toHex().toUpper()); }

struct AlarmCase {
    const char *name;
    bool boardLinkLost;
    const char *alarmReply;  // "?MM 000A"; nullptr: unanswered
    const char *inStatReply; // "?MM 2006"; nullptr: unanswered
    const char *expected;
    double inStat;
};

const AlarmCase AlarmCases[] = {
    {"nothing_raised", false, "0000", "0000", "", 0},
    {"board_link_lost_and_air", true, "0100", "0000", "ORX-TVIK COMM LOST, AIR ALARM SET", 0},
    {"air_ch2_off_switch_low_pressure", false, "0300", "0011",
     "AIR ALARM SET, CH2 ALARM SET, OFF SWITCH, LOW PRESSURE", 17},
    {"every_input_fault", false, "0000", "FFFF",
     "OFF SWITCH, LOW WATER, HIGH TEMP, HI PRESS, LOW PRESSURE, T/RH Sensor Fault", -1},
    {"sensor_fault_word", false, "0000", "0401", "OFF SWITCH, T/RH Sensor Fault", 1025},
    {"unit_silent", false, nullptr, nullptr, "", 0},
    {"unit_silent_board_lost", true, nullptr, nullptr, "ORX-TVIK COMM LOST", 0},
    {"only_the_first_byte_counts", false, "0003", "0000", "", 0},
};

class AlarmConditionTable : public ::testing::TestWithParam<AlarmCase> {};

TEST_P(AlarmConditionTable, BuildsItemsInOrder)
{
    const AlarmCase &c = GetParam();
    LogRig rig;
    if (c.alarmReply)
        rig.channel.replies[QStringLiteral("?MM 000A")] = QString::fromLatin1(c.alarmReply);
    if (c.inStatReply)
        rig.channel.replies[QStringLiteral("?MM 2006")] = QString::fromLatin1(c.inStatReply);
    rig.panel.memory[QStringLiteral("B649")] = hexOf(QStringLiteral("OFF SWITCH   "));
    rig.panel.memory[QStringLiteral("B65E")] = hexOf(QStringLiteral("LOW WATER    "));
    rig.panel.memory[QStringLiteral("B66C")] = hexOf(QStringLiteral("  HIGH TEMP  "));
    rig.panel.memory[QStringLiteral("B67A")] = hexOf(QStringLiteral("HI PRESS"));
    rig.panel.memory[QStringLiteral("B688")] = hexOf(QStringLiteral("LOW PRESSURE "));
    AlarmCondition reader(rig.channel, rig.panel, rig.state.link, rig.timer);

    double inStat = 99;
    EXPECT_EQ(reader.GetAlarmCondition(c.boardLinkLost, inStat), QString::fromLatin1(c.expected));
    EXPECT_EQ(inStat, c.inStat);
    EXPECT_TRUE(rig.timer.isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Cases, AlarmConditionTable, ::testing::ValuesIn(AlarmCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(AlarmCondition, PollClockStaysOffWhileThePanelIsRead)
{
    LogRig rig;
    rig.channel.replies[QStringLiteral("?MM 000A")] = QStringLiteral("0100");
    rig.channel.replies[QStringLiteral("?MM 2006")] = QStringLiteral("0001");
    int sentWhileOn = 0;
    rig.channel.onSend = [&](const QString &) { sentWhileOn += rig.timer.isEnabled() ? 1 : 0; };
    AlarmCondition reader(rig.channel, rig.panel, rig.state.link, rig.timer);
    double inStat = 0;
    reader.GetAlarmCondition(false, inStat);
    EXPECT_EQ(rig.channel.sent.size(), 2);
    EXPECT_EQ(sentWhileOn, 0);
    EXPECT_TRUE(rig.timer.isEnabled());
    // The labels are read 13 characters long, the first one's longer field included.
    EXPECT_EQ(rig.panel.reads, QStringList{QStringLiteral("B649/13")});
}

TEST(AlarmCondition, EmptyLabelsKeepTheirPlace)
{
    const auto labels = [](const QString &address) {
        return address == QLatin1String("B65E") ? QStringLiteral("LOW WATER") : QString();
    };
    // An empty label after an item leaves a trailing separator ...
    EXPECT_EQ(BuildAlarmCondition(false, 0x01, 0x0004, labels), QStringLiteral("AIR ALARM SET, "));
    // ... and as the first item it leaves the text empty for the next one.
    EXPECT_EQ(BuildAlarmCondition(false, 0x00, 0x0003, labels), QStringLiteral("LOW WATER"));
}

TEST(AlarmCondition, PanelPaddingIsNoPartOfTheLabel)
{
    LogRig rig;
    rig.channel.replies[QStringLiteral("?MM 000A")] = QStringLiteral("0000");
    rig.channel.replies[QStringLiteral("?MM 2006")] = QStringLiteral("0001");
    rig.panel.memory[QStringLiteral("B649")] = QStringLiteral("444F4F52000000000000000000"); // "DOOR" + NULs
    AlarmCondition reader(rig.channel, rig.panel, rig.state.link, rig.timer);
    double inStat = 0;
    EXPECT_EQ(reader.GetAlarmCondition(false, inStat), QStringLiteral("DOOR"));
}

} // namespace
