// A memory backup file chosen for a restore: either every line reads as an address and a value
// (or an error mark), or the whole file is refused with the line at fault; nothing in between.
#include "fuzzinput.h"
#include "memorybackup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace kv;
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size));
    QString problem;
    const auto rows = conf::ParseBackup(text, &problem);
    if (!rows) {
        KV_FUZZ_CHECK(!problem.isEmpty());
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
    return 0;
}
