#pragma once
// The serial side of the simulator: a pseudo-terminal whose slave the program opens like a
// serial port, optionally reached through a symlink (for example <data folder>/ports/COM3).
#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace kv::sim {

class PtyEndpoint : public QObject {
    Q_OBJECT
public:
    explicit PtyEndpoint(QObject *parent = nullptr);
    ~PtyEndpoint() override;

    // linkPath may be empty (no symlink). An existing symlink there is replaced; anything
    // else at that path is left alone and reported.
    bool open(const QString &linkPath, QString *why);
    void close();
    bool isOpen() const { return m_master >= 0; }
    bool reopen(QString *why);

    void send(const QByteArray &bytes);
    QString slavePath() const { return m_slavePath; }
    QString linkPath() const { return m_linkPath; }
    // The speed the client set on its end; 0 when unknown.
    int lineBaud() const;

signals:
    void received(const QByteArray &bytes);

private:
    void onReadable();
    void onWritable();

    int m_master = -1;
    int m_slave = -1; // held open so the master never reads EIO between clients
    QString m_slavePath;
    QString m_linkPath;
    QByteArray m_pending;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
};

} // namespace kv::sim
