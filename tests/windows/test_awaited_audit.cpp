// The audit trail viewer opened over a large audit trail while the program talks to a slow unit:
// the file is read a share at a time with the event loop at its top, so what runs meanwhile runs
// below no wait of the viewer's, and every entry is listed, the last one selected. Over TCP and a
// serial pseudo-terminal, at two unit latencies.
#include "auditfile.h"
#include "busylinkrig.h"
#include "waits.h"

#include "link/audittrail.h"
#include "link/formnames.h"
#include "link/menuitems.h"
#include "platform/eventpump.h"
#include "security/auditlogwindow.h"
#include "security/auditviewer.h"

#include <QAbstractItemModel>
#include <QListView>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace auditrows {

using Transport = BusyLinkRig::Transport;

struct AuditCase {
    Transport over;
    int latencyMs;
};
void PrintTo(const AuditCase &c, std::ostream *os)
{
    *os << (c.over == Transport::Tcp ? "Tcp " : "Serial ") << c.latencyMs << " ms";
}

constexpr int LargeTrail = 40000;

// Entries added to the audit file at `path` on a connection of the test's own, in one transaction.
[[nodiscard]] bool addEntries(const QString &path, int count)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("large-trail"));
        db.setDatabaseName(path);
        ok = db.open() && db.transaction();
        QSqlQuery q(db);
        ok = ok && q.prepare(QStringLiteral("INSERT INTO users (LogDate, LogUser, logSN, LogEntry) VALUES (?, ?, ?, ?)"));
        for (int i = 0; ok && i < count; ++i) {
            // Later than anything the program writes meanwhile: the last of them is listed last.
            q.addBindValue(QStringLiteral("2099-03-01T%1:%2:%3")
                               .arg(i / 3600 % 24, 2, 10, QLatin1Char('0'))
                               .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                               .arg(i % 60, 2, 10, QLatin1Char('0')));
            q.addBindValue(i % 3 ? QStringLiteral("al") : QStringLiteral("administrator"));
            q.addBindValue(QStringLiteral("3160527"));
            q.addBindValue(QStringLiteral("entry %1").arg(i));
            ok = q.exec();
        }
        ok = ok && db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("large-trail"));
    return ok;
}

class AuditViewerOverALargeTrail : public ::testing::TestWithParam<AuditCase> {};

TEST_P(AuditViewerOverALargeTrail, ReadsWithTheEventLoopAtItsTopAndListsEveryEntry)
{
    const AuditCase c = GetParam();
    BusyLinkRig rig;
    ASSERT_TRUE(rig.unitOn(c.over)) << rig.sim->error().toStdString();
    rig.store("TermDelay", c.latencyMs <= 300 ? "1" : "5");
    // Only what the test does talks once the first cycles are over: a wait seen below the viewer
    // is the viewer's.
    rig.store("sample", "600");
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.firstCyclesOver());
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("latency %1").arg(c.latencyMs)));
    Program &p = *rig.program;
    const QString path = p.core().audit().currentFilePath();
    const qsizetype before = AuditFileEntries(path).size();
    ASSERT_TRUE(addEntries(path, LargeTrail));
    const int entries = int(before) + LargeTrail;

    // A turn of the event loop, again and again: where it runs while the viewer reads, and whether a
    // wait was on the stack below it.
    EventPump &pump = p.services().pump;
    QPointer<AuditLogWindow> viewer;
    int turnsWhileReading = 0;
    int turnsInsideAWait = 0;
    QTimer turn;
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        if (!viewer)
            viewer = qobject_cast<AuditLogWindow *>(p.forms().form(form::AuditLog));
        const bool reading = viewer && viewer->windowTitle().endsWith(AuditViewerCaption)
                             && viewer->lstATLog()->model()->rowCount() == 1;
        if (!reading)
            return;
        ++turnsWhileReading;
        if (pump.depth() > 0)
            ++turnsInsideAWait;
    });
    turn.start();

    // Waited for as a person waits, the event loop at its top: no wait of the program's below.
    p.window().action(menu::cmdATLog)->trigger();
    ASSERT_TRUE(waitFor([&] { return viewer && viewer->lstATLog()->model()->rowCount() > LargeTrail; }, 120000))
        << "listed " << (viewer ? viewer->lstATLog()->model()->rowCount() - 1 : 0) << " of " << entries;
    turn.stop();
    const QAbstractItemModel *rows = viewer->lstATLog()->model();
    const int listed = rows->rowCount() - 1;

    EXPECT_GE(listed, entries);
    EXPECT_GT(turnsWhileReading, 1) << "the event loop did not turn while the file was read";
    EXPECT_EQ(turnsInsideAWait, 0) << "of " << turnsWhileReading << " turns while the file was read, these ran inside a wait";
    EXPECT_TRUE(rows->index(listed, 0).data().toString().endsWith(QStringLiteral("entry %1").arg(LargeTrail - 1)))
        << rows->index(listed, 0).data().toString().toStdString();
    EXPECT_EQ(viewer->lstATLog()->currentIndex().row(), listed);
    QPointer<QWidget> w = viewer.data();
    EXPECT_TRUE(rig.settle(w));
}

std::vector<AuditCase> auditCases()
{
    std::vector<AuditCase> out;
    for (Transport t : {Transport::Tcp, Transport::Serial})
        for (int l : {300, 1500})
            out.push_back({t, l});
    return out;
}

INSTANTIATE_TEST_SUITE_P(AuditRows, AuditViewerOverALargeTrail, ::testing::ValuesIn(auditCases()),
                         [](const ::testing::TestParamInfo<AuditCase> &info) {
                             return std::string(info.param.over == Transport::Tcp ? "Tcp" : "Serial") + "_at"
                                 + std::to_string(info.param.latencyMs) + "ms";
                         });

} // namespace auditrows
