#include "link/accesscodes.h"
#include "link/conversions.h"

#include <QVarLengthArray>
#include <algorithm>

namespace kv {

namespace {

constexpr char DC1 = 0x11;
// A terminal that lost track (noise, a reply that never ends) still never holds more than this.
constexpr qsizetype HeldLimit = 4096;
constexpr size_t SentLimit = 256;

// Before the mnemonic: whitespace, a control character or one outside ASCII. Which of them the
// panel skips is not known, so the mask takes them all as blanks.
bool isBlank(QChar c) { return c.unicode() <= 0x20 || c.unicode() >= 0x7F; }

// One way the panel may take a memory command: what it reaches, and where a written value stands.
struct Access {
    bool write = false;
    int first = 0;
    int last = 0;
    qsizetype valueStart = -1; // -1: no value
    qsizetype valueEnd = -1;
};

// The ways the panel may take one command (a text without CR or LF): none when it is no memory
// command; two when the address may also be its first four digits only.
QVarLengthArray<Access, 2> accessesOf(QStringView s)
{
    QVarLengthArray<Access, 2> out;
    const qsizetype n = s.size();
    qsizetype i = 0;
    const auto skipBlanks = [&](qsizetype &k) {
        while (k < n && isBlank(s[k]))
            ++k;
    };
    skipBlanks(i);
    if (i >= n || (s[i] != QLatin1Char('?') && s[i] != QLatin1Char('=')))
        return out;
    const bool write = s[i] == QLatin1Char('=');
    ++i;
    skipBlanks(i);
    if (i + 1 >= n || s[i].toUpper() != QLatin1Char('M') || s[i + 1].toUpper() != QLatin1Char('M'))
        return out;
    i += 2;
    // After the mnemonic every character that is no hex digit separates, whatever it is.
    const auto skipSeparators = [&](qsizetype &k) {
        while (k < n && HexDigitValue(s[k]) < 0)
            ++k;
    };
    skipSeparators(i);
    qsizetype run = i;
    while (run < n && HexDigitValue(s[run]) >= 0)
        ++run;
    if (run == i)
        return out;
    qsizetype end = n;
    while (end > run && isBlank(s[end - 1]))
        --end;

    const auto add = [&](qsizetype addressEnd) {
        qsizetype d = i;
        while (d < addressEnd - 1 && s[d] == QLatin1Char('0'))
            ++d; // leading zeros
        if (addressEnd - d > 4)
            return;
        int addr = 0;
        for (qsizetype k = d; k < addressEnd; ++k)
            addr = addr * 16 + HexDigitValue(s[k]);
        qsizetype v = addressEnd;
        skipSeparators(v);
        Access a;
        a.write = write;
        if (v < end) {
            a.valueStart = v;
            a.valueEnd = end;
        }
        int digits = 0;
        for (qsizetype k = v; k < end; ++k)
            digits += isBlank(s[k]) ? 0 : 1; // whatever stands there may be taken as a digit
        const bool bytes = IsPanelByteAddress(addr);
        int span = bytes ? 2 : 1; // a read answers two bytes, or one word
        if (write)
            span = std::max(1, bytes ? (digits + 1) / 2 : (digits + 3) / 4);
        a.first = addr;
        a.last = addr + span - 1;
        out.push_back(a);
    };
    add(run);
    if (run - i > 4)
        add(i + 4);
    return out;
}

template <class F>
void forEachCommand(QStringView text, F &&f)
{
    qsizetype start = 0;
    for (qsizetype k = 0; k <= text.size(); ++k) {
        if (k == text.size() || text[k] == QLatin1Char('\r') || text[k] == QLatin1Char('\n')) {
            f(start, text.sliced(start, k - start));
            start = k + 1;
        }
    }
}

bool commandTouches(QStringView one)
{
    for (const Access &a : accessesOf(one))
        if (SpansAccessCode(a.first, a.last))
            return true;
    return false;
}

} // namespace

bool IsAccessCodeAddress(int addr)
{
    return (addr >= 0x2066 && addr <= 0x2069) || (addr >= 0xB60E && addr <= 0xB611);
}

bool IsPanelByteAddress(int addr) { return addr < 0x1000 || addr >= 0xB600; }

bool SpansAccessCode(int first, int last)
{
    for (int a = std::max(first, 0); a <= last && a <= 0xFFFF; ++a)
        if (IsAccessCodeAddress(a))
            return true;
    return false;
}

bool TouchesAccessCodes(QStringView cmd)
{
    bool touches = false;
    forEachCommand(cmd, [&](qsizetype, QStringView one) { touches = touches || commandTouches(one); });
    return touches;
}

QString MaskedCommandText(const QString &cmd)
{
    QString out;
    qsizetype copied = 0;
    forEachCommand(cmd, [&](qsizetype at, QStringView one) {
        qsizetype from = -1, to = -1;
        for (const Access &a : accessesOf(one)) {
            if (!a.write || a.valueStart < 0 || !SpansAccessCode(a.first, a.last))
                continue;
            if (from < 0 || a.valueStart < from) {
                from = a.valueStart;
                to = a.valueEnd;
            }
        }
        if (from < 0)
            return;
        out += QStringView(cmd).sliced(copied, at + from - copied);
        out += MaskedValue;
        copied = at + to;
    });
    if (copied == 0)
        return cmd;
    out += QStringView(cmd).sliced(copied);
    return out;
}

bool ShowsAccessCode(QByteArrayView unitText)
{
    qsizetype start = 0;
    for (qsizetype k = 0; k <= unitText.size(); ++k) {
        if (k == unitText.size() || unitText[k] == '\r' || unitText[k] == '\n') {
            if (k > start && commandTouches(QString::fromLatin1(unitText.sliced(start, k - start))))
                return true;
            start = k + 1;
        }
    }
    return false;
}

QString MaskedExchangeText(const QString &cmd, const QByteArray &raw)
{
    return TouchesAccessCodes(cmd) || ShowsAccessCode(raw) ? MaskedValue : QString::fromLatin1(raw);
}

// ---- RawReplyMask ------------------------------------------------------------------------------

QByteArray RawReplyMask::maskedReply() { return MaskedValue.toLatin1() + "\r\n" + DC1; }

void RawReplyMask::commandSent(const QString &line)
{
    QString l = line;
    while (l.endsWith(QLatin1Char('\r')) || l.endsWith(QLatin1Char('\n')))
        l.chop(1);
    m_sent.push_back({l, TouchesAccessCodes(l)});
    // Commands nobody answered: the oldest unmasked ones go first.
    while (m_sent.size() > SentLimit) {
        const auto plain = std::find_if(m_sent.begin(), m_sent.end(), [](const Sent &s) { return !s.masked; });
        m_sent.erase(plain != m_sent.end() ? plain : m_sent.begin());
    }
}

bool RawReplyMask::anyMaskedWaiting() const
{
    return std::any_of(m_sent.begin(), m_sent.end(), [](const Sent &s) { return s.masked; });
}

QByteArray RawReplyMask::decide()
{
    QByteArrayView echo(m_reply);
    while (!echo.isEmpty() && echo.front() == '\n')
        echo = echo.sliced(1);
    const qsizetype cr = echo.indexOf('\r');
    if (cr >= 0)
        echo = echo.first(cr);
    const QString echoText = QString::fromLatin1(echo);
    const auto asked = std::find_if(m_sent.begin(), m_sent.end(), [&](const Sent &s) { return s.line == echoText; });
    bool masked = false;
    if (asked != m_sent.end()) {
        masked = asked->masked;
        m_sent.erase(m_sent.begin(), asked + 1); // the earlier ones went unanswered
    } else {
        masked = anyMaskedWaiting();
        if (!m_sent.empty())
            m_sent.pop_front();
    }
    return masked || ShowsAccessCode(m_reply) ? maskedReply() : m_held;
}

bool RawReplyMask::mayShowNow() const { return !anyMaskedWaiting() && !ShowsAccessCode(m_reply); }

QByteArray RawReplyMask::shown(const QByteArray &arrived)
{
    QByteArray out;
    QByteArrayView rest(arrived);
    while (!rest.isEmpty()) {
        const qsizetype end = rest.indexOf(DC1);
        const QByteArrayView part = end < 0 ? rest : rest.first(end + 1);
        m_reply += part;
        m_held += part;
        rest = rest.sliced(part.size());
        if (end >= 0) {
            out += decide();
            m_reply.clear();
            m_held.clear();
        }
    }
    // What came of a reply so far may show before its end, unless it may be secret: the secret
    // part of an answer never stands before an echo that gives it away.
    if (!m_held.isEmpty() && mayShowNow())
        out += std::exchange(m_held, {});
    if (m_reply.size() > HeldLimit) {
        out += quiet();
        m_reply.clear();
    }
    return out;
}

QByteArray RawReplyMask::quiet()
{
    if (m_held.isEmpty())
        return {};
    const bool show = mayShowNow();
    const QByteArray piece = std::exchange(m_held, {});
    // Its DC1 may still come; the command it answers stays waiting.
    return show ? piece : maskedReply();
}

void RawReplyMask::reset()
{
    m_sent.clear();
    m_reply.clear();
    m_held.clear();
}

} // namespace kv
