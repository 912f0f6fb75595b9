// The one reading of the link that every sign shows, from the link's flags and notes.
#include "link/linkcondition.h"
#include "link/linkui.h"
#include "link/programstate.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {
constexpr double Noon = 46000.5;
constexpr double Second = 1.0 / 86400.0;
} // namespace

TEST(LinkCondition, EachStateReadsOneWayWithItsLedAndWords)
{
    const struct {
        const char *name;
        // Both the flags and the notes matter: LinkLost is true in the lost row and in the
        // switched-on-again rows, and only the Note call made before it tells Lost from
        // Connecting.
        void (*set)(LinkState &);
        LinkCondition want;
        quint32 fill; // 0: the start-up's own
        bool words;
    } cases[] = {
        {"not answered yet", [](LinkState &) {}, LinkCondition::Waiting, 0, false},
        {"answering", [](LinkState &l) { l.LinkOK = true; }, LinkCondition::Live, Led::Green, false},
        {"a late reply this cycle", [](LinkState &l) { l.LinkOK = true; l.LastLateReplyMs = 95000; }, LinkCondition::Slow, Led::Green, true},
        {"a late reply long ago", [](LinkState &l) { l.LinkOK = true; l.LastLateReplyMs = 10000; }, LinkCondition::Live, Led::Green, false},
        {"lost", [](LinkState &l) { NoteLinkLost(l, Noon); l.LinkLost = true; }, LinkCondition::Lost, Led::Red, true},
        {"stopped", [](LinkState &l) { NoteDataStopped(l, Noon); l.CommStopped = true; l.LinkLost = true; }, LinkCondition::Stopped, Led::DarkRed, true},
        {"switched on again after a stop",
         [](LinkState &l) { NoteDataStopped(l, Noon); l.LinkLost = true; }, LinkCondition::Connecting, Led::Red, true},
        // A stop while lost ends the loss: switched on again, the link is being reached.
        {"stopped while lost, switched on again",
         [](LinkState &l) { NoteLinkLost(l, Noon); NoteDataStopped(l, Noon + Second); l.LinkLost = true; }, LinkCondition::Connecting, Led::Red, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LinkState ls;
        c.set(ls);
        // With the clock at 100000 ms, the late reply at 95000 is 5 s old and reads Slow, while
        // the one at 10000 is 90 s old and reads Live.
        const LinkCondition got = linkCondition(ls, 100000, 2);
        EXPECT_EQ(got, c.want);
        quint32 fill = 0, border = 0;
        // A fill of 0 in the table stands for a condition with no colour of its own: the call then
        // answers false, and fill must still read the 0 it was set to.
        EXPECT_EQ(linkConditionLed(got, fill, border), c.fill != 0);
        EXPECT_EQ(fill, c.fill);
        EXPECT_EQ(!linkConditionText(ls, got).isEmpty(), c.words) << linkConditionText(ls, got).toStdString();
    }
}

TEST(LinkCondition, TheFirstAnswerAfterALossOrAStopSaysHowLongDataWereNotTaken)
{
    LinkState ls;
    NoteAnswered(ls, Noon);
    ls.LinkOK = true;
    EXPECT_EQ(ls.ResumedAt, 0) << "no loss yet";
    NoteLinkLost(ls, Noon + 6 * Second);
    NoteAnswered(ls, Noon + 40 * Second);
    // Counting from the loss noted at 6 s would give 34. The tolerance is there because a double
    // near 46000 days steps by about 0.6 microseconds.
    EXPECT_NEAR(ls.NoDataSeconds, 40, 1e-6) << "from the last answer before the loss";
    EXPECT_FALSE(ls.ResumedFromStop);
    EXPECT_TRUE(linkConditionText(ls, LinkCondition::Live).startsWith(QLatin1String("Link back ")));
    EXPECT_TRUE(linkConditionText(ls, LinkCondition::Live).endsWith(QLatin1String(", no data for 40 s")));
    // The next answers change nothing: the return is said until the next loss or stop.
    NoteAnswered(ls, Noon + 42 * Second);
    EXPECT_NEAR(ls.NoDataSeconds, 40, 1e-6);

    NoteDataStopped(ls, Noon + 100 * Second);
    NoteAnswered(ls, Noon + 230 * Second);
    EXPECT_TRUE(ls.ResumedFromStop);
    EXPECT_TRUE(linkConditionText(ls, LinkCondition::Live).startsWith(QLatin1String("Polling again ")));
    // The last answer before the stop came at 42 s and the next at 230 s, so 188 s is said, not
    // the 130 s since the stop.
    EXPECT_TRUE(linkConditionText(ls, LinkCondition::Live).endsWith(QLatin1String(", no data for 3 min 08 s")));
}

TEST(LinkCondition, DurationsReadAsAPersonSaysThem)
{
    // Two units at most: seconds go once an hour is reached and minutes once a day is, so 26 hours
    // reads 1 d 2 h. A negative span reads as zero.
    const std::pair<double, const char *> cases[] = {
        {0, "0 s"}, {59.4, "59 s"}, {60, "1 min 00 s"}, {130, "2 min 10 s"}, {3599, "59 min 59 s"},
        {3600, "1 h 00 min"}, {5 * 3600 + 7 * 60, "5 h 07 min"}, {26 * 3600, "1 d 2 h"}, {-3, "0 s"},
    };
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(durationText(seconds), QString::fromLatin1(text)) << seconds;
}

// Each stretch of data not taken counts once, however it is noted: what follows it is a new trace.
TEST(LinkCondition, EachStretchOfDataNotTakenCountsOnce)
{
    LinkState ls;
    NoteAnswered(ls, Noon);
    EXPECT_EQ(ls.DataStops, 0);
    NoteLinkLost(ls, Noon + 10 * Second);
    NoteDataStopped(ls, Noon + 20 * Second); // the loss ends in a stop: one stretch
    EXPECT_EQ(ls.DataStops, 1);
    NoteAnswered(ls, Noon + 60 * Second);
    // A second answer in a row opens no new stretch; the stop at 80 s does, because data had been
    // taken again since the last one.
    NoteAnswered(ls, Noon + 70 * Second);
    EXPECT_EQ(ls.DataStops, 1);
    NoteDataStopped(ls, Noon + 80 * Second);
    EXPECT_EQ(ls.DataStops, 2);
}

