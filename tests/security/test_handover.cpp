/*
 * Exercises passing a logged-in user from one process to another: PrepareHandover writes a file
 * and returns a one-line text, and TakeHandover turns that line back into the user's name. The
 * line is passed by the test as it would travel between processes, so each case can change it or
 * the file in between. Other tests cover dropping an unused hand-over and reading the line from a
 * pipe.
 */
#include "security/handover.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace kv;
using namespace kv::test;

namespace {

QString handoverFile(const QString &dataPath, const QByteArray &line)
{
    // The text before the first space is the file's name inside the data folder; the token follows
    // it.
    return QDir(dataPath).filePath(QString::fromLatin1(line.left(line.indexOf(' '))));
}

TEST(Handover, OnlyAFreshOwnerOnlyFileWithTheSameTokenHandsAUserOver)
{
    struct Case {
        const char *name;
        std::function<QByteArray(const QString &dir, QByteArray line)> tamper;
        bool handsOver;
    };
    const Case cases[] = {
        {"as written", [](const QString &, QByteArray l) { return l; }, true},
        {"another token",
         [](const QString &, QByteArray l) {
             // The last character is left alone and the one before it swapped; an 'a' becomes 'b',
             // anything else 'a', so the token always differs.
             l[l.size() - 2] = l[l.size() - 2] == 'a' ? 'b' : 'a';
             return l;
         },
         false},
        {"readable by others",
         [](const QString &dir, QByteArray l) {
             ::chmod(QFile::encodeName(handoverFile(dir, l)).constData(), 0644);
             return l;
         },
         false},
        {"older than its lifetime",
         [](const QString &dir, QByteArray l) {
             QFile f(handoverFile(dir, l));
             f.open(QIODevice::ReadWrite);
             // Thirty seconds past the lifetime, so a slow run can't bring the file back inside
             // it.
             f.setFileTime(QDateTime::currentDateTime().addSecs(-HandoverLifetimeSeconds - 30),
                           QFileDevice::FileModificationTime);
             return l;
         },
         false},
        {"a link to the file",
         [](const QString &dir, QByteArray l) {
             const QString real = handoverFile(dir, l);
             const QString moved = dir + QStringLiteral("/elsewhere");
             QFile::rename(real, moved);
             // The original name still leads to the right content, so a refusal can come only from
             // its being a link.
             QFile::link(moved, real);
             return l;
         },
         false},
        {"a path out of the data folder",
         [](const QString &, QByteArray l) { return QByteArray("../") + l; }, false},
        {"nothing", [](const QString &, QByteArray) { return QByteArray(); }, false},
        {"a marker's worth", [](const QString &, QByteArray) { return QByteArray("1\n"); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new environment per case keeps one case's altered file away from the next.
        TestEnv env;
        const QString dir = env.path(QStringLiteral("data"));
        QDir().mkpath(dir);
        const QByteArray line = PrepareHandover(dir, QStringLiteral("anna"));
        ASSERT_FALSE(line.isEmpty());
        const QString file = handoverFile(dir, line);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_FALSE(line.contains("anna")); // the name travels in the file only

        const QByteArray given = c.tamper(dir, line);
        EXPECT_EQ(TakeHandover(dir, given), c.handsOver ? QStringLiteral("anna") : QString());
        // Used once: the same line never proves anything again.
        if (c.handsOver) {
            EXPECT_TRUE(TakeHandover(dir, line).isEmpty());
        }
    }
}

TEST(Handover, DiscardedHandOverLeavesNoFileAndReadsStopAtTheFirstLine)
{
    TestEnv env;
    const QString dir = env.path(QStringLiteral("data"));
    QDir().mkpath(dir);
    const QByteArray line = PrepareHandover(dir, QStringLiteral("anna"));
    DiscardHandover(dir, line);
    EXPECT_FALSE(QFile::exists(handoverFile(dir, line)));
    // A line break in the name is refused with an empty line.
    EXPECT_TRUE(PrepareHandover(dir, QStringLiteral("two\nlines")).isEmpty());

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "first\nsecond\n", 13), 13);
    // All 13 bytes are waiting and the write end is still open, so the reader must stop at the
    // line break without waiting for the end of input.
    EXPECT_EQ(ReadHandoverLine(fds[0], 1000), "first\n");
    ::close(fds[1]);
    ::close(fds[0]);
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[1]); // an input that ends at once
    EXPECT_TRUE(ReadHandoverLine(fds[0], 1000).isEmpty());
    ::close(fds[0]);
}

} // namespace
