// The program window itself (offscreen): loading, the boxes' rules as the operator types,
// closing, and the printout to a PDF file.
#include "windows/formregistry.h"
#include "windows/mainwindowstate.h"
#include "nullhooks.h"
#include "windows/printdialog.h"
#include "platform/printing.h"
#include "program/programprint.h"
#include "programwindowrig.h"
#include "program/programwindow.h"

#include "pdftext.h"
#include "operatorhands.h"
#include "waits.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPrinter>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QMenuBar>

using namespace kv;
using namespace kv::test;

namespace {

// The window takes its controller; the rig's stays unused.
struct WindowRig : ProgramWindowRig {
    // A QPointer becomes null by itself when the window is destroyed, so the tests can watch for
    // the release and the destructor may delete it even if the window has already gone.
    QPointer<ProgramWindow> w;
    explicit WindowRig(const sim::Scenario &sc = programScenario()) : ProgramWindowRig(sc)
    {
        ProgramWindow::Parts parts;
        // release() gives up ownership and leaves the rig's ctl null, so tests on this rig must
        // reach the controller through c().
        parts.controller = ctl.release();
        w = new ProgramWindow(std::move(parts), nullptr);
    }
    // This runs before the base rig is destroyed, so the window goes while the rig's channel and
    // dialogs still exist.
    ~WindowRig() { delete w.data(); }
    ProgramController &c() { return w->controller(); }
    // Loading goes on in the event loop, so events are pumped, at most 50 times. The loop also
    // stops when the window hides itself, which is how a refused load ends, and the result is then
    // false.
    bool showAndLoad()
    {
        w->show();
        for (int i = 0; i < 50 && !w->loaded() && w->isVisible(); ++i)
            QApplication::processEvents();
        return w->loaded();
    }
    [[nodiscard]] bool waitForRelease() { return waitFor([this] { return w.isNull(); }); }
    template <typename T>
    T *child(const char *name)
    {
        return w->findChild<T *>(QLatin1String(name));
    }
};

} // namespace

TEST(ProgramWindowUi, LoadsAndShowsTheProgram)
{
    WindowRig rig;
    ASSERT_TRUE(rig.showAndLoad());
    EXPECT_EQ(rig.w->objectName(), formName(form::Program));
    EXPECT_EQ(rig.w->windowTitle(), ProgramCaption);
    auto *from = rig.child<QComboBox>("cmbFrom");
    ASSERT_TRUE(from);
    // One entry for each of the 40 segments; the range is shown with two digits.
    EXPECT_EQ(from->count(), 40);
    EXPECT_EQ(from->currentText(), QStringLiteral("07"));
    EXPECT_EQ(rig.child<QLabel>("lblSegment")->text(), QStringLiteral("00"));
    EXPECT_EQ(rig.child<QLineEdit>("txts")->text(), QStringLiteral("05"));
    EXPECT_EQ(rig.w->curSeg(), 0);
    QTimer *monitor = rig.w->findChild<QTimer *>(QStringLiteral("LongTimer1"));
    ASSERT_TRUE(monitor);
    EXPECT_TRUE(monitor->isActive());
    // The wait cursor must be gone once loading ends; an override left in place would affect the
    // whole application and the tests that follow.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(ProgramWindowUi, DurationAndSetPointBoxes)
{
    WindowRig rig;
    ASSERT_TRUE(rig.showAndLoad());
    // The keys go to the widget with focus, so the window has to be active before anything is
    // typed.
    hands::activate(rig.w);
    auto *m = rig.child<QLineEdit>("txtm");
    auto *s = rig.child<QLineEdit>("txts");
    auto *air = rig.child<QLineEdit>("txtAIRsp");
    auto *rh = rig.child<QLineEdit>("txtRhSp");
    // Several passes, because handling one event can queue another; the checks would otherwise see
    // the box before its rule has been applied.
    const auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    };
    hands::typeOver(m, QStringLiteral("75"));
    settle();
    EXPECT_EQ(m->text(), QStringLiteral("59"));
    // Typing in a box marks the segment as being edited, and the mark goes when the focus moves
    // on.
    EXPECT_TRUE(rig.c().EditingSegment);
    hands::moveTo(s);
    settle();
    EXPECT_FALSE(rig.c().EditingSegment);
    hands::typeOver(s, QString());
    // The seconds box is emptied and then left. Leaving it is what turns the empty text into "00".
    hands::press(Qt::Key_Backspace);
    hands::moveTo(air);
    settle();
    EXPECT_EQ(s->text(), QStringLiteral("00"));
    hands::typeOver(air, QStringLiteral("25"));
    hands::moveTo(rh);
    settle();
    EXPECT_EQ(air->text(), QStringLiteral("25.00"));
    hands::typeOver(air, QStringLiteral("abc"));
    // Return finishes the box as leaving it does. Text that is no number clears both the box and
    // the editor's own copy, which must stay in step.
    hands::press(Qt::Key_Return);
    EXPECT_EQ(air->text(), QString());
    EXPECT_EQ(rig.c().editor().txtAIRsp, QString());

    auto *h = rig.child<QLineEdit>("txth");
    hands::typeOver(h, QStringLiteral("150"));
    settle();
    EXPECT_EQ(h->text(), QStringLiteral("99"));
    // The notice must come once for the correction from 150 to 99, not again when the box is set
    // to the corrected text.
    EXPECT_EQ(rig.dialogs.countMessages(DurationNotice), 1);
}

TEST(ProgramWindowUi, NotProgrammableUnloadsItself)
{
    sim::Scenario sc = programScenario();
    // The mode has to be set before the rig is built, since the rig is constructed from the
    // scenario.
    sc.programMode = QStringLiteral("SS");
    WindowRig rig(sc);
    EXPECT_FALSE(rig.showAndLoad());
    // Further passes give a queued close or a second notice the chance to show up before the
    // checks.
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    EXPECT_FALSE(rig.w->isVisible());
    EXPECT_TRUE(rig.closingFlag);
    EXPECT_EQ(rig.dialogs.countMessages(NotProgrammableNotice), 1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(ProgramWindowUi, ClosingAsksWhileHoldsAreSet)
{
    WindowRig rig;
    ASSERT_TRUE(rig.showAndLoad());
    // One segment marked to go to standby is enough to make closing ask first.
    rig.c().model().GoToStandby[4] = true;
    rig.dialogs.queueAnswer(Msg::No);
    // Answering No must leave everything as it was: the window visible and the closing flag not
    // set.
    EXPECT_FALSE(rig.w->close());
    EXPECT_TRUE(rig.w->isVisible());
    EXPECT_FALSE(rig.closingFlag);
    rig.dialogs.queueAnswer(Msg::Yes);
    EXPECT_TRUE(rig.w->close());
    EXPECT_TRUE(rig.closingFlag);
    // The monitor timer must stop as soon as the close is accepted, because the window object
    // lives on until its release.
    EXPECT_FALSE(rig.c().LongTimer1().isActive());
    // The kill timer's close goes through without asking; its release waits until no exchange
    // of the window is under way.
    EXPECT_TRUE(rig.w->close());
    // Three closes but only two questions: the third found the window already closing.
    EXPECT_EQ(rig.dialogs.countMessages(CloseQuestion), 2);
    bool aliveInside = false;
    // The hook runs in the middle of an exchange on the channel and tries to destroy the window
    // there. Sending the deferred deletes by hand stands for an event loop that runs during the
    // exchange.
    rig.channel.during = [&] {
        // One attempt is enough, and the window may no longer exist on a later exchange.
        if (aliveInside || !rig.w)
            return;
        rig.w->deleteLater();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Still not null after the delete was delivered means that the release was held back until
        // the exchange ends.
        aliveInside = !rig.w.isNull();
    };
    rig.c().SYS();
    // The hook refers to local variables of this test, so it must be removed before they go out of
    // scope.
    rig.channel.during = nullptr;
    EXPECT_TRUE(aliveInside);
    ASSERT_TRUE(rig.waitForRelease());
}

namespace {

struct PrintRig : ProgramWindowRig {
    MainWindowState ms;
    FormRegistry forms;
    QString pdf;
    QStringList entries;
    // Declared last and so destroyed first, while the forms, the window state and the controller
    // it refers to still exist.
    std::unique_ptr<ProgramPrint> print;

    explicit PrintRig(const sim::Scenario &sc = programScenario()) : ProgramWindowRig(sc)
    {
        forms.registerForm(form::Print,
                           [this]() -> QWidget * { return new PrintDialog(ms, PrinterList{}, nullptr); });
        pdf = env.path(QStringLiteral("profile.pdf"));
        ProgramPrint::Hooks h;
        // The chosen entry is only recorded; the output goes to the PDF file whatever the dialog
        // selected, so no real printer is needed.
        h.makePrinter = [this](const QString &entry) {
            entries << entry;
            return makePrinter(QStringLiteral("PDF file"), pdf);
        };
        // No program window exists in this rig, so the picture's size is given here.
        h.pictureSize = [] { return QSize(592, 328); };
        h.caption = [this] { return ctl->caption(); };
        print = std::make_unique<ProgramPrint>(*ctl, state.unit, ms, services, forms, audit, nullHooks(std::move(h)));
    }
    // Queues the answer for the print dialog. It must be called before printProfile, because the
    // timer fires only once the event loop runs, when the dialog is up.
    void choose(bool doPrint)
    {
        QTimer::singleShot(0, [this, doPrint] {
            if (auto *d = qobject_cast<PrintDialog *>(forms.form(form::Print)))
                doPrint ? d->PrintSelected() : d->CancelChoice();
        });
    }
    // The print asked for, the person's answer given, and what it asked for carried out.
    [[nodiscard]] bool printProfile()
    {
        // The result comes through the event loop, so the wait is first for the dialog to be gone
        // or hidden and then for the work it queued. Checking the file sooner could find it not
        // yet written.
        print->PrintProfile();
        return waitFor([this] {
            QWidget *d = forms.form(form::Print);
            return !d || !d->isVisible();
        }) && queuedWorkRan();
    }
};

} // namespace

TEST(ProgramPrintout, PrintsToPdfAndRedraws)
{
    PrintRig rig(programScenario(40, QStringLiteral("TT")));
    ASSERT_TRUE(rig.ctl->Open());
    rig.ctl->MonitorProgram();
    ASSERT_TRUE(rig.ctl->monitor().scrollVisible);
    // The reads are counted beforehand, so a higher count afterwards shows that the program was
    // read again for the redraw.
    const int reads = rig.channel.count(QStringLiteral("?PR"));
    rig.choose(true);
    ASSERT_TRUE(rig.printProfile());
    EXPECT_GT(QFileInfo(rig.pdf).size(), 0);
    EXPECT_TRUE(rig.audit.entries.contains(QStringLiteral("Profile sent to printer.")));
    // Read back: the titles are on the page, not a blank one.
    const QString printed = pdfText(rig.pdf);
    EXPECT_TRUE(printed.contains(QStringLiteral("Kelm Vantrel"))) << printed.toStdString();
    EXPECT_EQ(pdfPages(rig.pdf), 1);
    EXPECT_TRUE(rig.print->title1().startsWith(QStringLiteral("Kelm Vantrel  ")));
    EXPECT_EQ(rig.dialogs.countMessages(QStringLiteral("Printing to ")), 1);
    // Printing must leave the scroll control as it was before, visible.
    EXPECT_TRUE(rig.ctl->monitor().scrollVisible);
    EXPECT_GT(rig.channel.count(QStringLiteral("?PR")), reads); // re-read, legend gone
    EXPECT_FALSE(rig.print->printedPicture().isNull());
}

TEST(ProgramPrintout, CancelledChoicePrintsNothing)
{
    PrintRig rig;
    ASSERT_TRUE(rig.ctl->Open());
    rig.ctl->MonitorProgram();
    const int reads = rig.channel.count(QStringLiteral("?PR"));
    // Cancelling in the dialog ends the print before a file, an audit entry or a new read comes
    // about.
    rig.choose(false);
    ASSERT_TRUE(rig.printProfile());
    EXPECT_FALSE(QFileInfo::exists(rig.pdf));
    EXPECT_FALSE(rig.audit.entries.contains(QStringLiteral("Profile sent to printer.")));
    EXPECT_EQ(rig.channel.count(QStringLiteral("?PR")), reads);
    EXPECT_FALSE(rig.ctl->monitor().scrollVisible); // until the next monitor tick

    // Cancel in the "Printing to" box: nothing printed either.
    rig.choose(true);
    // The dialog is accepted this time, so the queued Cancel goes to the message box that follows
    // it.
    rig.dialogs.queueAnswer(Msg::Cancel);
    ASSERT_TRUE(rig.printProfile());
    EXPECT_FALSE(QFileInfo::exists(rig.pdf));
    EXPECT_FALSE(rig.audit.entries.contains(QStringLiteral("Profile sent to printer.")));
}

TEST(ProgramWindowUi, LayoutButtons)
{
    WindowRig rig;
    ASSERT_TRUE(rig.showAndLoad());
    auto *up = rig.child<QToolButton>("cmdUp");
    auto *down = rig.child<QToolButton>("cmdDown");
    auto *up2 = rig.child<QToolButton>("cmdUp2");
    auto *down2 = rig.child<QToolButton>("cmdDown2");
    auto *pct = rig.w->pctProgram();
    auto *file = rig.w->menuBar()->actions().value(0);
    // findChild and value(0) give null when nothing is found; stopping here keeps the clicks below
    // from using a null pointer.
    ASSERT_TRUE(up && down && up2 && down2 && file);

    // The buttons move between four layouts, and what a click does depends on the current one:
    // this button expands the graph here and the strip further down. The order of the clicks
    // therefore matters.
    down->click(); // graph, expanded
    EXPECT_TRUE(pct->isVisible());
    EXPECT_TRUE(up2->isVisible());
    EXPECT_FALSE(down->isVisible());
    EXPECT_FALSE(down2->isVisible());
    up2->click(); // graph
    EXPECT_TRUE(up->isVisible());
    up->click(); // strip: the menus go with the graph
    EXPECT_FALSE(pct->isVisible());
    EXPECT_FALSE(file->isVisible());
    down->click(); // strip, expanded
    EXPECT_TRUE(down2->isVisible());
    // Leaves the expanded strip straight for the graph, not by way of the plain strip, and the
    // menus return with it.
    down2->click(); // back to the graph
    EXPECT_TRUE(pct->isVisible());
    EXPECT_TRUE(file->isVisible());
    // Both buttons are shown again, so the round ends in the layout it began with.
    EXPECT_TRUE(up->isVisible() && down->isVisible());
}
