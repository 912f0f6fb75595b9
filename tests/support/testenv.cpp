/*
 * Redirects the settings, data and home variables of the test process to a temporary folder and
 * puts them back afterwards, and offers file helpers and an environment for starting the program.
 * The variables belong to the whole process, so overlapping TestEnv objects must be destroyed in
 * reverse order of creation.
 */
#include "testenv.h"
#include "platform/durablequeue.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace kv::test {

TestEnv::TestEnv()
{
    m_oldConfig = qgetenv("XDG_CONFIG_HOME");
    m_oldData = qgetenv("XDG_DATA_HOME");
    m_oldHome = qgetenv("HOME");
    QDir().mkpath(path(QStringLiteral("config")));
    QDir().mkpath(path(QStringLiteral("data")));
    QDir().mkpath(path(QStringLiteral("home/Documents")));
    qputenv("XDG_CONFIG_HOME", path(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", path(QStringLiteral("data")).toLocal8Bit());
    qputenv("HOME", path(QStringLiteral("home")).toLocal8Bit());
}

TestEnv::~TestEnv()
{
    // A null value means the variable was not set before, so it is removed again rather than left
    // as an empty string.
    auto restore = [](const char *name, const QByteArray &v) {
        if (v.isNull())
            qunsetenv(name);
        else
            qputenv(name, v);
    };
    restore("XDG_CONFIG_HOME", m_oldConfig);
    restore("XDG_DATA_HOME", m_oldData);
    restore("HOME", m_oldHome);
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray readAll(const QString &path)
{
    // What the program handed its writer thread is stored (or failed) before the test looks.
    DurableQueue::flushAll();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Replaces the old content; the folder must already exist. A short write counts as failure.
bool writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(data) == data.size();
}

QProcessEnvironment VantrelEnvironment(const QString &user, const QString &password)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KELM_NET_DISCOVERY"), QStringLiteral("off"));
    env.insert(QStringLiteral("KELM_SERIAL_PORTS"), QStringLiteral("folder"));
    // Removed first, so a login set in the developer's shell does not reach the program. A
    // password given without a user is ignored.
    env.remove(QStringLiteral("KELM_LOGIN_USER"));
    env.remove(QStringLiteral("KELM_LOGIN_PASSWORD"));
    if (!user.isEmpty()) {
        env.insert(QStringLiteral("KELM_LOGIN_USER"), user);
        env.insert(QStringLiteral("KELM_LOGIN_PASSWORD"), password);
    }
    return env;
}

} // namespace kv::test

namespace kv::test {

// The mode must be exactly 0600: 0400 or 0700 fails as well, and so does a missing file.
bool IsOwnerOnly(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & 0777) == 0600;
}

} // namespace kv::test
