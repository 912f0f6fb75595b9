// Every tool window as a person sees it under a window manager: owned by the main window (the
// window manager keeps it above), inside the screen and below the main window's menu bar, with no
// text cut. The screenshots stay in the build folder to be looked at.
#include "wholeprogramrig.h"

#include "platform/msgbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

QString xprop(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("xprop"), args);
    p.waitForFinished(5000);
    return QString::fromLatin1(p.readAllStandardOutput());
}

// Window ids from bottom to top, as the window manager stacks them.
QList<quint64> stacking()
{
    QList<quint64> ids;
    const QString out = xprop({QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    const qsizetype hash = out.indexOf(QLatin1Char('#'));
    if (hash < 0)
        return ids;
    for (const QString &part : out.mid(hash + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const quint64 id = part.trimmed().toULongLong(&ok, 16);
        if (ok)
            ids << id;
    }
    return ids;
}

quint64 transientFor(QWidget *w)
{
    const QString out = xprop({QStringLiteral("-id"), QString::number(w->winId()), QStringLiteral("WM_TRANSIENT_FOR")});
    const qsizetype hash = out.indexOf(QLatin1Char('#'));
    return hash < 0 ? 0 : out.mid(hash + 1).trimmed().toULongLong(nullptr, 16);
}

// The frame as the window manager shows it: the client's place on the screen and the extents the
// manager gives its frame. Qt's own frame geometry can lag behind it while a loaded machine frames
// the window; an empty rect until the manager has framed it.
QRect wmFrame(QWidget *w)
{
    const QString id = QString::number(w->winId());
    const QString extents = xprop({QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")});
    const qsizetype eq = extents.indexOf(QLatin1Char('='));
    if (eq < 0)
        return {};
    QList<int> e;
    for (const QString &part : extents.mid(eq + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        e << part.trimmed().toInt();
    if (e.size() != 4)
        return {};
    QProcess p;
    p.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    p.waitForFinished(5000);
    const QString info = QString::fromLatin1(p.readAllStandardOutput());
    const auto field = [&](const char *name) {
        const QRegularExpression re(QStringLiteral("%1:\\s*(-?\\d+)").arg(QLatin1String(name)));
        const QRegularExpressionMatch m = re.match(info);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    const int x = field("Absolute upper-left X"), y = field("Absolute upper-left Y");
    const int width = field("Width"), height = field("Height");
    if (width <= 0 || height <= 0)
        return {};
    return QRect(x - e[0], y - e[2], width + e[0] + e[1], height + e[2] + e[3]);
}

QString plain(const QString &text)
{
    QString t = text;
    t.replace(QLatin1String("&&"), QLatin1String("\x01"));
    t.remove(QLatin1Char('&'));
    t.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return t;
}

// Texts that do not fit the widget that shows them.
QStringList cutTexts(QWidget *w)
{
    QStringList cut;
    for (QLabel *l : w->findChildren<QLabel *>()) {
        if (!l->isVisible() || l->wordWrap() || l->text().isEmpty() || l->textFormat() == Qt::RichText ||
            Qt::mightBeRichText(l->text()) || l->window() != w)
            continue;
        const int room = l->contentsRect().width() - 2 * l->margin() - std::max(0, l->indent());
        for (const QString &line : l->text().split(QLatin1Char('\n')))
            if (l->fontMetrics().horizontalAdvance(line) > room + 1)
                cut << QStringLiteral("%1 \"%2\"").arg(l->objectName(), line);
    }
    for (QAbstractButton *b : w->findChildren<QAbstractButton *>()) {
        if (!b->isVisible() || b->text().isEmpty() || b->window() != w)
            continue;
        const int text = b->fontMetrics().horizontalAdvance(plain(b->text()));
        const bool fits = qobject_cast<QPushButton *>(b) ? text + 6 <= b->width()
                                                         : b->width() >= b->sizeHint().width() - 1;
        if (!fits)
            cut << QStringLiteral("%1 \"%2\"").arg(b->objectName(), b->text());
    }
    // The window manager's title shows the caption beside its buttons.
    // A frame is never narrower than what it holds; a narrower one is the manager's half-made frame.
    const int title = QFontMetrics(QApplication::font()).horizontalAdvance(w->windowTitle());
    const int titleBar = std::max(wmFrame(w).width(), w->width());
    if (title + 90 > titleBar)
        cut << QStringLiteral("caption \"%1\" in %2px").arg(w->windowTitle()).arg(titleBar);
    return cut;
}

// Boxes sized to what they hold: a short value does not get a box half a screen wide.
QStringList oversizedBoxes(QWidget *w)
{
    QStringList wide;
    for (QLineEdit *e : w->findChildren<QLineEdit *>()) {
        if (!e->isVisible() || e->window() != w || e->text().size() > 10)
            continue;
        const int value = e->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 12 + 24;
        if (e->width() > std::max(value, 300))
            wide << QStringLiteral("%1 %2px").arg(e->objectName()).arg(e->width());
    }
    return wide;
}

double luminance(const QColor &c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Texts whose colour does not stand out from what lies behind them (WCAG ratio below 4.5). The
// text colour is the widget's own, as its palette and style sheet make it; what lies behind it is
// the colour most of its area shows in the window as drawn, whichever parent, style sheet or
// picture paints it.
QStringList faintTexts(QWidget *w)
{
    QStringList faint;
    const QImage shot = w->grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    const auto check = [&](QWidget *t, const QString &text) {
        if (!t->isVisible() || !t->isEnabled() || text.trimmed().isEmpty() || t->window() != w)
            return;
        t->ensurePolished();
        const QColor ink = t->palette().color(QPalette::Active, t->foregroundRole());
        const QRect r(t->mapTo(w, QPoint(0, 0)) * ratio, t->size() * ratio);
        QHash<QRgb, int> counts;
        for (int y = std::max(0, r.top()); y <= std::min(shot.height() - 1, r.bottom()); ++y)
            for (int x = std::max(0, r.left()); x <= std::min(shot.width() - 1, r.right()); ++x)
                ++counts[shot.pixel(x, y)];
        QRgb back = 0;
        int most = -1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > most) {
                most = it.value();
                back = it.key();
            }
        if (most < 0)
            return;
        const double c = contrast(ink, QColor::fromRgb(back));
        if (c < 4.5)
            faint << QStringLiteral("%1 \"%2\" %3 on %4 (%5:1)")
                         .arg(t->objectName(), text.left(24), ink.name(), QColor::fromRgb(back).name())
                         .arg(c, 0, 'f', 2);
    };
    for (QLabel *l : w->findChildren<QLabel *>())
        if (l->pixmap().isNull())
            check(l, l->text());
    for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
        if (qobject_cast<QCheckBox *>(b) || qobject_cast<QRadioButton *>(b))
            check(b, b->text());
    return faint;
}

void screenshot(const QString &name)
{
    QDir().mkpath(QStringLiteral(KV_SCREENS_DIR));
    QProcess p;
    p.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                        QStringLiteral(KV_SCREENS_DIR "/") + name + QStringLiteral(".png")});
    if (!p.waitForFinished(10000))
        p.kill();
}

// Where a window opens when its design names the spot.
enum class Spot { Any, ScreenCentre, MainCentre };

struct ScreenCase {
    const char *form;
    const char *caption;
    Spot spot = Spot::Any;
};

const ScreenCase ScreenCases[] = {
    {"frmSetpoints", "Current Data", Spot::MainCentre},
    {"frmtune", "Tune", Spot::MainCentre},
    {"frmAlarm", "Alarms", Spot::MainCentre},
    {"frmSchedule", "Schedule", Spot::MainCentre},
    {"frmAutoGen", "Auto-Generate", Spot::MainCentre},
    {"frmgraph", "Graphing Display Properties", Spot::MainCentre},
    {"frmColors", "Grid Colors", Spot::ScreenCentre},
    {"frmAxes", "Assign Variable to Axis", Spot::MainCentre},
    {"frmLegend", "Legend"}, // placed by the Legend command, not by being opened
    {"frmPort", "Select Port", Spot::ScreenCentre},
    {"frmCommandLine", "Command Line"}, // where the operator left it
    {"frmAuxCmd", "Configure Command Line", Spot::ScreenCentre},
    {"frmBackdoor", "Advanced Settings", Spot::ScreenCentre},
    {"frmConfTK", "Configure Tavik", Spot::ScreenCentre},
    {"frmATLog", "Audit Trail", Spot::ScreenCentre},
    {"frmAbout", "About", Spot::ScreenCentre},
    {"frmName", "Name Session", Spot::ScreenCentre},
};

TEST(WindowsOnScreen, OwnedPlacedAndReadable)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    QMainWindow &main = p.window();
    // Away from the screen's centre, so that a window centred on the screen and one centred over
    // the main window stand apart.
    main.setGeometry(1, 21, 760, 540);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    const QRect screen = main.screen()->geometry();
    ASSERT_TRUE(rig.waitFor([&] { return main.menuBar()->mapToGlobal(QPoint(0, 0)).y() > 0 && !wmFrame(&main).isEmpty(); }, 5.0));
    screenshot(QStringLiteral("main"));
    {
        const QStringList faint = faintTexts(&main);
        EXPECT_TRUE(faint.isEmpty()) << "main window text hard to read: " << faint.join(QStringLiteral("; ")).toStdString();
    }

    const auto checkWindow = [&](QWidget *w, const QString &shot, Spot spot) {
        SCOPED_TRACE(shot.toStdString());
        const int menuBottom = main.menuBar()->mapToGlobal(QPoint(0, main.menuBar()->height())).y();
        // Centred as far as the screen lets it be: a window that does not fit is pushed inside.
        const auto centredFor = [&](const QRect &frame) {
            const QPoint want = spot == Spot::ScreenCentre ? w->screen()->availableGeometry().center()
                                                           : wmFrame(&main).center();
            QRect centred = frame;
            centred.moveCenter(want);
            const QRect avail = w->screen()->availableGeometry();
            centred.moveRight(std::min(centred.right(), avail.right()));
            centred.moveBottom(std::min(centred.bottom(), avail.bottom()));
            centred.moveTop(std::max(centred.top(), std::max(avail.top(), menuBottom)));
            centred.moveLeft(std::max(centred.left(), avail.left()));
            return centred;
        };
        // The window manager may still be placing it under load, and a window that grows settles
        // inside the screen: it counts where it settles.
        rig.waitFor([&] {
            const QRect f = wmFrame(w);
            return !f.isEmpty() && screen.contains(f) &&
                   (spot == Spot::Any || (f.topLeft() - centredFor(f).topLeft()).manhattanLength() <= 4);
        }, 10.0);
        const QRect frame = wmFrame(w);
        ASSERT_FALSE(frame.isEmpty()) << "the window manager gave no frame";
        if (spot != Spot::Any) {
            const QRect centred = centredFor(frame);
            EXPECT_LE((frame.topLeft() - centred.topLeft()).manhattanLength(), 4)
                << "not centred: frame at " << frame.x() << "," << frame.y() << ", centred at " << centred.x() << ","
                << centred.y();
        }
        EXPECT_TRUE(screen.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width()
                                            << "x" << frame.height();
        EXPECT_GE(frame.top(), menuBottom) << "over the menu bar: frame " << frame.x() << "," << frame.y() << " "
                                       << frame.width() << "x" << frame.height();
        EXPECT_EQ(transientFor(w), quint64(main.winId())) << "not owned by the main window";

        // The operator clicks the main window: the tool window stays above it.
        main.activateWindow();
        main.raise();
        rig.waitFor([&] { return false; }, 0.3);
        const QList<quint64> order = stacking();
        EXPECT_GT(order.indexOf(quint64(w->winId())), order.indexOf(quint64(main.winId()))) << "fell behind";

        // Under load the window manager may still be settling the frame: a text is cut only if it
        // stays cut.
        QStringList cut;
        rig.waitFor([&] { return (cut = cutTexts(w)).isEmpty(); }, 3.0);
        EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("; ")).toStdString();
        const QStringList wide = oversizedBoxes(w);
        EXPECT_TRUE(wide.isEmpty()) << wide.join(QStringLiteral("; ")).toStdString();
        const QStringList faint = faintTexts(w);
        EXPECT_TRUE(faint.isEmpty()) << "text hard to read: " << faint.join(QStringLiteral("; ")).toStdString();
        screenshot(shot);
    };

    for (const ScreenCase &c : ScreenCases) {
        SCOPED_TRACE(c.caption);
        const QString name = QLatin1String(c.form);
        QPointer<QWidget> w = p.forms().showForm(name);
        ASSERT_TRUE(w);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        // What the window reads from the unit at opening is over, and the window manager has framed it.
        rig.waitFor([&] { return !w || !wmFrame(w).isEmpty(); }, 5.0);
        rig.waitFor([&] { return false; }, 0.6);
        ASSERT_TRUE(rig.waitFor([&] { return !p.state().link.CommandBusy; }, 30.0));
        ASSERT_TRUE(w);

        checkWindow(w, name, c.spot);
        if (name == QLatin1String("frmAuxCmd")) {
            // The longest command line: every row shows whole, none squeezed or outside the window.
            auto *last = w->findChild<QScrollBar *>(QStringLiteral("vsbPVnum"));
            ASSERT_NE(last, nullptr);
            last->setValue(last->maximum());
            rig.waitFor([&] { return false; }, 0.5);
            int rows = 0;
            for (QWidget *row : w->findChildren<QWidget *>()) {
                if (!row->objectName().startsWith(QLatin1String("cmbCmd")) &&
                    !row->objectName().startsWith(QLatin1String("txtCmdLbl")))
                    continue;
                ++rows;
                const QRect r(row->mapTo(w, QPoint(0, 0)), row->size());
                EXPECT_TRUE(row->isVisible() && w->rect().contains(r)) << row->objectName().toStdString();
                EXPECT_GE(row->height(), row->minimumSizeHint().height()) << row->objectName().toStdString();
            }
            EXPECT_EQ(rows, 2 * (last->maximum() + 1));
            checkWindow(w, name + QStringLiteral("-longest"), Spot::Any);
        }
        if (name == QLatin1String("frmConfTK")) {
            // The full view, as the service gesture opens it.
            QMetaObject::invokeMethod(w, "OpenBD");
            ASSERT_TRUE(rig.waitFor([&] { return !p.state().link.CommandBusy; }, 30.0));
            ASSERT_TRUE(w);
            checkWindow(w, name + QStringLiteral("-full"), Spot::MainCentre);
        }

        p.forms().unloadForm(name);
        rig.waitFor([&] { return !w || !w->isVisible(); }, 5.0);
    }
}

// The box on the screen that `dialogs` shows, once it is up.
QMessageBox *shownBox()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *b = qobject_cast<QMessageBox *>(w); b && b->isVisible())
            return b;
    return nullptr;
}

// A notice that closes itself comes and goes while the operator types: every key reaches the box
// being typed into. A box that asks something takes the keyboard, as a question must.
TEST(WindowsOnScreen, SelfClosingNoticeLeavesTheKeyboardWhereItIs)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    SystemClock clock;
    QtEventPump pump(clock);
    QWidget typing;
    typing.setWindowTitle(QStringLiteral("Current Data"));
    auto *box = new QLineEdit(&typing);
    (new QVBoxLayout(&typing))->addWidget(box);
    typing.setGeometry(100, 100, 300, 80);
    typing.show();
    typing.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&typing));
    box->setFocus();
    QtDialogs dialogs(&typing);

    // The notice waits in a loop of its own: the operator's keys come from a timer that runs there.
    QString typedWhileShown;
    bool shownToOperator = false, keyboardWithBox = false;
    QTimer operatorAtKeyboard;
    QObject::connect(&operatorAtKeyboard, &QTimer::timeout, [&] {
        QMessageBox *b = shownBox();
        if (!b || shownToOperator || !b->windowHandle() || !b->windowHandle()->isExposed())
            return;
        // The window manager has mapped the notice and decided where the keyboard goes.
        if (xprop({QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")}).isEmpty())
            return;
        shownToOperator = true;
        // Typed where X delivers keys: the window that has the keyboard.
        QWindow *keyboard = QGuiApplication::focusWindow();
        keyboardWithBox = keyboard == b->windowHandle();
        if (keyboard) {
            QTest::keyClick(keyboard, '2');
            QTest::keyClick(keyboard, '5');
        }
        typedWhileShown = box->text();
    });
    operatorAtKeyboard.start(20);
    TimedMsgBox(dialogs, QStringLiteral(" Connected to unit 3160527"), 2, Msg::Information, QStringLiteral("Tavik Connection"));
    operatorAtKeyboard.stop();
    ASSERT_TRUE(shownToOperator) << "the notice never showed";
    EXPECT_FALSE(keyboardWithBox) << "the notice took the keyboard";
    EXPECT_EQ(typedWhileShown, QStringLiteral("25")) << "keys typed while the notice shows";
    EXPECT_TRUE(pump.waitUntil([&] { return typing.isActiveWindow(); }, 5.0));

    // A question that closes itself still takes the keyboard.
    bool questionActive = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QMessageBox *b = shownBox(); b && b->isActiveWindow())
            questionActive = true;
    });
    watch.start(20);
    TimedMsgBox(dialogs, QStringLiteral("The Tune window is closing. Click cancel if you wish for it to remain open."), 3,
                int(Msg::OkCancel) | Msg::Information, QStringLiteral("Kelm Vantrel"));
    EXPECT_TRUE(questionActive);
}

} // namespace
