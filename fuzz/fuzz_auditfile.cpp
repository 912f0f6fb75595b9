// An audit-trail file the operator opens: whatever the file holds, reading it either fails with
// a reason or delivers rows that the list, the export and the printout can show, and that the
// list can read again one by one where the reading found them; what it gives is bounded by the
// file's size.
#include "security/auditviewer.h"
#include "fuzzinput.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace kv;
    static int argc = 1;
    static char name[] = "fuzz_auditfile";
    static char *argv[] = {name, nullptr};
    // The SQL driver is a plug-in, found through the application.
    static QCoreApplication app(argc, argv);
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("opened.atdb"));
    {
        QFile::remove(path);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
            abort();
    }
    const auto fieldBytes = [](const AuditRow &r) {
        return qint64(r.LogDate.size() + r.LogUser.size() + r.logSN.size() + r.LogEntry.size());
    };
    QStringList records;
    QVector<qint64> where;
    QString error;
    qint64 bytes = 0;
    const bool ok = ReadAuditRows(path, [&](const AuditRow &r) {
        bytes += fieldBytes(r);
        records << FormatAuditRow(r, r.LogUser.size() < 9) << FormatAuditExportRow(r);
        if (where.size() < 200)
            where << r.rowid;
        return records.size() < 20000;
    }, &error);
    KV_FUZZ_CHECK(ok == error.isEmpty());
    // No stored part of the file (a default, a collation, ...) makes it read back larger than a
    // few times its size, nor one record larger than the file.
    KV_FUZZ_CHECK(bytes <= AuditReadLimits::byteBound(qint64(size)));
    {
        AuditRowReader again(path);
        for (const qint64 rowid : where) {
            AuditRow r;
            KV_FUZZ_CHECK(!again.row(rowid, r) || r.rowid == rowid);
            KV_FUZZ_CHECK(fieldBytes(r) <= 4 * std::max<qint64>(qint64(size), 4096));
        }
    }
    const QVector<AuditPrintLine> printed = AuditPrintBody(records, QStringLiteral("Audit Trail"));
    KV_FUZZ_CHECK(printed.size() >= records.size());
    return 0;
}
