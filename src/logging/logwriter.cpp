// Starting a log and appending to it.
#include "platform/appinfo.h"

#include "platform/clock.h"
#include "platform/boundedfile.h"
#include "platform/wholefile.h"
#include "link/conversions.h"
#include "platform/datetime.h"
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "logging/documentsfolder.h"
#include "link/linkinterfaces.h"
#include "logging/logfiles.h"
#include "logging/logformat.h"
#include "link/programstate.h"
#include "platform/sampletimer.h"
#include "link/services.h"
#include "platform/pollingoff.h"
#include "link/longoperation.h"
#include "link/door.h"
#include "platform/eventpump.h"

#include "platform/durablequeue.h"

#include <QDir>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <algorithm>
#include <map>
#include <mutex>
#include <vector>
#include <QFile>
#include <algorithm>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>

namespace kv {

LogFiles::LogFiles(const Parts &parts)
    : m_state(parts.state), m_files(parts.files), m_services(parts.services), m_channel(parts.channel), m_link(parts.link),
      m_audit(parts.audit), m_cipher(parts.cipher), m_window(parts.window), m_graph(parts.graph), m_panel(parts.panel),
      m_writes(parts.writes), m_writer(std::make_unique<Writer>(parts.cipher))
{
}

QString LogFiles::mainCaption() const
{
    return m_window.sessionName() + QLatin1Char(' ') + QString::fromLatin1(AppTitle);
}

void LogFiles::StartLogging() { LogToFile(QString(), QString()); }

QString LogFiles::askSavePath()
{
    if (m_files.PrevPath.isEmpty())
        m_files.PrevPath = GetFilePath(CSIDL_PERSONAL);
    const QString name = ProposedLogName(m_state.unit.UnitSN, fromDateSerial(m_services.clock.now()), m_files.FileEncryption);
    // The filter of the file's kind comes first, so the dialog starts on it.
    const QString logs = QStringLiteral("Log Files (*.log)");
    const QString texts = QStringLiteral("Text (*.txt)");
    const QString filter = (m_files.FileEncryption ? logs + QStringLiteral(";;") + texts : texts + QStringLiteral(";;") + logs)
        + QStringLiteral(";;All Files (*)");
    const QString proposed = m_files.PrevPath.isEmpty() ? name : QDir(m_files.PrevPath).filePath(name);
    return m_services.dialogs.saveFileName(QStringLiteral("Log to File"), proposed, filter);
}

void LogFiles::logStartFailed(const QString &reason)
{
    MsgBox(m_services.dialogs, reason, int(Msg::OkOnly) | Msg::Exclamation, LogFileErrorTitle);
    m_files.FileName.clear();
    m_window.setBusy(false);
    m_window.setCaption(mainCaption());
    m_window.setFileMenu(true, true, false);
}

bool LogFiles::LogToFile(const QString &NewFileName, const QString &WriteMode)
{
    // A person's log start awaits the label's reads with the event loop at its top; anything else
    // still waits for them below its caller.
    const Door door = EventPump::inPersonsOwnCode() ? Door::Awaited : Door::Bridge;
    auto out = std::make_shared<std::optional<bool>>();
    [](QCoro::Task<bool> t, std::shared_ptr<std::optional<bool>> o) -> QCoro::Task<> {
        *o = co_await t;
    }(beginLog(door, NewFileName, WriteMode), out);
    return out->value_or(true); // under way: the label is being read
}

QCoro::Task<bool> LogFiles::beginLog(Door door, QString NewFileName, QString WriteMode)
{
    const LongOperationScope longOperation(m_link); // no lost-link question while the label block is read
    // Awaited, the start stays the person's action to its last read: what they give meanwhile
    // (a close, a log-out) runs after it.
    std::optional<EventPump::AwaitedAction> action;
    if (door == Door::Awaited)
        action.emplace();
    const std::weak_ptr<bool> alive = m_alive;

    const bool appendMode = WriteMode.compare(QLatin1String("APPEND"), Qt::CaseInsensitive) == 0;
    m_window.setFileMenu(false, false, true);

    const auto cancelled = [this] {
        m_files.FileName.clear();
        m_window.setFileMenu(true, true, false);
        m_window.setBusy(false);
        return false;
    };

    QString path;
    if (!NewFileName.isEmpty()) {
        path = NewFileName;
        if (m_files.AutoGenEnable)
            m_files.PrevPath = m_files.InitDir;
    } else {
        path = askSavePath();
        if (path.isEmpty())
            co_return cancelled();
    }

    bool keepContent = appendMode;
    if (!appendMode) {
        while (QFileInfo::exists(path)) {
            if (m_files.AutoGenEnable) {
                path = WithExtraI(path);
                continue;
            }
            const int answer = MsgBoxCustom(
                m_services.dialogs,
                path + QStringLiteral(" already exists. \nWould you like to replace it or append the file with new data?"),
                Msg::AbortRetryIgnore, QStringLiteral("Log to File"), QStringLiteral("Overwrite"), QStringLiteral("Append"),
                QStringLiteral("Cancel"), Msg::Retry,
                GoAhead::DestroysData); // Return and Esc append: an earlier log is never emptied by reflex
            if (answer == Msg::Abort)
                break;
            if (answer == Msg::Retry) {
                keepContent = true;
                break;
            }
            path = askSavePath();
            if (path.isEmpty())
                co_return cancelled();
        }
    }
    m_files.FileName = path;

    m_window.setCaption(mainCaption() + QLatin1Char(' ') + path);
    m_window.setBusy(true);

    QString text;
    if (!appendMode) {
        m_audit.AuditEvent(CutPathEntry(QStringLiteral("Log initiated: "), path));
        const double labelTime = m_services.clock.now();
        const QString label = co_await readLogLabel(door);
        if (alive.expired())
            co_return false;
        if (action)
            co_await action->goOn();
        if (alive.expired() || m_services.pump.shuttingDown())
            co_return false;
        // Closed, or another log begun, while the label was read: this one is no more.
        if (door == Door::Awaited && m_files.FileName != path)
            co_return false;
        text = label + GetLogHeader() + CRLF;
        // The lines already there were taken by an earlier log; nothing was taken since.
        if (keepContent && QFileInfo(path).size() > 1)
            text = BuildMissingRecord(labelTime, m_state.poll) + CRLF + text;
        m_gapWritten = false;
    }

    flushWritesTo(path); // an earlier log's lines to this file go in before it is emptied or added to
    if (!keepContent) {
        QFile f(path);
        if (!OpenOwnerOnly(f, QIODevice::WriteOnly | QIODevice::Truncate)) {
            logStartFailed(f.errorString());
            co_return false;
        }
        if (m_files.FileEncryption && f.write(&LogCipher::Marker, 1) != 1) {
            logStartFailed(f.errorString());
            co_return false;
        }
        // The label written next is synced with the file; the file's name is the folder's.
        f.close();
        SyncFolderOf(path);
    }
    // A line cut off (the program was killed while writing it) must not swallow the next one.
    const bool cutLine = keepContent && !endsWithLineEnd(path);

    QString error;
    AppendResult written = AppendResult::Written;
    if (!appendMode) {
        written = appendText(path, cutLine ? CRLF + text : text, false, &error);
    } else if (cutLine) {
        written = appendText(path, QString(), true, &error); // the one line end, in either form
    } else {
        // Resumed with nothing to add: the file only has to take the lines to come.
        QFile f(path);
        if (!OpenOwnerOnly(f, QIODevice::ReadWrite | QIODevice::Append)) {
            error = f.errorString();
            written = AppendResult::Failed;
        }
    }
    if (written != AppendResult::Written) {
        logStartFailed(error);
        co_return false;
    }

    m_files.filelog = true;
    m_stamps.restart();
    m_files.LogStartTime = m_services.clock.now();
    m_files.LogStartMs = m_services.clock.elapsedMs();
    m_window.setBusy(false);

    if (!appendMode && !m_files.AutoGenEnable)
        m_window.runPollingCycle();
    co_return true;
}

bool LogFiles::endsWithLineEnd(const QString &path) const
{
    QFile f;
    if (!OpenRegularFile(f, path))
        return true; // nothing there to cut
    const qint64 size = f.size();
    if (size == 0)
        return true;
    char first = 0;
    if (!f.getChar(&first))
        return true;
    const bool enciphered = first == LogCipher::Marker;
    if (enciphered && size == 1)
        return true;
    if (!f.seek(size - 1))
        return true;
    QByteArray last = f.read(1);
    if (last.size() != 1)
        return true;
    if (enciphered)
        m_cipher.apply(last, size - 1);
    return last.at(0) == '\n';
}

namespace {

struct AppendOutcome {
    AppendResult result = AppendResult::Failed;
    QString error;
    long long sizeBefore = 0;
};

// Appends `text` to the log at `path` in the file's own form, whole or not at all; synced when
// `sync` (else the caller syncs). Touches no window: the writer's thread runs it too.
AppendOutcome appendToLog(const LogCipher &cipher, const QString &path, const QString &text, bool lineEndAlways,
                          bool encipherNew, bool sync)
{
    AppendOutcome out;
    if (path.isEmpty())
        return out;
    const auto fail = [&](const QFileDevice &f) {
        out.error = f.errorString();
        return out;
    };

    // Opened, written in one call and closed for every line: a crash or a power cut leaves every
    // earlier line whole and at most this one cut.
    QFile f(path);
    const bool made = !QFileInfo::exists(path);
    if (!OpenOwnerOnly(f, QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered)) {
        if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
            out.result = AppendResult::PathLost;
        return fail(f);
    }
    const qint64 size = f.size();
    out.sizeBefore = size;
    bool enciphered = encipherNew;
    if (size > 0) {
        char first = 0;
        if (!f.seek(0) || !f.getChar(&first))
            return fail(f);
        enciphered = first == LogCipher::Marker;
    }

    QByteArray bytes;
    if (enciphered) {
        QByteArray data = text.toLatin1();
        if (lineEndAlways)
            data.append("\r\n");
        if (data.isEmpty()) {
            out.result = AppendResult::Written;
            return out;
        }
        // Data byte j sits at file position j + 1, so the first new byte is data byte `size`.
        const qint64 firstPos = size == 0 ? 1 : size;
        cipher.apply(data, firstPos);
        if (size == 0)
            bytes.append(LogCipher::Marker);
        bytes.append(data);
    } else {
        bytes = text.toLatin1();
        bytes.append("\r\n");
    }
    if (!AppendWhole(f.handle(), bytes, size, &out.error))
        return out;
    if (sync && !SyncToDevice(f, &out.error)) {
        // What the device did not take is no line: nothing of it may stay for the next to join.
        if (!f.resize(size))
            out.error += QStringLiteral("; ") + f.errorString();
        return out;
    }
    f.close();
    if (f.error() != QFileDevice::NoError)
        return fail(f);
    if (made)
        SyncFolderOf(path);
    out.result = AppendResult::Written;
    return out;
}

} // namespace

// Lives on the writer's thread, but for the data not taken, which the owner's thread adds to
// when the writer cannot take a line at all.
struct LogFiles::Writer {
    using Report = std::function<void(AppendResult, const QString &cause)>;
    struct Missed {
        QString path;
        double from = 0, to = 0;
    };
    struct Line {
        double time;
        Report report;
    };
    struct Pending {
        long long sizeBefore = 0;
        std::vector<Line> lines;
        std::optional<Missed> recorded; // the data not taken that the first of them carries
    };

    explicit Writer(const LogCipher &c) : cipher(c) {}

    void miss(const QString &path, double from, double to)
    {
        const std::lock_guard lock(missedLock);
        if (!missed || missed->path != path)
            missed = Missed{path, from, to};
        else
            missed = Missed{path, std::min(missed->from, from), std::max(missed->to, to)};
    }

    // The record of data not taken that goes before a line of `time`: only a line taken after them.
    std::optional<Missed> takeMissed(const QString &path, double time)
    {
        const std::lock_guard lock(missedLock);
        if (!missed || missed->path != path || time <= missed->from)
            return std::nullopt;
        return std::exchange(missed, std::nullopt);
    }

    void line(DurableQueue::Pass *pass, const QString &path, const QString &text, double time, bool encipherNew,
              Report report)
    {
        const std::optional<Missed> carried = takeMissed(path, time);
        const QString record = carried ? DataNotTakenRecord(carried->from, text) : QString();
        const AppendOutcome out = appendToLog(cipher, path, record + text, true, encipherNew, pass == nullptr);
        if (out.result != AppendResult::Written) {
            if (carried)
                miss(path, carried->from, carried->to);
            miss(path, time, time);
            report(out.result, out.error);
            return;
        }
        if (!pass) {
            report(out.result, QString());
            return;
        }
        auto [it, first] = pending.try_emplace(path);
        if (first) {
            it->second.sizeBefore = out.sizeBefore;
            pass->finally(QStringLiteral("log:") + path, [this, path] { settle(path); });
        }
        if (carried && !it->second.recorded)
            it->second.recorded = carried;
        it->second.lines.push_back({time, std::move(report)});
    }

    // One sync for the lines a pass wrote to `path`; they are reported written only after it.
    void settle(const QString &path)
    {
        auto node = pending.extract(path);
        if (node.empty())
            return;
        Pending &p = node.mapped();
        QFile f(path);
        QString error;
        bool ok = OpenOwnerOnly(f, QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered);
        if (!ok)
            error = f.errorString();
        ok = ok && SyncToDevice(f, &error);
        if (!ok) {
            // Lines the device did not take are no lines: none of them stays to be joined.
            if (f.isOpen())
                (void)f.resize(p.sizeBefore);
            if (p.recorded)
                miss(path, p.recorded->from, p.recorded->to);
            for (const Line &l : p.lines)
                miss(path, l.time, l.time);
        }
        f.close();
        for (Line &l : p.lines)
            l.report(ok ? AppendResult::Written : AppendResult::Failed, error);
    }

    const LogCipher &cipher;
    std::mutex missedLock;
    std::optional<Missed> missed;
    std::map<QString, Pending> pending;
};

LogFiles::~LogFiles() { flushWrites(); }

void LogFiles::flushWrites() const
{
    if (m_writes)
        m_writes->flush();
}

void LogFiles::flushWritesTo(const QString &path) const
{
    // Another file (the next one of a roll-over) need not wait for the disk to take the last.
    if (path == m_queuedPath)
        flushWrites();
}

QString DataLineNotice(const QString &path, const QString &cause)
{
    return QStringLiteral("Data could not be written to %1: %2.").arg(path, cause.isEmpty() ? QStringLiteral("the file could not be opened") : cause);
}

AppendResult LogFiles::appendText(const QString &path, const QString &text, bool lineEndAlways, QString *error)
{
    flushWritesTo(path); // after every line handed to the writer, never among them
    const AppendOutcome out = appendToLog(m_cipher, path, text, lineEndAlways, m_files.FileEncryption, true);
    if (out.result == AppendResult::Written)
        m_window.setLogIcon(LogIcon::Logging);
    else if (out.result == AppendResult::PathLost)
        m_window.setLogIcon(LogIcon::PathLost);
    if (error)
        *error = out.error;
    return out.result;
}

AppendResult LogFiles::LPrint(const QString &LPrintFileName, const QString &LString)
{
    return appendText(LPrintFileName, LString, false);
}

AppendResult LogFiles::AppendLogRecord(double time)
{
    m_dataLineError.clear();
    if (!m_files.filelog)
        return AppendResult::Failed;
    flushWrites();
    const RecordStamps::Line line = stamped(time, BuildLogValues(m_state.poll, m_state.values));
    if (line.text.isEmpty())
        return AppendResult::Written; // this moment and these values are the last line already
    AppendResult result = AppendResult::Failed;
    m_writer->line(nullptr, m_files.FileName, line.text, line.time(), m_files.FileEncryption,
                   [&](AppendResult r, const QString &cause) {
                       result = r;
                       m_dataLineError = cause;
                   });
    if (result == AppendResult::Written)
        m_window.setLogIcon(LogIcon::Logging);
    else if (result == AppendResult::PathLost)
        m_window.setLogIcon(LogIcon::PathLost);
    return result;
}

RecordStamps::Line LogFiles::stamped(double time, const QString &values)
{
    const RecordStamps::Line line = m_stamps.lineFor(time, values);
    if (!line.text.isEmpty()) {
        m_stamps.written(line);
        // A line that read nothing says itself that data were not taken.
        m_gapWritten = values == BuildMissingValues(m_state.poll);
    }
    return line;
}

void LogFiles::DataNotTakenFrom(double from)
{
    if (!m_files.filelog || m_gapWritten)
        return;
    // A record the disk refuses is carried by the writer in front of the next line it takes.
    const RecordStamps::Line line = stamped(from, BuildMissingValues(m_state.poll));
    if (!line.text.isEmpty())
        post(line, nullptr, [](AppendResult, const QString &) {});
}

void LogFiles::AppendLogRecord(double time, QObject *context, DataLineReport report)
{
    if (!m_files.filelog)
        return;
    const RecordStamps::Line line = stamped(time, BuildLogValues(m_state.poll, m_state.values));
    if (line.text.isEmpty()) {
        report(AppendResult::Written, QString()); // this moment and these values are the last line already
        return;
    }
    post(line, context, std::move(report));
}

void LogFiles::post(const RecordStamps::Line &line, QObject *context, DataLineReport report)
{
    const QString path = m_files.FileName;
    const auto told = [this, path, report](AppendResult r, const QString &cause) {
        if (r == AppendResult::Written)
            m_window.setLogIcon(LogIcon::Logging);
        else if (r == AppendResult::PathLost)
            m_window.setLogIcon(LogIcon::PathLost);
        report(r, r == AppendResult::Written ? QString() : DataLineNotice(path, cause));
    };
    const QString text = line.text;
    const double time = line.time();
    if (!m_writes) {
        m_writer->line(nullptr, path, text, time, m_files.FileEncryption, told);
        return;
    }
    // The report comes back to this thread; it is dropped with `context`.
    const QPointer<QObject> back(context);
    auto deliver = [back, told](AppendResult r, const QString &cause) {
        if (back)
            QMetaObject::invokeMethod(back.data(), [told, r, cause] { told(r, cause); }, Qt::QueuedConnection);
    };
    Writer *writer = m_writer.get();
    const bool encipherNew = m_files.FileEncryption;
    m_queuedPath = path;
    const bool taken = m_writes->tryPost([writer, path, text, time, encipherNew, deliver](DurableQueue::Pass &pass) {
        writer->line(&pass, path, text, time, encipherNew, deliver);
    });
    if (!taken) {
        // The disk has not kept up for as long as the queue holds: this sample is data not taken.
        m_writer->miss(path, time, time);
        told(AppendResult::Failed, QStringLiteral("the disk does not keep up"));
    }
}

QString LogFiles::GetLogHeader() const { return kv::GetLogHeader(m_state.poll, m_state.values); }

namespace {

bool isHexWord(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("^[0-9A-Fa-f]{1,4}$"));
    return re.match(s).hasMatch();
}

} // namespace

void LogFiles::GetLogLabel(QString &temp) { temp = completedNow(readLogLabel(Door::Bridge)); }

namespace {

// One reply of the label: text made safe for the file, or "" unanswered.
QCoro::Task<QString> labelReply(CommandChannel &channel, const LinkState &ls, Door door, QString query)
{
    const Sent s = co_await through(channel, ls, door, query + QLatin1Char('\r'));
    co_return s.answered ? SafeLabelText(s.value) : QString();
}

// A fixed-point word read with "?MM": its value with two decimals, or "".
QCoro::Task<QString> labelFixed(CommandChannel &channel, const LinkState &ls, Door door, QString query)
{
    const Sent s = co_await through(channel, ls, door, query + QLatin1Char('\r'));
    co_return s.answered && isHexWord(s.value) ? HexToFixed2(s.value) : QString();
}

const QString LabelSlash = QStringLiteral(" / ");

// The parts of a line, each read in its own exchange, in the order the line reads.
QCoro::Task<QString> labelReplies(CommandChannel &channel, const LinkState &ls, Door door, QStringList queries,
                                  bool fixed)
{
    QStringList parts;
    for (const QString &q : queries) {
        QString part;
        if (fixed)
            part = co_await labelFixed(channel, ls, door, q);
        else
            part = co_await labelReply(channel, ls, door, q);
        parts << part;
    }
    co_return parts.join(LabelSlash);
}

// A fixed-point panel word, or "".
QCoro::Task<QString> labelWord(PanelAccess &panel, Door door, QString address)
{
    const QString hex = co_await panel.readPanel(door, address, 2);
    co_return hex.size() == 4 && isHexWord(hex) ? HexToFixed2(hex) : QString();
}

} // namespace

// The label's lines after the status word, in order: the unit's replies to commands parted by
// '|', as they come or as fixed-point words; a panel word; or a bit of the status word.
enum class LabelRead { Replies, FixedReplies, FixedWord, StatusBit };
struct LabelLine {
    const char *label;
    LabelRead read;
    const char *what = nullptr;
    uint bit = 0;
    const char *set = nullptr;
    const char *clear = nullptr;
    bool slowDamperOnly = false;
};
static const LabelLine LabelLines[] = {
    {"air sp: ", LabelRead::Replies, "?AS"},
    {"air pid: ", LabelRead::Replies, "?AH|?AR|?AD"},
    {"Man. Adj.: ", LabelRead::Replies, "?MA", 0, nullptr, nullptr, true},
    {"wat sp: ", LabelRead::Replies, "?WS"},
    {"wat pid: ", LabelRead::Replies, "?WH|?WR|?WD"},
    {"rh sp: ", LabelRead::Replies, "?RS"},
    {"rh pid: ", LabelRead::Replies, "?RH|?RR|?RD"},
    {"aux sp: ", LabelRead::Replies, "?XS"},
    {"aux pid: ", LabelRead::Replies, "?XH|?XR|?XD"},
    {"aux ctrl: ", LabelRead::StatusBit, nullptr, 0x2000, "manual", "auto"},
    {"asp limits: ", LabelRead::FixedReplies, "?MM B69C|?MM B69A"},
    {"wsp limits: ", LabelRead::FixedReplies, "?MM B6A0|?MM B69E"},
    {"rsp limits: ", LabelRead::FixedReplies, "?MM B6A4|?MM B6A2"},
    {"casc. wsp limits: ", LabelRead::FixedReplies, "?MM B696|?MM B698"},
    {"fast wsp: ", LabelRead::StatusBit, nullptr, 0x4000, "disabled", "enabled"},
    {"coil protection: ", LabelRead::StatusBit, nullptr, 0x1000, "off", "on"},
    {"HC2 fault: ", LabelRead::StatusBit, nullptr, 0x0400, "enabled", "disabled"},
    {"temp offset: ", LabelRead::FixedReplies, "?MM B608"},
    {"asp-wsp min diff: ", LabelRead::FixedWord, "B60A"},
};

QCoro::Task<QString> LogFiles::readLogLabel(Door door)
{
    // The label is read between two cycles: one under way ends first, whole, rather than stand
    // around these reads and end with a later moment's values.
    m_channel.betweenCycles();
    // No polling cycle between these exchanges: the label is one moment, and through the bridge a
    // cycle would be refused by the busy link and leave holes.
    PollingOff polling(m_services.timer1);
    const std::weak_ptr<bool> alive = m_alive;
    const bool fahrenheit = m_window.fahrenheitChecked();
    CommandChannel &channel = m_channel;
    const LinkState &ls = m_state.link;
    PanelAccess &panel = m_panel;

    co_await panel.identifyUnit(door);
    if (alive.expired())
        co_return QString();
    polling.holdAgain(); // identification switches polling back on when it ends
    m_channel.betweenCycles(); // a cycle begun below its notice
    const UnitIdentity &u = m_state.unit;
    QStringList lines;
    lines << QStringLiteral("Unit SN: ") + SafeLabelText(u.UnitSN);
    const QString panelVersion = co_await panel.readPanel(door, QStringLiteral("B62E"), 4);
    if (alive.expired())
        co_return QString();
    lines << QStringLiteral("Tavik FV# ") + SafeLabelText(HexToText(panelVersion));
    lines << QStringLiteral("ORX FV# ") + SafeLabelText(u.BoardVersion);
    if (!u.BoardSN.isEmpty())
        lines << QStringLiteral("HC2 SN:") + SafeLabelText(u.BoardSN);
    lines << (fahrenheit ? QStringLiteral("Units: F") : QStringLiteral("Units: C"));
    lines << QStringLiteral("Kelm Vantrel version %1.%2.%3").arg(AppVersionMajor).arg(AppVersionMinor).arg(AppVersionPatch);
    lines << SafeLabelText(u.ControlMode);

    // A status word that did not come back whole says nothing about its bits.
    const QString status = co_await panel.readPanel(door, QStringLiteral("000E"), 2);
    if (alive.expired())
        co_return QString();
    const bool statusRead = status.size() == 4 && isHexWord(status);
    if (statusRead)
        m_state.StatusWord = status;
    const uint statusBits = statusRead ? status.toUInt(nullptr, 16) : 0;

    // Each read into a local first, then the line: one exchange after another, in the line's order.
    for (const LabelLine &l : LabelLines) {
        if (l.slowDamperOnly && u.ControlMode != QLatin1String("Slow Damper Mode"))
            continue;
        QString v;
        if (l.read == LabelRead::StatusBit) {
            if (statusRead)
                v = QString::fromLatin1(statusBits & l.bit ? l.set : l.clear);
        } else if (l.read == LabelRead::FixedWord) {
            v = co_await labelWord(panel, door, QString::fromLatin1(l.what));
        } else {
            const QStringList commands = QString::fromLatin1(l.what).split(QLatin1Char('|'));
            v = co_await labelReplies(channel, ls, door, commands, l.read == LabelRead::FixedReplies);
        }
        lines << QString::fromLatin1(l.label) + v;
    }
    const QString lowSp = co_await labelWord(panel, door, QStringLiteral("B62A"));
    const QString lowDb = co_await labelWord(panel, door, QStringLiteral("B62C"));
    lines << QStringLiteral("low temp sp/db: ") + lowSp + LabelSlash + lowDb;
    if (alive.expired())
        co_return QString();

    co_return BuildLogLabel(m_services.clock.now(), lines);
}

} // namespace kv
