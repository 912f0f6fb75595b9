/*
 * Turns received commands into one-line text records and back, and writes them to a file. Escaping
 * keeps line breaks out of a record, and parsing splits at the first two spaces before it undoes
 * the escapes.
 */
#include "chamber-sim/transcript.h"

namespace kv::sim {

QByteArray escapeLine(const QByteArray &raw)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(raw.size());
    for (char ch : raw) {
        // Unsigned, so bytes from 0x80 up are escaped too and the shifted value stays within 0 to
        // 15 as an index.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c >= 0x7F) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        } else {
            out += ch;
        }
    }
    return out;
}

// Reverses escapeLine(). A backslash that starts no complete escape is copied as it stands.
QByteArray unescapeLine(const QByteArray &text)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            if (text[i + 1] == '\\') {
                out += '\\';
                ++i;
                continue;
            }
            // Both hex digits must be there: the last one sits at i + 3.
            if (text[i + 1] == 'x' && i + 3 < text.size()) {
                bool ok = false;
                const int v = text.mid(i + 2, 2).toInt(&ok, 16);
                if (ok) {
                    out += static_cast<char>(v);
                    i += 3;
                    continue;
                }
            }
        }
        out += text[i];
    }
    return out;
}

QByteArray formatTranscriptLine(const TranscriptEntry &e)
{
    return QByteArray::number(e.atMs) + ' ' + e.port.toLatin1() + ' ' + escapeLine(e.line);
}

bool parseTranscriptLine(const QByteArray &text, TranscriptEntry *out)
{
    QByteArray t = text;
    while (t.endsWith('\n') || t.endsWith('\r'))
        t.chop(1);
    const qsizetype a = t.indexOf(' ');
    // Rejects a missing space as well as a leading one.
    if (a <= 0)
        return false;
    // Later spaces belong to the command: "120 tcp A B" gives 120, "tcp" and "A B".
    const qsizetype b = t.indexOf(' ', a + 1);
    if (b < 0)
        return false;
    bool ok = false;
    const qint64 ms = t.left(a).toLongLong(&ok);
    if (!ok)
        return false;
    // Written only after every check has passed, so a failed parse leaves *out untouched.
    out->atMs = ms;
    out->port = QString::fromLatin1(t.mid(a + 1, b - a - 1));
    out->line = unescapeLine(t.mid(b + 1));
    return true;
}

bool TranscriptFile::open(const QString &path, QString *error)
{
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = QStringLiteral("cannot write transcript %1: %2").arg(path, m_file.errorString());
        return false;
    }
    return true;
}

void TranscriptFile::append(const TranscriptEntry &e)
{
    if (!m_file.isOpen())
        return;
    m_file.write(formatTranscriptLine(e) + '\n');
    m_file.flush();
}

} // namespace kv::sim
