// The graph's file view, properties dialog and print in the whole program (offscreen, no unit):
// an opened log file draws its traces, Set in frmgraph redraws it for the new span, and File >
// Print writes the plot to a PDF file.
#include "waits.h"
#include "wholeprogramrig.h"

#include "graph/views/graphwindows.h"
#include "graph/livegraph.h"
#include "logging/logfiles.h"
#include "graph/paintercanvas.h"
#include "graph/plotwidget.h"
#include "platform/datetime.h"
#include "windows/datetext.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// frmopen's stand-in: column 0 of two is drawn, and the window closes at once.
class ColumnChoice : public QWidget {
public:
    explicit ColumnChoice(LogFileState &files) : m_files(files) { setObjectName(formName(form::OpenLog)); }

protected:
    void showEvent(QShowEvent *) override
    {
        m_files.FileVar.fill(false);
        m_files.FileVar[0] = true;
        m_files.FilePVCount = 1;
        QTimer::singleShot(0, this, &QWidget::hide);
    }

private:
    LogFileState &m_files;
};

int pixelsOf(const QImage &img, quint32 bgr)
{
    const QRgb want = PainterCanvas::argbOf(bgr);
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.pixel(x, y) == want;
    return n;
}

// A quarter of an hour of records a minute apart: column 0 climbs, column 1 stays.
QString quarterHourLog(double start)
{
    QString text = formatDateSerial(start) + QStringLiteral(" *Unit SN: T1*\r\n\r\nTime AP RP\r\n\r\n");
    for (int i = 1; i <= 15; ++i)
        text += formatDateSerial(start + i / 1440.0) + QStringLiteral(" %1.00 50.00\r\n").arg(20 + i);
    return text;
}

// The program built with its column choice and its window shown at a fixed size.
Program &shownWithColumnChoice(ProgramRig &rig)
{
    Program &p = rig.build();
    p.forms().registerForm(form::OpenLog, [&p] { return new ColumnChoice(p.core().files()); });
    p.window().resize(1000, 700);
    p.window().show();
    p.window().LayoutMainWindow();
    return p;
}

} // namespace

TEST(GraphViewsProgram, OpenedLogDrawsItsTracesAndFollowsTheProperties)
{
    ProgramRig rig;
    Program &p = shownWithColumnChoice(rig);
    writablePoll(p.state()).entries[0].color = 0x0000FF;

    const double start = std::floor(rig.clock.now()) + 0.5;
    const QString path = rig.env.path(QStringLiteral("run.txt"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(quarterHourLog(start).toLatin1());
    }
    p.core().logs().OpenFile(path);
    ASSERT_TRUE(waitFor([&] { return p.core().files().FileOpen; })) << "the column choice was never answered";
    ASSERT_TRUE(queuedWorkRan()); // queued redraws run
    EXPECT_DOUBLE_EQ(p.state().scale.GraphStart, start);
    EXPECT_GT(pixelsOf(p.plot().canvas().image(), 0x0000FF), 30) << "column 0's trace is on the plot";
    EXPECT_EQ(p.core().graph().notes().ndc, 1) << "the label block as a note marker";
    EXPECT_FALSE(p.window().hsbfile()->isVisible()) << "a quarter of an hour fits the twenty-minute window";

    // Graph properties: a ten-minute window, Set.
    QTimer::singleShot(0, [&p] {
        auto *w = qobject_cast<GraphPropertiesWindow *>(p.forms().form(form::GraphProperties));
        ASSERT_NE(w, nullptr);
        w->hsbtimeline()->setValue(10);
        w->findChild<QPushButton *>(QStringLiteral("cmdset"))->click();
    });
    p.window().ShowGraphProperties();
    ASSERT_TRUE(waitFor([&] { return !p.forms().IsFormLoaded(form::GraphProperties); })) << "never answered";
    ASSERT_TRUE(queuedWorkRan());
    EXPECT_NEAR(p.state().scale.TimeLine, 10.0 / 60.0, 1e-6);
    EXPECT_FALSE(p.forms().IsFormLoaded(form::GraphProperties));
    EXPECT_TRUE(p.window().hsbfile()->isVisible()) << "the file now spans more than the window";
    EXPECT_GT(pixelsOf(p.plot().canvas().image(), 0x0000FF), 30) << "redrawn for the new span";
    EXPECT_NEAR((p.state().scale.GraphEnd - p.state().scale.GraphStart) * 1440.0, 10.0, 1e-3);

    // File > Print to a PDF file.
    const QString pdf = rig.env.path(QStringLiteral("graph.pdf"));
    rig.dialogs.queueFileName(pdf);
    p.mainState().CurrentPrinter = QStringLiteral("PDF file");
    QTimer::singleShot(50, [&p] {
        if (auto *d = p.forms().form(form::Print))
            if (auto *b = d->findChild<QPushButton *>(QStringLiteral("cmdSet")))
                b->click();
    });
    p.window().action(menu::cmdprint)->trigger();
    ASSERT_TRUE(rig.waitFor([&] { return QFile::exists(pdf) && QFileInfo(pdf).size() > 0; }, 10.0));
    EXPECT_EQ(rig.dialogs.countMessages(QStringLiteral("Printing to ")), 1);
}

// A file dropped on a viewed file that cannot be read leaves the old view whole: its caption,
// its Close File and its traces.
TEST(GraphViewsProgram, AnUnreadableDroppedFileLeavesTheViewAsItWas)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    Program &p = rig.build();
    p.forms().registerForm(form::OpenLog, [&p] { return new ColumnChoice(p.core().files()); });
    ASSERT_TRUE(rig.start());

    const QString path = rig.env.path(QStringLiteral("viewed.txt"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(quarterHourLog(std::floor(rig.clock.now()) + 0.5).toLatin1());
    }
    p.core().logs().OpenFile(path);
    ASSERT_TRUE(rig.waitFor([&] { return p.core().files().FileOpen; }, 10.0)) << "the column choice was never answered";
    const QString caption = p.window().windowTitle();
    ASSERT_TRUE(caption.endsWith(path));

    const struct {
        const char *name;
        QString path;
    } drops[] = {
        {"missing", rig.env.path(QStringLiteral("gone.txt"))},
        {"a folder", rig.env.root()},
    };
    for (const auto &d : drops) {
        SCOPED_TRACE(d.name);
        rig.dialogs.clear();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(d.path)});
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // As the desktop delivers it: the drag enters the plot, then drops there.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&p.plot(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QApplication::sendEvent(&p.plot(), &drop);
        ASSERT_TRUE(rig.waitFor([&] { return !rig.dialogs.messages().empty(); }, 5.0)) << "the operator is told";
        EXPECT_TRUE(p.core().files().FileOpen);
        EXPECT_EQ(p.core().files().FileName, path);
        EXPECT_EQ(p.window().windowTitle(), caption);
        EXPECT_TRUE(p.window().isItemEnabled(menu::cmdclose));
    }

    ASSERT_NE(p.state().scale.GraphStart, 0) << "the file view has its start";
    p.window().action(menu::cmdclose)->trigger();
    ASSERT_TRUE(rig.waitFor([&] { return !p.core().files().FileOpen; }, 5.0)) << "Close File still closes the view";
    EXPECT_EQ(p.state().scale.GraphStart, 0) << "the live window starts afresh";
    EXPECT_FALSE(p.window().windowTitle().endsWith(path));
    EXPECT_TRUE(p.window().isItemEnabled(menu::cmdsave));
}

// What is logged or viewed has one place, the log files' state: the window's caption and status
// strip and the graph's All Variables read it there, right after the log files changed it.
TEST(GraphViewsProgram, ReadersFollowTheFileStateWithoutACopy)
{
    ProgramRig rig;
    Program &p = shownWithColumnChoice(rig);

    const double start = std::floor(rig.clock.now()) + 0.5;
    const QString path = rig.env.path(QStringLiteral("run.txt"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(quarterHourLog(start).toLatin1());
    }
    const double firstLive = start + 0.25;
    p.core().graph().screenMemory().setFirstLiveTime(firstLive);
    ASSERT_FALSE(p.core().graph().AllShown);

    p.core().logs().OpenFile(path);
    ASSERT_TRUE(waitFor([&] { return p.core().files().FileOpen; })) << "the column choice was never answered";
    EXPECT_TRUE(p.core().graph().AllShown) << "a file coming on view counts as every variable shown";
    p.window().refreshCaption();
    EXPECT_TRUE(p.window().windowTitle().endsWith(path));
    p.window().DoForm1Strings();
    EXPECT_EQ(p.mainState().StartText, generalDateText(start)) << "the strip shows the file's start";

    p.core().logs().CloseLogFile();
    EXPECT_FALSE(p.core().graph().AllShown);
    p.window().refreshCaption();
    EXPECT_FALSE(p.window().windowTitle().contains(path));
    p.window().DoForm1Strings();
    EXPECT_EQ(p.mainState().StartText, generalDateText(firstLive)) << "and the first live sample's again";
}

// The windows Graphing Display Properties opens are its own: kept above it, and reachable while it
// stands for its answer.
TEST(GraphViewsProgram, WindowsOpenedFromThePropertiesAreOwnedByThem)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    p.window().show();
    struct Opened {
        const char *button;
        Form form;
    };
    const Opened rows[] = {{"cmdColors", form::Colors}, {"Command1", form::Axes}};
    std::vector<std::string> wrongOwner;
    bool ran = false;
    QTimer::singleShot(0, [&] {
        auto *props = qobject_cast<GraphPropertiesWindow *>(p.forms().form(form::GraphProperties));
        ASSERT_NE(props, nullptr);
        for (const Opened &row : rows) {
            props->findChild<QPushButton *>(QLatin1String(row.button))->click();
            QWidget *w = p.forms().form(row.form);
            if (!w || w->parentWidget() != props || !w->isWindow())
                wrongOwner.push_back(formName(row.form).data());
            p.forms().unloadForm(row.form);
        }
        ran = true;
        props->findChild<QPushButton *>(QStringLiteral("cmdcancel"))->click();
    });
    p.window().ShowGraphProperties();
    ASSERT_TRUE(waitFor([&] { return ran; }));
    EXPECT_TRUE(wrongOwner.empty()) << "owned by another window: " << wrongOwner.front();
}
