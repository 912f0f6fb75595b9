#pragma once
// A printout read back: the text of every page of a PDF file, so a test can find what was
// printed (a blank page has none).
#include <QProcess>
#include <QString>

namespace kv::test {

// The text of `path` in reading order, pages separated by form feeds; empty when unreadable.
// pdftotext comes with poppler-utils (scripts/setup).
inline QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("<pdftotext failed: %1>").arg(QString::fromLocal8Bit(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Pages of the file (pdftotext ends every page with a form feed).
inline int pdfPages(const QString &path) { return int(pdfText(path).count(QLatin1Char('\f'))); }

} // namespace kv::test
