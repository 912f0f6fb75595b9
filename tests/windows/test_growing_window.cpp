// Where the program puts its windows, to the pixel: each opens where its row of the catalogue says,
// inside the screen and below the main window's menu bar, and is placed again only when its own
// code resizes it. No window manager runs here, so what is measured is the program's own placement.
#include "waits.h"
#include "wholeprogramrig.h"
#include "link/menuitems.h"
#include "windows/toolwindow.h"
#include "windows/windowcatalog.h"

#include <QAction>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

QString text(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The main window stands away from the screen's centre, so that a window placed over it and one
// placed on the screen stand apart.
class AwayFromTheCentre : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.tcpUnit());
        ASSERT_TRUE(rig.start());
        // Not maximised as it starts: a window of its own size away from the screen's centre.
        main().setWindowState(Qt::WindowNoState);
        main().setGeometry(20, 40, 520, 380);
        main().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main(), kv::test::deadlineMs(5000)));
        // The platform has taken the main window's place: its menu bar is where the window is.
        ASSERT_TRUE(rig.waitFor([&] { return main().menuBar()->mapToGlobal(QPoint(0, 0)) == main().geometry().topLeft(); }, 5.0));
    }
    MainWindow &main() { return rig.program->window(); }
    Program &program() { return *rig.program; }

    // What the window read from the unit as it opened is over, and the sample clock runs again.
    [[nodiscard]] bool settled(const QPointer<QWidget> &w)
    {
        Program &p = program();
        return actionsSettled() && rig.waitFor([&] { return !w || p.services().timer1.isEnabled(); }, 30.0) && w;
    }

    // Where a window of `frame`'s size belongs by `placement`: centred over the main window or on
    // the screen, pushed inside the screen and below the main window's menu bar.
    QRect belongs(QRect frame, Placement placement, const QWidget *w)
    {
        const QRect area = w->screen()->availableGeometry();
        frame.moveCenter(placement == Placement::OnOwner ? main().frameGeometry().center() : area.center());
        return keepInside(frame, area, topLimitFor(&main(), area));
    }

    bool where(const QWidget *w, const QRect &want) const
    {
        return (w->frameGeometry().topLeft() - want.topLeft()).manhattanLength() <= 3;
    }

    ProgramRig rig;
};

} // namespace

// Every window centred by its row opens centred where the row says, as far as the screen lets it,
// and never over the main window's menu bar.
TEST_F(AwayFromTheCentre, EveryWindowOpensWhereItsRowSays)
{
    Program &p = program();
    const int menuBottom = main().menuBar()->mapToGlobal(QPoint(0, main().menuBar()->height())).y();
    ASSERT_GT(menuBottom, main().frameGeometry().top());
    // The source viewer shows the log being written; without one it would ask for a file first.
    rig.dialogs.queueFileName(rig.env.path(QStringLiteral("placed.txt")));
    main().action(menu::cmdsave)->trigger();
    ASSERT_TRUE(rig.waitFor([&] { return p.core().files().filelog; }, 5.0));
    int checked = 0;
    for (const WindowRow &row : WindowCatalogue) {
        if (row.placement == Placement::AsBuilt)
            continue;
        SCOPED_TRACE(row.caption.data());
        QPointer<QWidget> w = p.forms().showForm(row.form);
        ASSERT_TRUE(w);
        ASSERT_TRUE(rig.waitFor([&] { return w && w->isVisible(); }, 5.0));
        ASSERT_TRUE(row.talksToUnit ? settled(w) : actionsSettled());
        ASSERT_TRUE(w);
        const auto want = [&] { return belongs(w->frameGeometry(), row.placement, w); };
        EXPECT_TRUE(rig.waitFor([&] { return w && where(w, want()); }, 5.0))
            << "frame " << text(w->frameGeometry()).toStdString() << ", belongs at " << text(want()).toStdString();
        EXPECT_GE(w->frameGeometry().top(), menuBottom);
        // Inside the screen, unless the screen is smaller than the window can be.
        const QRect area = w->screen()->availableGeometry();
        const QSize least = w->minimumSize() + (w->frameGeometry().size() - w->size());
        if (least.width() <= area.width() && least.height() <= area.height())
            EXPECT_TRUE(area.contains(w->frameGeometry()))
            << text(w->frameGeometry()).toStdString() << " min " << w->minimumWidth() << "x" << w->minimumHeight()
            << " on " << text(w->screen()->availableGeometry()).toStdString();
        ++checked;
        p.forms().unloadForm(row.form);
        EXPECT_TRUE(rig.waitFor([&] { return !w || !w->isVisible(); }, 5.0));
    }
    EXPECT_GT(checked, 15);
}

TEST(GrowingWindow, TheLongestCommandLineStaysCentredOnTheScreen)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    p.window().show();
    QPointer<QWidget> w = p.forms().showForm(form::AuxCmd);
    ASSERT_TRUE(w);
    ASSERT_TRUE(rig.waitFor([&] { return w && w->isVisible(); }, 5.0));
    ASSERT_TRUE(actionsSettled());
    const QRect screen = w->screen()->availableGeometry();
    const auto centred = [&] {
        QRect c = w->frameGeometry();
        c.moveCenter(screen.center());
        return (w->frameGeometry().topLeft() - c.topLeft()).manhattanLength() <= 2;
    };
    // Opened centred on the screen; then the operator asks for every row.
    const QRect opened = w->frameGeometry();
    EXPECT_TRUE(centred()) << "at " << text(opened).toStdString();
    auto *rows = w->findChild<QScrollBar *>(QStringLiteral("vsbPVnum"));
    ASSERT_NE(rows, nullptr);
    rows->setValue(rows->maximum());
    ASSERT_TRUE(rig.waitFor([&] { return w->frameGeometry().height() > opened.height(); }, 2.0));
    // Grown by its own code: centred again at its new size, and inside the screen.
    EXPECT_TRUE(rig.waitFor([&] { return screen.contains(w->frameGeometry()) && centred(); }, 2.0))
        << "frame " << text(w->frameGeometry()).toStdString() << " on a screen of " << screen.width() << "x"
        << screen.height();
    p.forms().unloadForm(form::AuxCmd);
}

// A window is placed by the program when it opens and when its own code resizes it; a size or a
// spot given from outside (the window manager, the operator) is kept, and a window the operator
// moved grows where the operator put it.
TEST(GrowingWindow, WhatTheOperatorGaveAWindowIsKept)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    p.window().show();
    QPointer<QWidget> w = p.forms().showForm(form::AuxCmd);
    ASSERT_TRUE(w);
    ASSERT_TRUE(rig.waitFor([&] { return w && w->isVisible(); }, 5.0));
    ASSERT_TRUE(actionsSettled());
    QWindow *handle = w->windowHandle();
    ASSERT_NE(handle, nullptr);

    // Moved and made taller from outside, as a window manager tells it.
    const QRect given = w->geometry().translated(-37, -23).adjusted(0, 0, 0, 40);
    handle->setGeometry(given);
    ASSERT_TRUE(rig.waitFor([&] { return w->geometry() == given; }, 5.0)) << text(w->geometry()).toStdString();
    // The program's answer to a resize comes as the resize is delivered: there is nothing to wait for.
    EXPECT_EQ(w->geometry(), given) << "placed again after a size from outside: " << text(w->geometry()).toStdString();

    // Its own code makes it wider: it grows about the centre the operator gave it.
    const QPoint centre = w->geometry().center();
    w->resize(w->width() + 60, w->height());
    EXPECT_LE((w->geometry().center() - centre).manhattanLength(), 2)
        << "centre " << centre.x() << "," << centre.y() << " now " << w->geometry().center().x() << ","
        << w->geometry().center().y();
    p.forms().unloadForm(form::AuxCmd);
}

// The full view opens centred over the main window, however the window was placed before: no
// placement of the window's own competes with the shared one.
TEST_F(AwayFromTheCentre, TheFullConfigurationViewOpensCentredOverTheMainWindow)
{
    Program &p = program();
    QPointer<QWidget> w = p.forms().showForm(form::ConfTK);
    ASSERT_TRUE(w);
    ASSERT_TRUE(rig.waitFor([&] { return w && w->isVisible(); }, 30.0));
    ASSERT_TRUE(actionsSettled());
    ASSERT_TRUE(QMetaObject::invokeMethod(w, "OpenBD"));
    ASSERT_TRUE(actionsSettled());
    ASSERT_TRUE(w);
    const auto want = [&] { return belongs(w->frameGeometry(), Placement::OnOwner, w); };
    EXPECT_TRUE(rig.waitFor([&] { return where(w, want()); }, 3.0))
        << "frame at " << text(w->frameGeometry()).toStdString() << ", over the main window at "
        << text(want()).toStdString();
    p.forms().unloadForm(form::ConfTK);
}

// The Legend command places the legend at the plot's top right; the shared placement keeps that
// spot instead of centring it over the main window.
TEST_F(AwayFromTheCentre, TheLegendStaysAtThePlotsTopRight)
{
    main().action(menu::cmdlegend)->trigger();
    QPointer<QWidget> w = program().forms().form(form::Legend);
    ASSERT_TRUE(w);
    ASSERT_TRUE(rig.waitFor([&] { return w && w->isVisible(); }, 5.0));
    const QWidget *plot = main().findChild<QWidget *>(QStringLiteral("pctplot"));
    ASSERT_NE(plot, nullptr);
    const QRect plotOnScreen(plot->mapToGlobal(QPoint(0, 0)), plot->size());
    const int room = main().fontMetrics().horizontalAdvance(QStringLiteral("000")) + 4;
    const auto atTopRight = [&] {
        const QRect frame = w->frameGeometry();
        return frame.right() <= plotOnScreen.right() && frame.right() >= plotOnScreen.right() - room &&
               std::abs(frame.top() - plotOnScreen.top() - 800 / 15) <= 2;
    };
    EXPECT_TRUE(rig.waitFor([&] { return w && atTopRight(); }, 5.0))
        << "legend at " << text(w->frameGeometry()).toStdString() << "; plot at " << text(plotOnScreen).toStdString();
}

// A window that opens where its command puts it (the plot's top right) is moved only as far as
// it takes to stand whole inside the screen: with the main window wider than the screen's right
// part, the command line and the legend would reach past the edge.
TEST_F(AwayFromTheCentre, WindowsOpenedAtTheirCommandsPlaceStayWholeOnTheScreen)
{
    Program &p = program();
    // The offscreen platform adds its 2-pixel frame after a window is placed, as the other
    // placements here allow for; the window manager's frame is the screenshot test's to check.
    const QRect area = main().screen()->availableGeometry().adjusted(-3, -3, 3, 3);
    // Reaching past the right edge of the screen, as a window left there by the operator does.
    main().setGeometry(area.right() - 400, 60, 700, 420);
    ASSERT_TRUE(rig.waitFor([&] { return main().geometry().left() == area.right() - 400; }, 5.0));
    ASSERT_GT(main().geometry().right(), area.right()) << "the plot's top right lies beyond the screen";
    for (const auto &[item, name] : {std::pair{menu::cmdCommandLine, form::CommandLine}, std::pair{menu::cmdlegend, form::Legend}}) {
        SCOPED_TRACE(formName(name).data());
        main().action(item)->trigger();
        ASSERT_TRUE(rig.waitFor([&] { return p.forms().IsFormLoaded(name) && p.forms().form(name)->isVisible(); }, 10.0));
        QPointer<QWidget> w = p.forms().form(name);
        EXPECT_TRUE(rig.waitFor([&] { return w && area.contains(w->frameGeometry()); }, 5.0))
            << "frame " << text(w->frameGeometry()).toStdString() << " client " << text(w->geometry()).toStdString()
            << " main " << text(main().frameGeometry()).toStdString() << " / " << text(main().geometry()).toStdString()
            << " on " << text(area).toStdString();
        // Moved by its own code again (as the command does on a second press): still whole.
        w->move(area.right() - 20, area.top() + 80);
        EXPECT_TRUE(rig.waitFor([&] { return w && area.contains(w->frameGeometry()); }, 5.0))
            << "frame " << text(w->frameGeometry()).toStdString();
        p.forms().unloadForm(name);
        EXPECT_TRUE(rig.waitFor([&] { return !w || !w->isVisible(); }, 5.0));
    }
}

// Advanced Settings is the size of the page it shows and stays centred on the screen as its
// pages change its size.
TEST_F(AwayFromTheCentre, AdvancedSettingsStaysCentredAsItsPagesChangeItsSize)
{
    Program &p = program();
    QPointer<QWidget> w = p.forms().showForm(form::Backdoor);
    ASSERT_TRUE(w);
    ASSERT_TRUE(rig.waitFor([&] { return w && w->isVisible(); }, 5.0));
    ASSERT_TRUE(settled(w));
    auto *tabs = w->findChild<QTabBar *>(QStringLiteral("TabStrip1"));
    ASSERT_NE(tabs, nullptr);
    const QSize setup = w->size();
    const auto centred = [&] { return where(w, belongs(w->frameGeometry(), Placement::OnScreen, w)); };
    EXPECT_TRUE(rig.waitFor(centred, 5.0)) << text(w->frameGeometry()).toStdString();
    tabs->setCurrentIndex(3); // SP Limits, a short page
    ASSERT_TRUE(rig.waitFor([&] { return w->height() < setup.height(); }, 5.0)) << "still " << w->height();
    EXPECT_TRUE(rig.waitFor(centred, 5.0)) << text(w->frameGeometry()).toStdString();
    const int shortPage = w->height();
    tabs->setCurrentIndex(0);
    ASSERT_TRUE(rig.waitFor([&] { return w->height() > shortPage; }, 5.0));
    EXPECT_TRUE(rig.waitFor(centred, 5.0)) << text(w->frameGeometry()).toStdString();
    p.forms().unloadForm(form::Backdoor);
}
