// A tool window that grows with what it shows stays inside the screen and centred where it was
// centred, whenever it grows: no window manager runs here to push it back, so only the program's own
// placement can keep it there.
#include "wholeprogramrig.h"
#include "windows/toolwindow.h"

#include <QAction>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

TEST(GrowingWindow, TheLongestCommandLineStaysOnTheScreen)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    p.window().show();
    QPointer<QWidget> w = p.forms().showForm(QStringLiteral("frmAuxCmd"));
    ASSERT_TRUE(w);
    ASSERT_TRUE(rig.waitFor([&] { return w && w->isVisible(); }, 5.0));
    const QRect screen = w->screen()->availableGeometry();
    // Opened centred on the screen, and long after it settled the operator asks for every row.
    QRect opened = w->frameGeometry();
    QRect centred = opened;
    centred.moveCenter(screen.center());
    EXPECT_LE((opened.topLeft() - centred.topLeft()).manhattanLength(), 2)
        << "at " << opened.x() << "," << opened.y() << ", centred at " << centred.x() << "," << centred.y();
    QTest::qWait(1800);
    auto *rows = w->findChild<QScrollBar *>(QStringLiteral("vsbPVnum"));
    ASSERT_NE(rows, nullptr);
    rows->setValue(rows->maximum());
    ASSERT_TRUE(rig.waitFor([&] { return w->frameGeometry().height() > opened.height(); }, 2.0));
    // Grown by its own code, not moved by the operator: centred again at its new size.
    const auto centredNow = [&] {
        QRect c = w->frameGeometry();
        c.moveCenter(screen.center());
        return (w->frameGeometry().topLeft() - c.topLeft()).manhattanLength() <= 2;
    };
    EXPECT_TRUE(rig.waitFor([&] { return screen.contains(w->frameGeometry()) && centredNow(); }, 2.0))
        << "frame " << w->frameGeometry().x() << "," << w->frameGeometry().y() << " " << w->frameGeometry().width()
        << "x" << w->frameGeometry().height() << " on a screen of " << screen.width() << "x" << screen.height();
    p.forms().unloadForm(QStringLiteral("frmAuxCmd"));
}

// The main window stands away from the screen's centre, so that a window placed over it and one
// placed on the screen stand apart.
class AwayFromTheCentre : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.tcpUnit());
        ASSERT_TRUE(rig.start());
        main().setGeometry(20, 40, 520, 380);
        main().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main()));
    }
    MainWindow &main() { return rig.program->window(); }

    ProgramRig rig;
};

// The full view opens centred over the main window, however the window was placed before: no
// placement of the window's own competes with the shared one.
TEST_F(AwayFromTheCentre, TheFullConfigurationViewOpensCentredOverTheMainWindow)
{
    Program &p = *rig.program;
    QPointer<QWidget> w = p.forms().showForm(QStringLiteral("frmConfTK"));
    ASSERT_TRUE(w);
    ASSERT_TRUE(rig.waitFor([&] { return w && w->isVisible() && !p.state().link.CommandBusy; }, 30.0));
    QTest::qWait(1800);
    ASSERT_TRUE(QMetaObject::invokeMethod(w, "OpenBD"));
    ASSERT_TRUE(rig.waitFor([&] { return !w || !p.state().link.CommandBusy; }, 30.0));
    ASSERT_TRUE(w);
    const QRect screen = w->screen()->availableGeometry();
    const auto where = [&] {
        QRect want = w->frameGeometry();
        want.moveCenter(main().frameGeometry().center());
        return keepInside(want, screen, topLimitFor(&main(), screen));
    };
    EXPECT_TRUE(rig.waitFor([&] { return (w->frameGeometry().topLeft() - where().topLeft()).manhattanLength() <= 2; }, 3.0))
        << "frame at " << w->frameGeometry().x() << "," << w->frameGeometry().y() << ", over the main window at "
        << where().x() << "," << where().y();
    p.forms().unloadForm(QStringLiteral("frmConfTK"));
}

// The Legend command places the legend at the plot's top right; the shared placement keeps that
// spot instead of centring it over the main window.
TEST_F(AwayFromTheCentre, TheLegendStaysAtThePlotsTopRight)
{
    main().action(QStringLiteral("cmdlegend"))->trigger();
    QPointer<QWidget> w = rig.program->forms().form(QStringLiteral("frmLegend"));
    ASSERT_TRUE(w);
    ASSERT_TRUE(rig.waitFor([&] { return w && w->isVisible(); }, 5.0));
    QTest::qWait(1800);
    ASSERT_TRUE(w);
    const QWidget *plot = main().findChild<QWidget *>(QStringLiteral("pctplot"));
    ASSERT_NE(plot, nullptr);
    const QRect plotOnScreen(plot->mapToGlobal(QPoint(0, 0)), plot->size());
    const QRect frame = w->frameGeometry();
    const int room = main().fontMetrics().horizontalAdvance(QStringLiteral("000")) + 4;
    EXPECT_TRUE(frame.right() <= plotOnScreen.right() && frame.right() >= plotOnScreen.right() - room &&
                std::abs(frame.top() - plotOnScreen.top() - 800 / 15) <= 2)
        << "legend at " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height()
        << "; plot at " << plotOnScreen.x() << "," << plotOnScreen.y() << " " << plotOnScreen.width() << "x"
        << plotOnScreen.height();
}
