// Windows opened on a slow link: every box whose value is still being read says so and takes no
// entry, from the moment the window shows until its first value; never an empty box to type into,
// nor "--.--" standing for a value not read yet.
#include "waits.h"
#include "wholeprogramrig.h"

#include "windows/leavecommitedit.h"

#include <QTimer>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

TEST(BoxesBeingRead, SayItUntilTheirFirstValueInEveryWindowOpenedOnASlowLink)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit()) << rig.sim->error().toStdString();
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    ASSERT_TRUE(rig.waitFor([&] { return p.state().link.LinkOK; }, 20.0));
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("latency 500")));

    const Form windows[] = {form::Setpoints, form::Tune, form::Alarm};
    QStringList faults;
    int looks = 0, seenReading = 0;
    const auto boxes = [&] {
        QList<LeaveCommitEdit *> all;
        for (const Form f : windows)
            if (QWidget *w = p.forms().form(f))
                for (LeaveCommitEdit *b : w->findChildren<LeaveCommitEdit *>())
                    if (b->isVisible() && b->isEnabled())
                        all << b;
        return all;
    };
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        ++looks;
        for (LeaveCommitEdit *b : boxes()) {
            seenReading += b->beingRead();
            const bool fine = b->beingRead() ? b->isReadOnly() && b->text().isEmpty()
                                             : !b->text().isEmpty() && b->text() != QLatin1String(MissingValue);
            const QString fault = b->window()->objectName() + QLatin1Char('.') + b->objectName() + QStringLiteral(" '") + b->text() + QLatin1Char('\'');
            if (!fine && !faults.contains(fault))
                faults << fault;
        }
    });
    look.start(20);
    for (const Form f : windows)
        p.forms().showForm(f);
    ASSERT_TRUE(rig.waitFor([&] {
        const QList<LeaveCommitEdit *> all = boxes();
        return all.size() >= 8 && std::none_of(all.begin(), all.end(), [](LeaveCommitEdit *b) { return b->beingRead(); });
    }, 90.0)) << "the values never came";
    look.stop();
    EXPECT_GT(looks, 10);
    EXPECT_GT(seenReading, 0) << "on a slow link the boxes are read after the windows show";
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral(", ")).toStdString();
}
