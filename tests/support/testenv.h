#pragma once
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace kv::test {

// Points the settings, data and documents folders at a private temporary folder for the
// lifetime of the object, so tests never touch a real installation.
class TestEnv {
public:
    TestEnv();
    ~TestEnv();
    QString root() const { return m_dir.path(); }
    QString path(const QString &rel) const { return m_dir.filePath(rel); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldConfig, m_oldData, m_oldHome;
};

// The environment a test starts the program in: offscreen, no network discovery, serial ports
// from the ports folder. With a user, the scripted login signs in as that user; without one, no
// scripted login is inherited.
QProcessEnvironment VantrelEnvironment(const QString &user = {}, const QString &password = {});

// Whole-file helpers for assertions.
QByteArray readAll(const QString &path);
bool writeAll(const QString &path, const QByteArray &data);
// The file exists and nobody but its owner may read or write it (mode 0600).
bool IsOwnerOnly(const QString &path);

} // namespace kv::test
