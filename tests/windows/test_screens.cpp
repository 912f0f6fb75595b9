// Every window of the catalogue as a person sees it under a window manager: owned by the window
// that opens it (the window manager keeps it above), on the screen, with no text cut. The
// screenshots stay in the build folder to be looked at.
#include "operatorhands.h"
#include "waits.h"
#include "wholeprogramrig.h"

#include "advanced/advancedsettingswindow.h"
#include "configuration/configwindow.h"
#include "graph/livegraph.h"
#include "graph/paintercanvas.h"
#include "graph/plotwidget.h"
#include "link/linkui.h"
#include "link/menuitems.h"
#include "platform/msgbox.h"
#include "windows/windowcatalog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>
#include <xcb/xcb.h>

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

// The window as the display has it: its size there is the one Qt last asked for, and every drawing
// Qt sent has been carried out. A window that has just grown (a check box showing more boxes) can
// otherwise be measured and shot as it was before.
bool shownAsItIs(QWidget *w)
{
    QProcess p;
    p.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(w->winId())});
    p.waitForFinished(5000);
    const QString info = QString::fromLatin1(p.readAllStandardOutput());
    const QRegularExpressionMatch width = QRegularExpression(QStringLiteral("Width:\\s*(\\d+)")).match(info);
    const QRegularExpressionMatch height = QRegularExpression(QStringLiteral("Height:\\s*(\\d+)")).match(info);
    if (!width.hasMatch() || !height.hasMatch() || QSize(width.captured(1).toInt(), height.captured(1).toInt()) != w->size())
        return false;
    w->repaint();
    // A round trip on Qt's own connection: the display has done every request sent before it.
    if (auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
        xcb_connection_t *c = x11->connection();
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    return true;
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
        // A label with a buddy draws its mnemonic as an underline, not as "&".
        const QString shown = l->buddy() ? plain(l->text()) : l->text();
        for (const QString &line : shown.split(QLatin1Char('\n')))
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
    // A box shows its whole value (a path may scroll); a list its whole choice beside its arrow.
    for (QLineEdit *e : w->findChildren<QLineEdit *>()) {
        if (!e->isVisible() || e->window() != w || e->text().isEmpty() || e->text().size() > 24 ||
            e->echoMode() != QLineEdit::Normal || qobject_cast<QComboBox *>(e->parentWidget()))
            continue;
        const QMargins m = e->textMargins();
        const int room = e->contentsRect().width() - m.left() - m.right() - 4;
        if (e->fontMetrics().horizontalAdvance(e->text()) > room)
            cut << QStringLiteral("%1 \"%2\" in %3px").arg(e->objectName(), e->text()).arg(e->width());
    }
    for (QComboBox *c : w->findChildren<QComboBox *>()) {
        if (!c->isVisible() || c->window() != w || c->currentText().isEmpty())
            continue;
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
        if (c->fontMetrics().horizontalAdvance(c->currentText()) > field.width())
            cut << QStringLiteral("%1 \"%2\" in %3px").arg(c->objectName(), c->currentText()).arg(field.width());
    }
    // The title bar is the window manager's, drawn in its own font, which the program cannot
    // know: a window is as wide as its layout, and the manager shortens a longer caption.
    return cut;
}

// A window shows all it holds, or lets it scroll: its layout is not squeezed below what its
// controls need unless a scroll area takes the rest.
QString squeezed(QWidget *w)
{
    if (!w->layout() || !w->findChildren<QScrollArea *>().isEmpty())
        return {};
    const QSize need = w->layout()->minimumSize();
    if (need.width() <= w->width() + 1 && need.height() <= w->height() + 1)
        return {};
    return QStringLiteral("needs %1x%2, has %3x%4").arg(need.width()).arg(need.height()).arg(w->width()).arg(w->height());
}

// The plot's texts (axis values and times) are drawn this many pixels tall: the height of a digit.
double digitHeight(Program &p)
{
    const PlotFont &pf = p.core().graph().canvas().font();
    QFont f(pf.name);
    f.setPointSizeF(pf.size);
    f.setStyleStrategy(QFont::NoAntialias);
    return QFontMetricsF(f, &p.plot().canvas().image()).tightBoundingRect(QStringLiteral("0")).height();
}

// Boxes sized to what they hold: a short value does not get a box half a screen wide.
QStringList oversizedBoxes(QWidget *w)
{
    QStringList wide;
    for (QLineEdit *e : w->findChildren<QLineEdit *>()) {
        // An empty box may be meant for a long text (an address): judged by what it holds.
        if (!e->isVisible() || e->window() != w || e->text().isEmpty() || e->text().size() > 10)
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

QString screenSize()
{
    const QRect r = QGuiApplication::primaryScreen()->geometry();
    return QStringLiteral("%1x%2").arg(r.width()).arg(r.height());
}

void screenshot(const QString &name)
{
    QDir().mkpath(QStringLiteral(KV_SCREENS_DIR));
    QProcess p;
    p.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                        QStringLiteral(KV_SCREENS_DIR "/") + name + QLatin1Char('@') + screenSize() +
                                            QStringLiteral(".png")});
    if (!p.waitForFinished(10000))
        p.kill();
}

// Windows of the catalogue not shown here, and why.
const QList<Form> NotShownHere{
    form::Program, // closes itself on a unit that is not in programmable mode, as this one is
};

// The tab strip or tab widget that pages `w`, or nothing.
struct Pages {
    QTabWidget *widget = nullptr;
    QTabBar *bar = nullptr;
    int count() const { return widget ? widget->count() : bar ? bar->count() : 0; }
    QString text(int i) const { return widget ? widget->tabText(i) : bar->tabText(i); }
    bool shown(int i) const { return widget ? widget->isTabVisible(i) : bar->isTabVisible(i); }
    void select(int i) const { widget ? widget->setCurrentIndex(i) : bar->setCurrentIndex(i); }
};

Pages pagesOf(QWidget *w)
{
    Pages pages;
    for (QTabWidget *t : w->findChildren<QTabWidget *>())
        if (t->window() == w && t->isVisible())
            pages.widget = t;
    if (!pages.widget)
        for (QTabBar *b : w->findChildren<QTabBar *>())
            if (b->window() == w && b->isVisible() && !qobject_cast<QTabWidget *>(b->parentWidget()))
                pages.bar = b;
    return pages;
}

// Where the texts of one row of a list start: runs of ink separated by more than a few blank
// pixel columns (the blanks inside a date or an entry are narrower).
QList<int> inkColumns(const QImage &img, const QRect &row)
{
    QList<int> starts;
    const QRgb paper = img.pixel(row.right() - 1, row.center().y());
    int blank = 1000;
    for (int x = row.left(); x <= row.right() && x < img.width(); ++x) {
        bool ink = false;
        for (int y = row.top(); y <= row.bottom() && !ink; ++y)
            ink = qGray(img.pixel(x, y)) < qGray(paper) - 80;
        if (ink && blank > 10)
            starts << x;
        blank = ink ? 0 : blank + 1;
    }
    return starts;
}

// The program on the simulator under the window manager, its main window up at a size of its own
// and framed.
void startShown(ProgramRig &rig)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    QMainWindow &main = rig.program->window();
    main.setGeometry(1, 21, 760, 540);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main, kv::test::deadlineMs(5000)));
    ASSERT_TRUE(rig.waitFor([&] { return main.menuBar()->mapToGlobal(QPoint(0, 0)).y() > 0 && !wmFrame(&main).isEmpty(); }, 5.0));
}

// What a person sees of every window the menus open, on this screen: owned by the window that
// opens it and kept above it, inside the screen, and on every page no text cut, nothing squeezed,
// nothing too faint to read; the graph's labels legible.
TEST(WindowsOnScreen, OwnedPlacedAndReadable)
{
    ProgramRig rig;
    ASSERT_NO_FATAL_FAILURE(startShown(rig));
    Program &p = *rig.program;
    QMainWindow &main = p.window();
    // Inside what the screen offers windows: its area less any panel the desktop keeps.
    const QRect screen = main.screen()->availableGeometry();
    ASSERT_TRUE(rig.waitFor([&] { return p.plot().canvas().image().size() == p.plot().size(); }, 5.0));
    EXPECT_GE(digitHeight(p), 8.0) << "axis labels at " << main.width() << "x" << main.height();
    main.repaint(); // on the screen before it is shot
    screenshot(QStringLiteral("main"));
    {
        const QStringList faint = faintTexts(&main);
        EXPECT_TRUE(faint.isEmpty()) << "main window text hard to read: " << faint.join(QStringLiteral("; ")).toStdString();
    }

    // What a window reads from the unit as it opens is over: the actions settled and the sample
    // clock, which such a window holds off meanwhile, runs again.
    const auto settled = [&] {
        p.services().pump.pumpOnce();
        return actionsSettled() && rig.waitFor([&] { return p.services().timer1.isEnabled(); }, 30.0);
    };

    // What a window manager guarantees of a window owned by another: the window is framed on the
    // screen and stays above its owner. Where exactly it stands is the offscreen tests' to check.
    const auto checkWindow = [&](QWidget *w, const QString &shot, QWidget *owner) {
        SCOPED_TRACE(shot.toStdString());
        EXPECT_TRUE(rig.waitFor([&] { return shownAsItIs(w); }, 10.0))
            << "the display never had the window at " << w->width() << "x" << w->height();
        // Under load the window manager may still be framing it, and a window that grows settles
        // inside the screen: it counts where it settles.
        EXPECT_TRUE(rig.waitFor([&] {
            const QRect f = wmFrame(w);
            return !f.isEmpty() && screen.contains(f);
        }, 10.0));
        const QRect frame = wmFrame(w);
        ASSERT_FALSE(frame.isEmpty()) << "the window manager gave no frame";
        EXPECT_TRUE(screen.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width()
                                            << "x" << frame.height() << " off the " << screen.width() << "x"
                                            << screen.height() << " screen";
        EXPECT_EQ(transientFor(w), quint64(owner->winId())) << "not owned by " << owner->windowTitle().toStdString();
        const QString tight = squeezed(w);
        EXPECT_TRUE(tight.isEmpty()) << "squeezed without a scroll bar: " << tight.toStdString();

        // The operator clicks the owner: the window stays above it.
        owner->activateWindow();
        owner->raise();
        QList<quint64> order;
        EXPECT_TRUE(rig.waitFor([&] {
            order = stacking();
            if (!owner->isActiveWindow()) // asked again should the window have taken it back
                owner->activateWindow();
            return owner->isActiveWindow() && order.contains(quint64(w->winId())) &&
                   order.indexOf(quint64(w->winId())) > order.indexOf(quint64(owner->winId()));
        }, 5.0)) << "fell behind: active " << (QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle().toStdString() : std::string("none"))
                  << ", window at " << order.indexOf(quint64(w->winId())) << ", owner at " << order.indexOf(quint64(owner->winId()));

        // Under load the window manager may still be settling the frame: a text is cut only if it
        // stays cut.
        QStringList cut;
        EXPECT_TRUE(rig.waitFor([&] { return (cut = cutTexts(w)).isEmpty(); }, 3.0));
        EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("; ")).toStdString();
        const QStringList wide = oversizedBoxes(w);
        EXPECT_TRUE(wide.isEmpty()) << wide.join(QStringLiteral("; ")).toStdString();
        const QStringList faint = faintTexts(w);
        EXPECT_TRUE(faint.isEmpty()) << "text hard to read: " << faint.join(QStringLiteral("; ")).toStdString();
        EXPECT_TRUE(rig.waitFor([&] { return shownAsItIs(w); }, 10.0)) << "shot as it was before";
        screenshot(shot);
    };
    // Every page the window offers, one after the other.
    const auto checkPages = [&](QPointer<QWidget> &w, const QString &shot, QWidget *owner) {
        checkWindow(w, shot, owner);
        const Pages pages = pagesOf(w);
        for (int i = 0; i < pages.count() && w; ++i) {
            if (!pages.shown(i))
                continue;
            pages.select(i);
            ASSERT_TRUE(settled());
            ASSERT_TRUE(w);
            checkWindow(w, shot + QLatin1Char('-') + pages.text(i).remove(QLatin1Char(' ')), owner);
        }
        if (w && pages.count() > 0)
            pages.select(0);
    };
    const auto open = [&](Form name) -> QPointer<QWidget> {
        QPointer<QWidget> w = p.forms().showForm(name);
        // A window that does not talk to the unit may hold the sample clock off while it is open.
        const WindowRow *row = windowRow(name);
        const bool idle = row && !row->talksToUnit ? actionsSettled() : settled();
        if (!w || !QTest::qWaitForWindowExposed(w, kv::test::deadlineMs(5000)) || !idle)
            return {};
        // The advanced settings read the unit once the link is free: done when the serial shows.
        if (name == form::Backdoor && (!rig.waitFor([&] {
                auto *sn = w ? w->findChild<QLabel *>(QStringLiteral("lblSN")) : nullptr;
                return sn && !sn->text().isEmpty();
            }, 30.0) || !settled()))
            return {};
        // The window manager has framed it.
        EXPECT_TRUE(rig.waitFor([&] { return !w || !wmFrame(w).isEmpty(); }, 5.0));
        return w;
    };

    // The source viewer shows the log being written; without one it would ask for a file first.
    rig.dialogs.queueFileName(rig.env.path(QStringLiteral("screens.txt")));
    p.window().action(menu::cmdsave)->trigger();
    ASSERT_TRUE(rig.waitFor([&] { return p.core().files().filelog; }, 5.0));
    for (const WindowRow &row : WindowCatalogue) {
        SCOPED_TRACE(row.caption.data());
        const Form name = row.form;
        const QString shotName = formName(name);
        if (NotShownHere.contains(name))
            continue;
        QPointer<QWidget> w = open(name);
        ASSERT_TRUE(w);
        checkPages(w, shotName, &main);
        if (name == form::AuxCmd) {
            // The longest command line: every row shows whole, none squeezed or outside the window.
            auto *last = w->findChild<QScrollBar *>(QStringLiteral("vsbPVnum"));
            ASSERT_NE(last, nullptr);
            last->setValue(last->maximum());
            ASSERT_TRUE(settled());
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
            checkWindow(w, shotName + QStringLiteral("-longest"), &main);
        }
        if (name == form::Port) {
            // "Additional network" checked: its caption whole and clear of the address boxes.
            auto *choose = w->findChild<QCheckBox *>(QStringLiteral("chkChoose"));
            auto *caption = w->findChild<QLabel *>(QStringLiteral("lblChoose"));
            ASSERT_TRUE(choose && caption);
            // Once the scan has filled the lists, which shows the choice as it was kept.
            auto *serialList = w->findChild<QListWidget *>(QStringLiteral("List1"));
            ASSERT_TRUE(serialList);
            ASSERT_TRUE(rig.waitFor([&] { return serialList->count() > 0; }, 30.0));
            ASSERT_TRUE(settled());
            if (!choose->isChecked())
                choose->click();
            ASSERT_TRUE(rig.waitFor([&] { return w->findChild<QLineEdit *>(QStringLiteral("txtIP1"))->isVisible(); }, 5.0));
            const QRect captionAt(caption->mapTo(w, QPoint(0, 0)), caption->size());
            for (QLineEdit *box : w->findChildren<QLineEdit *>()) {
                const QRect boxAt(box->mapTo(w, QPoint(0, 0)), box->size());
                EXPECT_FALSE(box->isVisible() && boxAt.intersects(captionAt)) << box->objectName().toStdString();
            }
            checkWindow(w, shotName + QStringLiteral("-additionalnetwork"), &main);
            EXPECT_TRUE(choose->isChecked() && w->findChild<QLineEdit *>(QStringLiteral("txtIP1"))->isVisible())
                << "shot with the address boxes";
            choose->click();
        }
        if (name == form::AuditLog) {
            // The heading's names stand over the columns they name, and an entry is not cut short.
            auto *list = w->findChild<QListView *>(QStringLiteral("lstATLog"));
            ASSERT_NE(list, nullptr);
            const QAbstractItemModel *rows = list->model();
            ASSERT_TRUE(rig.waitFor([&] { return rows->rowCount() > 1; }, 10.0));
            // The row with the most fields filled (the viewer keeps each row's fields beside its text).
            int row = -1;
            QStringList fields;
            for (int i = 1; i < rows->rowCount(); ++i) {
                const QStringList f = rows->index(i, 0).data(Qt::UserRole + 1).toStringList();
                if (f.size() == 4 && (row < 0 || f.count(QString()) < fields.count(QString()))) {
                    row = i;
                    fields = f;
                }
            }
            ASSERT_GT(row, 0) << "no entry";
            list->scrollToTop();
            list->horizontalScrollBar()->setValue(0);
            list->scrollTo(rows->index(row, 0));
            ASSERT_TRUE(settled());
            const QImage shot = list->viewport()->grab().toImage();
            const QList<int> heading = inkColumns(shot, list->visualRect(rows->index(0, 0)));
            const QList<int> entry = inkColumns(shot, list->visualRect(rows->index(row, 0)));
            ASSERT_EQ(heading.size(), 4) << "Log Date, User, SN, Log Entry";
            QList<int> want;
            for (int k = 0; k < 4; ++k)
                if (!fields[k].isEmpty())
                    want << heading[k];
            ASSERT_EQ(entry.size(), want.size()) << fields.join(QLatin1Char('|')).toStdString();
            for (int k = 0; k < want.size(); ++k)
                EXPECT_NEAR(want[k], entry[k], 2) << "field " << k << " of " << fields.join(QLatin1Char('|')).toStdString();
            EXPECT_GE(list->visualRect(rows->index(row, 0)).width(),
                      entry.last() + list->fontMetrics().horizontalAdvance(fields[3])) << "the entry is cut short";
            checkWindow(w, shotName + QStringLiteral("-columns"), &main);
        }
        if (name == form::AutoGen) {
            // The e-mail setup shown: inside the screen (or scrolling), its interval list offering the
            // pause between alarm mails (its first item, for none, has no text of its own).
            auto *down = w->findChild<QPushButton *>(QStringLiteral("cmdDownButton"));
            ASSERT_NE(down, nullptr);
            down->click();
            ASSERT_TRUE(settled());
            auto *interval = w->findChild<QComboBox *>(QStringLiteral("cmbFrequency"));
            ASSERT_NE(interval, nullptr);
            ASSERT_EQ(interval->count(), 7);
            for (int i = 1; i < interval->count(); ++i)
                EXPECT_FALSE(interval->itemText(i).isEmpty()) << i;
            checkWindow(w, shotName + QStringLiteral("-email"), &main);
        }
        if (name == form::ConfTK) {
            // Its Schedule button opens the Schedule window owned by it, over it.
            auto *schedule = w->findChild<QPushButton *>(QStringLiteral("cmdSchedule"));
            ASSERT_NE(schedule, nullptr);
            schedule->click();
            QPointer<QWidget> sched = p.forms().form(form::Schedule);
            ASSERT_TRUE(sched);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(sched, kv::test::deadlineMs(5000)));
            checkWindow(sched, QStringLiteral("frmSchedule-fromConfTK"), w);
            p.forms().unloadForm(form::Schedule);
            EXPECT_TRUE(rig.waitFor([&] { return !sched || !sched->isVisible(); }, 5.0));
            // The full view, as the service gesture opens it, on every page.
            QMetaObject::invokeMethod(w, "OpenBD");
            ASSERT_TRUE(settled());
            ASSERT_TRUE(w);
            checkPages(w, shotName + QStringLiteral("-full"), &main);
        }
        p.forms().unloadForm(name);
        EXPECT_TRUE(rig.waitFor([&] { return !w || !w->isVisible(); }, 5.0));
    }

    // The Security page in a window of its own (Configure > Security): its one tab as wide as its
    // caption.
    {
        p.window().action(menu::cmdUsers)->trigger();
        ASSERT_TRUE(rig.waitFor([&] { return p.forms().form(form::Backdoor); }, 10.0));
        QPointer<QWidget> w = p.forms().form(form::Backdoor);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w, kv::test::deadlineMs(5000)));
        ASSERT_TRUE(settled());
        checkWindow(w, QStringLiteral("frmBackdoor-security"), &main);
        auto *tabs = w->findChild<QTabBar *>(QStringLiteral("TabStrip1"));
        ASSERT_NE(tabs, nullptr);
        ASSERT_EQ(tabs->count(), 1);
        EXPECT_LT(tabs->tabRect(0).width(), w->width() / 2) << "the one tab spans the window";
        const quint64 id = w->winId();
        p.forms().unloadForm(form::Backdoor);
        EXPECT_TRUE(rig.waitFor([&] { return !stacking().contains(id); }, 5.0));
    }

    // The graph's labels at the largest size the screen gives.
    main.showMaximized();
    ASSERT_TRUE(rig.waitFor([&] {
        return main.isMaximized() && wmFrame(&main).width() >= screen.width() - 4 &&
               p.plot().canvas().image().size() == p.plot().size();
    }, 10.0));
    EXPECT_GE(digitHeight(p), 8.0) << "axis labels maximised";
    main.repaint(); // on the screen before it is shot
    screenshot(QStringLiteral("main-maximised"));

    // The windows that open where their command puts them (the plot's top right) as the menu
    // opens them, over the maximised window: whole on the screen.
    for (const auto &[item, name] : {std::pair{menu::cmdCommandLine, form::CommandLine}, std::pair{menu::cmdlegend, form::Legend}}) {
        SCOPED_TRACE(formName(name).data());
        p.window().action(item)->trigger();
        ASSERT_TRUE(rig.waitFor([&] { return p.forms().IsFormLoaded(name) && p.forms().form(name)->isVisible(); }, 10.0));
        QPointer<QWidget> w = p.forms().form(name);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w, kv::test::deadlineMs(5000)));
        EXPECT_TRUE(rig.waitFor([&] { return !w || !wmFrame(w).isEmpty(); }, 5.0));
        checkWindow(w, formName(name) + QStringLiteral("-frommenu"), &main);
        p.forms().unloadForm(name);
        EXPECT_TRUE(rig.waitFor([&] { return !w || !w->isVisible(); }, 5.0));
    }
}

// Advanced Settings in service mode, every page: as large as the page it shows. Where the screen
// has room for the page, nothing scrolls and Refresh All and Export Settings stand inside the window.
TEST(WindowsOnScreen, AdvancedSettingsFitsEachPageAlsoInServiceMode)
{
    ProgramRig rig;
    ASSERT_NO_FATAL_FAILURE(startShown(rig));
    Program &p = *rig.program;
    const QRect screen = p.window().screen()->availableGeometry();

    p.window().action(menu::cmdAdvancedConfig)->trigger();
    QPointer<AdvancedSettingsWindow> w;
    ASSERT_TRUE(rig.waitFor([&] {
        w = qobject_cast<AdvancedSettingsWindow *>(p.forms().form(form::Backdoor));
        auto *sn = w ? w->findChild<QLabel *>(QStringLiteral("lblSN")) : nullptr;
        return sn && !sn->text().isEmpty() && !EventPump::actionRuns() && EventPump::waitingWork() == 0 && p.services().timer1.isEnabled();
    }, 30.0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, kv::test::deadlineMs(5000)));
    w->ShowServiceFields();
    auto *scroll = w->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);

    for (int tab = 1; tab <= w->tabStrip()->count() && w; ++tab) {
        w->selectTab(tab);
        QWidget *page = w->page(w->shownPage());
        SCOPED_TRACE(w->tabStrip()->tabText(tab - 1).toStdString());
        // The window has followed its page, and the window manager framed it inside the screen.
        const auto fitted = [&] {
            const QRect f = wmFrame(w);
            return shownAsItIs(w) && !f.isEmpty() && screen.contains(f) &&
                   scroll->viewport()->height() >= std::min(page->sizeHint().height(), page->height());
        };
        // Where the window settles is judged below, each part on its own.
        const bool fittedWhole = rig.waitFor(fitted, 10.0);
        const QRect frame = wmFrame(w);
        EXPECT_TRUE(screen.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                            << frame.height() << (fittedWhole ? "" : ", never settled");
        // Room on the screen for the whole page: shown whole, with no scroll bar.
        const int chrome = frame.height() - scroll->viewport()->height();
        if (page->sizeHint().height() + chrome <= screen.height()) {
            EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << "page " << page->sizeHint().height()
                                                                   << " px, viewport " << scroll->viewport()->height();
            for (QWidget *b : page->findChildren<QPushButton *>()) {
                if (!b->isVisible())
                    continue;
                const QRect at(b->mapTo(scroll->viewport(), QPoint(0, 0)), b->size());
                EXPECT_TRUE(scroll->viewport()->rect().contains(at)) << b->objectName().toStdString() << " below the fold";
            }
        }
        // No page much smaller than the window: the window is the size of what it shows.
        EXPECT_LE(scroll->viewport()->height(), page->sizeHint().height() + 2);
        screenshot(QStringLiteral("frmBackdoor-service-") + w->tabStrip()->tabText(tab - 1).remove(QLatin1Char(' ')));
    }
    p.forms().unloadForm(form::Backdoor);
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
    ASSERT_TRUE(QTest::qWaitForWindowActive(&typing, kv::test::deadlineMs(5000)));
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
            QTest::keyClick(keyboard, '2'); // to a window: through the window system
            QTest::keyClick(keyboard, '5');
        }
        typedWhileShown = box->text();
        b->done(0); // seen and typed past: no need to wait out its time
    });
    operatorAtKeyboard.start(20);
    // Long enough for a loaded machine to map it; it goes once the keys are typed.
    TimedMsgBox(dialogs, QStringLiteral(" Connected to unit 3160527"), 30, Msg::Information, QStringLiteral("Tavik Connection"));
    operatorAtKeyboard.stop();
    ASSERT_TRUE(shownToOperator) << "the notice never showed";
    EXPECT_FALSE(keyboardWithBox) << "the notice took the keyboard";
    EXPECT_EQ(typedWhileShown, QStringLiteral("25")) << "keys typed while the notice shows";
    EXPECT_TRUE(pump.waitUntil([&] { return typing.isActiveWindow(); }, kv::test::deadlineSeconds(5.0)));

    // A question that closes itself still takes the keyboard.
    bool questionActive = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QMessageBox *b = shownBox(); b && b->isActiveWindow()) {
            questionActive = true;
            b->done(0);
        }
    });
    watch.start(20);
    TimedMsgBox(dialogs, QStringLiteral("The Tune window is closing. Click cancel if you wish for it to remain open."), 30,
                int(Msg::OkCancel) | Msg::Information, QStringLiteral("Kelm Vantrel"));
    EXPECT_TRUE(questionActive);
}

// The bounds of the plot's pixels in one colour (BGR): where the large values, or the words in
// their place, stand.
QRect inkOf(Program &p, quint32 bgr)
{
    const QImage &img = p.plot().canvas().image();
    const QRgb want = PainterCanvas::argbOf(bgr);
    QRect r;
    for (int y = 0; y < img.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (row[x] == want)
                r |= QRect(x, y, 1, 1);
    }
    return r;
}

// The unit falls silent on a full screen: where the large values were, the state now stands in
// words as large as they were, centred over the plot, readable from across the room.
TEST(WindowsOnScreen, ALostLinkIsSaidWhereTheLargeValuesWere)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    rig.store(QStringLiteral("largear"), QStringLiteral("True"));
    rig.dialogs.defaultAnswer = Msg::Yes;
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    QMainWindow &main = p.window();
    main.showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main, kv::test::deadlineMs(5000)));
    EXPECT_TRUE(rig.waitFor([&] { return main.frameGeometry().height() >= main.screen()->availableGeometry().height() - 2; }, 5.0));
    const quint32 air = p.state().poll.entries[0].color;
    QRect values;
    ASSERT_TRUE(rig.waitFor([&] {
        values = inkOf(p, air);
        return p.plot().canvas().image().size() == p.plot().size() && values.height() > 20;
    }, 30.0)) << "the large values never showed";
    main.repaint();
    screenshot(QStringLiteral("large-values"));

    ASSERT_TRUE(rig.sim->ok(QStringLiteral("answer off")));
    ASSERT_TRUE(rig.waitFor([&] { return p.window().ledFill() == Led::Red; }, 30.0));
    EXPECT_TRUE(p.window().linkStateText().startsWith(QLatin1String("Link lost "))) << "and beside the LED";
    main.repaint();
    screenshot(QStringLiteral("link-lost"));
    const QRect words = inkOf(p, Led::Red);
    const int plotWidth = p.plot().width();
    // The air value (red too, as a rule) ends at 48 % of the plot; the words stand across the middle.
    EXPECT_GT(words.right(), plotWidth * 0.52) << "values shown while the link is lost";
    ASSERT_FALSE(words.isEmpty()) << "nothing where the values were";
    EXPECT_NEAR(words.height(), values.height(), values.height() * 0.35) << "as large as the values";
    EXPECT_LT(words.top(), values.bottom()) << "where the values were";
    EXPECT_GT(words.bottom(), values.top());
    EXPECT_NEAR(words.center().x(), plotWidth / 2.0, plotWidth * 0.05) << "centred over the plot";
    EXPECT_LE(words.width(), plotWidth) << "whole";
}

// The frame the window manager gives `w` once it stays put: the same twice in a row, a moment
// apart. Empty while it is unframed.
QRect settledFrame(ProgramRig &rig, QWidget *w)
{
    QRect last, now;
    const bool settled = rig.waitFor([&] {
        now = w ? wmFrame(w) : QRect();
        const bool same = !now.isEmpty() && now == last;
        last = now;
        return same;
    }, 10.0);
    return settled ? now : QRect();
}

std::string describe(const QRect &r)
{
    return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()).toStdString();
}

// The main window maximised by the window manager, its frame across the screen: the screen's
// free area, or an empty rectangle when it did not come to that.
QRect maximised(ProgramRig &rig, QMainWindow &main)
{
    main.showMaximized();
    if (!QTest::qWaitForWindowExposed(&main, kv::test::deadlineMs(5000)))
        return {};
    const QRect screen = main.screen()->availableGeometry();
    if (!rig.waitFor([&] { return main.isMaximized() && wmFrame(&main).width() >= screen.width() - 4; }, 10.0))
        return {};
    return screen;
}

// Each window stands where its command puts it, on its first opening as on later ones: the
// command line at the top right of the plot, the program window over the main window, Configure
// Tavik and Advanced Settings centred on the screen, the latter also when a page of another size
// shows; none at the corner where the window manager puts a window that names no place.
TEST(WindowsOnScreen, FirstOpeningsStandWhereTheirCommandsPutThem)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpProgrammableUnit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    QMainWindow &main = p.window();
    const QRect screen = maximised(rig, main);
    ASSERT_FALSE(screen.isNull()) << "the window manager did not maximise the main window";
    const auto settled = [&] {
        p.services().pump.pumpOnce();
        return actionsSettled() && rig.waitFor([&] { return p.services().timer1.isEnabled(); }, 30.0);
    };
    ASSERT_TRUE(settled());

    const auto opened = [&](Form name) -> QPointer<QWidget> {
        QPointer<QWidget> w;
        if (!rig.waitFor([&] { return (w = p.forms().form(name)) && w->isVisible(); }, 20.0) ||
            !QTest::qWaitForWindowExposed(w, kv::test::deadlineMs(5000)))
            return {};
        return w;
    };
    const auto closed = [&](Form name, QPointer<QWidget> w) {
        p.forms().unloadForm(name);
        EXPECT_TRUE(rig.waitFor([&] { return !w || !w->isVisible(); }, 5.0));
        ASSERT_TRUE(settled());
    };

    // The command line: the frame's right edge the width of "1000" short of the plot's, its top
    // 800 twips below the top of the window's client area.
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        p.window().action(menu::cmdCommandLine)->trigger();
        QPointer<QWidget> w = opened(form::CommandLine);
        ASSERT_TRUE(w);
        const QRect frame = settledFrame(rig, w);
        const int reserve = int(std::ceil(QFontMetricsF(main.font()).horizontalAdvance(QStringLiteral("1000"))));
        const QPoint surface = main.centralWidget()->mapToGlobal(QPoint(0, 0));
        const int right = p.plot().mapToGlobal(QPoint(p.plot().width(), 0)).x() - reserve;
        EXPECT_NEAR(frame.right() + 1, right, 4) << describe(frame);
        EXPECT_NEAR(frame.top(), surface.y() + 53, 4) << describe(frame);
        screenshot(QStringLiteral("place-frmCommandLine-") + QString::number(opening));
        closed(form::CommandLine, w);
    }

    const auto centredOn = [](const QRect &frame, const QRect &on) {
        return std::abs(frame.center().x() - on.center().x()) <= 4 && std::abs(frame.center().y() - on.center().y()) <= 4;
    };

    // The program window: centred over the main window.
    {
        p.window().action(menu::cmdProgram)->trigger();
        QPointer<QWidget> w = opened(form::Program);
        ASSERT_TRUE(w);
        ASSERT_TRUE(settled());
        const QRect frame = settledFrame(rig, w);
        const QRect owner = wmFrame(&main);
        EXPECT_TRUE(centredOn(frame, owner) || !screen.contains(frame.adjusted(-4, -4, 4, 4)))
            << describe(frame) << " over " << describe(owner);
        EXPECT_TRUE(screen.contains(frame)) << describe(frame);
        screenshot(QStringLiteral("place-frmProgram"));
        closed(form::Program, w);
        // The program window goes some two seconds after it closes.
        ASSERT_TRUE(rig.waitFor([&] { return !p.forms().IsFormLoaded(form::Program); }, 10.0));
    }

    // Configure Tavik's compact view: centred on the screen.
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        p.forms().showForm(form::ConfTK);
        QPointer<QWidget> w = opened(form::ConfTK);
        ASSERT_TRUE(w);
        ASSERT_TRUE(settled());
        const QRect frame = settledFrame(rig, w);
        EXPECT_TRUE(centredOn(frame, screen)) << describe(frame) << " on " << describe(screen);
        screenshot(QStringLiteral("place-frmConfTK-") + QString::number(opening));
        closed(form::ConfTK, w);
    }

    // Advanced Settings: centred on the screen, and again after each page of another size.
    p.window().action(menu::cmdAdvancedConfig)->trigger();
    QPointer<AdvancedSettingsWindow> adv;
    ASSERT_TRUE(rig.waitFor([&] {
        adv = qobject_cast<AdvancedSettingsWindow *>(p.forms().form(form::Backdoor));
        auto *sn = adv ? adv->findChild<QLabel *>(QStringLiteral("lblSN")) : nullptr;
        return sn && !sn->text().isEmpty();
    }, 30.0));
    ASSERT_TRUE(settled());
    for (int tab = 1; tab <= adv->tabStrip()->count() && adv; ++tab) {
        adv->selectTab(tab);
        ASSERT_TRUE(settled());
        SCOPED_TRACE(adv->tabStrip()->tabText(tab - 1).toStdString());
        const QRect frame = settledFrame(rig, adv);
        EXPECT_TRUE(centredOn(frame, screen)) << describe(frame) << " on " << describe(screen);
    }
    p.forms().unloadForm(form::Backdoor);
}

// The command line's Log asks for a file in the platform's dialog, over the command line window
// near the top of the screen: its frame stays below the main window's menu bar.
TEST(WindowsOnScreen, ADialogOverAWindowNearTheTopStaysBelowTheMenuBar)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    QMainWindow &main = p.window();
    const QRect screen = maximised(rig, main);
    ASSERT_FALSE(screen.isNull()) << "the window manager did not maximise the main window";
    p.window().action(menu::cmdCommandLine)->trigger();
    QPointer<QWidget> cl;
    ASSERT_TRUE(rig.waitFor([&] { return (cl = p.forms().form(form::CommandLine)) && cl->isVisible(); }, 10.0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(cl, kv::test::deadlineMs(5000)));
    cl->activateWindow();
    ASSERT_TRUE(rig.waitFor([&] { return cl->isActiveWindow(); }, 5.0));
    const int menuBottom = main.menuBar()->mapToGlobal(QPoint(0, main.menuBar()->height())).y();

    QtDialogs dialogs(&main);
    QRect frame;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *d = qobject_cast<QFileDialog *>(w);
            if (!d || !d->isVisible())
                continue;
            const QRect f = wmFrame(d);
            if (f.isEmpty() || f != frame) {
                frame = f;
                return;
            }
            d->reject(); // framed and settled
        }
    });
    look.start(50);
    dialogs.saveFileName(QStringLiteral("Log"), rig.env.path(QStringLiteral("cl.txt")), QStringLiteral("Text Files (*.txt)"));
    look.stop();
    ASSERT_FALSE(frame.isEmpty()) << "the dialog never showed";
    EXPECT_GE(frame.top(), menuBottom) << describe(frame) << ", the menu bar ends at " << menuBottom;
    EXPECT_TRUE(screen.contains(frame)) << describe(frame);
}

} // namespace
