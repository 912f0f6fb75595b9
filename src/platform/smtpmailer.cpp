#include "smtpmailer.h"

#include "eventpump.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>
#include <curl/curl.h>
#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>

namespace kv {

namespace {

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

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
        curl_slist_free_all(headers);
        curl_slist_free_all(rcpt);
        if (curl)
            curl_easy_cleanup(curl);
    }
};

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

MailResult CurlMailTransport::send(const MailMessage &m)
{
    const QString problem = MailMessageProblem(m);
    if (!problem.isEmpty())
        return {false, problem};
    if (!m.attachment.isEmpty() && !QFileInfo(m.attachment).isReadable())
        return {false, QStringLiteral("The attachment cannot be read: ") + m.attachment};

    initCurlOnce();
    CurlSend s;
    if (!s.curl)
        return {false, QStringLiteral("The mail library could not be started.")};
    char errbuf[CURL_ERROR_SIZE] = {0};
    CURL *c = s.curl;
    const QByteArray url = MailServerUrl(m.server).toUtf8();
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(connectTimeoutSeconds));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, long(totalTimeoutSeconds));

    const bool auth = !m.username.isEmpty();
    // A password never crosses the network in the clear: with credentials the link must be
    // encrypted (STARTTLS or smtps), except to this machine itself.
    const bool mustEncrypt = auth && !isLoopbackHost(QString::fromUtf8(url));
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
    for (const QByteArray &r : rcptTexts)
        s.rcpt = curl_slist_append(s.rcpt, r.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, s.rcpt);

    QList<QByteArray> hdr;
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
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, s.headers);

    s.mime = curl_mime_init(c);
    curl_mimepart *part = curl_mime_addpart(s.mime);
    const QByteArray body = m.body.toUtf8();
    curl_mime_data(part, body.constData(), size_t(body.size()));
    curl_mime_type(part, "text/plain; charset=utf-8");
    curl_mime_encoder(part, "8bit");
    QByteArray attachPath, attachName;
    if (!m.attachment.isEmpty()) {
        attachPath = QFile::encodeName(m.attachment);
        attachName = MailHeaderText(QFileInfo(m.attachment).fileName()).replace('"', "");
        part = curl_mime_addpart(s.mime);
        curl_mime_filedata(part, attachPath.constData());
        curl_mime_filename(part, attachName.constData());
        curl_mime_encoder(part, "base64");
        curl_mime_type(part, "application/octet-stream");
    }
    curl_easy_setopt(c, CURLOPT_MIMEPOST, s.mime);

    const CURLcode rc = curl_easy_perform(c);
    pass.fill('\0');
    if (rc == CURLE_OK)
        return {true, {}};
    QString why = QString::fromUtf8(curl_easy_strerror(rc));
    const QString detail = QString::fromUtf8(errbuf).trimmed();
    if (!detail.isEmpty() && detail != why)
        why += QStringLiteral(": ") + detail;
    if (!m.password.isEmpty())
        why.replace(m.password, QStringLiteral("********"));
    return {false, why};
}

MailResult SendMailPumping(MailTransport &transport, const MailMessage &message, EventPump &pump)
{
    std::future<MailResult> done = std::async(std::launch::async, [&transport, message] { return transport.send(message); });
    while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        pump.pumpOnce();
    return done.get();
}

} // namespace kv
