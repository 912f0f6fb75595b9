// The writes other parts make to the graph's scale and traces, each through the graph: what each
// moves, and that it moves nothing else.
#include "graphrig.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

using namespace kv;
using namespace kv::test;

namespace {

auto fieldsOf(const GraphScale &s)
{
    return std::make_tuple(s.TempUpper, s.TempLower, s.MinorDiv, s.RHUpper, s.RHLower, s.TimeLine, s.TimeDivision,
                           s.SampleTime, s.FileResolution, s.DarkColor, s.LightColor, s.PVAxis, s.GraphStart, s.GraphEnd);
}

} // namespace

TEST(ScaleWrites, EachMovesItsOwnFieldsAndNothingElse)
{
    struct Case {
        const char *name;
        std::function<void(LiveGraph &)> write;
        std::function<void(GraphScale &)> expect; // applied to the scale as it was
    };
    const double end = GraphRig::Start + 3.0 / 24.0;
    const Case cases[] = {
        {"the start's grid colours",
         [](LiveGraph &g) { g.setGridColors(0x010203, 0x040506); },
         [](GraphScale &e) {
             e.DarkColor = 0x010203;
             e.LightColor = 0x040506;
         }},
        {"the start's axes: the presets, a file drawn sample by sample",
         [](LiveGraph &g) { g.startAxes(); },
         [](GraphScale &e) {
             applyAxisPresets(e);
             e.FileResolution = 1.0;
         }},
        {"the live window follows the clock, as wide as the time line",
         [end](LiveGraph &g) { g.endLiveWindowAt(end); },
         [end](GraphScale &e) {
             e.GraphEnd = end;
             e.GraphStart = end - 2.0 / 24.0;
         }},
        {"a closed file view: the live window has not started",
         [](LiveGraph &g) { g.endFileView(); },
         [](GraphScale &e) { e.GraphStart = 0; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GraphRig r;
        // Nothing at the value a write sets, so a write that misses its field shows.
        r.scale.TimeLine = 2.0;
        r.scale.FileResolution = 0.25;
        r.scale.PVAxis.fill(-1);
        r.scale.DarkColor = r.scale.LightColor = 0x777777;
        r.scale.GraphStart = GraphRig::Start - 1.0;
        r.scale.GraphEnd = GraphRig::Start;
        GraphScale expected = r.state.scale;
        c.expect(expected);

        c.write(r.graph);

        EXPECT_EQ(fieldsOf(r.state.scale), fieldsOf(expected));
    }
}

TEST(ShownWrites, AClosedFileViewHidesTheSlotsInUseAndNoOthers)
{
    struct Case {
        int last;
        int firstStillShown; // slots from here on keep their trace
    };
    const Case cases[] = {{-1, 0}, {0, 1}, {7, 8}, {21, PollSlots}, {40, PollSlots}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.last);
        GraphRig r;
        writableShown(r.state).PVShown.fill(true);
        const GraphScale before = r.state.scale;

        r.graph.hideVariables(c.last);

        for (int k = 0; k < PollSlots; ++k)
            EXPECT_EQ(r.state.shown.PVShown[size_t(k)], k >= c.firstStillShown) << k;
        EXPECT_EQ(fieldsOf(r.state.scale), fieldsOf(before));
    }
}
