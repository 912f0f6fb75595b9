#include "logging/logrecords.h"
#include "platform/datetime.h"
#include "logging/logformat.h"

#include <QDate>
#include <QLocale>
#include <algorithm>
#include <array>
#include <cmath>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kv {

namespace {

constexpr double LastDate = 2958465.999999; // 31 December 9999

// The character at i of either view of text, as its code.
char16_t codeAt(QStringView s, qsizetype i) { return s[i].unicode(); }
char16_t codeAt(QLatin1StringView s, qsizetype i) { return char16_t(uchar(s.data()[i])); }

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The positions of the first `fields` blanks of c[0, size) into ends; returns how many there
// were. Sixteen bytes a test: a test and branch per character cost a third of reading a log.
int findBlanks(const char *c, qsizetype size, int fields, qsizetype *ends)
{
    int found = 0;
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i blank = _mm_set1_epi8(' ');
    for (; i + 16 <= size && found < fields; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c + i));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, blank)));
        while (mask != 0 && found < fields) {
            ends[found++] = i + std::countr_zero(mask);
            mask &= mask - 1;
        }
    }
#endif
    for (; i < size && found < fields; ++i)
        if (c[i] == ' ')
            ends[found++] = i;
    return found;
}

template <typename View>
std::optional<double> parseDecimal(View s)
{
    double v;
    if (!RecordNumberInto(s, v))
        return std::nullopt;
    return v;
}

template <typename View>
View trimBlanks(View s)
{
    qsizetype a = 0, b = s.size();
    while (a < b && (codeAt(s, a) == u' ' || codeAt(s, a) == u'\t'))
        ++a;
    while (b > a && (codeAt(s, b - 1) == u' ' || codeAt(s, b - 1) == u'\t'))
        --b;
    return s.sliced(a, b - a);
}

template <typename View>
std::optional<double> readDateText(View s)
{
    if (s.isEmpty() || !isDigit(codeAt(s, 0)) || !(s.contains(u'/') || s.contains(u'-')))
        return std::nullopt;
    static const char *const formats[] = {"M/d/yyyy", "M/d/yy", "M/d/yyyy H:mm", "M/d/yy H:mm", "M/d/yy H:mm:ss",
                                          "yyyy-MM-dd", "yyyy-MM-dd H:mm"};
    const QString text = s.toString();
    for (const char *f : formats) {
        const QString fmt = QString::fromLatin1(f);
        QDateTime dt = QDateTime::fromString(text, fmt);
        if (!dt.isValid()) {
            const QDate d = QDate::fromString(text, fmt);
            if (!d.isValid())
                continue;
            dt = QDateTime(d, QTime(0, 0));
        }
        // Two-digit years count from 1930, as dates were always written.
        if (fmt.contains(QLatin1String("/yy")) && !fmt.contains(QLatin1String("yyyy")) && dt.date().year() < 1930)
            dt = dt.addYears(100);
        return toDateSerial(dt);
    }
    return std::nullopt;
}

// 0-based index of the next CR LF at or after `from`, or -1.
qsizetype findLineEnd(QByteArrayView text, qsizetype from)
{
    const qsizetype n = text.size();
    while (from < n) {
        const qsizetype cr = text.indexOf('\r', from);
        if (cr < 0 || cr + 1 >= n)
            return -1;
        if (text[cr + 1] == '\n')
            return cr;
        from = cr + 1;
    }
    return -1;
}

template <typename View>
std::optional<double> readLogDate(View text)
{
    const View s = trimBlanks(text);
    if (s.isEmpty())
        return std::nullopt;
    std::optional<double> v = parseDecimal(s);
    if (!v)
        v = readDateText(s);
    if (!v || !std::isfinite(*v) || *v > LastDate)
        return std::nullopt;
    return v;
}

} // namespace

std::optional<double> ReadLogDate(QStringView text) { return readLogDate(text); }
std::optional<double> ReadLogDate(QLatin1StringView text) { return readLogDate(text); }
namespace detail {
bool LongDecimalInto(const QString &text, double &out)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text, &ok);
    if (ok)
        out = v;
    return ok;
}
} // namespace detail

double ReadNextRecord(QByteArrayView bytes, double &filex, RecordValueArray &values, int filePVCount)
{
    const QLatin1StringView text(bytes);
    const qsizetype n = text.size();
    qsizetype pos = filex < 1 || !std::isfinite(filex) ? 0 : qsizetype(std::min<double>(filex, double(n) + 1)) - 1;
    for (;;) {
        const qsizetype eol = pos < n ? findLineEnd(bytes, pos) : -1;
        if (eol < 0) {
            filex = double(n);
            return 0;
        }
        const QLatin1StringView line = text.sliced(pos, eol - pos);
        const qsizetype next = eol + 2;
        const std::optional<double> t = ReadLogDate(line.first(std::min<qsizetype>(12, line.size())));
        if (!t || *t < FirstLogDate) {
            pos = next;
            continue;
        }
        // memchr: a QLatin1StringView's indexOf widens the line to UTF-16 first.
        const char *blankAt = static_cast<const char *>(std::memchr(line.data(), ' ', size_t(line.size())));
        const qsizetype blank = blankAt ? blankAt - line.data() : -1;
        const qsizetype recStart = blank < 0 ? eol : pos + blank + 1;
        const QLatin1StringView rec = text.sliced(recStart, eol - recStart);

        // One pass finds the field ends and any "*"; a data line is split only once it is known
        // to be no note (a note leaves the earlier fields as they were).
        const int fields = std::clamp(filePVCount, 0, PollSlots - 1) + 1;
        std::array<qsizetype, PollSlots> ends{};
        const char *c = rec.data();
        const qsizetype size = rec.size();
        const bool isNote = std::memchr(c, '*', size_t(size)) != nullptr;
        const int found = isNote ? 0 : findBlanks(c, size, fields, ends.data());
        if (!isNote) {
            qsizetype from = 0;
            for (int k = 0; k < fields; ++k) {
                if (k == found) {
                    values[size_t(k)] = rec.sliced(from);
                    break;
                }
                values[size_t(k)] = rec.sliced(from, ends[size_t(k)] - from);
                from = ends[size_t(k)] + 1;
            }
            filex = double(next + 1);
            return *t;
        }

        // A note record runs on to the first line whose last 10 characters hold its closing "*".
        qsizetype end = eol;
        qsizetype after = next;
        if (!rec.endsWith(QLatin1Char('*'))) {
            for (;;) {
                const qsizetype e = findLineEnd(bytes, after);
                if (e < 0) {
                    end = n;
                    after = n;
                    break;
                }
                const QLatin1StringView l = text.sliced(after, e - after);
                end = e + 2;
                after = e + 2;
                if (l.last(std::min<qsizetype>(10, l.size())).contains(QLatin1Char('*')))
                    break;
            }
        }
        QLatin1StringView note = text.sliced(recStart, end - recStart);
        qsizetype a = 0, b = note.size();
        while (a < b && note.data()[a] == ' ')
            ++a;
        while (b > a && note.data()[b - 1] == ' ')
            --b;
        note = note.sliced(a, b - a);
        if (note.endsWith(QLatin1String("\r\n")))
            note.chop(2);
        values[0] = note;
        filex = after >= n ? double(n) : double(after + 1);
        return *t;
    }
}

QString GetDataFromString(const QString &inString, int nData)
{
    if (nData < 0 || inString.contains(QLatin1Char('*')))
        return {};
    const QStringView s(inString);
    // A date-time of the older form ("7/16/2023 9:57:00 AM") holds blanks: its field ends at the
    // first blank after the "M".
    qsizetype firstEnd;
    const qsizetype m = s.indexOf(u'M');
    if (m >= 0)
        firstEnd = s.indexOf(u' ', m);
    else
        firstEnd = s.indexOf(u' ');
    if (firstEnd < 0)
        return nData == 0 ? inString : QString();
    if (nData == 0)
        return inString.left(firstEnd);
    qsizetype from = firstEnd + 1;
    for (int k = 1;; ++k) {
        const qsizetype b = s.indexOf(u' ', from);
        if (k == nData)
            return b < 0 ? inString.mid(from) : inString.mid(from, b - from);
        if (b < 0)
            return {};
        from = b + 1;
    }
}

bool GetHMIPVList(QByteArrayView inString, QStringList &out)
{
    const qsizetype lf = inString.indexOf('\n');
    if (lf < 0)
        return false;
    out = QString::fromLatin1(inString.first(lf + 1)).split(QLatin1Char(','));
    return true;
}

std::optional<double> LastDatedLineTime(QByteArrayView bytes)
{
    const QLatin1StringView text(bytes);
    // Only complete lines count: a last line without its line end may be cut.
    qsizetype end = text.lastIndexOf(QLatin1String("\r\n"));
    while (end >= 0) {
        const qsizetype prev = end >= 2 ? text.lastIndexOf(QLatin1String("\r\n"), end - 1) : -1;
        const qsizetype start = prev < 0 ? 0 : prev + 2;
        const QLatin1StringView line = text.sliced(start, end - start);
        // memchr: a QLatin1StringView's indexOf widens the line to UTF-16 first.
        const char *blankAt = static_cast<const char *>(std::memchr(line.data(), ' ', size_t(line.size())));
        const qsizetype blank = blankAt ? blankAt - line.data() : -1;
        if (blank > 0 && blank <= 40) {
            const std::optional<double> t = ReadLogDate(line.first(blank));
            if (t && *t >= FirstLogDate)
                return t;
        }
        end = prev;
    }
    return std::nullopt;
}

} // namespace kv
