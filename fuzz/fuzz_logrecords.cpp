// A log file's text as every reader of logs meets it: the record reader, the field and header
// readers, the end time, and the older-format conversion. The first byte chooses the number of
// value columns; the whole input is the text.
#include "fuzzinput.h"
#include "logging/logformat.h"
#include "logging/logrecords.h"
#include "logging/oldformat.h"

#include <QDateTime>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace kv;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromLatin1(bytes);
    const int pvCount = size > 0 ? data[0] % PollSlots : 0;

    double filex = 0;
    RecordValueArray values{};
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    for (;;) {
        const double before = filex;
        const double t = ReadNextRecord(bytes, filex, values, pvCount);
        if (t <= 0) {
            KV_FUZZ_CHECK(filex == double(bytes.size()));
            break;
        }
        KV_FUZZ_CHECK(filex > before); // else a reader loops for ever
        for (QLatin1StringView v : values) {
            KV_FUZZ_CHECK(v.isEmpty() || (v.data() >= begin && v.data() + v.size() <= end));
            RecordNumber(v);
        }
    }

    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
    const QString firstLine = text.left(lineEnd < 0 ? text.size() : lineEnd);
    for (int n = 0; n <= pvCount + 1; ++n)
        GetDataFromString(firstLine, n);
    QStringList names;
    if (!GetHMIPVList(bytes, names))
        KV_FUZZ_CHECK(names.isEmpty());
    LastDatedLineTime(bytes);
    ReadLogDate(QStringView(text).left(12));
    ReadLogDate(QLatin1StringView(bytes).left(12));

    if (IsOldFormatText(bytes)) {
        const QDateTime now(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
        ConvertOldFormatText(bytes, QStringLiteral("/data/old run.txt"), now);
    }
    ReadOldDateTime(firstLine);

    const QString safe = SafeLogValue(firstLine);
    KV_FUZZ_CHECK(safe == QLatin1String("--.--") || !safe.contains(QLatin1Char(' ')));
    const QString label = SafeLabelText(text);
    KV_FUZZ_CHECK(!label.contains(QLatin1Char('*')));
    return 0;
}
