// Main of the tests that need what a person sees: a real X server (Xvfb) with a window manager
// (openbox), both started here on a free display number and ended by their process handles. Listing
// the tests (as the build does) needs neither and runs offscreen.
#include "deadlines.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <memory>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

bool waitFor(const std::function<bool()> &ready, QProcess &p, int ms)
{
    QDeadlineTimer dl(ms);
    while (!dl.hasExpired()) {
        if (ready())
            return true;
        if (p.state() != QProcess::Running)
            return false;
        QThread::msleep(20);
    }
    return ready();
}

void stop(QProcess &p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(3000);
    }
}

QString screenSizeArgument;

// The screen the tests run on: --screen-size=1920x1080, else KV_SCREEN_SIZE, else 1024 x 700 as a
// small laptop.
QString requestedScreenSize()
{
    if (!screenSizeArgument.isEmpty())
        return screenSizeArgument;
    const QString size = qEnvironmentVariable("KV_SCREEN_SIZE");
    return size.isEmpty() ? QStringLiteral("1024x700") : size;
}

// Takes --screen-size=WxH out of the arguments, so that no one else reads it.
void takeScreenSizeArgument(int &argc, char **argv)
{
    static const QByteArray flag("--screen-size=");
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg.startsWith(flag))
            screenSizeArgument = QString::fromLatin1(arg.mid(flag.size()));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
}

// Xvfb on a display it picks and locks itself (-displayfd): two suites starting at once cannot take
// the same number, as they could when this process picked one that looked free.
int startServer(QProcess &xvfb)
{
    xvfb.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                        QStringLiteral("0"), requestedScreenSize() + QStringLiteral("x24"),
                                        QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!xvfb.waitForStarted(30000))
        return -1;
    QByteArray out;
    const bool told = waitFor(
        [&] {
            xvfb.waitForReadyRead(50); // no event loop runs yet to read it
            out += xvfb.readAllStandardOutput();
            return out.contains('\n');
        },
        xvfb, kv::test::deadlineMs(60000));
    bool ok = false;
    const int display = out.trimmed().toInt(&ok);
    if (!told || !ok) {
        stop(xvfb);
        return -1;
    }
    return display;
}

bool windowManagerUp()
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    return xprop.waitForFinished(3000) && xprop.readAll().contains("window id");
}

// The window manager frames a window mapped now: it has taken over the screen and handles map
// requests. Its check window on the root comes earlier, while it is still starting, and a window
// mapped then can be left unmapped for good; the probe asks again until one is framed.
bool windowManagerManages(int ms)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    const char stateName[] = "WM_STATE";
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof stateName - 1, stateName), nullptr);
    const xcb_atom_t wmState = atom ? atom->atom : XCB_ATOM_NONE;
    free(atom);
    const auto framed = [&] {
        xcb_get_property_reply_t *r =
            xcb_get_property_reply(c, xcb_get_property(c, 0, probe, wmState, wmState, 0, 2), nullptr);
        const bool has = r && xcb_get_property_value_length(r) > 0;
        free(r);
        return has;
    };
    QDeadlineTimer dl(ms);
    bool managed = false;
    while (!managed && !dl.hasExpired()) {
        xcb_unmap_window(c, probe);
        xcb_map_window(c, probe);
        xcb_flush(c);
        // A map request the manager lost while starting is asked again after a while.
        QDeadlineTimer again(kv::test::deadlineMs(500));
        while (!(managed = framed()) && !again.hasExpired() && !dl.hasExpired())
            QThread::msleep(20);
    }
    xcb_destroy_window(c, probe);
    xcb_flush(c);
    xcb_disconnect(c);
    return managed;
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    takeScreenSizeArgument(argc, argv);
    qputenv("KELM_NET_DISCOVERY", "off");
    qputenv("KELM_SERIAL_PORTS", "folder");
    QProcess xvfb, wm;
    if (::testing::GTEST_FLAG(list_tests)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else {
        const int display = startServer(xvfb);
        if (display < 0) {
            fprintf(stderr, "could not start Xvfb\n");
            return 1;
        }
        qputenv("DISPLAY", QStringLiteral(":%1").arg(display).toLatin1());
        qputenv("QT_QPA_PLATFORM", "xcb");
        wm.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        // On a loaded machine the window manager can take many seconds to take over the screen.
        if (!wm.waitForStarted(30000) || !waitFor(windowManagerUp, wm, kv::test::deadlineMs(60000)) ||
            !windowManagerManages(kv::test::deadlineMs(60000))) {
            fprintf(stderr, "the window manager did not start: %s\n",
                    wm.state() == QProcess::Running ? "still not up" : "it ended");
            stop(wm);
            stop(xvfb);
            return 1;
        }
    }
    int rc = 0;
    {
        QApplication app(argc, argv);
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        if (!::testing::GTEST_FLAG(list_tests)) {
            // Shots named for one size must not come from another: the server must be the one asked for.
            const QScreen *screen = QGuiApplication::primaryScreen();
            const QRect g = screen->geometry(), a = screen->availableGeometry();
            const QString seen = QStringLiteral("%1x%2").arg(g.width()).arg(g.height());
            fprintf(stdout, "screen %s, available %dx%d at %d,%d\n", qPrintable(seen), a.width(), a.height(), a.x(), a.y());
            if (seen != requestedScreenSize()) {
                fprintf(stderr, "asked for a %s screen, the display has %s\n", qPrintable(requestedScreenSize()),
                        qPrintable(seen));
                rc = 1;
            }
        }
        if (rc == 0)
            rc = RUN_ALL_TESTS();
    }
    stop(wm);
    stop(xvfb);
    return rc;
}
