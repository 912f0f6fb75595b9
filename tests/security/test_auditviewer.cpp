#include "security/auditlogwindow.h"
#include "security/auditprint.h"
#include "link/audittrail.h"
#include "security/auditviewer.h"
#include "nullhooks.h"
#include "platform/paths.h"
#include "securityrig.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPrinter>
#include <QSqlDatabase>
#include <QSqlQuery>
#include "pdftext.h"
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

struct AuditFixture : ::testing::Test {
    SecurityRig rig;
    AuditTrailActions actions{rig.session, rig.sv, rig.audit};
    QString file;

    void SetUp() override
    {
        rig.user.AuditFile = QStringLiteral("3160527.atdb");
        file = actions.currentFile();
        ASSERT_TRUE(AuditTrail::createEmptyFile(file, nullptr));
    }
    void addRows(const QList<QStringList> &rows)
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
            db.setDatabaseName(file);
            ASSERT_TRUE(db.open());
            db.transaction();
            QSqlQuery q(db);
            for (const QStringList &r : rows) {
                q.prepare(QStringLiteral("INSERT INTO users (LogDate, LogUser, logSN, LogEntry) VALUES (?, ?, ?, ?)"));
                for (const QString &v : r)
                    q.addBindValue(v);
                ASSERT_TRUE(q.exec());
            }
            db.commit();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    }
};

TEST_F(AuditFixture, RowsComeInDateOrderAndMissingFilesAreNotMade)
{
    addRows({{"2026-03-02T10:00:00", "bob", "3160527", "second"}, {"2026-03-01T09:30:05", "al", "3160527", "first"}});
    QStringList entries;
    ASSERT_TRUE(ReadAuditRows(file, [&](const AuditRow &r) {
        entries << r.LogEntry;
        return true;
    }));
    EXPECT_EQ(entries, (QStringList{"first", "second"}));

    const QString missing = rig.env.path(QStringLiteral("data/none.atdb"));
    QString error;
    EXPECT_FALSE(ReadAuditRows(missing, [](const AuditRow &) { return true; }, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(missing));
}

TEST(AuditRowText, ListAndExportForms)
{
    const AuditRow shortUser{"2026-03-01T09:30:05", "al", "3160527", "Login successful."};
    const AuditRow longUser{"2026-03-01T09:30:05", "longname", "3160527", "x"};
    EXPECT_EQ(FormatAuditRow(shortUser, true), "03/01/2026 09:30:05\tal\t\t3160527\t\tLogin successful.");
    EXPECT_EQ(FormatAuditRow(shortUser, false), "03/01/2026 09:30:05\tal\t3160527\t\tLogin successful.");
    EXPECT_EQ(FormatAuditExportRow(shortUser), "03/01/26 09:30:05\tal\t\t3160527\t\tLogin successful.");
    EXPECT_EQ(FormatAuditExportRow(longUser), "03/01/26 09:30:05\tlongname\t3160527\t\tx"); // 8 characters: one tab
}

// A stored field (an older file, or one written by anything else) can neither end an exported
// line nor start a column: its separators come out escaped.
TEST(AuditRowText, FieldsCannotForgeLinesOrColumns)
{
    const AuditRow forged{"2026-03-01T09:30:05", "al\tx", "A\r\nB=C;", "Air SP: 1-->2\r\n03/01/26 09:30:06\tadmin\t\tforged\\"};
    const QString line = FormatAuditExportRow(forged);
    EXPECT_FALSE(line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')));
    EXPECT_EQ(line.count(QLatin1Char('\t')), 5); // the row's own separators only
    EXPECT_EQ(line, "03/01/26 09:30:05\tal\\tx\t\tA\\r\\nB=C;\t\tAir SP: 1-->2\\r\\n03/01/26 09:30:06\\tadmin\\t\\tforged\\\\");
    EXPECT_FALSE(FormatAuditRow(forged, true).contains(QLatin1Char('\n')));
    EXPECT_EQ(EscapeAuditField(QStringLiteral("a\x01" "b")), QStringLiteral("a\\x01b"));
}

TEST(AuditPrint, SeventyNineRecordsFillTheFirstPage)
{
    QStringList records;
    for (int i = 0; i < 79; ++i)
        records << QString::number(i);
    auto body = AuditPrintBody(records, QStringLiteral("T"));
    ASSERT_EQ(body.size(), 81);
    EXPECT_TRUE(body[79].newPage);
    EXPECT_EQ(body[79].text, "T - Page 2");
    EXPECT_TRUE(body[80].text.isEmpty());
    for (int i = 0; i < 82; ++i)
        records << QString::number(i);
    body = AuditPrintBody(records, QStringLiteral("T"));
    EXPECT_EQ(body.last().text, QString());
    EXPECT_EQ(body[body.size() - 2].text, "T - Page 3");
}

TEST_F(AuditFixture, ExportWritesTheCurrentFileAndRecordsThePath)
{
    addRows({{"2026-03-01T09:30:05", "al", "3160527", "first"}});
    const QString existing = rig.env.path(QStringLiteral("taken.txt"));
    ASSERT_TRUE(writeAll(existing, "old"));
    QString longPath = rig.env.path(QStringLiteral("export"));
    while (longPath.size() < 84)
        longPath += QStringLiteral("x");
    longPath += QStringLiteral(".txt");

    rig.dialogs.queueFileName(existing);
    rig.dialogs.queueAnswer(Msg::No); // not replaced: the dialog again
    rig.dialogs.queueFileName(longPath);
    EXPECT_EQ(actions.ExportAuditTrail(), longPath);

    EXPECT_EQ(readAll(existing), "old");
    EXPECT_EQ(rig.audit.texts(), (QStringList{"AT Log exported: " + existing, "AT Log exported: ~" + longPath.right(82)}));
    EXPECT_EQ(rig.audit.texts()[1].size(), 100);
    EXPECT_EQ(readAll(longPath), "Log Date\t\tUser\t\tSN\t\tLog Entry\r\n03/01/26 09:30:05\tal\t\t3160527\t\tfirst\r\n");
    const auto ask = rig.dialogs.messages().at(0);
    EXPECT_EQ(ask.prompt, existing + " already exists.\rWould you like to replace it?");
    EXPECT_EQ(ask.title, "Save Settings");
}

TEST_F(AuditFixture, ExportThatCannotBeMadeIsToldOnce)
{
    addRows({{"2026-03-01T09:30:05", "al", "3160527", "first"}});
    const QString folder = rig.env.path(QStringLiteral("a folder.txt"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The path chosen is a folder: nothing can be written there.
    rig.dialogs.queueFileName(folder);
    rig.dialogs.queueAnswer(Msg::Yes);
    EXPECT_TRUE(actions.ExportAuditTrail().isEmpty());
    ASSERT_EQ(rig.dialogs.messages().size(), 2u);
    EXPECT_TRUE(rig.dialogs.messages()[1].prompt.contains(folder)) << rig.dialogs.messages()[1].prompt.toStdString();

    // An audit file that cannot be read exports nothing, and says so.
    rig.dialogs.clear();
    ASSERT_TRUE(QFile::remove(file));
    rig.dialogs.queueFileName(rig.env.path(QStringLiteral("third.txt")));
    EXPECT_TRUE(actions.ExportAuditTrail().isEmpty());
    EXPECT_EQ(rig.dialogs.messages().size(), 1u);
    EXPECT_FALSE(QFile::exists(rig.env.path(QStringLiteral("third.txt"))));
}

TEST_F(AuditFixture, OpenRefusesTheUserDatabase)
{
    rig.dialogs.queueFileName(rig.user.DataPath + QStringLiteral("/DATA1.sqlite"));
    EXPECT_TRUE(actions.chooseFileToOpen().isEmpty());
    EXPECT_EQ(rig.prompts(), QStringList{"'data1.sqlite' is not a valid audit trail log file."});
    rig.dialogs.queueFileName(file);
    EXPECT_EQ(actions.chooseFileToOpen(), file);
}

TEST_F(AuditFixture, RegenerationChoices)
{
    actions.chooseRegeneration(1, false); // selected by code: no entry
    EXPECT_TRUE(rig.audit.entries.empty());
    EXPECT_EQ(rig.settings.get(QStringLiteral("ATRegen")), "1");
    actions.chooseRegeneration(0, true);
    EXPECT_EQ(rig.audit.texts(), QStringList{"'AT log files never regenerated' selected."});
    EXPECT_EQ(rig.user.AuditFile, "ATLog.atdb");
    EXPECT_EQ(rig.user.ATRegen, 0);
    actions.createNewLog();
    EXPECT_EQ(rig.audit.texts().last(), "Manual AT Log generation selected.");
    EXPECT_EQ(rig.audit.created, 1);
}

TEST_F(AuditFixture, ViewerListsHeadingThenRowsAndSelectsTheEnd)
{
    AuditLogWindow w(actions, {});
    w.refresh();
    EXPECT_EQ(w.windowTitle(), file + " - Audit Trail Log");
    ASSERT_EQ(w.lstATLog()->count(), 1);
    EXPECT_EQ(w.lstATLog()->item(0)->text(), AuditListHeading);
    EXPECT_EQ(w.lstATLog()->currentRow(), 0);

    QList<QStringList> rows;
    for (int i = 0; i < 450; ++i)
        rows << QStringList{QStringLiteral("2026-03-01T09:%1:00").arg(i % 60, 2, 10, QLatin1Char('0')), "al", "1", "e"};
    addRows(rows);
    int pumps = 0;
    AuditLogWindow counted(actions, {[&pumps] { ++pumps; }, {}});
    counted.refresh();
    EXPECT_EQ(counted.lstATLog()->count(), 451);
    EXPECT_EQ(counted.lstATLog()->currentRow(), 450);
    EXPECT_EQ(pumps, 2);
}

TEST_F(AuditFixture, OpeningTheWindowAgainReadsTheCurrentFileAgain)
{
    AuditLogWindow w(actions, {});
    w.show();
    QApplication::processEvents();
    EXPECT_EQ(w.lstATLog()->count(), 1);
    w.close();
    addRows({{"2026-03-01T09:30:05", "al", "3160527", "later"}});
    w.show();
    QApplication::processEvents();
    EXPECT_EQ(w.lstATLog()->count(), 2);
}

TEST_F(AuditFixture, PrintGoesToTheChosenPrinterAndIsRecorded)
{
    QList<QStringList> rows;
    for (int i = 0; i < 100; ++i)
        rows << QStringList{QStringLiteral("2026-03-01T10:%1:17").arg(i % 60, 2, 10, QLatin1Char('0')), "al", "1",
                            QStringLiteral("entry %1").arg(i)};
    addRows(rows);
    rig.user.CurrentUser = QStringLiteral("al");
    const QString pdf = rig.env.path(QStringLiteral("print.pdf"));
    AuditPrintHooks h;
    bool choose = false;
    h.choosePrinter = [&choose] { return choose; };
    h.makePrinter = [&pdf] {
        auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(pdf);
        return p;
    };
    h = nullHooks(std::move(h));
    EXPECT_FALSE(PrintAuditTrail(rig.user, rig.sv, rig.audit, file, h)); // the choice cancelled
    EXPECT_TRUE(rig.audit.entries.empty());

    choose = true;
    rig.dialogs.queueAnswer(Msg::Cancel);
    EXPECT_FALSE(PrintAuditTrail(rig.user, rig.sv, rig.audit, file, h));
    EXPECT_TRUE(rig.dialogs.messages().back().prompt.startsWith("Printing to "));
    EXPECT_FALSE(QFile::exists(pdf));

    EXPECT_TRUE(PrintAuditTrail(rig.user, rig.sv, rig.audit, file, h));
    EXPECT_EQ(rig.audit.texts(), QStringList{"Audit trail log sent to printer."});
    // Read back: the title, the header and the records, each with its seconds.
    const QString printed = pdfText(pdf);
    EXPECT_TRUE(printed.contains(QStringLiteral("Printed by al"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("Log Entry"))) << printed.toStdString();
    for (int i : {0, 37, 99}) {
        EXPECT_TRUE(printed.contains(QStringLiteral("entry %1").arg(i))) << i;
        EXPECT_TRUE(printed.contains(QStringLiteral("10:%1:17").arg(i % 60, 2, 10, QLatin1Char('0')))) << i;
    }
}

} // namespace
