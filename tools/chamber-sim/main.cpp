// chamber-sim: plays one chamber (panel controller and control board) for the program and its
// tests. See README.md for the command line, the scenario file and the control channel.
#include "chamber-sim/scenario.h"
#include "simserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// Carries a signal into the event loop: onSignal writes to end 1, and a socket notifier in main
// watches end 0. It is global because a signal handler gets no context argument.
int g_signalPipe[2] = {-1, -1};

// Only async-signal-safe calls are allowed here. write is one of them, while Qt calls such as
// quit() are not, so quitting is left to the reader of the pipe.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

bool parseEndpoint(const QString &text, quint16 defaultPort, QHostAddress *addr, quint16 *port)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    QString host = text;
    *port = defaultPort;
    if (colon > 0) {
        bool ok = false;
        const uint p = text.mid(colon + 1).toUInt(&ok);
        if (!ok || p > 65535)
            return false;
        host = text.left(colon);
        *port = static_cast<quint16>(p);
    }
    return addr->setAddress(host);
}

// Messages go to stderr so that stdout carries nothing but the ready line. The 2 becomes the exit
// code, as main returns it directly.
int fail(const QString &why)
{
    std::fprintf(stderr, "chamber-sim: %s\n", qPrintable(why));
    return 2;
}

} // namespace

// Settings are gathered and checked first, then the signal handling is set up, and only then is
// the server started. A bad option therefore ends the program before anything is opened.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("chamber-sim"));

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Simulated chamber panel and control board."));
    cli.addHelpOption();
    const QCommandLineOption tcpOpt(QStringLiteral("tcp"), QStringLiteral("Listen on a loopback ADDR[:PORT] (port 10001)."),
                                    QStringLiteral("addr"));
    const QCommandLineOption ptyOpt(QStringLiteral("pty"), QStringLiteral("Open a pseudo-terminal."));
    const QCommandLineOption linkOpt(QStringLiteral("pty-link"),
                                     QStringLiteral("Open a pseudo-terminal and link its slave at PATH."),
                                     QStringLiteral("path"));
    const QCommandLineOption silentOpt(QStringLiteral("silent-pty-link"),
                                       QStringLiteral("A serial port that answers nothing: a pseudo-terminal linked at PATH (repeatable)."),
                                       QStringLiteral("path"));
    const QCommandLineOption pacingOpt(QStringLiteral("pacing"),
                                       QStringLiteral("Pace pty replies at the serial rate (9600 / 19200 baud)."));
    const QCommandLineOption strictOpt(QStringLiteral("strict-baud"),
                                       QStringLiteral("Answer noise when the pty speed does not fit the frame."));
    const QCommandLineOption scenarioOpt(QStringLiteral("scenario"), QStringLiteral("Scenario file."),
                                         QStringLiteral("file"));
    const QCommandLineOption transcriptOpt(QStringLiteral("transcript"), QStringLiteral("Write every received command here."),
                                           QStringLiteral("file"));
    const QCommandLineOption controlOpt(QStringLiteral("control"),
                                        QStringLiteral("Control channel on a loopback ADDR:PORT (0 = any free port)."),
                                        QStringLiteral("addr"));
    const QCommandLineOption latencyOpt(QStringLiteral("latency"), QStringLiteral("Reply latency in ms: N or MIN-MAX."),
                                        QStringLiteral("ms"));
    const QCommandLineOption refuseOpt(QStringLiteral("refuse-second"),
                                       QStringLiteral("Refuse a second TCP client instead of replacing the first."));
    cli.addOptions({tcpOpt, ptyOpt, linkOpt, silentOpt, pacingOpt, strictOpt, scenarioOpt, transcriptOpt, controlOpt, latencyOpt,
                    refuseOpt});
    // Handles --help and unknown options by itself and exits the process in both cases.
    cli.process(app);

    // The scenario file is read before the other options are applied, so the command line has the
    // last word. --strict-baud can only switch the check on, not off.
    kv::sim::Scenario scenario;
    QString why;
    if (cli.isSet(scenarioOpt) && !scenario.load(cli.value(scenarioOpt), &why))
        return fail(why);
    if (cli.isSet(strictOpt))
        scenario.strictBaud = true;
    // The latency comes from --latency if given, else from the scenario file, else from the 10 to
    // 50 ms below. "20" means exactly 20 ms, "20-80" a range.
    if (cli.isSet(latencyOpt)) {
        static const QRegularExpression re(QStringLiteral("^(\\d+)(?:-(\\d+))?$"));
        const auto m = re.match(cli.value(latencyOpt));
        if (!m.hasMatch())
            return fail(QStringLiteral("--latency takes N or MIN-MAX"));
        scenario.latencyMinMs = m.captured(1).toInt();
        scenario.latencyMaxMs = m.captured(2).isEmpty() ? scenario.latencyMinMs : m.captured(2).toInt();
        if (scenario.latencyMaxMs < scenario.latencyMinMs)
            return fail(QStringLiteral("--latency: MAX below MIN"));
    } else if (!scenario.latencyGiven) {
        // a real panel takes a little while to answer
        scenario.latencyMinMs = 10;
        scenario.latencyMaxMs = 50;
    }

    kv::sim::ServerOptions opt;
    if (cli.isSet(tcpOpt) && !parseEndpoint(cli.value(tcpOpt), 10001, &opt.tcpAddress, &opt.tcpPort))
        return fail(QStringLiteral("--tcp takes ADDR[:PORT]"));
    if (cli.isSet(controlOpt) && !parseEndpoint(cli.value(controlOpt), 0, &opt.controlAddress, &opt.controlPort))
        return fail(QStringLiteral("--control takes ADDR:PORT"));
    // --pty-link implies --pty. Without it the link path is an empty string, which stands for no
    // symlink.
    opt.pty = cli.isSet(ptyOpt) || cli.isSet(linkOpt);
    opt.ptyLink = cli.value(linkOpt);
    opt.silentPtyLinks = cli.values(silentOpt);
    opt.pacing = cli.isSet(pacingOpt);
    opt.refuseSecondClient = cli.isSet(refuseOpt);
    opt.transcriptPath = cli.value(transcriptOpt);
    // A control channel alone does not count as something to serve.
    if (opt.tcpAddress.isNull() && !opt.pty && opt.silentPtyLinks.isEmpty())
        return fail(QStringLiteral("nothing to serve: give --tcp and/or --pty / --pty-link"));

    // The pipe has to exist before the handlers are installed, or an early signal would write to
    // descriptor -1.
    if (::pipe(g_signalPipe) != 0)
        return fail(QStringLiteral("pipe failed"));
    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [] {
        char c;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &c, 1);
        // Leaving through the event loop lets exec() return, so the server and the other locals of
        // main are destroyed in order. The default action of the signal would skip their
        // destructors.
        QCoreApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // System calls interrupted by the handler are restarted where possible instead of failing with
    // EINTR.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // Writing to a connection the peer has closed then fails with EPIPE instead of killing the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    kv::sim::SimServer server(scenario, opt);
    if (!server.start(&why))
        return fail(why);
    // Printed only once the server has started, so a parent process can wait for this line. The
    // flush matters because stdout is block-buffered when it is a pipe.
    std::printf("%s\n", server.readyLine().constData());
    std::fflush(stdout);
    return app.exec();
}
