/*
 * Turns a MailMessage into one SMTP transfer, run on a private libcurl multi handle so that
 * another thread can stop it at once. send() checks the texts, fixes the attachment's bytes in a
 * FileSnapshot, sets up the easy handle and drives it in a loop until it finishes, is cancelled or
 * is overdue. MailCancel and SocketGuard are shared between threads, each behind its own mutex:
 * cancel() sets a flag, wakes the loop's wait and shuts the socket down. The order of the locals
 * in send() matters, since libcurl holds raw pointers to the attachment reader and the socket
 * guard.
 */
#include "platform/smtpmailer.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>
#include <curl/curl.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

// curl_global_init() must come before the first easy handle; call_once makes concurrent first
// sends wait until one of them has done it.
void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// An address is later put between < and > and joined to others with commas, so these characters,
// quotes, spaces and control characters are refused rather than escaped. Callers trim first, as a
// space at either end would be refused too.
bool isAddressText(const QString &a)
{
    if (a.isEmpty() || a.size() > 320)
        return false;
    for (QChar c : a)
        if (c.unicode() < 0x21 || c.unicode() == 0x7F || c == QLatin1Char('<') || c == QLatin1Char('>')
            || c == QLatin1Char('"') || c == QLatin1Char(','))
            return false;
    return true;
}

// Apart from localhost, only a literal loopback IP address counts. No lookup is made, so another
// name that resolves to this machine is treated as remote.
bool isLoopbackHost(const QString &url)
{
    const QString host = QUrl(url).host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress a;
    return a.setAddress(host) && a.isLoopback();
}

// Frees what a send allocated, on every way out.
struct CurlSend {
    CURL *curl = curl_easy_init();
    curl_slist *rcpt = nullptr;
    curl_slist *headers = nullptr;
    curl_mime *mime = nullptr;
    ~CurlSend()
    {
        if (mime)
            curl_mime_free(mime);
        // A null list is accepted here, so a send that ends before its lists are built needs no
        // check.
        curl_slist_free_all(headers);
        curl_slist_free_all(rcpt);
        if (curl)
            curl_easy_cleanup(curl);
    }
};

// The C locale keeps the day and month names English whatever the system's language. The sign is
// split off before dividing: an offset of -210 minutes gives '-', 3 and 30, so "-0330".
QByteArray rfc2822Now()
{
    const QDateTime now = QDateTime::currentDateTime();
    const int off = now.offsetFromUtc() / 60;
    return QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")).toLatin1()
           + QString::asprintf("%c%02d%02d", off < 0 ? '-' : '+', std::abs(off) / 60, std::abs(off) % 60).toLatin1();
}

} // namespace

QString MailServerUrl(const QString &server)
{
    QString s = server.trimmed();
    QString scheme = QStringLiteral("smtp://");
    if (s.startsWith(QLatin1String("smtps://"), Qt::CaseInsensitive)) {
        scheme = QStringLiteral("smtps://");
        s = s.mid(8);
    } else if (s.startsWith(QLatin1String("smtp://"), Qt::CaseInsensitive)) {
        s = s.mid(7);
    }
    if (s.endsWith(QLatin1Char('/')))
        s.chop(1);
    static const QRegularExpression hostPort(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.\\-]*[A-Za-z0-9])?(:[0-9]{1,5})?$"));
    if (!hostPort.match(s).hasMatch())
        return {};
    return scheme + s;
}

// Control characters go first, so the ASCII test sees only what will be sent. Plain text is
// returned as it stands; a single character beyond 0x7E makes the whole value one encoded word, so
// "é" becomes "=?UTF-8?B?w6k=?=".
QByteArray MailHeaderText(const QString &text)
{
    QString clean;
    clean.reserve(text.size());
    for (QChar c : text)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            clean += c;
    bool ascii = true;
    for (QChar c : clean)
        if (c.unicode() > 0x7E)
            ascii = false;
    if (ascii)
        return clean.toLatin1();
    return "=?UTF-8?B?" + clean.toUtf8().toBase64() + "?=";
}

// Reports the first failure only, in the order server, sender, recipients. The texts are tested
// trimmed, which is also how send() puts them into the transfer.
QString MailMessageProblem(const MailMessage &m)
{
    if (MailServerUrl(m.server).isEmpty())
        return QStringLiteral("The SMTP server name is not valid.");
    if (!isAddressText(m.fromAddress.trimmed()))
        return QStringLiteral("The sender e-mail address is not valid.");
    if (m.recipients.isEmpty())
        return QStringLiteral("No recipient.");
    for (const QString &r : m.recipients)
        if (!isAddressText(r.trimmed()))
            return QStringLiteral("The recipient address is not valid: ") + r.trimmed();
    return {};
}

// The size is read from the descriptor already opened, not from the path, so both belong to the
// same file even if the path is replaced in between. Folders and devices are turned away because
// their size is no byte count to rely on.
std::shared_ptr<const FileSnapshot> FileSnapshot::take(const QString &path, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error)
            *error = fd < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("not a file");
        if (fd >= 0)
            ::close(fd);
        return nullptr;
    }
    return std::shared_ptr<const FileSnapshot>(new FileSnapshot(fd, st.st_size));
}

FileSnapshot::~FileSnapshot()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// The range is first cut to the recorded size: with size 100, offset 90 and max 50 ask for 10
// bytes, and offset 100 gives 0. pread() leaves the descriptor's own position alone, so readers in
// several threads do not disturb each other. Short reads are continued until the range is full.
qint64 FileSnapshot::readAt(qint64 offset, char *buffer, qint64 max) const
{
    const qint64 want = std::min(max, m_size - offset);
    qint64 got = 0;
    while (got < want) {
        const ssize_t n = ::pread(m_fd, buffer + got, size_t(want - got), off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0) // shortened since it was taken: what it had then is gone
            return -1;
        got += n;
    }
    return got;
}

// The waker runs with the mutex held, so it must not call back into this object. The flag is never
// reset: a MailCancel once used stops later sends as well.
void MailCancel::cancel()
{
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    if (m_waker)
        m_waker();
}

bool MailCancel::cancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

// A cancel() that came before the waker was registered is made up for here, so it is not lost.
// Because of the lock, once an empty waker has been set the old one is no longer running and what
// it captured may go.
void MailCancel::setWaker(std::function<void()> waker)
{
    std::lock_guard lock(m_mutex);
    m_waker = std::move(waker);
    if (m_cancelled && m_waker)
        m_waker();
}

namespace {

// The position belongs to one send, so several sends can share one snapshot.
struct AttachmentReader {
    std::shared_ptr<const FileSnapshot> file;
    qint64 offset = 0;
};

// Returning 0 tells libcurl the data has ended, so a read error must become an abort; otherwise a
// cut attachment would pass for a complete one.
size_t readAttachment(char *buffer, size_t size, size_t items, void *arg)
{
    auto *r = static_cast<AttachmentReader *>(arg);
    const qint64 n = r->file->readAt(r->offset, buffer, qint64(size * items));
    if (n < 0)
        return CURL_READFUNC_ABORT;
    r->offset += n;
    return size_t(n);
}

// Lets libcurl go back when it has to send the data again. An offset equal to the size is allowed
// and makes the next read return 0.
int seekAttachment(void *arg, curl_off_t offset, int origin)
{
    auto *r = static_cast<AttachmentReader *>(arg);
    if (origin != SEEK_SET || offset < 0 || offset > r->file->size())
        return CURL_SEEKFUNC_CANTSEEK;
    r->offset = offset;
    return CURL_SEEKFUNC_OK;
}

// The connection's socket, so that a send given up can cut it from another thread: libcurl
// would otherwise say QUIT to a stalled server and wait for its answer.
struct SocketGuard {
    std::mutex mutex;
    curl_socket_t fd = CURL_SOCKET_BAD;
    // shutdown() ends the traffic but keeps the descriptor open, so closing it stays with
    // closeSocket() and libcurl never holds a number that was closed behind its back.
    void cut()
    {
        std::lock_guard lock(mutex);
        if (fd != CURL_SOCKET_BAD)
            ::shutdown(fd, SHUT_RDWR);
    }
};

// libcurl calls this for a new socket before connecting it. When it tries several addresses, the
// latest socket is the one remembered.
int noteSocket(void *arg, curl_socket_t fd, curlsocktype)
{
    auto *g = static_cast<SocketGuard *>(arg);
    std::lock_guard lock(g->mutex);
    g->fd = fd;
    return CURL_SOCKOPT_OK;
}

int closeSocket(void *arg, curl_socket_t fd)
{
    auto *g = static_cast<SocketGuard *>(arg);
    std::lock_guard lock(g->mutex); // no cut() on a number the system hands out again
    // Closing an earlier attempt must not forget the current one: with 8 noted after 7, closing 7
    // leaves 8 in place.
    if (g->fd == fd)
        g->fd = CURL_SOCKET_BAD;
    return ::close(fd);
}

// The easy handle driven by a multi handle of its own, so that a wait can be woken at once.
struct MultiRun {
    CURLM *multi;
    CURL *easy;
    MailCancel &cancel;
    MultiRun(CURL *e, MailCancel &c, SocketGuard &socket) : multi(curl_multi_init()), easy(e), cancel(c)
    {
        if (multi) {
            curl_multi_add_handle(multi, easy);
            CURLM *m = multi;
            SocketGuard *g = &socket;
            // Registered last, because a cancel() already given runs the waker at once and needs
            // the multi handle ready. curl_multi_wakeup() is the multi call that may come from
            // another thread.
            cancel.setWaker([m, g] {
                curl_multi_wakeup(m);
                g->cut();
            });
        }
    }
    ~MultiRun()
    {
        // The waker goes first: it holds pointers to the multi handle and the socket guard, and
        // setWaker() waits for a cancel() still running it.
        cancel.setWaker({});
        if (multi) {
            curl_multi_remove_handle(multi, easy);
            curl_multi_cleanup(multi);
        }
    }
};

} // namespace

MailResult CurlMailTransport::send(const MailMessage &m, const MailLimits &limits, MailCancel &cancel)
{
    // Must precede all use of the texts, which go into the SMTP commands and headers below without
    // a further check.
    const QString problem = MailMessageProblem(m);
    if (!problem.isEmpty())
        return {false, problem};
    // A snapshot supplied by the caller wins over opening the path now. The reader is declared
    // before the curl handle, so it is still there when the MIME part pointing to it is freed.
    AttachmentReader attached{m.attachmentData, 0};
    if (!m.attachment.isEmpty() && !attached.file) {
        QString why;
        attached.file = FileSnapshot::take(m.attachment, &why);
        if (!attached.file)
            return {false, QStringLiteral("The attachment cannot be read: ") + m.attachment};
    }

    // Must come before CurlSend, whose initializer already creates the easy handle.
    initCurlOnce();
    SocketGuard socket; // outlives the handle, which may close the socket as it goes
    CurlSend s;
    if (!s.curl)
        return {false, QStringLiteral("The mail library could not be started.")};
    char errbuf[CURL_ERROR_SIZE] = {0};
    CURL *c = s.curl;
    curl_easy_setopt(c, CURLOPT_SOCKOPTFUNCTION, noteSocket);
    curl_easy_setopt(c, CURLOPT_SOCKOPTDATA, &socket);
    curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, closeSocket);
    curl_easy_setopt(c, CURLOPT_CLOSESOCKETDATA, &socket);
    const QByteArray url = MailServerUrl(m.server).toUtf8();
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // libcurl reads 0 as its default or as no limit, so zero and negative settings are raised to
    // one second.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(std::max(1, limits.connectSeconds)));
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(std::max(1, limits.responseSeconds)));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, long(std::max(1, limits.totalSeconds)));
    // A connection per mail: nothing of one mail's dialogue is left for the next.
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);

    const bool auth = !m.username.isEmpty();
    // A password never crosses the network in the clear: with credentials the link must be
    // encrypted (STARTTLS or smtps), except to this machine itself.
    const bool mustEncrypt = auth && !isLoopbackHost(QString::fromUtf8(url));
    // CURLUSESSL_ALL fails the transfer when the server offers no encryption; CURLUSESSL_TRY goes
    // on without it.
    curl_easy_setopt(c, CURLOPT_USE_SSL, long(mustEncrypt ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    const QByteArray user = m.username.toUtf8();
    QByteArray pass = m.password.toUtf8();
    if (auth) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, pass.constData());
    }

    const QByteArray from = "<" + m.fromAddress.trimmed().toUtf8() + ">";
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    QList<QByteArray> rcptTexts;
    for (const QString &r : m.recipients)
        rcptTexts << "<" + r.trimmed().toUtf8() + ">";
    // curl_slist_append() copies the text; the list itself must last until the transfer is over,
    // which CurlSend sees to.
    for (const QByteArray &r : rcptTexts)
        s.rcpt = curl_slist_append(s.rcpt, r.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, s.rcpt);

    QList<QByteArray> hdr;
    // The name is written between quotes, and a quote inside it would end it early.
    const QByteArray fromName = MailHeaderText(m.fromName).replace('"', "");
    hdr << (fromName.isEmpty() ? "From: " + from : "From: \"" + fromName + "\" " + from);
    QByteArray to = "To: ";
    for (int i = 0; i < rcptTexts.size(); ++i)
        to += (i ? ", " : "") + rcptTexts[i];
    hdr << to;
    hdr << "Subject: " + MailHeaderText(m.subject);
    hdr << "Date: " + rfc2822Now();
    for (const QByteArray &h : hdr)
        s.headers = curl_slist_append(s.headers, h.constData());
    // With a MIME body, libcurl takes the mail's own headers from this option and writes them
    // ahead of the parts.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, s.headers);

    s.mime = curl_mime_init(c);
    curl_mimepart *part = curl_mime_addpart(s.mime);
    const QByteArray body = m.body.toUtf8();
    curl_mime_data(part, body.constData(), size_t(body.size()));
    curl_mime_type(part, "text/plain; charset=utf-8");
    curl_mime_encoder(part, "8bit");
    QByteArray attachName;
    if (attached.file) {
        attachName = MailHeaderText(QFileInfo(m.attachment).fileName()).replace('"', "");
        part = curl_mime_addpart(s.mime);
        // The length comes from the snapshot, so it matches what readAttachment() delivers even if
        // the file grows meanwhile.
        curl_mime_data_cb(part, curl_off_t(attached.file->size()), readAttachment, seekAttachment, nullptr, &attached);
        curl_mime_filename(part, attachName.constData());
        curl_mime_encoder(part, "base64");
        curl_mime_type(part, "application/octet-stream");
    }
    curl_easy_setopt(c, CURLOPT_MIMEPOST, s.mime);

    // libcurl keeps its own limits; this one only catches a send that slips past them.
    const qint64 hardLimitMs = (qint64(std::max(1, limits.totalSeconds)) + 5) * 1000;
    QElapsedTimer elapsed;
    elapsed.start();
    CURLcode rc = CURLE_OK;
    bool finished = false, stopped = false, overdue = false;
    {
        // The inner block ends the run before CurlSend cleans up the easy handle, which must have
        // left the multi handle by then.
        MultiRun run(c, cancel, socket);
        if (!run.multi)
            return {false, QStringLiteral("The mail library could not be started.")};
        for (;;) {
            int running = 0;
            if (curl_multi_perform(run.multi, &running) != CURLM_OK) {
                rc = CURLE_FAILED_INIT;
                break;
            }
            int left = 0;
            // The result is collected before cancellation is looked at, so a mail the server has
            // just accepted is reported as sent even if cancel() came at the same moment.
            while (CURLMsg *msg = curl_multi_info_read(run.multi, &left))
                if (msg->msg == CURLMSG_DONE) {
                    rc = msg->data.result;
                    finished = true;
                }
            if (finished || running == 0)
                break;
            if (cancel.cancelled()) {
                stopped = true;
                break;
            }
            if (elapsed.elapsed() > hardLimitMs) {
                overdue = true;
                break;
            }
            // Returns early on socket activity or a wakeup; the 500 ms bound makes sure the hard
            // limit is looked at again on a silent connection.
            curl_multi_poll(run.multi, nullptr, 0, 500, nullptr);
        }
        // Done inside the block, ahead of the MultiRun destructor, so that removing the handle
        // finds a dead socket. This also covers a socket opened after the waker ran.
        if (stopped || overdue)
            socket.cut();
    }
    pass.fill('\0');
    if (stopped)
        return {false, QStringLiteral("The mail was given up before the server had accepted it."), true};
    if (overdue)
        return {false, QStringLiteral("The mail server did not finish within ") + QString::number(limits.totalSeconds)
                           + QStringLiteral(" seconds.")};
    // Both conditions are needed: rc starts as CURLE_OK, so it means success only once a result
    // has been received.
    if (finished && rc == CURLE_OK)
        return {true, {}};
    QString why = QString::fromUtf8(curl_easy_strerror(rc));
    const QString detail = QString::fromUtf8(errbuf).trimmed();
    if (!detail.isEmpty() && detail != why)
        why += QStringLiteral(": ") + detail;
    // The server's reply may be part of the detail and could repeat the password. An empty one is
    // left out, since replacing empty text would put the mask between all the characters.
    if (!m.password.isEmpty())
        why.replace(m.password, QStringLiteral("********"));
    return {false, why};
}

} // namespace kv
