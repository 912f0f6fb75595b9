// The plot's notes in the whole program against the simulator: a marker placed with Shift and
// the right button, the note typed into the note box and saved by a double-click, its line in
// the enciphered log being written, and logging going on in the same file.
#include "operatorhands.h"
#include "wholeprogramrig.h"

#include "app/graphinteractionwiring.h"
#include "graph/graphnotes.h"
#include "graph/livegraph.h"
#include "logging/logfiles.h"
#include "mainwindow/menucatalog.h"
#include "app/mainwindowadapter.h"
#include "graph/plotwidget.h"
#include "graph/variableselection.h"

#include <QAction>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Counts line ends from the start of the marker, so those inside the marker are included, less
// one. The test compares two counts for the same marker, and that share cancels out. A missing
// marker gives -1, below any count.
int dataLinesAfter(const QString &text, const QString &marker)
{
    const qsizetype at = text.indexOf(marker);
    if (at < 0)
        return -1;
    return static_cast<int>(text.mid(at).count(QStringLiteral("\r\n")) - 1);
}

// Runs the whole path in order: plot a variable, start the log, place a marker, type and save the
// note, then read the log back. Each stage waits for the one before it, because sampling and
// logging go on in their own time.
TEST(GraphInteractionProgram, TypedNoteReachesTheEncipheredLogAndLoggingGoesOn)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit()) << rig.sim->error().toStdString();
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    ASSERT_NE(p.graphInteraction(), nullptr);

    p.window().action(pollItemName(0))->trigger();
    // The window's start must be set before the plot is clicked, since a position on the plot
    // means a moment only once the window has begun.
    ASSERT_TRUE(rig.waitFor([&] { return p.state().shown.PVShown[0] && p.state().scale.GraphStart != 0; }, 5.0));

    const QString logPath = rig.env.path(QStringLiteral("notes.log"));
    ASSERT_TRUE(p.core().logs().LogToFile(logPath, QString()));
    // Eight line ends show that the log is being written before the note interrupts it. The read
    // can fail, so the result is tested before its text is used.
    ASSERT_TRUE(rig.waitFor([&] {
        const auto t = p.core().logs().ReadLogText(logPath);
        return t && t->text.count(QStringLiteral("\r\n")) >= 8;
    }, 20.0));

    PlotWidget &plot = p.plot();
    // The click positions are fractions of the plot's size, which would all fall on the left edge
    // if it had no width.
    ASSERT_GT(plot.width(), 0);
    hands::clickAt(&plot, Qt::RightButton, Qt::ShiftModifier, QPoint(plot.width() / 2, plot.height() / 2));
    // A reference, so the later checks see the notes as they stand then. Notes count from 1: with
    // ndc at 1, the text is in NoteText[1].
    const GraphNotes &notes = p.core().graph().notes();
    ASSERT_EQ(notes.ndc, 1);
    QTextEdit *box = p.window().rtbNote();
    ASSERT_TRUE(box->isVisible());
    EXPECT_EQ(box->toPlainText(), NotePlaceholder);

    box->setPlainText(QStringLiteral("door opened\nsample moved"));
    // A QTextEdit receives its mouse events through the viewport, so the double-click has to be
    // sent there. Saving turns the typed line feed into CR LF.
    hands::doubleClickAt(box->viewport(), Qt::LeftButton);
    EXPECT_EQ(notes.NoteText[1], QStringLiteral("door opened\r\nsample moved"));
    EXPECT_FALSE(box->isVisible());
    // The log must be open again under the same path once the note is saved; a new file would
    // split the record in two.
    EXPECT_TRUE(p.core().files().filelog) << "logging resumed into the same file";
    EXPECT_EQ(p.core().files().FileName, logPath);

    const auto afterNote = p.core().logs().ReadLogText(logPath);
    ASSERT_TRUE(afterNote);
    EXPECT_TRUE(afterNote->enciphered);
    // The note's form in the log: a space, then the text between asterisks, then a line end. The
    // break inside the note is kept, so one note may cover several lines.
    const QString noteLine = QStringLiteral(" *door opened\r\nsample moved*\r\n");
    EXPECT_TRUE(afterNote->text.contains(noteLine));

    // New data lines follow in the same file, after the note.
    const int before = dataLinesAfter(afterNote->text, noteLine);
    // Two line ends more than right after the note show that sampling lines are still being added
    // behind it.
    ASSERT_TRUE(rig.waitFor([&] {
        const auto t = p.core().logs().ReadLogText(logPath);
        return t && dataLinesAfter(t->text, noteLine) >= before + 2;
    }, 20.0));
    // Read afresh, to show that the file is still enciphered after the lines added since the note.
    const auto later = p.core().logs().ReadLogText(logPath);
    ASSERT_TRUE(later);
    EXPECT_TRUE(later->enciphered);

    // Shift and the left button measure from the press to the cursor; the release ends it.
    const QPoint from(plot.width() / 3, plot.height() / 2), to(plot.width() * 2 / 3, plot.height() / 3);
    hands::pressAt(&plot, Qt::LeftButton, Qt::ShiftModifier, from);
    // In a move event no button is the cause, so the first button argument is NoButton and the
    // held left button goes into the second. sendEvent() delivers at once, so the overlay can be
    // checked on the next line.
    QMouseEvent drag(QEvent::MouseMove, QPointF(to), plot.mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::ShiftModifier);
    QCoreApplication::sendEvent(&plot, &drag);
    const PlotOverlay &overlay = p.graphInteraction()->mouse().overlay();
    EXPECT_TRUE(overlay.lblcoordinates.visible);
    // The drag covers a third of the plot's width, which is less than an hour of the window, so
    // the caption starts with 0 hours.
    EXPECT_TRUE(overlay.lblcoordinates.caption.startsWith(QStringLiteral("Measure: 0 h ")));
    EXPECT_TRUE(overlay.lnX[2].visible);
    hands::releaseAt(&plot, Qt::LeftButton, Qt::ShiftModifier, to);
    EXPECT_FALSE(overlay.lblcoordinates.visible);
    EXPECT_FALSE(overlay.lnX[2].visible);

    // Delete All Notes, answered with OK.
    rig.dialogs.queueAnswer(Msg::Ok);
    // The menu action asks for confirmation while trigger() runs, so the answer had to be queued
    // beforehand.
    p.window().action(menu::cmdDelAll)->trigger();
    EXPECT_EQ(notes.ndc, 0);
}

TEST(GraphInteractionProgram, AlarmNoteOfTheCycleTakesAMarkerAtThePresentMoment)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit()) << rig.sim->error().toStdString();
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    p.window().action(pollItemName(0))->trigger();
    ASSERT_TRUE(rig.waitFor([&] { return p.state().scale.GraphStart != 0; }, 5.0));

    // A note given by the program itself is stored with its text at once: no marker is placed by
    // hand and the note box stays closed.
    p.adapter().Add_Note(QStringLiteral("High Air Temperature"));
    const GraphNotes &notes = p.core().graph().notes();
    ASSERT_EQ(notes.ndc, 1);
    EXPECT_EQ(notes.NoteText[1], QStringLiteral("High Air Temperature"));
    // Times are in days, so 5.0 / 86400 allows five seconds between the adding of the note and
    // this check.
    EXPECT_NEAR(notes.NoteTime[1], rig.clock.now(), 5.0 / 86400);
    EXPECT_FALSE(p.window().rtbNote()->isVisible());
}

TEST(GraphInteractionProgram, PlotKeysReachTheMenusAndZoom)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit()) << rig.sim->error().toStdString();
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    PlotWidget &plot = p.plot();
    // A reference to the live flags, so that the wait below sees them change.
    const auto &shown = p.state().shown.PVShown;

    hands::activate(&p.window()); // the keyboard is the main window's, and so the plot's
    hands::key(&plot, 'r');
    ASSERT_TRUE(rig.waitFor([&] { return shown[1]; }, 5.0)) << "\"r\" switches variable 1";
    EXPECT_TRUE(p.window().isItemChecked(pollItemName(1)));
    // The same key must not switch the read-only mode as well.
    EXPECT_FALSE(p.state().link.ReadOnlyMode);

    // Plus puts the plot into waiting for a zoom band and Escape takes it out again. Both are
    // awaited rather than checked at once.
    hands::key(&plot, '+');
    ASSERT_TRUE(rig.waitFor([&] { return p.core().selection().ZoomPending; }, 5.0));
    hands::key(&plot, Qt::Key_Escape);
    ASSERT_TRUE(rig.waitFor([&] { return !p.core().selection().ZoomPending; }, 5.0));

    hands::key(&plot, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_TRUE(p.graphInteraction()->keys().CtrlPressed);
}

} // namespace
