// A memory backup file chosen for a restore, on the panel's page and on the board's: either every
// line reads as an address and a value (or an error mark) and the restore may write each one, or
// the whole file is refused with a reason; nothing in between.
#include "fuzzinput.h"
#include "configuration/memorybackup.h"

#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace kv;
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size));
    QString problem;
    const auto rows = conf::ParseBackup(text, &problem);
    if (!rows) {
        KV_FUZZ_CHECK(!problem.isEmpty());
        for (const bool panel : {true, false})
            KV_FUZZ_CHECK(!conf::ParseRestoreFile(text, panel, nullptr));
        return 0;
    }
    KV_FUZZ_CHECK(rows->size() <= text.count(QLatin1Char('\n')) + 1);
    for (const conf::BackupLine &b : *rows) {
        KV_FUZZ_CHECK(b.address.size() == 4);
        KV_FUZZ_CHECK(b.value.isEmpty() || b.value.size() == 4);
        KV_FUZZ_CHECK(!(b.error && !b.value.isEmpty()));
        const QString row = b.address + QStringLiteral(" = ") + (b.error ? QStringLiteral("Error") : b.value);
        KV_FUZZ_CHECK(!conf::DisplayRow(row).isEmpty());
    }

    for (const bool panel : {true, false}) {
        QString why;
        const auto restore = conf::ParseRestoreFile(text, panel, &why);
        KV_FUZZ_CHECK(restore.has_value() == why.isEmpty());
        if (!restore)
            continue;
        QSet<QString> seen;
        bool anyValue = false;
        for (const conf::BackupLine &b : *restore) {
            KV_FUZZ_CHECK(conf::InRestoreRange(b.address, panel));
            KV_FUZZ_CHECK(!seen.contains(b.address));
            seen.insert(b.address);
            anyValue = anyValue || !b.value.isEmpty();
        }
        KV_FUZZ_CHECK(anyValue);
    }
    return 0;
}
