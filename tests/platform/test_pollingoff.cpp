// How a polling scope and a LongOperation hold end, in every way a holder can leave them.
#include "link/longoperation.h"
#include "platform/pollingoff.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(PollingOff, OffInsideAndEndsAsTheHolderSaid)
{
    enum Early { None, Start, KeepOff };
    struct Case {
        const char *name;
        bool onAtEntry;
        PollingOff::End end;
        bool startedMeanwhile; // someone switches polling on while the holder waits
        Early early;
        bool onAfter;
    };
    const Case cases[] = {
        {"restore on", true, PollingOff::Restore, false, None, true},
        {"restore off", false, PollingOff::Restore, false, None, false},
        {"restore off over a later start", false, PollingOff::Restore, true, None, false},
        {"restore unless started, nobody started", false, PollingOff::RestoreUnlessStarted, false, None, false},
        {"restore unless started, started meanwhile", false, PollingOff::RestoreUnlessStarted, true, None, true},
        {"restore unless started, on at entry", true, PollingOff::RestoreUnlessStarted, false, None, true},
        {"start at end from off", false, PollingOff::StartAtEnd, false, None, true},
        {"start at end from on", true, PollingOff::StartAtEnd, false, None, true},
        {"kept off although on at entry", true, PollingOff::Restore, false, KeepOff, false},
        {"kept off by a start-at-end holder", false, PollingOff::StartAtEnd, false, KeepOff, false},
        {"started early by a restoring holder", false, PollingOff::Restore, false, Start, true},
    };
    for (const Case &c : cases) {
        FakeSampleTimer timer;
        timer.setEnabled(c.onAtEntry);
        {
            PollingOff polling(timer, c.end);
            EXPECT_FALSE(timer.isEnabled()) << c.name;
            EXPECT_FALSE(timer.tick()) << c.name << ": no cycle inside the scope";
            if (c.startedMeanwhile)
                timer.setEnabled(true);
            if (c.early == Start)
                polling.startPolling();
            else if (c.early == KeepOff)
                polling.keepOff();
        }
        EXPECT_EQ(timer.isEnabled(), c.onAfter) << c.name;
    }
}

TEST(PollingOff, EndedScopesLeaveLaterDecisionsAlone)
{
    FakeSampleTimer timer;
    timer.setEnabled(true);
    {
        PollingOff polling(timer, PollingOff::StartAtEnd);
        polling.startPolling();
        EXPECT_TRUE(timer.isEnabled());
        timer.setEnabled(false); // the link stopped polling after the holder was done
    }
    EXPECT_FALSE(timer.isEnabled());

    // An exchange inside lets polling run again; the holder takes it back for the rest of its run.
    {
        PollingOff polling(timer, PollingOff::StartAtEnd);
        timer.setEnabled(true);
        polling.holdAgain();
        EXPECT_FALSE(timer.isEnabled());
    }
    EXPECT_TRUE(timer.isEnabled());

    // A window's exchange that ends with polling on, inside a scope that restores: the outer end decides.
    timer.setEnabled(false);
    {
        PollingOff outer(timer);
        {
            PollingOff inner(timer, PollingOff::StartAtEnd);
        }
        EXPECT_TRUE(timer.isEnabled());
    }
    EXPECT_FALSE(timer.isEnabled());
}

TEST(LongOperationScope, HeldInsideAndAsFoundAfter)
{
    for (const bool atEntry : {false, true}) {
        LinkState link;
        link.LongOperation = atEntry;
        {
            LongOperationScope outer{LinkControl(link)};
            EXPECT_TRUE(link.LongOperation);
            {
                // A sequence run inside another (the run state read again after a start).
                LongOperationScope inner{LinkControl(link)};
                EXPECT_TRUE(link.LongOperation);
            }
            EXPECT_TRUE(link.LongOperation) << "the inner end does not end the outer hold";
        }
        EXPECT_EQ(link.LongOperation, atEntry);
    }
}
