// What "Refresh All" makes of the unit's answers, step by step, and that it reads each setting
// where its table says.
#include "advancedrig.h"
#include "advanced/faultlabels.h"
#include "advanced/setpointlimits.h"
#include "advanced/unitrefresh.h"
#include "advanced/unitvalues.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kv;
using namespace kv::test;

namespace {

// A missing step is recorded as a failure, and the first step is returned only so that the caller
// still gets a valid reference; its later checks then run on the wrong step. Settings that have a
// single step use the default index 0.
const RefreshStep &stepOf(RefreshStep::Shows shows, int index = 0)
{
    for (const RefreshStep &s : RefreshSteps)
        if (s.shows == shows && s.index == index)
            return s;
    ADD_FAILURE() << "no refresh step " << int(shows) << " " << index;
    return RefreshSteps[0];
}

// Text and number are both compared for every row, so whichever of the two a kind of step leaves
// unset must stand here as "" or 0.
struct DecodeCase {
    const char *name;
    RefreshStep::Shows shows;
    int index;
    const char *raw;
    const char *text;
    int number;
};

// Most answers are hex digits. An offset is a signed 16-bit word: FF6A is 65386 - 65536 = -150.
// Values and limits are signed hundredths: FB1E is -1250 and shows as -12.50, 2706 is 9990 and
// shows as 99.90. Texts take two digits per character and keep a leading blank, so 20 4F 46 46 is
// " OFF". An unanswered offset decodes to 0, an unanswered limit to 00.00.
const DecodeCase DecodeCases[] = {
    {"negative offset", RefreshStep::Offset, 0, "FF6A", "", -150},
    {"positive offset", RefreshStep::Offset, 0, "0096", "", 150},
    {"offset unanswered", RefreshStep::Offset, 0, "", "", 0},
    {"offset not hex", RefreshStep::Offset, 0, "?", "", 0},
    {"uart counter is the high byte", RefreshStep::UartCounter, 0, "0700", "", 7},
    {"uart counter full", RefreshStep::UartCounter, 0, "FF12", "", 255},
    {"uart counter unanswered", RefreshStep::UartCounter, 0, "", "", 0},
    {"value in hundredths", RefreshStep::Value, 0, "0064", "01.00", 0},
    {"negative value", RefreshStep::Value, 4, "FB1E", "-12.50", 0},
    {"limit", RefreshStep::Limit, 0, "2706", "99.90", 0},
    {"negative limit", RefreshStep::Limit, 7, "FE0C", "-05.00", 0},
    {"limit unanswered", RefreshStep::Limit, 0, "", "00.00", 0},
    {"serial number", RefreshStep::SerialNumber, 0, "30383032323836", "0802286", 0},
    {"firmware version", RefreshStep::FirmwareVersion, 0, "3530336D", "503m", 0},
    {"fault text", RefreshStep::FaultText, 0, "204F4646", " OFF", 0},
    {"control mode as answered", RefreshStep::ControlMode, 0, "TT", "TT", 0},
};

} // namespace

TEST(UnitRefresh, DecodesEachSettingAsTheWindowShowsIt)
{
    for (const DecodeCase &c : DecodeCases) {
        SCOPED_TRACE(c.name);
        const RefreshValue v = UnitRefresh::decode(stepOf(c.shows, c.index), QLatin1String(c.raw));
        EXPECT_EQ(v.text, QLatin1String(c.text));
        EXPECT_EQ(v.number, c.number);
        // None of the rows is a Bits step, and only those are expected to fill the ticks.
        EXPECT_TRUE(v.ticks.empty());
    }
}

// A setting added to a page's table without a step would never be shown as the unit holds it.
TEST(UnitRefresh, EverySettingOfThePagesHasOneStep)
{
    // Counts all matches instead of stopping at the first, so a doubled step fails as well as a
    // missing one.
    const auto steps = [](RefreshStep::Shows shows, int index) {
        return std::count_if(std::begin(RefreshSteps), std::end(RefreshSteps),
                             [&](const RefreshStep &s) { return s.shows == shows && s.index == index; });
    };
    const std::pair<RefreshStep::Shows, size_t> tables[] = {
        {RefreshStep::Bits, RefreshBitGroups.size()},       {RefreshStep::Value, UnitValueBoxes.size()},
        {RefreshStep::FaultText, FaultLabelBoxes.size()},    {RefreshStep::Limit, SetPointLimitBoxes.size()},
        {RefreshStep::SerialNumber, 1}, {RefreshStep::Offset, 1}, {RefreshStep::FirmwareVersion, 1},
        {RefreshStep::UartCounter, 1},  {RefreshStep::ControlMode, 1},
    };
    for (const auto &[shows, count] : tables)
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(steps(shows, int(i)), 1) << "step " << int(shows) << " " << i;
    // The loop above cannot see a step whose index lies past the end of its table; such a step
    // makes the size of RefreshSteps larger than this sum.
    size_t all = 3; // the steps that read nothing
    for (const auto &[shows, count] : tables)
        all += count;
    EXPECT_EQ(all, std::size(RefreshSteps));
}

TEST(UnitRefresh, TicksEveryBoxOfALocationFromItsOneRead)
{
    // Alarms as faults and the lower lock bit, read as one byte.
    const RefreshValue v = UnitRefresh::decode(stepOf(RefreshStep::Bits, 2), q("03"));
    // 03 has the bits 0x01 and 0x02 set, so both boxes are ticked. Vectors are compared in order,
    // so the order of the boxes within the group counts too.
    EXPECT_EQ(v.ticks, (std::vector<std::pair<OptionBit, bool>>{{OptionBit::AlarmFault, true}, {OptionBit::LockSp, true}}));
    // Every option box is read once, by the step of its location.
    for (const OptionBitBox &b : OptionBitBoxes) {
        int reads = 0;
        for (const auto &group : RefreshBitGroups)
            for (OptionBit id : group)
                if (id == b.id) {
                    ++reads;
                    // The whole group is decoded from the read at its first box's address, so a
                    // box with another address would show a bit of the wrong location.
                    EXPECT_EQ(QLatin1String(optionBitBox(group.front()).address), QLatin1String(b.address)) << b.name;
                }
        EXPECT_EQ(reads, 1) << b.name;
    }
}

TEST(UnitRefresh, ReadsEachSettingWhereItsTableSays)
{
    AdvancedRig rig;
    rig.unit.putText(0xB600, "0802286");
    rig.unit.panel[q("B608")] = q("FF6A");
    rig.unit.panel[q("B627")] = q("0700");
    // 01F4 is 500 hundredths, expected below as 05.00.
    rig.unit.panel[q("B645")] = q("01F4");
    rig.unit.panel[q("B696")] = q("FE0C");
    rig.unit.panel[q("B614")] = q("0105");
    const UnitRefresh refresh(rig.parts);
    EXPECT_TRUE(refresh.unitAnswers());
    EXPECT_EQ(refresh.read(stepOf(RefreshStep::SerialNumber)).text, q("0802286"));
    EXPECT_EQ(refresh.read(stepOf(RefreshStep::Offset)).number, -150);
    EXPECT_EQ(refresh.read(stepOf(RefreshStep::UartCounter)).number, 7);
    EXPECT_EQ(refresh.read(stepOf(RefreshStep::Value, 3)).text, q("05.00"));
    EXPECT_EQ(refresh.read(stepOf(RefreshStep::Limit, 7)).text, q("-05.00"));
    const RefreshValue bits = refresh.read(stepOf(RefreshStep::Bits, 2));
    // 01 and 05 both have bit 0x01 set and bit 0x02 clear. The unticked box is still listed, with
    // false, so a box that was ticked before can be cleared.
    EXPECT_EQ(bits.ticks, (std::vector<std::pair<OptionBit, bool>>{{OptionBit::AlarmFault, true}, {OptionBit::LockSp, false}}));
    // Steps that show what the program holds read nothing.
    rig.forget();
    for (RefreshStep::Shows s : {RefreshStep::PageOptions, RefreshStep::LinkOptions, RefreshStep::AppendLabels})
        refresh.read(stepOf(s));
    EXPECT_TRUE(rig.channel.sent.isEmpty());
}
