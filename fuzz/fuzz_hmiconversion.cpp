// An HMI export converted into a log file. The first byte chooses the number of output columns
// (1..22), the next 22 the HMI column chosen for each (byte % 64 - 1, so -1 means none); the rest
// is the CSV text. A conversion either fails with a message or gives a label block, a header and
// one line per converted row, each with a value for every output column.
#include "fuzzinput.h"
#include "logging/tools/hmiconversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace kv;
    if (size < 1 + HmiOutputSlots)
        return 0;
    const int columns = 1 + data[0] % HmiOutputSlots;
    HmiSelection select{};
    for (int i = 0; i < HmiOutputSlots; ++i)
        select[size_t(i)] = data[1 + i] % 64 - 1;
    const QByteArrayView csv(reinterpret_cast<const char *>(data + 1 + HmiOutputSlots), qsizetype(size - 1 - HmiOutputSlots));
    QString error;
    const std::optional<QString> text = ConvertHmiText(csv, select, columns, error);
    KV_FUZZ_CHECK(text.has_value() == error.isEmpty());
    if (text) {
        KV_FUZZ_CHECK(text->endsWith(QLatin1String("\r\n")));
        const QStringList lines = text->split(QStringLiteral("\r\n"));
        qsizetype header = 0;
        while (header < lines.size() && !lines[header].startsWith(QLatin1String("Time         ")))
            ++header;
        KV_FUZZ_CHECK(header > 0 && header < lines.size());
        // A time stamp and one value for each output column, none of them empty.
        for (qsizetype i = header + 1; i < lines.size(); ++i) {
            if (lines[i].isEmpty())
                continue;
            const QStringList fields = lines[i].split(QLatin1Char(' '));
            KV_FUZZ_CHECK(fields.size() == columns + 1 && !fields.contains(QString()));
        }
    }

    const QString csvText = QString::fromLatin1(csv);
    const qsizetype lineEnd = csvText.indexOf(QLatin1Char('\n'));
    const QStringList fields = csvText.left(lineEnd < 0 ? csv.size() : lineEnd).split(QLatin1Char(','));
    for (int position = 0; position < fields.size() && position < 64; ++position) {
        const QString v = HmiLogValue(fields[position], position);
        KV_FUZZ_CHECK(!v.isEmpty());
    }
    HmiTimeStamp(fields.value(0), fields.value(1));
    KV_FUZZ_CHECK(HmiOutputPath(csvText.left(200)).endsWith(QLatin1String("txt")));
    return 0;
}
